// I420 -> RGB24 with the fixed-point BT.601 formula of VideoFrameDecoder.h.
//
// The SSE2 path reproduces the formula bit for bit. Each 16.16 constant c is split as
// c = 65536 * k + r with |r| < 32768, so that
//   (c1 * a + c2 * b) >> 16 == k1 * a + k2 * b + ((r1 * a + r2 * b) >> 16)
// holds exactly (the 65536 * k parts are whole multiples of the divisor and leave the floor
// untouched). The r parts fit 16 bits, so one pmaddwd gives the exact 32-bit sum of two
// products, and the k parts are small 16-bit adds:
//   76309 = 65536 + 10773      104597 = 2 * 65536 - 26475      132201 = 2 * 65536 + 1129
//   -25675 (fits as is)        -53279 = -65536 + 12257
// Results are clamped by the saturating pack to 0..255. Widths that are not a multiple of 16,
// odd sizes and non-SSE2 machines use the scalar path, which states the formula directly.
#include "camera-sdk/media/VideoFrameDecoder.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline void pixelScalar(int y, int u, int v, uint8_t* out) {
  const int yy = 76309 * (y - 16);
  const int du = u - 128;
  const int dv = v - 128;
  // >> on a negative int is an arithmetic shift with g++ (and required since C++20).
  out[0] = clampByte((yy + 104597 * dv) >> 16);
  out[1] = clampByte((yy - 25675 * du - 53279 * dv) >> 16);
  out[2] = clampByte((yy + 132201 * du) >> 16);
}

// Pixels [x0, width) of one row.
void rowScalar(const uint8_t* yRow, const uint8_t* uRow, const uint8_t* vRow, uint8_t* out,
               int x0, int width) {
  for (int x = x0; x < width; ++x) {
    pixelScalar(yRow[x], uRow[x >> 1], vRow[x >> 1], out + 3 * x);
  }
}

#if defined(__SSE2__)

// Four pixels R,G,B,0 in 32-bit lanes -> 12 packed bytes at the bottom of the register.
inline __m128i pack4(__m128i p) {
  const __m128i m0 = _mm_setr_epi32(0x00FFFFFF, 0, 0, 0);
  const __m128i m1 = _mm_setr_epi32(static_cast<int>(0xFF000000u), 0x0000FFFF, 0, 0);
  const __m128i m2 = _mm_setr_epi32(0, static_cast<int>(0xFFFF0000u), 0x000000FF, 0);
  const __m128i m3 = _mm_setr_epi32(0, 0, static_cast<int>(0xFFFFFF00u), 0);
  __m128i r = _mm_and_si128(p, m0);
  r = _mm_or_si128(r, _mm_and_si128(_mm_srli_si128(p, 1), m1));
  r = _mm_or_si128(r, _mm_and_si128(_mm_srli_si128(p, 2), m2));
  r = _mm_or_si128(r, _mm_and_si128(_mm_srli_si128(p, 3), m3));
  return r;
}

// (a_i, b_i) pairs of 8 lanes times (ca, cb) -> 8 results of (ca*a + cb*b) >> 16, as 16 bits.
inline __m128i madShift(__m128i a, __m128i b, __m128i coef) {
  const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), coef), 16);
  const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), coef), 16);
  return _mm_packs_epi32(lo, hi);
}

struct Chroma8 {
  __m128i u;  // U - 128 for 8 pixels (each chroma sample twice)
  __m128i v;
};

// 8 pixels: y = Y - 16 (16-bit lanes), chroma duplicated per pixel. Returns R, G, B as 16-bit.
inline void compute8(__m128i y, const Chroma8& c, __m128i& r, __m128i& g, __m128i& b) {
  const __m128i kR = _mm_setr_epi16(10773, -26475, 10773, -26475, 10773, -26475, 10773, -26475);
  const __m128i kB = _mm_setr_epi16(10773, 1129, 10773, 1129, 10773, 1129, 10773, 1129);
  const __m128i kGu = _mm_setr_epi16(10773, -25675, 10773, -25675, 10773, -25675, 10773, -25675);
  const __m128i kGv = _mm_setr_epi16(12257, 0, 12257, 0, 12257, 0, 12257, 0);
  const __m128i zero = _mm_setzero_si128();

  r = _mm_add_epi16(madShift(y, c.v, kR), _mm_add_epi16(y, _mm_add_epi16(c.v, c.v)));
  b = _mm_add_epi16(madShift(y, c.u, kB), _mm_add_epi16(y, _mm_add_epi16(c.u, c.u)));
  // G needs three products: sum both madds in 32 bits before the shift.
  const __m128i gLo = _mm_srai_epi32(
      _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y, c.u), kGu),
                    _mm_madd_epi16(_mm_unpacklo_epi16(c.v, zero), kGv)),
      16);
  const __m128i gHi = _mm_srai_epi32(
      _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(y, c.u), kGu),
                    _mm_madd_epi16(_mm_unpackhi_epi16(c.v, zero), kGv)),
      16);
  g = _mm_add_epi16(_mm_packs_epi32(gLo, gHi), _mm_sub_epi16(y, c.v));
}

