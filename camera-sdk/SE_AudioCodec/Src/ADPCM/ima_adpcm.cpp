// IMA ADPCM with the camera's own delta arithmetic: delta = step/8 + step*q/4 (two integer
// divisions), which differs in its rounding from the bit-by-bit form of other IMA coders.
#include "camera-sdk/SE_AudioCodec/Src/ADPCM/ima_adpcm.h"

#include <cstdint>
#include <cstring>

namespace {

// Indexed by the state's step index; eight entries up roughly doubles the step (7 at index 0, 16
// at index 8).
constexpr int kStepSizes[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by the 3-bit magnitude without its sign: small codes shrink the next step slowly, large
// ones grow it fast.
constexpr int kIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

inline int clampSample(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
inline int clampIndex(int v) { return v < 0 ? 0 : (v > 88 ? 88 : v); }

inline int16_t loadSample(const unsigned char* p) {
  int16_t s;
  std::memcpy(&s, p, sizeof s);  // native byte order, any alignment
  return s;
}

inline void storeSample(unsigned char* p, int v) {
  int16_t s = static_cast<int16_t>(v);
  std::memcpy(p, &s, sizeof s);
}

inline unsigned encodeOne(ima_adpcm_state* st, int sample) {
  int step = kStepSizes[st->index];
  int diff = sample - st->predictor;
  int magnitude = diff < 0 ? -diff : diff;
  // From predictor 0 and index 0, sample 10 gives 40 / 7 = 5, delta 0 + 35 / 4 = 8, so predictor 8
  // and index 4.
  int q = (4 * magnitude) / step;
  if (q > 7) q = 7;
  // Must round exactly as in decodeOne: the predictor follows the decoded value, not the input, so
  // both sides stay in step.
  int delta = step / 8 + (step * q) / 4;
  st->predictor = clampSample(diff < 0 ? st->predictor - delta : st->predictor + delta);
  st->index = clampIndex(st->index + kIndexChange[q]);
  return static_cast<unsigned>(q | (diff < 0 ? 8 : 0));
}

inline int decodeOne(ima_adpcm_state* st, unsigned code) {
  int step = kStepSizes[st->index];
  int q = static_cast<int>(code & 7);
  // Code 0 still moves the predictor, by step / 8; at step 16 that is 2.
  int delta = step / 8 + (q * step) / 4;
  st->predictor = clampSample((code & 8) ? st->predictor - delta : st->predictor + delta);
  st->index = clampIndex(st->index + kIndexChange[q]);
  return st->predictor;
}

}  // namespace

// The state is used as passed in and left advanced; its index must already be 0..88, since the
// table is read before any clamp.
extern "C" int ima_adpcm_encode(ima_adpcm_state* state, const unsigned char* pcm, int len,
                                unsigned char* out) {
  if (len <= 0) return 0;
  int bytes = len / 4;  // two samples per byte; an odd last sample is left out
  for (int k = 0; k < bytes; ++k) {
    // Separate statements fix the order, as each call changes the state the next one uses.
    unsigned high = encodeOne(state, loadSample(pcm + 4 * k));
    unsigned low = encodeOne(state, loadSample(pcm + 4 * k + 2));
    out[k] = static_cast<unsigned char>((high << 4) | low);
  }
  return bytes;
}

// Needs 4 * len bytes at out, which must not overlap data: the first pass would overwrite input
// bytes still unread.
extern "C" int ima_adpcm_decode(ima_adpcm_state* state, const unsigned char* data, int len,
                                unsigned char* out) {
  if (len <= 0) return 0;
  for (int k = 0; k < len; ++k) {
    storeSample(out + 4 * k, decodeOne(state, data[k] >> 4));
    storeSample(out + 4 * k + 2, decodeOne(state, data[k] & 15));
  }
  return 4 * len;
}
