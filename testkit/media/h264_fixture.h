// H.264 streams made like a camera's, encoded in the test with libx264 through libavcodec:
// Annex B, no B-frames, one picture per access unit, and the SPS and PPS in the same access unit
// before every IDR picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se_media_test {

struct H264Frame {
  std::vector<uint8_t> data;  // one access unit
  bool key = false;
};

struct H264StreamOptions {
  int width = 176;
  int height = 144;
  int frames = 10;
  int keyInterval = 5;             // an IDR every keyInterval frames
  bool accessUnitDelimiters = false;
  std::string pixelFormat = "yuv420p";  // or "yuvj420p" (full range), "yuv444p"
  bool lossless = false;                // decoded pictures equal the source exactly
  // The source picture of every frame, packed as sourcePicture() makes them; empty for the
  // moving pattern.
  std::vector<uint8_t> picture;
};

// The source picture of frame `index`: a moving pattern, packed I420 (or planar 4:4:4 for
// "yuv444p").
std::vector<uint8_t> sourcePicture(int width, int height, int index, bool yuv444 = false);

// Encodes `frames` source pictures. Empty on failure (the encoder is missing).
std::vector<H264Frame> encodeH264(const H264StreamOptions& options);

// Peak signal-to-noise ratio of two equal-size byte buffers, in dB.
double psnr(const std::vector<uint8_t>& a, const uint8_t* b, size_t size);

}  // namespace se_media_test
