// G.711 A-law against libavcodec's pcm_alaw, and the sign rule of negative samples.
#include <gtest/gtest.h>

#include <vector>

#include "camera-sdk/SE_AudioCodec/Src/G711/g711.h"
#include "camera-sdk/SE_AudioCodec/tests/ffmpeg_reference.h"

namespace {

using namespace se_audio_test;

TEST(G711, DecodingIsBitExactWithLibavcodec) {
  std::vector<uint8_t> codes(256);
  for (int c = 0; c < 256; ++c) codes[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  auto theirs = referenceDecode({AV_CODEC_ID_PCM_ALAW}, codes);
  ASSERT_EQ(theirs.size(), 256u);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(g711_alaw_decode(static_cast<uint8_t>(c)), theirs[static_cast<size_t>(c)]) << c;
}

// libavcodec agrees everywhere except just above the segment boundaries 512, 1024, ... 16384:
// it puts its decision half-way between two output levels, so 512..515 still get the last level
// of the lower segment. G.711's decision value there is the boundary itself, and a table indexed
// by |s| / 16 cannot split 512..527 anyway: we give the upper segment's first level.
TEST(G711, NonNegativeSamplesEncodeAsLibavcodecDoes) {
  std::vector<int16_t> pcm(32768);
  for (int s = 0; s < 32768; ++s) pcm[static_cast<size_t>(s)] = static_cast<int16_t>(s);
  auto theirs = referenceEncode({AV_CODEC_ID_PCM_ALAW}, pcm);
  ASSERT_EQ(theirs.size(), pcm.size());
  int mismatches = 0;
  for (int s = 0; s < 32768; ++s) {
    uint8_t ours = g711_alaw_encode(static_cast<int16_t>(s));
    int boundary = 512;
    while (boundary * 2 <= s) boundary *= 2;
    bool justAboveBoundary = s >= 512 && s < boundary + boundary / 128;
    if (justAboveBoundary) {
      int segment = ((ours ^ 0x55) >> 4) & 7;
      EXPECT_EQ((ours ^ 0x55) & 15, 0) << s;  // first level of its segment
      EXPECT_EQ(((theirs[static_cast<size_t>(s)] ^ 0x55) >> 4) & 7, segment - 1) << s;
    } else {
      mismatches += ours != theirs[static_cast<size_t>(s)];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// A negative sample takes the level of its magnitude with the sign bit cleared (so -1..-15
// share the smallest level with 0..15); -32768 counts as -32767.
TEST(G711, NegativeSamplesMirrorTheirMagnitude) {
  int mismatches = 0;
  for (int s = -32768; s < 0; ++s) {
    int magnitude = s == -32768 ? 32767 : -s;
    uint8_t expected = g711_alaw_encode(static_cast<int16_t>(magnitude)) & 0x7F;
    mismatches += g711_alaw_encode(static_cast<int16_t>(s)) != expected;
  }
  EXPECT_EQ(mismatches, 0);
  // Decoding a negative code gives the mirror of the positive one.
  for (int c = 0; c < 128; ++c) EXPECT_EQ(g711_alaw_decode(static_cast<uint8_t>(c)), -g711_alaw_decode(static_cast<uint8_t>(c | 0x80)));
}

// The mu-law pair the G.726 coder uses: every code survives expansion and compression.
TEST(G711, MuLawCodesSurviveARoundTrip) {
  for (int c = 0; c < 256; ++c) {
    if (c == 0x7F) continue;  // -0 compresses as +0
    EXPECT_EQ(g711_ulaw_from_linear14(g711_ulaw_to_linear14(static_cast<uint8_t>(c))), c) << c;
  }
  EXPECT_EQ(g711_ulaw_to_linear14(0x80), 8031);
  EXPECT_EQ(g711_ulaw_to_linear14(0x00), -8031);
  EXPECT_EQ(g711_ulaw_from_linear14(20000), 0x80);  // clipped
}

}  // namespace
