// ITU-T G.726 ADPCM, written from the block diagram of the ITU-T Recommendation: adaptive quantiser
// (LOG, SUBTB, QUAN), inverse quantiser (RECONST, ADDA, ANTILOG), quantiser scale factor
// adaptation (FUNCTW, FILTD, LIMB, FILTE, MIX), adaptation speed control (FUNCTF, FILTA, FILTB,
// SUBTC, FILTC, TRIGA, LIMA), adaptive predictor (FMULT, ACCUM, UPA1, UPA2, LIMC, LIMD, UPB,
// FLOATA, FLOATB), tone and transition detection (TONE, TRANS, TRIGB) and, for A-law and mu-law
// output, the synchronous coding adjustment (COMPRESS, EXPAND, SYNC).
//
// Values keep ITU-T G.726's fixed-point scales and wrap where it computes modulo 2^16;
// they are held in plain ints with their signs, which keeps the arithmetic readable.
#include "camera-sdk/SE_AudioCodec/Src/G726/g726.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "camera-sdk/SE_AudioCodec/Src/G711/g711.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Per-rate tables, indexed by the magnitude of the quantiser level |I|.
struct RateTables {
  int bits;                  // code word width
  int groupWords;            // code words per 4-byte group
  int levels;                // number of magnitudes |I|
  const int* thresholds;     // QUAN decision levels on DLN (levels - 1 of them)
  const int* dqln;           // RECONST: log2 of the normalised output, x128
  const int* w;              // FUNCTW: scale factor multiplier, x16
  const int* f;              // FUNCTF: speed control input
};

constexpr int kQ16[] = {261};
constexpr int kDqln16[] = {116, 365};
constexpr int kW16[] = {-22, 439};
constexpr int kF16[] = {0, 7};

constexpr int kQ24[] = {8, 218, 331};
constexpr int kDqln24[] = {-2048, 135, 273, 373};
constexpr int kW24[] = {-4, 30, 137, 582};
constexpr int kF24[] = {0, 1, 2, 7};

constexpr int kQ32[] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int kDqln32[] = {-2048, 4, 135, 213, 273, 323, 373, 425};
constexpr int kW32[] = {-12, 18, 41, 64, 112, 198, 355, 1122};
constexpr int kF32[] = {0, 0, 0, 1, 1, 1, 3, 7};

constexpr int kQ40[] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};
constexpr int kDqln40[] = {-2048, -66, 28,  104, 169, 224, 274, 318,
                           358,   395, 429, 459, 488, 514, 539, 566};
constexpr int kW40[] = {14, 14, 24, 39, 40, 41, 58, 100, 141, 179, 219, 280, 358, 440, 529, 696};
constexpr int kF40[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 6};

constexpr RateTables kRates[4] = {
    {2, 16, 2, kQ16, kDqln16, kW16, kF16},
    {3, 10, 4, kQ24, kDqln24, kW24, kF24},
    {4, 8, 8, kQ32, kDqln32, kW32, kF32},
    {5, 6, 16, kQ40, kDqln40, kW40, kF40},
};

inline int wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Number of significant bits (0 for 0).
inline int bitLength(unsigned v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

// The predictor's 11-bit floating format: sign (bit 10), 4-bit exponent, 6-bit mantissa.
inline int toFloat(int negative, int magnitude) {
  int e = bitLength(static_cast<unsigned>(magnitude));
  int m = magnitude == 0 ? 32 : (magnitude << 6) >> e;
  return (negative << 10) | (e << 6) | m;
}

bool check(bool ok, const char* condition) {
  if (!ok) std::fprintf(stderr, "g726: check failed: %s\n", condition);
  return ok;
}

}  // namespace

struct g726_state {
  int bitrule;
  int coding;
  const RateTables* rate;

  int yu;   // fast scale factor (13 bits)
  int yl;   // slow scale factor (19 bits)
  int dms;  // short-term average of F(I)
  int dml;  // long-term average of F(I)
  int ap;   // speed control
  int td;   // tone detected

