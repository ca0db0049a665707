// Feeds arbitrary bytes to the camera audio decoders the way the audio loops do: in frames of
// varying size, one object per codec kept across calls. The first byte of the input picks the
// piece sizes, so the fuzzer also explores ADTS frames split across calls.
//
// The codec objects are made once and kept for the whole run, as a loop keeps its own (setting
// up the AAC decoder costs more than most inputs). After each input the AAC object's pending
// bytes are dropped (more than it may hold is refused with -2 and drops them), so no input
// starts with another's partial frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  if (size < 1) return 0;
  const size_t pieceSizes[4] = {7, 64, 333, 1056};
  size_t piece = pieceSizes[data[0] & 3] + (data[0] >> 2);
  ++data;
  --size;

  static SE_AudioCodec* codecs[5] = {};
  for (int type = 1; type <= 4; ++type) {
    if (!codecs[type] && SE_AudioCodec_Create(type, &codecs[type]) != 1) abort();
    SE_AudioCodec* codec = codecs[type];
    for (size_t pos = 0; pos < size; pos += piece) {
      size_t n = size - pos < piece ? size - pos : piece;
      // The audio loops' room: 4, 8 or 2 bytes per input byte; AAC 100 per byte, at least 4097.
      size_t room = type == 1 ? 4 * n : type == 2 ? 8 * n : type == 3 ? 2 * n : (100 * n < 4097 ? 4097 : 100 * n);
      std::vector<uint8_t> out(room);
      int outLen = static_cast<int>(room);
      int r = SE_AudioCodec_Decode(codec, data + pos, static_cast<int>(n), out.data(), &outLen);
      if (outLen < 0 || static_cast<size_t>(outLen) > room) abort();
      if (type == 4 && !(r >= 0 || r == -2 || r == -7)) abort();
    }
  }
  static std::vector<uint8_t> tooMuch(1057), room(4097);
  int roomLen = static_cast<int>(room.size());
  if (SE_AudioCodec_Decode(codecs[4], tooMuch.data(), static_cast<int>(tooMuch.size()), room.data(), &roomLen) != -2 ||
      roomLen != 0)
    abort();
  return 0;
}
