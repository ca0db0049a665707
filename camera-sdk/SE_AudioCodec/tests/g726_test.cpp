// G.726: packing, round trips at every rate and coding, tandem coding, and agreement with
// libavcodec's G.726 decoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera-sdk/SE_AudioCodec/Src/G711/g711.h"
#include "camera-sdk/SE_AudioCodec/Src/G726/g726.h"
#include "camera-sdk/SE_AudioCodec/tests/ffmpeg_reference.h"

namespace {

using namespace se_audio_test;

constexpr int kBits[4] = {2, 3, 4, 5};
constexpr int kGroupWords[4] = {16, 10, 8, 6};

struct State {
  State(int rule, int coding) { EXPECT_EQ(g726_state_create(rule, coding, &s), 1); }
  ~State() { g726_state_destroy(&s); }
  g726_state* s = nullptr;
};

std::vector<uint8_t> encode(int rule, int coding, const std::vector<uint8_t>& in) {
  State st(rule, coding);
  std::vector<uint8_t> out(in.size() * 4 + 16);
  int outLen = 0;
  int used = g726_encode(st.s, in.data(), static_cast<int>(in.size()), out.data(), &outLen);
  EXPECT_EQ(used, static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(outLen));
  return out;
}

std::vector<uint8_t> decode(int rule, int coding, const std::vector<uint8_t>& in) {
  State st(rule, coding);
  std::vector<uint8_t> out(in.size() * 32 + 16);
  int outLen = 0;
  g726_decode(st.s, in.data(), static_cast<int>(in.size()), out.data(), &outLen);
  out.resize(static_cast<size_t>(outLen));
  return out;
}

// Our 4-byte groups as one continuous most-significant-first bit stream (what libavcodec's
// G.726 decoder reads): the two idle top bits of each 24 and 40 kbit/s group are removed.
std::vector<uint8_t> continuousBits(int rule, const std::vector<uint8_t>& groups) {
  int bits = kBits[rule];
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int filled = 0;
  for (size_t g = 0; g + 4 <= groups.size(); g += 4) {
    uint32_t v = (uint32_t{groups[g]} << 24) | (uint32_t{groups[g + 1]} << 16) |
                 (uint32_t{groups[g + 2]} << 8) | groups[g + 3];
    for (int n = kGroupWords[rule] - 1; n >= 0; --n) {
      acc = (acc << bits) | ((v >> (n * bits)) & ((1u << bits) - 1));
      filled += bits;
      while (filled >= 8) {
        out.push_back(static_cast<uint8_t>(acc >> (filled - 8)));
        filled -= 8;
      }
    }
  }
  if (filled > 0) out.push_back(static_cast<uint8_t>(acc << (8 - filled)));
  return out;
}

std::vector<int16_t> speechLike(int samples) {
  // A sum of tones with a slowly moving level and a little noise: exercises the predictor,
  // the scale factor in both directions and the speed control.
  std::vector<int16_t> v(static_cast<size_t>(samples));
  uint32_t seed = 12345;
  for (int i = 0; i < samples; ++i) {
    double env = 0.55 + 0.45 * std::sin(2 * M_PI * i / 2000.0);
    double x = env * (6000 * std::sin(2 * M_PI * 300 * i / 8000.0) +
                      3000 * std::sin(2 * M_PI * 1170 * i / 8000.0) +
                      1500 * std::sin(2 * M_PI * 2630 * i / 8000.0));
    seed = seed * 1103515245u + 12345u;
    x += static_cast<int>((seed >> 16) % 801) - 400;
    if (i > samples / 2 && i < samples / 2 + 400) x *= 4.5;  // a loud burst, clipped
    v[static_cast<size_t>(i)] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, x)));
  }
  return v;
}

TEST(G726, PackingBitPatterns) {
  struct Case {
    int rule;
    std::vector<uint8_t> words;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {G726_16, {3, 2, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3}, {0xE4, 0x00, 0x55, 0xAB}},
      {G726_24, {7, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0x38, 0x00, 0x00, 0x01}},
      {G726_24, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, {0x3F, 0xFF, 0xFF, 0xFF}},
      {G726_32, {1, 2, 3, 4, 5, 6, 7, 8}, {0x12, 0x34, 0x56, 0x78}},
      {G726_40, {31, 0, 0, 0, 0, 1}, {0x3E, 0x00, 0x00, 0x01}},
      {G726_40, {1, 2, 3, 4, 5, 6}, {0x02, 0x21, 0x90, 0xA6}},
  };
  for (const auto& c : cases) {
    uint8_t out[5] = {0, 0, 0, 0, 0xEE};
    EXPECT_EQ(g726_pack(out, c.words.data(), static_cast<int>(c.words.size()), c.rule), 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), c.bytes) << "rule " << c.rule;
    EXPECT_EQ(out[4], 0xEE);
  }
}

