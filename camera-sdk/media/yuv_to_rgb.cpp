// I420 -> RGB24 with the fixed-point BT.601 formula of VideoFrameDecoder.h.
//
// The SIMD kernels (SSE2, the build's own level, and AVX2, chosen at run time) reproduce the
// formula bit for bit in 16-bit lanes:
// - Y is taken as is and the -16 x 76309 of the luma offset moves into the chroma terms.
// - 76309 Y = 65536 (Y + aHi) + aLo, with aHi and aLo the high and low halves of 10773 Y
//   (76309 = 65536 + 10773): one pmulhuw and one pmullw.
// - Each channel's chroma term B is one exact 32-bit pmaddwd per chroma sample, the samples
//   scaled so that every constant fits 16 bits, plus the offset -1220944:
//     R: (4v', v') . (26149, 1)             = 104597 v'
//     G: (u' + v', v') . (-25675, -27604)   = -25675 u' - 53279 v'
//     B: (8u', u') . (16525, 1)             = 132201 u'
//   (u' = U - 128, v' = V - 128), then split into B = 65536 hi + lo (lo unsigned 16 bits) and
//   spread over the sample's two pixels with shifts and masks.
// - floor((76309 Y + B) / 65536) = Y + aHi + hi + carry(aLo + lo), exact; the saturating pack
//   clamps to 0..255.
// Widths that are not a multiple of the kernel's step finish each row with the scalar path,
// which states the formula directly; so do machines without SSE2.
#include "camera-sdk/media/VideoFrameDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "camera-sdk/media/yuv_to_rgb_kernels.h"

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

// A 32-bit term per chroma sample -> 16-bit lanes per pixel (the sample's two pixels). lo is
// kept as max(lo - 1, 0) for the carry test of channel8.
inline void splitTerm(__m128i b, __m128i& hi, __m128i& lo) {
  const __m128i low16 = _mm_set1_epi32(0x0000FFFF);
  const __m128i high16 = _mm_set1_epi32(static_cast<int>(0xFFFF0000u));
  hi = _mm_or_si128(_mm_srli_epi32(b, 16), _mm_and_si128(b, high16));
  lo = _mm_subs_epu16(_mm_or_si128(_mm_and_si128(b, low16), _mm_slli_epi32(b, 16)),
                      _mm_set1_epi16(1));
}

struct ChromaTerm {
  __m128i hi[2];  // pixels 0-7, 8-15
  __m128i lo[2];  // max(lo - 1, 0)
};

// (a, b) sample pairs . coef + offset, for 8 samples.
inline ChromaTerm chromaTerm(__m128i a, __m128i b, __m128i coef) {
  const __m128i offset = _mm_set1_epi32(-1220944);
  ChromaTerm t;
  splitTerm(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), coef), offset), t.hi[0],
            t.lo[0]);
  splitTerm(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), coef), offset), t.hi[1],
            t.lo[1]);
  return t;
}

struct Chroma16 {
  ChromaTerm r, g, b;
};

inline Chroma16 loadChroma(const uint8_t* up, const uint8_t* vp) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k128 = _mm_set1_epi16(128);
  const __m128i u = _mm_sub_epi16(
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(up)), zero), k128);
  const __m128i v = _mm_sub_epi16(
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vp)), zero), k128);
  Chroma16 c;
  c.r = chromaTerm(_mm_slli_epi16(v, 2), v, _mm_set1_epi32((1 << 16) | 26149));
  c.g = chromaTerm(_mm_add_epi16(u, v), v,
                   _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(-27604) << 16) |
                                                   (static_cast<uint32_t>(-25675) & 0xFFFF))));
  c.b = chromaTerm(_mm_slli_epi16(u, 3), u, _mm_set1_epi32((1 << 16) | 16525));
  return c;
}

// aLo + lo carries exactly when the top bit of avg(aLo, lo - 1) = (aLo + lo) >> 1 is set. For
// lo = 0 (kept as 0) there is no carry, and avg(aLo, 0) never reaches 32768 because no luma
// value gives aLo = 65535 (10773 Y mod 65536 for Y in 0..255).
inline __m128i channel8(__m128i base, __m128i aLo, __m128i hi, __m128i loMinus1) {
  const __m128i carry = _mm_srli_epi16(_mm_avg_epu16(aLo, loMinus1), 15);
  return _mm_add_epi16(_mm_add_epi16(base, hi), carry);
}