// 16 pixels of one row; chroma lo/hi for pixels 0-7 and 8-15.
inline void row16(const uint8_t* yp, const Chroma8& lo, const Chroma8& hi, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k16 = _mm_set1_epi16(16);
  const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yp));
  const __m128i yLo = _mm_sub_epi16(_mm_unpacklo_epi8(y8, zero), k16);
  const __m128i yHi = _mm_sub_epi16(_mm_unpackhi_epi8(y8, zero), k16);
  __m128i r0, g0, b0, r1, g1, b1;
  compute8(yLo, lo, r0, g0, b0);
  compute8(yHi, hi, r1, g1, b1);
  const __m128i r = _mm_packus_epi16(r0, r1);  // clamps to 0..255
  const __m128i g = _mm_packus_epi16(g0, g1);
  const __m128i b = _mm_packus_epi16(b0, b1);

  const __m128i rgLo = _mm_unpacklo_epi8(r, g);
  const __m128i rgHi = _mm_unpackhi_epi8(r, g);
  const __m128i bLo = _mm_unpacklo_epi8(b, zero);
  const __m128i bHi = _mm_unpackhi_epi8(b, zero);
  const __m128i p0 = pack4(_mm_unpacklo_epi16(rgLo, bLo));
  const __m128i p1 = pack4(_mm_unpackhi_epi16(rgLo, bLo));
  const __m128i p2 = pack4(_mm_unpacklo_epi16(rgHi, bHi));
  const __m128i p3 = pack4(_mm_unpackhi_epi16(rgHi, bHi));
  // 4 x 12 bytes -> exactly 48 bytes, never past the 16 pixels.
  const __m128i o0 = _mm_or_si128(p0, _mm_slli_si128(p1, 12));
  const __m128i o1 = _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8));
  const __m128i o2 = _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), o1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), o2);
}

// 8 chroma bytes -> two sets of 8 lanes (value - 128), each sample repeated for its two pixels.
inline void loadChroma(const uint8_t* up, const uint8_t* vp, Chroma8& lo, Chroma8& hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k128 = _mm_set1_epi16(128);
  const __m128i u = _mm_sub_epi16(
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(up)), zero), k128);
  const __m128i v = _mm_sub_epi16(
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vp)), zero), k128);
  lo.u = _mm_unpacklo_epi16(u, u);
  hi.u = _mm_unpackhi_epi16(u, u);
  lo.v = _mm_unpacklo_epi16(v, v);
  hi.v = _mm_unpackhi_epi16(v, v);
}

#endif  // __SSE2__

// One or two rows that share a chroma row.
void rowPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
             uint8_t* out0, uint8_t* out1, int width) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= width; x += 16) {
    Chroma8 lo, hi;
    loadChroma(u + x / 2, v + x / 2, lo, hi);
    row16(y0 + x, lo, hi, out0 + 3 * x);
    if (y1 != nullptr) row16(y1 + x, lo, hi, out1 + 3 * x);
  }
#endif
  rowScalar(y0, u, v, out0, x, width);
  if (y1 != nullptr) rowScalar(y1, u, v, out1, x, width);
}

}  // namespace

extern "C" long long VideoFrameDecoder_I420Size(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const long long w = width;
  const long long h = height;
  return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

extern "C" int yuv420ToRgb24(const unsigned char* yuv, int yuvSize, unsigned char* rgb,
                             int* rgbSize, int width, int height) {
  if (yuv == nullptr || rgb == nullptr || rgbSize == nullptr || yuvSize <= 0) return 0;
  const long long need = VideoFrameDecoder_I420Size(width, height);
  if (need == 0 || static_cast<long long>(yuvSize) < need) return 0;
  const long long rgbNeed = 3LL * width * height;
  if (static_cast<long long>(*rgbSize) < rgbNeed) {
    *rgbSize = 0;
    return -1;
  }
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t cw = (w + 1) / 2;
  const size_t ch = (h + 1) / 2;
  const uint8_t* yPlane = yuv;
  const uint8_t* uPlane = yuv + w * h;
  const uint8_t* vPlane = uPlane + cw * ch;
  for (size_t row = 0; row < h; row += 2) {
    const bool pair = row + 1 < h;
    rowPair(yPlane + row * w, pair ? yPlane + (row + 1) * w : nullptr, uPlane + (row / 2) * cw,
            vPlane + (row / 2) * cw, rgb + row * w * 3, pair ? rgb + (row + 1) * w * 3 : nullptr,
            width);
  }
  *rgbSize = static_cast<int>(rgbNeed);
  return 1;
}