  int a[2];   // pole coefficients A1, A2
  int b[6];   // zero coefficients B1..B6
  int pk[2];  // signs of DQ + SEZ of the two last samples
  int dq[6];  // last quantised differences, floating format
  int sr[2];  // last reconstructed signals, floating format

  // Per-sample values shared between the quantiser, the reconstruction and the update.
  int se, sez, y;
};

namespace {

void resetState(g726_state* s) {
  s->yu = 544;
  s->yl = 34816;
  s->dms = s->dml = s->ap = s->td = 0;
  s->a[0] = s->a[1] = 0;
  for (int& b : s->b) b = 0;
  s->pk[0] = s->pk[1] = 0;
  for (int& d : s->dq) d = 32;
  s->sr[0] = s->sr[1] = 32;
}

// FMULT: a 16-bit coefficient times a floating-format signal, result in 16-bit two's complement.
// The product's magnitude is (wm << 7) >> (26 - we), or for we above 26 shifted up instead and
// cut to 15 bits: both are (wm << we) >> 19 in 15 bits, which needs no branch. Builds with SSE2
// compute four at once with fmult4 below and leave this one unused.
[[maybe_unused]] inline int fmult(int coefficient, int fl) {
  int quarter = coefficient >> 2;
  int mag = (quarter < 0 ? -quarter : quarter) & 8191;
  int e = bitLength(static_cast<unsigned>(mag));
  int mant = mag == 0 ? 32 : (mag << 6) >> e;
  int we = e + ((fl >> 6) & 15);
  int wm = (((fl & 63) * mant) + 48) >> 4;
  int wmag = static_cast<int>(((static_cast<uint64_t>(wm) << we) >> 19) & 32767);
  int flip = -((coefficient < 0) ^ ((fl >> 10) & 1));  // 0 or -1
  return (wmag ^ flip) - flip;
}

#if defined(__SSE2__)
// FMULT of four coefficients and four floating-format signals at once, exactly as fmult():
// - the coefficient's magnitude (at most 13 bits) converted to float is exact; its exponent
//   gives the bit length and its top five fraction bits the rest of the 6-bit mantissa;
// - the shift by the exponent sum becomes a product with a power of two, exact because the
//   product's mantissa has at most 8 bits; truncation to integer is the floor of the shift.
inline __m128i fmult4(__m128i coefficient, __m128i fl) {
  const __m128i quarter = _mm_srai_epi32(coefficient, 2);
  const __m128i qsign = _mm_srai_epi32(quarter, 31);
  const __m128i mag =
      _mm_and_si128(_mm_sub_epi32(_mm_xor_si128(quarter, qsign), qsign), _mm_set1_epi32(8191));
  const __m128i bits = _mm_castps_si128(_mm_cvtepi32_ps(mag));
  const __m128i isZero = _mm_cmpeq_epi32(mag, _mm_setzero_si128());
  const __m128i e = _mm_andnot_si128(isZero, _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(126)));
  const __m128i mant = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(bits, 18), _mm_set1_epi32(31)),
                                    _mm_set1_epi32(32));  // 32 for a zero magnitude too
  const __m128i we = _mm_add_epi32(e, _mm_and_si128(_mm_srli_epi32(fl, 6), _mm_set1_epi32(15)));
  const __m128i wm = _mm_srli_epi32(
      _mm_add_epi32(_mm_mullo_epi16(_mm_and_si128(fl, _mm_set1_epi32(63)), mant), _mm_set1_epi32(48)), 4);
  const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(we, _mm_set1_epi32(127 - 19)), 23));
  const __m128i wmag = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(wm), scale)),
                                     _mm_set1_epi32(32767));
  const __m128i flip = _mm_xor_si128(_mm_srai_epi32(coefficient, 31), _mm_srai_epi32(_mm_slli_epi32(fl, 21), 31));
  return _mm_sub_epi32(_mm_xor_si128(wmag, flip), flip);
}
#endif