// Four pixels R,G,B,0 in 32-bit lanes -> 12 packed bytes at the bottom of the register
// (SSE2 has no byte shuffle).
inline __m128i pack4(__m128i p) {
  const __m128i lane3 = _mm_set1_epi64x(0x0000000000FFFFFFLL);
  const __m128i lane3hi = _mm_set1_epi64x(0x0000FFFFFF000000LL);
  const __m128i low6 = _mm_setr_epi32(-1, 0x0000FFFF, 0, 0);
  const __m128i mid6 = _mm_setr_epi32(0, static_cast<int>(0xFFFF0000u), -1, 0);
  // Two pixels of each 64-bit half side by side: bytes 0-5 and 8-13.
  const __m128i q = _mm_or_si128(_mm_and_si128(p, lane3), _mm_and_si128(_mm_srli_epi64(p, 8), lane3hi));
  return _mm_or_si128(_mm_and_si128(q, low6), _mm_and_si128(_mm_srli_si128(q, 2), mid6));
}

// 16 pixels of one row.
inline void row16(const uint8_t* yp, const Chroma16& c, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k10773 = _mm_set1_epi16(10773);
  const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yp));
  __m128i rgb[3][2];
  for (int h = 0; h < 2; ++h) {
    const __m128i y = h == 0 ? _mm_unpacklo_epi8(y8, zero) : _mm_unpackhi_epi8(y8, zero);
    const __m128i base = _mm_add_epi16(y, _mm_mulhi_epu16(y, k10773));
    const __m128i aLo = _mm_mullo_epi16(y, k10773);
    rgb[0][h] = channel8(base, aLo, c.r.hi[h], c.r.lo[h]);
    rgb[1][h] = channel8(base, aLo, c.g.hi[h], c.g.lo[h]);
    rgb[2][h] = channel8(base, aLo, c.b.hi[h], c.b.lo[h]);
  }
  const __m128i r = _mm_packus_epi16(rgb[0][0], rgb[0][1]);  // clamps to 0..255
  const __m128i g = _mm_packus_epi16(rgb[1][0], rgb[1][1]);
  const __m128i b = _mm_packus_epi16(rgb[2][0], rgb[2][1]);

  const __m128i rgLo = _mm_unpacklo_epi8(r, g);
  const __m128i rgHi = _mm_unpackhi_epi8(r, g);
  const __m128i bLo = _mm_unpacklo_epi8(b, zero);
  const __m128i bHi = _mm_unpackhi_epi8(b, zero);
  const __m128i p0 = pack4(_mm_unpacklo_epi16(rgLo, bLo));
  const __m128i p1 = pack4(_mm_unpackhi_epi16(rgLo, bLo));
  const __m128i p2 = pack4(_mm_unpacklo_epi16(rgHi, bHi));
  const __m128i p3 = pack4(_mm_unpackhi_epi16(rgHi, bHi));
  // 4 x 12 bytes -> exactly 48 bytes, never past the 16 pixels.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                   _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                   _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
}

#endif  // __SSE2__

#if defined(__x86_64__) || defined(__i386__)
#define SE_MEDIA_HAVE_AVX2 1
#include <immintrin.h>

#define SE_AVX2 __attribute__((target("avx2")))

// The SSE2 kernel's arithmetic on 32 pixels at once. AVX2 unpacks and packs stay within each
// 128-bit half, so the lower half carries pixels 0-15 and the upper half 16-31 throughout: the
// chroma samples 0-7 and 8-15 are widened into those halves, and so are the luma bytes.
// Shuffles all compete for one execution port, which is why the chroma terms are split with
// shifts and masks rather than packs and unpacks.
struct ChromaTerm256 {
  __m256i hi[2];  // [0]: pixels 0-7 | 16-23, [1]: pixels 8-15 | 24-31
  __m256i lo[2];  // max(lo - 1, 0)
};

// As splitTerm.
SE_AVX2 inline void splitTerm256(__m256i b, __m256i& hi, __m256i& lo) {
  const __m256i low16 = _mm256_set1_epi32(0x0000FFFF);
  const __m256i high16 = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));
  hi = _mm256_or_si256(_mm256_srli_epi32(b, 16), _mm256_and_si256(b, high16));
  lo = _mm256_subs_epu16(_mm256_or_si256(_mm256_and_si256(b, low16), _mm256_slli_epi32(b, 16)),
                         _mm256_set1_epi16(1));
}

SE_AVX2 inline ChromaTerm256 chromaTerm256(__m256i a, __m256i b, __m256i coef) {
  const __m256i offset = _mm256_set1_epi32(-1220944);
  ChromaTerm256 t;
  splitTerm256(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), coef), offset),
            t.hi[0], t.lo[0]);
  splitTerm256(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), coef), offset),
            t.hi[1], t.lo[1]);
  return t;
}

struct Chroma32 {
  ChromaTerm256 r, g, b;
};