TEST(G726, BadArgumentsReturnZero) {
  g726_state* s = reinterpret_cast<g726_state*>(1);
  EXPECT_EQ(g726_state_create(4, AUDIO_ENCODING_LINEAR, &s), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(g726_state_create(-1, AUDIO_ENCODING_LINEAR, &s), 0);
  EXPECT_EQ(g726_state_create(G726_16, 3, &s), 0);
  EXPECT_EQ(g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, nullptr), 0);
  g726_state_destroy(nullptr);
  g726_state_destroy(&s);

  State st(G726_32, AUDIO_ENCODING_LINEAR);
  uint8_t in[64] = {};
  uint8_t out[256];
  int outLen = 99;
  EXPECT_EQ(g726_encode(nullptr, in, 64, out, &outLen), 0);
  EXPECT_EQ(outLen, 0);
  EXPECT_EQ(g726_encode(st.s, nullptr, 64, out, &outLen), 0);
  EXPECT_EQ(g726_encode(st.s, in, 64, nullptr, &outLen), 0);
  EXPECT_EQ(g726_encode(st.s, in, 64, out, nullptr), 0);
  EXPECT_EQ(g726_encode(st.s, in, 0, out, &outLen), 0);
  EXPECT_EQ(g726_encode(st.s, in, 1, out, &outLen), 0);  // shorter than one sample
  EXPECT_EQ(outLen, 0);
  EXPECT_EQ(g726_decode(nullptr, in, 64, out, &outLen), 0);
  EXPECT_EQ(g726_decode(st.s, in, 64, nullptr, &outLen), 0);
  EXPECT_EQ(g726_decode(st.s, in, -4, out, &outLen), 0);
  uint8_t words[16] = {};
  EXPECT_EQ(g726_pack(out, words, 15, G726_16), 0);
  EXPECT_EQ(g726_pack(out, words, 8, G726_40), 0);
  EXPECT_EQ(g726_pack(out, words, 8, 7), 0);
  EXPECT_EQ(g726_pack(nullptr, words, 8, G726_32), 0);
}

TEST(G726, GroupsAndPartialInput) {
  struct Case {
    int rule, coding, inBytes, used, outBytes;
  };
  const Case cases[] = {
      {G726_16, AUDIO_ENCODING_LINEAR, 320, 320, 40},  // the codec object's talk frame
      {G726_16, AUDIO_ENCODING_LINEAR, 34, 34, 8},     // 17 samples: a second, padded group
      {G726_16, AUDIO_ENCODING_LINEAR, 33, 32, 4},     // an odd byte is not a sample
      {G726_24, AUDIO_ENCODING_LINEAR, 20, 20, 4},
      {G726_40, AUDIO_ENCODING_ALAW, 7, 7, 8},
      {G726_32, AUDIO_ENCODING_ULAW, 8, 8, 4},
  };
  for (const auto& c : cases) {
    State st(c.rule, c.coding);
    std::vector<uint8_t> in(static_cast<size_t>(c.inBytes), 0);
    std::vector<uint8_t> out(64, 0xEE);
    int outLen = 0;
    EXPECT_EQ(g726_encode(st.s, in.data(), c.inBytes, out.data(), &outLen), c.used);
    EXPECT_EQ(outLen, c.outBytes);
    EXPECT_EQ(out[static_cast<size_t>(outLen)], 0xEE);
  }
  // Decoding: 16 and 32 kbit/s read every byte, 24 and 40 kbit/s whole groups only.
  const struct {
    int rule, inBytes, used, samples;
  } reads[] = {{G726_16, 3, 3, 12}, {G726_32, 3, 3, 6}, {G726_24, 7, 4, 10}, {G726_40, 9, 8, 12}};
  for (const auto& r : reads) {
    State st(r.rule, AUDIO_ENCODING_LINEAR);
    uint8_t in[16] = {0x5A, 0xA5, 0x3C, 0x0F, 0xF0, 0x11, 0x22, 0x33, 0x44};
    std::vector<uint8_t> out(256, 0xEE);
    int outLen = 0;
    EXPECT_EQ(g726_decode(st.s, in, r.inBytes, out.data(), &outLen), r.used) << r.rule;
    EXPECT_EQ(outLen, 2 * r.samples) << r.rule;
    EXPECT_EQ(out[static_cast<size_t>(outLen)], 0xEE);
  }
}

std::vector<uint8_t> toLaw(int coding, const std::vector<int16_t>& pcm) {
  std::vector<uint8_t> law;
  for (int16_t s : pcm)
    law.push_back(coding == AUDIO_ENCODING_ALAW ? g711_alaw_encode(s)
                                                : g711_ulaw_from_linear14(s >> 2));
  return law;
}

std::vector<int16_t> fromLaw(int coding, const std::vector<uint8_t>& law) {
  std::vector<int16_t> pcm;
  for (uint8_t c : law)
    pcm.push_back(coding == AUDIO_ENCODING_ALAW ? g711_alaw_decode(c)
                                                : static_cast<int16_t>(g711_ulaw_to_linear14(c) * 4));
  return pcm;
}