// Prediction and scale factor for the coming sample (ACCUM, MIX with LIMA).
inline void predict(g726_state* s) {
#if defined(__SSE2__)
  alignas(16) int p[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(p),
                  fmult4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s->b)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->dq))));
  _mm_store_si128(reinterpret_cast<__m128i*>(p + 4),
                  fmult4(_mm_setr_epi32(s->b[4], s->b[5], s->a[0], s->a[1]),
                         _mm_setr_epi32(s->dq[4], s->dq[5], s->sr[0], s->sr[1])));
  int sezi = wrap16(p[0] + p[1] + p[2] + p[3] + p[4] + p[5]);
  int sei = wrap16(sezi + p[6] + p[7]);
#else
  int sezi = 0;
  for (int n = 0; n < 6; ++n) sezi += fmult(s->b[n], s->dq[n]);
  sezi = wrap16(sezi);
  int sei = wrap16(sezi + fmult(s->a[0], s->sr[0]) + fmult(s->a[1], s->sr[1]));
#endif
  s->sez = sezi >> 1;
  s->se = sei >> 1;

  int al = s->ap >= 256 ? 64 : s->ap >> 2;
  int ylp = s->yl >> 6;
  int dif = s->yu - ylp;
  int prod = dif >= 0 ? (dif * al) >> 6 : -((-dif * al) >> 6);
  s->y = (ylp + prod) & 8191;
}

// Magnitude index |I| of a code word.
inline int codeMagnitude(const RateTables* r, int code) {
  int half = 1 << (r->bits - 1);
  return (code & half) ? (2 * half - 1 - code) : code;
}

// LOG, SUBTB and QUAN: the code word of a difference signal d (16-bit two's complement).
inline int quantize(const RateTables* r, int d, int y) {
  int negative = d < 0;
  int dqm = negative ? -d : d;
  int e = dqm > 1 ? bitLength(static_cast<unsigned>(dqm)) - 1 : 0;
  int dl = (e << 7) + (((dqm << 7) >> e) & 127);
  int dln = dl - (y >> 2);
  int m = 0;
  while (m < r->levels - 1 && dln >= r->thresholds[m]) ++m;
  int top = (1 << r->bits) - 1;
  if (r->bits == 2) return negative ? top - m : m;  // four levels, none of them zero
  if (negative) return top - m;
  return m == 0 ? top : m;  // the all-zero word is never sent
}

// RECONST, ADDA and ANTILOG: quantised difference as sign and magnitude.
inline void reconstruct(const RateTables* r, int code, int y, int* negative, int* magnitude) {
  int half = 1 << (r->bits - 1);
  *negative = (code & half) ? 1 : 0;
  int dql = r->dqln[codeMagnitude(r, code)] + (y >> 2);
  if (dql < 0) {
    *magnitude = 0;
  } else {
    int dex = (dql >> 7) & 15;
    int dqt = 128 + (dql & 127);
    *magnitude = (dqt << 7) >> (14 - dex);
  }
}

