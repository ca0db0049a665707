/*
 * Checks the I420 to RGB24 conversion byte for byte against a slow second statement of its
 * formula. The expected pictures come from plain 64-bit arithmetic that shares no code with the
 * kernels, so a slip in the 16-bit SIMD arithmetic shows up as a difference. Two tests pin each
 * runnable kernel in turn, one over all 2^24 colour triples and one over picture shapes that reach
 * the block and tail paths. The other two go through the public entry point for hand-written
 * pixels and for refused arguments.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "camera-sdk/media/VideoFrameDecoder.h"
#include "camera-sdk/media/yuv_to_rgb_kernels.h"

namespace {

using se_media::RgbKernel;

// Every kernel this processor runs: each must give the formula's exact bytes.
std::vector<RgbKernel> kernels() {
  std::vector<RgbKernel> k;
  // Relies on the enum values being consecutive from 0 and on a processor that runs one level also
  // running those below it. A best level of 2 gives kernels 0, 1 and 2.
  for (int level = 0; level <= static_cast<int>(se_media::bestRgbKernel()); ++level) {
    k.push_back(static_cast<RgbKernel>(level));
  }
  return k;
}

// The formula stated independently: 64-bit products, floor division by 65536.
uint8_t reference(int64_t a, int64_t b, int64_t c, int64_t y, int64_t u, int64_t v) {
  const int64_t num = a * (y - 16) + b * (u - 128) + c * (v - 128);
  int64_t q = num / 65536;
  // C++ division truncates toward zero. Blue for Y=17, U=127 is 76309 - 132201 = -55892, which
  // divides to 0 and is lowered to -1 before the clamp makes it 0.
  if (num % 65536 != 0 && num < 0) --q;  // floor, not truncation
  return static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
}

void referencePixel(int y, int u, int v, uint8_t out[3]) {
  out[0] = reference(76309, 0, 104597, y, u, v);
  out[1] = reference(76309, -25675, -53279, y, u, v);
  out[2] = reference(76309, 132201, 0, y, u, v);
}

// Whole picture by the reference, chroma ceil(w/2) x ceil(h/2).
std::vector<uint8_t> referencePicture(const std::vector<uint8_t>& yuv, int w, int h) {
  // Rounding up gives an odd last column or row its own chroma sample. For 175 x 143 the chroma
  // planes are 88 x 72, so U starts at byte 25025 and V at 31361.
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int row = 0; row < h; ++row) {
    for (int x = 0; x < w; ++x) {
      const int y = yuv[static_cast<size_t>(row) * w + x];
      const int u = yuv[static_cast<size_t>(w) * h + (row / 2) * cw + x / 2];
      const int v = yuv[static_cast<size_t>(w) * h + cw * ch + (row / 2) * cw + x / 2];
      referencePixel(y, u, v, &rgb[(static_cast<size_t>(row) * w + x) * 3]);
    }
  }
  return rgb;
}

std::vector<uint8_t> randomPicture(int w, int h, unsigned seed) {
  // A fixed seed reproduces the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(static_cast<size_t>(VideoFrameDecoder_I420Size(w, h)));
  for (auto& b : p) b = static_cast<uint8_t>(rng());
  return p;
}

// The literal r, g, b values are a check independent of referencePixel, catching a mistake made in
// both formulas.
struct PixelCase {
  int y, u, v;
  uint8_t r, g, b;
};

TEST(YuvToRgb, KnownPixels) {
  const PixelCase cases[] = {
      {16, 128, 128, 0, 0, 0},
      {235, 128, 128, 254, 254, 254},  // 76309 x 219 is just below 255 x 65536
      {0, 0, 0, 0, 135, 0},
      {255, 255, 255, 255, 125, 255},
      {128, 128, 128, 130, 130, 130},
      {81, 90, 240, 254, 0, 0},      // studio-range red
      {145, 54, 34, 0, 255, 0},      // studio-range green (clamped)
      {41, 240, 110, 0, 0, 255},     // studio-range blue (clamped)
      {17, 127, 128, 1, 1, 0},       // small negatives floor to -1 and clamp to 0
  };
  for (const PixelCase& c : cases) {
    // A 2 x 2 picture: every pixel takes the one chroma sample.
    const std::vector<uint8_t> yuv = {static_cast<uint8_t>(c.y), static_cast<uint8_t>(c.y),
                                      static_cast<uint8_t>(c.y), static_cast<uint8_t>(c.y),
                                      static_cast<uint8_t>(c.u), static_cast<uint8_t>(c.v)};
    uint8_t rgb[12];
    int size = sizeof rgb;
    // Width 2 is below the 16-pixel step, so these pixels take the scalar path whichever kernel is
    // chosen.
    ASSERT_EQ(1, yuv420ToRgb24(yuv.data(), 6, rgb, &size, 2, 2));
    EXPECT_EQ(12, size);
    uint8_t ref[3];
    referencePixel(c.y, c.u, c.v, ref);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(c.r, rgb[3 * p]) << "Y=" << c.y << " U=" << c.u << " V=" << c.v;
      EXPECT_EQ(c.g, rgb[3 * p + 1]) << "Y=" << c.y << " U=" << c.u << " V=" << c.v;
      EXPECT_EQ(c.b, rgb[3 * p + 2]) << "Y=" << c.y << " U=" << c.u << " V=" << c.v;
      EXPECT_EQ(ref[0], rgb[3 * p]);
      EXPECT_EQ(ref[1], rgb[3 * p + 1]);
      EXPECT_EQ(ref[2], rgb[3 * p + 2]);
    }
  }
}

// Every (Y, U, V) triple once: 64 blocks a row carry Y 0..255 under one chroma sample, and each
// chroma row carries one (U, V) pair.
TEST(YuvToRgb, EveryTripleMatchesTheFormula) {
  // 128 is a multiple of both 16 and 32, so the SIMD kernels convert whole rows with no scalar
  // tail hiding their errors. The 65536 chroma rows give one row to each (U, V) pair.
  const int w = 128;
  const int h = 2 * 65536;
  std::vector<uint8_t> yuv(static_cast<size_t>(VideoFrameDecoder_I420Size(w, h)));
  for (int row = 0; row < h; ++row) {
    for (int x = 0; x < w; ++x) {
      // Each 2 x 2 block holds four consecutive values: x=5 on an odd row gives 8 + 2 + 1 = 11,
      // and the last block ends at 252 + 3 = 255.
      yuv[static_cast<size_t>(row) * w + x] = static_cast<uint8_t>(4 * (x / 2) + 2 * (row % 2) + x % 2);
    }
  }
  const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
  for (int cy = 0; cy < h / 2; ++cy) {
    for (int cx = 0; cx < w / 2; ++cx) {
      // The row number's low byte is U and its high byte V: row 4660 (0x1234) has U=52 and V=18.
      yuv[static_cast<size_t>(w) * h + static_cast<size_t>(cy) * (w / 2) + cx] = static_cast<uint8_t>(cy & 255);
      yuv[static_cast<size_t>(w) * h + chroma + static_cast<size_t>(cy) * (w / 2) + cx] = static_cast<uint8_t>(cy >> 8);
    }
  }
  const std::vector<uint8_t> ref = referencePicture(yuv, w, h);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (RgbKernel kernel : kernels()) {
    // Clearing keeps the previous kernel's correct output from passing for this one's.
    std::fill(rgb.begin(), rgb.end(), 0);
    int size = static_cast<int>(rgb.size());
    ASSERT_EQ(1, se_media::yuv420ToRgb24With(kernel, yuv.data(), static_cast<int>(yuv.size()),
                                             rgb.data(), &size, w, h));
    // Counting gives one failure message per kernel instead of up to 50 million.
    size_t mismatches = 0;
    for (size_t i = 0; i < ref.size(); ++i) mismatches += ref[i] != rgb[i];
    EXPECT_EQ(0u, mismatches) << "kernel " << static_cast<int>(kernel);
  }
}

// Sizes that exercise the 16-pixel blocks, their scalar tails, odd widths and heights, and a
// single row or column.
TEST(YuvToRgb, WholePicturesMatchTheFormula) {
  // Width 63 under AVX2 splits into 32 + 16 + 15 pixels, passing through all three paths. Odd
  // heights leave a last row without a partner.
  const std::pair<int, int> sizes[] = {{176, 144}, {320, 240}, {1280, 720}, {175, 143},
                                       {63, 17},   {1, 1},     {1, 7},      {31, 1}};
  // The seed keeps rising across kernels, so each kernel and size pair gets its own picture.
  unsigned seed = 1;
  for (RgbKernel kernel : kernels())
  for (auto [w, h] : sizes) {
    SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)));
    const std::vector<uint8_t> yuv = randomPicture(w, h, seed++);
    // One byte of guard on each side of the output, which must stay untouched.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3 + 2, 0xA5);
    // The size passed in excludes the two guard bytes.
    int size = w * h * 3;
    ASSERT_EQ(1, se_media::yuv420ToRgb24With(kernel, yuv.data(), static_cast<int>(yuv.size()),
                                             rgb.data() + 1, &size, w, h))
        << w << "x" << h;
    EXPECT_EQ(w * h * 3, size);
    EXPECT_EQ(0xA5, rgb.front());
    EXPECT_EQ(0xA5, rgb.back());
    const std::vector<uint8_t> ref = referencePicture(yuv, w, h);
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), rgb.begin() + 1)) << w << "x" << h;
  }
}

TEST(YuvToRgb, RefusesBadArgumentsAndWritesNothing) {
  const int w = 16;
  const int h = 16;
  const std::vector<uint8_t> yuv = randomPicture(w, h, 7);
  const int yuvSize = static_cast<int>(yuv.size());
  std::vector<uint8_t> rgb(w * h * 3, 0x5A);
  // A short output buffer is the one refusal that returns -1 and zeroes the size. The cases below
  // return 0 and leave the size as it was.
  int size = w * h * 3 - 1;  // one byte short
  EXPECT_EQ(-1, yuv420ToRgb24(yuv.data(), yuvSize, rgb.data(), &size, w, h));
  EXPECT_EQ(0, size);

  struct Case {
    const char* what;
    const uint8_t* yuv;
    int yuvSize;
    uint8_t* rgb;
    bool sizePointer;
    int w, h;
  } cases[] = {
      {"no yuv", nullptr, yuvSize, rgb.data(), true, w, h},
      {"no rgb", yuv.data(), yuvSize, nullptr, true, w, h},
      {"no size", yuv.data(), yuvSize, rgb.data(), false, w, h},
      {"yuv size 0", yuv.data(), 0, rgb.data(), true, w, h},
      {"yuv one byte short", yuv.data(), yuvSize - 1, rgb.data(), true, w, h},
      {"width 0", yuv.data(), yuvSize, rgb.data(), true, 0, h},
      {"negative height", yuv.data(), yuvSize, rgb.data(), true, w, -16},
      {"size overflowing 32 bits", yuv.data(), yuvSize, rgb.data(), true, 65536, 65536},
  };
  // In the last case 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits; the 64-bit size
  // instead exceeds the 384 bytes supplied.
  for (const Case& c : cases) {
    int s = w * h * 3;
    EXPECT_EQ(0, yuv420ToRgb24(c.yuv, c.yuvSize, c.rgb, c.sizePointer ? &s : nullptr, c.w, c.h))
        << c.what;
    EXPECT_EQ(w * h * 3, s) << c.what;
  }
  // One sweep at the end covers the short-buffer call and all the table's cases, since they share
  // this buffer.
  for (uint8_t b : rgb) ASSERT_EQ(0x5A, b);
}

}  // namespace