// Decoded PCM of a round trip through our coder, as 16-bit samples.
std::vector<int16_t> roundTrip(int rule, int coding, const std::vector<int16_t>& pcm) {
  if (coding == AUDIO_ENCODING_LINEAR) {
    auto out = decode(rule, coding, encode(rule, coding, toBytes(pcm)));
    return toSamples(out.data(), out.size());
  }
  return fromLaw(coding, decode(rule, coding, encode(rule, coding, toLaw(coding, pcm))));
}

TEST(G726, RoundTripSnrAtEveryRateAndCoding) {
  // Floors a few dB under what the rates give (tone about 22, 27, 36 and 43 dB; speech-like
  // sound about 14, 19, 25 and 29 dB); a wrong table entry or predictor falls below them.
  const double toneFloor[4] = {18, 23, 32, 38};
  const double speechFloor[4] = {11, 16, 21, 25};
  const auto tone = sine(8000, 1000, 8000, 8000);
  const auto speech = speechLike(16000);
  const char* codings[3] = {"ulaw", "alaw", "linear"};
  for (int rule = 0; rule < 4; ++rule) {
    for (int coding = 0; coding < 3; ++coding) {
      SCOPED_TRACE(std::string(codings[coding]) + " at rule " + std::to_string(rule));
      // Against the input as the PCM side sees it (after companding for the law codings).
      auto reference = [&](const std::vector<int16_t>& pcm) {
        return coding == AUDIO_ENCODING_LINEAR ? pcm : fromLaw(coding, toLaw(coding, pcm));
      };
      double toneSnr = snrDb(reference(tone), roundTrip(rule, coding, tone), 200);
      double speechSnr = snrDb(reference(speech), roundTrip(rule, coding, speech), 200);
      EXPECT_GT(toneSnr, toneFloor[rule]);
      EXPECT_GT(speechSnr, speechFloor[rule]);
      // Silence stays silent: a few of the smallest levels at most.
      auto quiet = roundTrip(rule, coding, std::vector<int16_t>(4000, 0));
      int peak = 0;
      for (size_t i = 100; i < quiet.size(); ++i) peak = std::max(peak, std::abs(static_cast<int>(quiet[i])));
      EXPECT_LE(peak, 64);
    }
  }
}

// Decoding to A-law or mu-law and coding the result again gives the same code words: the
// synchronous coding adjustment keeps tandem codings from adding distortion.
TEST(G726, SynchronousTandemCodingIsLossless) {
  const auto speech = speechLike(16000);
  for (int rule = 0; rule < 4; ++rule) {
    for (int coding : {AUDIO_ENCODING_ULAW, AUDIO_ENCODING_ALAW}) {
      SCOPED_TRACE("rule " + std::to_string(rule) + " coding " + std::to_string(coding));
      auto first = encode(rule, coding, toLaw(coding, speech));
      auto law = decode(rule, coding, first);
      auto second = encode(rule, coding, law);
      ASSERT_EQ(first.size(), second.size());
      size_t differing = 0;
      for (size_t i = 0; i < first.size(); ++i) differing += first[i] != second[i];
      EXPECT_EQ(differing, 0u);
    }
  }
}

// libavcodec's G.726 decoder reads the same code words as one continuous bit stream. Its
// arithmetic departs from ITU-T G.726's in two places (the scale factor mix keeps the
// slow scale factor's six fraction bits; at 40 kbit/s the zero coefficients leak by 2^-8, not
// 2^-9), and it wraps instead of clipping samples beyond 16 bits, so the two decoders drift
// apart by small amounts. What must agree is everything that makes the streams compatible:
// bit order, packing, word width and output scale. A fault in any of those drops the agreement
// to noise (below 0 dB).
TEST(G726, LinearDecodingAgreesWithLibavcodec) {
  const auto speech = speechLike(16000);
  // Measured: about 35, 41, 37 and 7.6 dB; at 40 kbit/s the different leak lets the zero
  // coefficients part ways. A packing or bit-order fault gives about -12 dB.
  const double floorDb[4] = {25, 25, 25, 5};
  for (int rule = 0; rule < 4; ++rule) {
    SCOPED_TRACE("rule " + std::to_string(rule));
    auto codes = encode(rule, AUDIO_ENCODING_LINEAR, toBytes(speech));
    auto oursBytes = decode(rule, AUDIO_ENCODING_LINEAR, codes);
    auto ours = toSamples(oursBytes.data(), oursBytes.size());
    ReferenceSettings ref{AV_CODEC_ID_ADPCM_G726, 8000, 8000LL * kBits[rule], kBits[rule]};
    auto theirs = referenceDecode(ref, continuousBits(rule, codes));
    ASSERT_GE(theirs.size(), ours.size());
    theirs.resize(ours.size());
    // Leave out samples at full scale, where libavcodec's output wraps.
    std::vector<int16_t> a, b;
    for (size_t i = 0; i < ours.size(); ++i) {
      if (std::abs(ours[i]) >= 32000 || std::abs(theirs[i]) >= 32000) continue;
      a.push_back(ours[i]);
      b.push_back(theirs[i]);
    }
    EXPECT_GT(a.size(), ours.size() * 9 / 10);
    double agreement = snrDb(a, b);
    EXPECT_GT(agreement, floorDb[rule]);
  }
}

}  // namespace
