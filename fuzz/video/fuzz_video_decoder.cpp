// Arbitrary bytes as a stream of access units (split at every fourth 0xFF byte) into one
// decoder, each picture then converted to RGB24: no crash, no read or write out of bounds.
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
  size_t start = 0;
  int marks = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || (data[i] == 0xFF && ++marks % 4 == 0)) {
      int pictureSize = static_cast<int>(picture.size());
      int w = 0;
      int h = 0;
      if (VideoFrameDecoder_Decode(d, data + start, static_cast<int>(i - start), picture.data(),
                                   &pictureSize, &w, &h) == 1) {
        int rgbSize = static_cast<int>(rgb.size());
        yuv420ToRgb24(picture.data(), pictureSize, rgb.data(), &rgbSize, w, h);
      }
      start = i;
    }
  }
  VideoFrameDecoder_Destroy(d);
  return 0;
}
