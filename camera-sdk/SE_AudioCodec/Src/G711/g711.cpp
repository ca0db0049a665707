// G.711 companding. The A-law encoder used for talk audio works on the magnitude of the sample,
// so a negative sample gets exactly the level of its positive mirror.
#include "camera-sdk/SE_AudioCodec/Src/G711/g711.h"

#include <array>
#include <cstdlib>

namespace {

// Segment (0..7) and 4-bit mantissa of a 12-bit A-law magnitude index (13-bit magnitude >> 1
// for segment 0, then one bit more per segment).
unsigned alawLevel(int magnitude13) {
  if (magnitude13 > 4095) magnitude13 = 4095;
  if (magnitude13 < 32) return static_cast<unsigned>(magnitude13 >> 1);
  int segment = 1;
  while ((magnitude13 >> (segment + 5)) != 0) ++segment;  // 32..63 is segment 1
  return static_cast<unsigned>((segment << 4) | ((magnitude13 >> segment) & 15));
}

// 2048 levels, one per 16 steps of a 16-bit magnitude: every A-law decision level is a multiple
// of 16 on that scale, so the table is exact.
const std::array<unsigned char, 2048>& alawTable() {
  static const std::array<unsigned char, 2048> table = [] {
    std::array<unsigned char, 2048> t{};
    for (int i = 0; i < 2048; ++i) t[i] = static_cast<unsigned char>(alawLevel(i << 1));
    return t;
  }();
  return table;
}

}  // namespace

extern "C" unsigned char g711_alaw_from_magnitude13(int magnitude, int negative) {
  if (magnitude < 0) magnitude = 0;
  unsigned level = alawLevel(magnitude);
  return static_cast<unsigned char>((negative ? 0x00 : 0x80) | (level ^ 0x55));
}

extern "C" unsigned char g711_alaw_encode(short sample) {
  int s = sample;
  int magnitude = s < 0 ? (s == -32768 ? 32767 : -s) : s;
  unsigned level = alawTable()[magnitude >> 4];
  return static_cast<unsigned char>((s < 0 ? 0x00 : 0x80) | (level ^ 0x55));
}

extern "C" short g711_alaw_decode(unsigned char code) {
  int v = code ^ 0x55;
  int segment = (v >> 4) & 7;
  int mantissa = v & 15;
  int magnitude = segment == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (segment - 1);
  return static_cast<short>((v & 0x80) ? magnitude : -magnitude);
}

extern "C" unsigned char g711_ulaw_from_linear14(int sample14) {
  int negative = sample14 < 0;
  int magnitude = negative ? -sample14 : sample14;
  if (magnitude > 8158) magnitude = 8158;
  int biased = magnitude + 33;  // 33..8191
  int segment = 0;
  while ((biased >> (segment + 6)) != 0) ++segment;
  int mantissa = (biased >> (segment + 1)) & 15;
  int code = (negative ? 0x80 : 0x00) | (segment << 4) | mantissa;
  return static_cast<unsigned char>(~code & 0xFF);
}

extern "C" int g711_ulaw_to_linear14(unsigned char code) {
  int u = ~code & 0xFF;
  int segment = (u >> 4) & 7;
  int mantissa = u & 15;
  int magnitude = (((mantissa << 1) + 33) << segment) - 33;
  return (u & 0x80) ? -magnitude : magnitude;
}
