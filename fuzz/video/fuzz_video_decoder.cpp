// Arbitrary bytes as a stream of access units into one decoder, each picture then converted to
// RGB24: no crash, no read or write out of bounds.
//
// Input: access units, each preceded by its length as two bytes, big-endian (a length beyond
// the input takes what is left), the way the camera's frames reach the decoder one by one. The
// seeds (seeds/fuzz_video_decoder/) are short clips of the test encoder in this form, so the
// fuzzer starts from streams that decode.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "camera-sdk/media/VideoFrameDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VideoFrameDecoder* d = nullptr;
  if (VideoFrameDecoder_Create(VIDEO_FRAME_DECODER_TYPE_H264, &d) != 1) return 0;
  // Small pictures only: the fuzzer's memory limit, not the decoder, sets this bound.
  static std::vector<uint8_t> picture(640 * 480 * 3 / 2);
  static std::vector<uint8_t> rgb(640 * 480 * 3);
  size_t pos = 0;
  while (size - pos >= 2) {
    const size_t want = static_cast<size_t>(data[pos]) << 8 | data[pos + 1];
    pos += 2;
    const size_t n = want < size - pos ? want : size - pos;
    int pictureSize = static_cast<int>(picture.size());
    int w = 0;
    int h = 0;
    if (VideoFrameDecoder_Decode(d, data + pos, static_cast<int>(n), picture.data(), &pictureSize, &w, &h) == 1) {
      int rgbSize = static_cast<int>(rgb.size());
      yuv420ToRgb24(picture.data(), pictureSize, rgb.data(), &rgbSize, w, h);
    }
    pos += n;
  }
  VideoFrameDecoder_Destroy(d);
  return 0;
}