SE_AVX2 inline Chroma32 loadChroma256(const uint8_t* up, const uint8_t* vp) {
  const __m256i k128 = _mm256_set1_epi16(128);
  const __m256i u = _mm256_sub_epi16(
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(up))), k128);
  const __m256i v = _mm256_sub_epi16(
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vp))), k128);
  const __m256i cR = _mm256_set1_epi32((1 << 16) | 26149);
  const __m256i cG = _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(-27604) << 16) |
                                                        (static_cast<uint32_t>(-25675) & 0xFFFF)));
  const __m256i cB = _mm256_set1_epi32((1 << 16) | 16525);
  Chroma32 c;
  c.r = chromaTerm256(_mm256_slli_epi16(v, 2), v, cR);
  c.g = chromaTerm256(_mm256_add_epi16(u, v), v, cG);
  c.b = chromaTerm256(_mm256_slli_epi16(u, 3), u, cB);
  return c;
}

// As channel8.
SE_AVX2 inline __m256i channel16(__m256i base, __m256i aLo, __m256i hi, __m256i loMinus1) {
  const __m256i carry = _mm256_srli_epi16(_mm256_avg_epu16(aLo, loMinus1), 15);
  return _mm256_add_epi16(_mm256_add_epi16(base, hi), carry);
}

// Interleaving. The three channels of 16 pixels are packed as P1 = [R0-7, G0-7],
// P2 = [B0-7, R8-15], P3 = [G8-15, B8-15]; each 16-byte block of the 48 output bytes then needs
// only two or three byte shuffles. kShuffle[block][source] picks that source's bytes for the
// block (0x80 = none), repeated for both 128-bit halves.
struct ShuffleTable {
  alignas(32) uint8_t m[3][3][32];
};

constexpr ShuffleTable makeShuffleTable() {
  ShuffleTable t{};
  for (int block = 0; block < 3; ++block) {
    for (int src = 0; src < 3; ++src) {
      for (int i = 0; i < 16; ++i) {
        const int j = 16 * block + i;
        const int pixel = j / 3;
        const int channel = j % 3;
        int from = 0;
        int index = 0;
        if (channel == 0) {
          from = pixel < 8 ? 0 : 1;
          index = pixel;  // P1 low half, or P2 high half (8 + pixel - 8)
        } else if (channel == 1) {
          from = pixel < 8 ? 0 : 2;
          index = pixel < 8 ? 8 + pixel : pixel - 8;
        } else {
          from = pixel < 8 ? 1 : 2;
          index = pixel;  // P2 low half, or P3 high half
        }
        const uint8_t v = from == src ? static_cast<uint8_t>(index) : 0x80;
        t.m[block][src][i] = v;
        t.m[block][src][16 + i] = v;
      }
    }
  }
  return t;
}

constexpr ShuffleTable kShuffle = makeShuffleTable();

SE_AVX2 inline __m256i pick(__m256i v, int block, int src) {
  return _mm256_shuffle_epi8(
      v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kShuffle.m[block][src])));
}

SE_AVX2 inline void row32(const uint8_t* yp, const Chroma32& c, uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i k10773 = _mm256_set1_epi16(10773);
  const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yp));
  __m256i rgb[3][2];
  for (int h = 0; h < 2; ++h) {
    const __m256i y = h == 0 ? _mm256_unpacklo_epi8(y8, zero) : _mm256_unpackhi_epi8(y8, zero);
    const __m256i base = _mm256_add_epi16(y, _mm256_mulhi_epu16(y, k10773));
    const __m256i aLo = _mm256_mullo_epi16(y, k10773);
    rgb[0][h] = channel16(base, aLo, c.r.hi[h], c.r.lo[h]);
    rgb[1][h] = channel16(base, aLo, c.g.hi[h], c.g.lo[h]);
    rgb[2][h] = channel16(base, aLo, c.b.hi[h], c.b.lo[h]);
  }
  // Each half: pixels 0-15 (lower) and 16-31 (upper); the packs clamp to 0..255.
  const __m256i p1 = _mm256_packus_epi16(rgb[0][0], rgb[1][0]);
  const __m256i p2 = _mm256_packus_epi16(rgb[2][0], rgb[0][1]);
  const __m256i p3 = _mm256_packus_epi16(rgb[1][1], rgb[2][1]);
  const __m256i o0 = _mm256_or_si256(pick(p1, 0, 0), pick(p2, 0, 1));  // bytes 0-15 | 48-63
  const __m256i o1 = _mm256_or_si256(_mm256_or_si256(pick(p1, 1, 0), pick(p2, 1, 1)),
                                     pick(p3, 1, 2));                  // bytes 16-31 | 64-79
  const __m256i o2 = _mm256_or_si256(pick(p2, 2, 1), pick(p3, 2, 2));  // bytes 32-47 | 80-95
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(o0, o1, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(o2, o0, 0x30));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(o1, o2, 0x31));
}