// State update after one sample: scale factor, speed control, predictor coefficients, tone
// and transition detection, and the delay lines.
inline void update(g726_state* s, int code, int dqNeg, int dqMag, int sr, int dqsez) {
  const RateTables* r = s->rate;
  int mag = codeMagnitude(r, code);
  int y = s->y;

  // TRANS: a large step while a tone was detected resets the predictor.
  int ylint = s->yl >> 15;
  int ylfrac = (s->yl >> 10) & 31;
  int thr1 = (32 + ylfrac) << ylint;
  int thr2 = ylint > 9 ? 31 << 10 : thr1;
  int dqthr = (thr2 + (thr2 >> 1)) >> 1;
  int tr = (s->td && dqMag > dqthr) ? 1 : 0;

  // FUNCTW, FILTD, LIMB, FILTE.
  int yut = y + (((r->w[mag] << 5) - y) >> 5);
  s->yu = yut < 544 ? 544 : (yut > 5120 ? 5120 : yut);
  s->yl = (s->yl + s->yu + ((-s->yl) >> 6)) & 524287;

  int pk0 = dqsez < 0 ? 1 : 0;
  int sigpk = dqsez == 0 ? 1 : 0;
  int a2p = 0;
  if (tr) {
    s->a[0] = s->a[1] = 0;
    for (int& b : s->b) b = 0;
  } else {
    // UPA2 and LIMC.
    int pks1 = pk0 ^ s->pk[0];
    int pks2 = pk0 ^ s->pk[1];
    a2p = s->a[1] - (s->a[1] >> 7);
    if (!sigpk) {
      int a1 = s->a[0];
      int fa1 = a1 > 8191 ? 8191 : (a1 < -8191 ? -8191 : a1);
      a2p += ((pks1 ? fa1 : -fa1) * 4 + (pks2 ? -16384 : 16384)) >> 7;
    }
    a2p = a2p < -12288 ? -12288 : (a2p > 12288 ? 12288 : a2p);

    // UPA1 and LIMD.
    int a1p = s->a[0] - (s->a[0] >> 8);
    if (!sigpk) a1p += pks1 ? -192 : 192;
    int a1ul = 15360 - a2p;
    a1p = a1p < -a1ul ? -a1ul : (a1p > a1ul ? a1ul : a1p);
    s->a[0] = a1p;
    s->a[1] = a2p;

    // UPB.
    int leakShift = r->bits == 5 ? 9 : 8;
    int gain = dqMag != 0 ? 128 : 0;  // +gain when the signs agree, -gain otherwise
    for (int n = 0; n < 6; ++n) {
      int differ = dqNeg ^ ((s->dq[n] >> 10) & 1);
      s->b[n] = wrap16(s->b[n] - (s->b[n] >> leakShift) + gain - 2 * gain * differ);
    }
  }

  // Delay lines (FLOATA, FLOATB).
  s->dq[5] = s->dq[4];
  s->dq[4] = s->dq[3];
  s->dq[3] = s->dq[2];
  s->dq[2] = s->dq[1];
  s->dq[1] = s->dq[0];
  s->dq[0] = toFloat(dqNeg, dqMag);
  s->sr[1] = s->sr[0];
  s->sr[0] = toFloat(sr < 0 ? 1 : 0, (sr < 0 ? -sr : sr) & 32767);
  s->pk[1] = s->pk[0];
  s->pk[0] = pk0;

  // TONE and TRIGB.
  s->td = tr ? 0 : (a2p < -11776 ? 1 : 0);

  // FUNCTF, FILTA, FILTB, SUBTC, FILTC, TRIGA.
  int fi = r->f[mag];
  s->dms += ((fi << 9) - s->dms) >> 5;
  s->dml += ((fi << 11) - s->dml) >> 7;
  int dif = (s->dms << 2) - s->dml;
  if (dif < 0) dif = -dif;
  int ax = (y >= 1536 && dif < (s->dml >> 3) && s->td == 0) ? 0 : 1;
  s->ap += ((ax << 9) - s->ap) >> 4;
  if (tr) s->ap = 256;
}

// EXPAND: a log PCM code as 14-bit uniform PCM (A-law's 13 bits shifted up by one).
inline int expandLaw(int coding, unsigned char code) {
  return coding == AUDIO_ENCODING_ULAW ? g711_ulaw_to_linear14(code) : g711_alaw_decode(code) >> 2;
}

// An input sample of the state's coding as 14-bit uniform PCM.
inline int expand(int coding, const unsigned char* p) {
  if (coding != AUDIO_ENCODING_LINEAR) return expandLaw(coding, *p);
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v >> 2;
}

// COMPRESS: 14-bit scale reconstructed signal to a log PCM code.
inline unsigned char compress(int coding, int sr) {
  if (coding == AUDIO_ENCODING_ULAW) return g711_ulaw_from_linear14(sr);
  int v13 = sr >> 1;
  return g711_alaw_from_magnitude13(v13 < 0 ? -v13 : v13, v13 < 0);
}

