// IMA ADPCM: output bounds for every input length, clamping, and the quality of a round trip.
#include <gtest/gtest.h>

#include <vector>

#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"
#include "camera-sdk/SE_AudioCodec/tests/ffmpeg_reference.h"

namespace {

using namespace se_audio_test;

struct Codec {
  Codec() { EXPECT_EQ(SE_AudioCodec_Create(SE_AUDIOCODEC_ADPCM, &handle), 1); }
  ~Codec() { SE_AudioCodec_Destroy(handle); }
  SE_AudioCodec* handle = nullptr;
};

// Only whole pairs of samples are coded, and nothing is written past the reported length.
TEST(ImaAdpcm, EncoderStaysWithinItsReportedLength) {
  Codec codec;
  std::vector<uint8_t> pcm = toBytes(sine(64, 500, 8000, 9000));
  for (int len = 0; len <= 20; ++len) {
    std::vector<uint8_t> out(32, 0xEE);
    int outLen = -1;
    EXPECT_EQ(SE_AudioCodec_Encode(codec.handle, pcm.data(), len, out.data(), &outLen), 1);
    EXPECT_EQ(outLen, len / 4) << len;
    for (size_t i = static_cast<size_t>(outLen); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << len;
  }
}

TEST(ImaAdpcm, DecoderClampsAtFullScale) {
  Codec codec;
  const struct {
    uint8_t byte;
    int16_t last;
  } cases[] = {{0x77, 32767}, {0xFF, -32768}};
  for (const auto& c : cases) {
    std::vector<uint8_t> in(200, c.byte);
    std::vector<uint8_t> out(800);
    int outLen = 0;
    EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, in.data(), 200, out.data(), &outLen), 1);
    ASSERT_EQ(outLen, 800);
    EXPECT_EQ(toSamples(out.data(), out.size()).back(), c.last);
  }
}

// A talk chunk (512 samples) of a tone comes back close to the original, and every buffer is
// coded on its own: the same input gives the same bytes call after call.
TEST(ImaAdpcm, RoundTripOfATalkChunk) {
  Codec codec;
  auto tone = sine(512, 440, 8000, 10000);
  auto pcm = toBytes(tone);
  std::vector<uint8_t> coded(256), again(256);
  int codedLen = 0, againLen = 0;
  ASSERT_EQ(SE_AudioCodec_Encode(codec.handle, pcm.data(), 1024, coded.data(), &codedLen), 1);
  ASSERT_EQ(SE_AudioCodec_Encode(codec.handle, pcm.data(), 1024, again.data(), &againLen), 1);
  EXPECT_EQ(codedLen, 256);
  EXPECT_EQ(coded, again);
  std::vector<uint8_t> out(1024);
  int outLen = 0;
  ASSERT_EQ(SE_AudioCodec_Decode(codec.handle, coded.data(), 256, out.data(), &outLen), 1);
  ASSERT_EQ(outLen, 1024);
  EXPECT_GT(snrDb(tone, toSamples(out.data(), 1024), 32), 20.0);
}

}  // namespace