// Pixels [0, x) of one or two rows, 32 at a time; returns x. The chroma terms of a stretch of
// the row pair are computed first and kept in memory: held in registers for both rows they
// would not fit the 16 vector registers, and reloading them is cheaper than spilling.
SE_AVX2 int rowPairAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                        uint8_t* out0, uint8_t* out1, int width) {
  constexpr int kGroups = 8;  // 256 pixels a stretch
  Chroma32 terms[kGroups];
  int x = 0;
  while (x + 32 <= width) {
    const int groups = std::min(kGroups, (width - x) / 32);
    for (int g = 0; g < groups; ++g) {
      terms[g] = loadChroma256(u + (x + 32 * g) / 2, v + (x + 32 * g) / 2);
    }
    for (int g = 0; g < groups; ++g) row32(y0 + x + 32 * g, terms[g], out0 + 3 * (x + 32 * g));
    if (y1 != nullptr) {
      for (int g = 0; g < groups; ++g) row32(y1 + x + 32 * g, terms[g], out1 + 3 * (x + 32 * g));
    }
    x += 32 * groups;
  }
  return x;
}

#undef SE_AVX2
#endif  // x86

// One or two rows that share a chroma row.
void rowPair(se_media::RgbKernel kernel, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
             const uint8_t* v, uint8_t* out0, uint8_t* out1, int width) {
  int x = 0;
#if defined(SE_MEDIA_HAVE_AVX2)
  if (kernel == se_media::RgbKernel::kAvx2) x = rowPairAvx2(y0, y1, u, v, out0, out1, width);
#endif
#if defined(__SSE2__)
  if (kernel != se_media::RgbKernel::kScalar) {
    // As in rowPairAvx2: a stretch's chroma terms first, kept in memory for both rows.
    constexpr int kGroups = 16;  // 256 pixels a stretch
    Chroma16 terms[kGroups];
    while (x + 16 <= width) {
      const int groups = std::min(kGroups, (width - x) / 16);
      for (int g = 0; g < groups; ++g) terms[g] = loadChroma(u + (x + 16 * g) / 2, v + (x + 16 * g) / 2);
      for (int g = 0; g < groups; ++g) row16(y0 + x + 16 * g, terms[g], out0 + 3 * (x + 16 * g));
      if (y1 != nullptr) {
        for (int g = 0; g < groups; ++g) row16(y1 + x + 16 * g, terms[g], out1 + 3 * (x + 16 * g));
      }
      x += 16 * groups;
    }
  }
#endif
  rowScalar(y0, u, v, out0, x, width);
  if (y1 != nullptr) rowScalar(y1, u, v, out1, x, width);
}

}  // namespace

namespace se_media {

RgbKernel bestRgbKernel() {
  static const RgbKernel best = [] {
#if defined(SE_MEDIA_HAVE_AVX2)
    if (__builtin_cpu_supports("avx2")) return RgbKernel::kAvx2;
#endif
#if defined(__SSE2__)
    return RgbKernel::kSse2;
#else
    return RgbKernel::kScalar;
#endif
  }();
  return best;
}

int yuv420ToRgb24With(RgbKernel kernel, const unsigned char* yuv, int yuvSize, unsigned char* rgb,
                      int* rgbSize, int width, int height) {
  if (static_cast<int>(kernel) > static_cast<int>(bestRgbKernel())) kernel = bestRgbKernel();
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
  planesToRgb24(kernel, yuv, width, yuv + w * h, static_cast<int>(cw), yuv + w * h + cw * ch,
                static_cast<int>(cw), rgb, width, height);
  *rgbSize = static_cast<int>(rgbNeed);
  return 1;
}

void planesToRgb24(RgbKernel kernel, const unsigned char* y, int yLineSize, const unsigned char* u,
                   int uLineSize, const unsigned char* v, int vLineSize, unsigned char* rgb, int width,
                   int height) {
  if (static_cast<int>(kernel) > static_cast<int>(bestRgbKernel())) kernel = bestRgbKernel();
  const std::ptrdiff_t ys = yLineSize, us = uLineSize, vs = vLineSize;
  const size_t out = static_cast<size_t>(width) * 3;
  for (int row = 0; row < height; row += 2) {
    const bool pair = row + 1 < height;
    rowPair(kernel, y + row * ys, pair ? y + (row + 1) * ys : nullptr, u + (row / 2) * us,
            v + (row / 2) * vs, rgb + row * out, pair ? rgb + (row + 1) * out : nullptr, width);
  }
}

}  // namespace se_media

extern "C" long long VideoFrameDecoder_I420Size(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const long long w = width;
  const long long h = height;
  return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

extern "C" int yuv420ToRgb24(const unsigned char* yuv, int yuvSize, unsigned char* rgb,
                             int* rgbSize, int width, int height) {
  return se_media::yuv420ToRgb24With(se_media::bestRgbKernel(), yuv, yuvSize, rgb, rgbSize, width,
                                     height);
}