// Neighbouring PCM codes one output level lower or higher.
unsigned char alawStep(unsigned char code, bool up) {
  int v = code ^ 0x55;
  bool positive = (v & 0x80) != 0;
  int mag = v & 0x7F;
  if (positive == up) {
    if (mag < 127) ++mag;
  } else if (mag > 0) {
    --mag;
  } else {
    positive = !positive;  // across zero: +smallest <-> -smallest
  }
  return static_cast<unsigned char>(((positive ? 0x80 : 0) | mag) ^ 0x55);
}

unsigned char ulawStep(unsigned char code, bool up) {
  int v = ~code & 0xFF;
  bool negative = (v & 0x80) != 0;
  int mag = v & 0x7F;
  if (negative != up) {
    if (mag < 127) ++mag;
  } else if (mag > 0) {
    --mag;
  } else {
    negative = !negative;  // +0 and -0 are the same level: step past it
    mag = 1;
  }
  return static_cast<unsigned char>(~((negative ? 0x80 : 0) | mag) & 0xFF);
}

// SYNC: adjust the output code so that a following coder re-quantises it to the same word.
inline unsigned char syncAdjust(const g726_state* s, int code, unsigned char sp) {
  int dx = expandLaw(s->coding, sp) - s->se;
  int id = quantize(s->rate, dx, s->y);
  if (id == code) return sp;
  int half = 1 << (s->rate->bits - 1);
  // Code words in level order: the sign bit inverted gives an ascending number.
  bool lower = (id ^ half) > (code ^ half);
  return s->coding == AUDIO_ENCODING_ALAW ? alawStep(sp, !lower) : ulawStep(sp, !lower);
}

inline int encodeSample(g726_state* s, int sl) {
  predict(s);
  int code = quantize(s->rate, wrap16(sl - s->se), s->y);
  int dqNeg, dqMag;
  reconstruct(s->rate, code, s->y, &dqNeg, &dqMag);
  int dq = dqNeg ? -dqMag : dqMag;
  update(s, code, dqNeg, dqMag, wrap16(dq + s->se), wrap16(dq + s->sez));
  return code;
}

// Decodes one word; writes the output sample (16-bit linear or one law byte) to out.
inline void decodeSample(g726_state* s, int code, unsigned char* out) {
  predict(s);
  int dqNeg, dqMag;
  reconstruct(s->rate, code, s->y, &dqNeg, &dqMag);
  int dq = dqNeg ? -dqMag : dqMag;
  int sr = wrap16(dq + s->se);
  if (s->coding == AUDIO_ENCODING_LINEAR) {
    int v = sr * 4;
    int16_t pcm = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
    std::memcpy(out, &pcm, sizeof pcm);
  } else {
    *out = syncAdjust(s, code, compress(s->coding, sr));
  }
  update(s, code, dqNeg, dqMag, sr, wrap16(dq + s->sez));
}

}  // namespace

extern "C" int g726_state_create(int bitrule, int coding, g726_state** state) {
  if (!check(state != nullptr, "state != NULL")) return 0;
  *state = nullptr;
  if (!check(bitrule >= G726_16 && bitrule <= G726_40, "bitrule>=G726_16 && bitrule<=G726_40") ||
      !check(coding >= AUDIO_ENCODING_ULAW && coding <= AUDIO_ENCODING_LINEAR,
             "coding>=AUDIO_ENCODING_ULAW && coding<=AUDIO_ENCODING_LINEAR"))
    return 0;
  auto* s = new (std::nothrow) g726_state{};
  if (s == nullptr) return 0;
  s->bitrule = bitrule;
  s->coding = coding;
  s->rate = &kRates[bitrule];
  resetState(s);
  *state = s;
  return 1;
}

extern "C" void g726_state_destroy(g726_state** state) {
  if (state == nullptr) return;
  delete *state;
  *state = nullptr;
}

namespace {

// Packs one group of code words, most significant bits first, right-aligned in 32 bits.
inline void packGroup(unsigned char* out, const unsigned char* cw, const RateTables& r) {
  uint32_t v = 0;
  unsigned mask = (1u << r.bits) - 1;
  for (int n = 0; n < r.groupWords; ++n) v = (v << r.bits) | (cw[n] & mask);
  out[0] = static_cast<unsigned char>(v >> 24);
  out[1] = static_cast<unsigned char>(v >> 16);
  out[2] = static_cast<unsigned char>(v >> 8);
  out[3] = static_cast<unsigned char>(v);
}

}  // namespace

extern "C" int g726_pack(unsigned char* out, const unsigned char* cw, int num_cw, int bitrule) {
  if (!check(out != nullptr && cw != nullptr, "out != NULL && cw != NULL") ||
      !check(bitrule >= G726_16 && bitrule <= G726_40, "bitrule>=G726_16 && bitrule<=G726_40"))
    return 0;
  const RateTables& r = kRates[bitrule];
  static const char* const kCountChecks[4] = {"num_cw == 16", "num_cw == 10", "num_cw == 8",
                                              "num_cw == 6"};
  if (!check(num_cw == r.groupWords, kCountChecks[bitrule])) return 0;
  packGroup(out, cw, r);
  return 4;
}

extern "C" int g726_encode(g726_state* state, const unsigned char* in, int len, unsigned char* out,
                           int* outlen) {
  if (outlen != nullptr) *outlen = 0;
  if (!check(state != nullptr, "state != NULL") ||
      !check(in != nullptr && out != nullptr && outlen != nullptr,
             "in != NULL && out != NULL && outlen != NULL") ||
      !check(len > 0, "len > 0"))
    return 0;
  const RateTables& r = *state->rate;
  int width = state->coding == AUDIO_ENCODING_LINEAR ? 2 : 1;
  int samples = len / width;
  if (samples == 0) return 0;

  static const unsigned char kSilence[3][2] = {{0xFF, 0}, {0xD5, 0}, {0, 0}};
  const unsigned char* silence = kSilence[state->coding];
  unsigned char words[16];
  int groups = (samples + r.groupWords - 1) / r.groupWords;
  for (int g = 0; g < groups; ++g) {
    for (int n = 0; n < r.groupWords; ++n) {
      // A last group that the input does not fill is completed with silence.
      size_t index = static_cast<size_t>(g) * r.groupWords + n;
      const unsigned char* q = index < static_cast<size_t>(samples) ? in + index * width : silence;
      words[n] = static_cast<unsigned char>(encodeSample(state, expand(state->coding, q)));
    }
    packGroup(out + 4 * g, words, r);
  }
  *outlen = 4 * groups;
  return samples * width;
}

extern "C" int g726_decode(g726_state* state, const unsigned char* in, int len, unsigned char* out,
                           int* outlen) {
  if (outlen != nullptr) *outlen = 0;
  if (!check(state != nullptr, "state != NULL") ||
      !check(in != nullptr && out != nullptr && outlen != nullptr,
             "in != NULL && out != NULL && outlen != NULL"))
    return 0;
  if (len <= 0) return 0;
  // Up to 16 output bytes an input byte: beyond this the output length would not fit an int.
  if (!check(len <= INT_MAX / 16, "len <= INT_MAX / 16")) return 0;
  const RateTables& r = *state->rate;
  int width = state->coding == AUDIO_ENCODING_LINEAR ? 2 : 1;
  unsigned char* o = out;
  int used;
  if (r.bits == 2 || r.bits == 4) {
    // Whole words in every byte: read byte by byte.
    int perByte = 8 / r.bits;
    unsigned mask = (1u << r.bits) - 1;
    for (int k = 0; k < len; ++k) {
      for (int n = perByte - 1; n >= 0; --n) {
        decodeSample(state, static_cast<int>((in[k] >> (n * r.bits)) & mask), o);
        o += width;
      }
    }
    used = len;
  } else {
    int groups = len / 4;
    unsigned mask = (1u << r.bits) - 1;
    for (int g = 0; g < groups; ++g) {
      const unsigned char* p = in + 4 * g;
      uint32_t v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
      for (int n = r.groupWords - 1; n >= 0; --n) {
        decodeSample(state, static_cast<int>((v >> (n * r.bits)) & mask), o);
        o += width;
      }
    }
    used = 4 * groups;
  }
  *outlen = static_cast<int>(o - out);
  return used;
}
