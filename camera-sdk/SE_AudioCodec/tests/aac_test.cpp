// AAC: the encoder's framing as the caller sees it, and the decoder's handling of split,
// padded, damaged and random input.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"
#include "camera-sdk/SE_AudioCodec/tests/ffmpeg_reference.h"

namespace {

using namespace se_audio_test;

struct Codec {
  Codec() {
    av_log_set_level(AV_LOG_QUIET);  // damaged frames below make the decoder complain
    EXPECT_EQ(SE_AudioCodec_Create(SE_AUDIOCODEC_AAC, &handle), 1);
  }
  ~Codec() { SE_AudioCodec_Destroy(handle); }
  SE_AudioCodec* handle = nullptr;
};

int frameLengthField(const uint8_t* p) { return ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5); }

// ADTS frames of a 440 Hz tone, coded through the object in 1024-byte talk chunks.
std::vector<std::vector<uint8_t>> encodeTone(int chunks) {
  Codec codec;
  auto pcm = toBytes(sine(512 * chunks, 440, 16000, 8000));
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < chunks; ++i) {
    std::vector<uint8_t> out(1024);
    int outLen = 1024;
    int r = SE_AudioCodec_Encode(codec.handle, pcm.data() + 1024 * i, 1024, out.data(), &outLen);
    if (r == 1 && outLen > 0) frames.emplace_back(out.begin(), out.begin() + outLen);
  }
  return frames;
}

std::vector<uint8_t> join(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> all;
  for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
  return all;
}

// Feeds the stream in pieces of the given sizes (cycled); returns all PCM decoded.
std::vector<uint8_t> decodeInPieces(const std::vector<uint8_t>& stream, std::vector<size_t> pieces) {
  Codec codec;
  std::vector<uint8_t> pcm;
  size_t pos = 0;
  for (size_t k = 0; pos < stream.size(); ++k) {
    size_t n = std::min(pieces[k % pieces.size()], stream.size() - pos);
    std::vector<uint8_t> out(65536);
    int outLen = static_cast<int>(out.size());
    int r = SE_AudioCodec_Decode(codec.handle, stream.data() + pos, static_cast<int>(n), out.data(), &outLen);
    EXPECT_GE(r, 0);
    pcm.insert(pcm.end(), out.begin(), out.begin() + std::max(0, outLen));
    pos += n;
  }
  return pcm;
}

// The caller's view with 1024-byte talk chunks (512 samples; a frame codes 1024): the first two
// calls only store; the third codes the first 1024 samples, but libavcodec's encoder holds its
// first packet back (result 0); after that every second call codes the store and returns one
// ADTS frame, the calls between only store (1 with out length 0). So the first frame reaches
// the caller with the fifth call, one coding step later than the store arithmetic alone says.
TEST(Aac, EncoderFramingWithTalkChunks) {
  Codec codec;
  auto pcm = toBytes(sine(512 * 8, 440, 16000, 8000));
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 8; ++i) {
    std::vector<uint8_t> out(1024, 0);
    int outLen = 1024;
    int r = SE_AudioCodec_Encode(codec.handle, pcm.data() + 1024 * i, 1024, out.data(), &outLen);
    seen.emplace_back(r, outLen > 0 ? 1 : 0);
    if (outLen > 0) {
      SCOPED_TRACE(i);
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t>{0xFF, 0xF9, 0x60}));
      EXPECT_EQ(out[3] & 0xFC, 0x40);
      EXPECT_EQ(out[5] & 0x1F, 0x1F);
      EXPECT_EQ(out[6], 0xFC);
      EXPECT_EQ(frameLengthField(out.data()), outLen);
      EXPECT_GT(outLen, 7);
    }
  }
  std::vector<std::pair<int, int>> expected = {{1, 0}, {1, 0}, {0, 0}, {1, 0},
                                               {1, 1}, {1, 0}, {1, 1}, {1, 0}};
  EXPECT_EQ(seen, expected);
}

TEST(Aac, EncoderErrors) {
  Codec codec;
  std::vector<uint8_t> pcm(4096, 0);
  std::vector<uint8_t> out(1024);
  int outLen = 1024;
  EXPECT_EQ(SE_AudioCodec_Encode(codec.handle, pcm.data(), 1024, out.data(), nullptr), -1);
  EXPECT_EQ(SE_AudioCodec_Encode(codec.handle, pcm.data(), 2049, out.data(), &outLen), -1);
  EXPECT_EQ(outLen, 0);
  // Fill until frames come, then offer too little room: the frame is dropped, not overrun.
  int results[6];
  for (int& r : results) {
    outLen = 1024;
    r = SE_AudioCodec_Encode(codec.handle, pcm.data(), 2048, out.data(), &outLen);
  }
  EXPECT_EQ(results[5], 1);
  std::vector<uint8_t> small(16, 0xEE);
  outLen = 8;
  EXPECT_EQ(SE_AudioCodec_Encode(codec.handle, pcm.data(), 2048, small.data(), &outLen), -1);
  EXPECT_EQ(outLen, 0);
  EXPECT_EQ(small[8], 0xEE);
  outLen = 1024;
  EXPECT_EQ(SE_AudioCodec_Encode(codec.handle, pcm.data(), 2048, out.data(), &outLen), 1);
  EXPECT_GT(outLen, 0);
}

// Energy of x at one frequency (Goertzel), relative to its total energy.
double toneShare(const std::vector<int16_t>& x, double frequency, double rate) {
  double coeff = 2 * std::cos(2 * M_PI * frequency / rate), s1 = 0, s2 = 0, total = 0;
  for (int16_t v : x) {
    double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
    total += static_cast<double>(v) * v;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return total == 0 ? 0 : 2 * power / (x.size() * total);
}

TEST(Aac, OurFramesDecodeBackToTheTone) {
  auto frames = encodeTone(80);
  ASSERT_EQ(frames.size(), 38u);
  Codec codec;
  std::vector<int16_t> pcm;
  for (const auto& f : frames) {
    std::vector<uint8_t> out(8192);
    int outLen = 8192;
    EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, f.data(), static_cast<int>(f.size()), out.data(), &outLen),
              static_cast<int>(f.size()));
    EXPECT_EQ(outLen, 2048);
    auto s = toSamples(out.data(), static_cast<size_t>(outLen));
    pcm.insert(pcm.end(), s.begin(), s.end());
  }
  std::vector<int16_t> steady(pcm.begin() + 4096, pcm.end());
  EXPECT_GT(toneShare(steady, 440, 16000), 0.9);
}

TEST(Aac, FramesSplitAcrossCallsGiveTheSameSound) {
  auto frames = encodeTone(40);
  auto stream = join(frames);
  std::vector<size_t> frameSizes;
  for (const auto& f : frames) frameSizes.push_back(f.size());
  auto whole = decodeInPieces(stream, frameSizes);
  ASSERT_EQ(whole.size(), frames.size() * 2048);
  // Pieces stay small enough that a waiting partial frame plus the next piece fit the buffer.
  for (auto pieces : std::vector<std::vector<size_t>>{{1}, {7}, {3, 150, 11}, {333}, {800}}) {
    EXPECT_EQ(decodeInPieces(stream, pieces), whole) << pieces[0];
  }
}

TEST(Aac, BytesBetweenFramesAreSkipped) {
  auto frames = encodeTone(30);
  std::vector<uint8_t> clean = join(frames), padded;
  const std::vector<uint8_t> junk[] = {{0x00}, {0xFF, 0x00, 0x12}, {0xFF, 0xF1, 0x50, 0x80, 0x00, 0x1F, 0xFC},
                                       {0x55, 0xFF, 0xFF, 0x01}};
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto& j = junk[i % 4];
    padded.insert(padded.end(), j.begin(), j.end());
    padded.insert(padded.end(), frames[i].begin(), frames[i].end());
  }
  EXPECT_EQ(decodeInPieces(padded, {100}), decodeInPieces(clean, {100}));
}

TEST(Aac, DecoderErrors) {
  auto frames = encodeTone(20);
  ASSERT_GE(frames.size(), 5u);
  const auto& f = frames[3];
  int n = static_cast<int>(f.size());
  Codec codec;
  std::vector<uint8_t> out(8192);

  // Too little room for the PCM: -7, the pending bytes are dropped, the next frame decodes.
  int outLen = 100;
  EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, f.data(), n, out.data(), &outLen), -7);
  EXPECT_EQ(outLen, 0);
  outLen = 8192;
  EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, frames[4].data(), static_cast<int>(frames[4].size()), out.data(), &outLen),
            static_cast<int>(frames[4].size()));
  EXPECT_EQ(outLen, 2048);

  // Half a frame waits; more than the buffer can take on top of it: -2 and a clean start.
  outLen = 8192;
  EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, f.data(), n / 2, out.data(), &outLen), 0);
  EXPECT_EQ(outLen, 0);
  std::vector<uint8_t> big(1056 - static_cast<size_t>(n / 2) + 1, 0);
  outLen = 8192;
  EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, big.data(), static_cast<int>(big.size()), out.data(), &outLen), -2);
  EXPECT_EQ(outLen, 0);
  outLen = 8192;
  EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, f.data(), n, out.data(), &outLen), n);
  EXPECT_EQ(outLen, 2048);
}

// A frame the decoder refuses is dropped and does not hold back the good frame behind it; a
// header that claims more than the buffer can hold is not waited for.
TEST(Aac, DamagedFramesDoNotBlockTheStream) {
  auto frames = encodeTone(20);
  ASSERT_GE(frames.size(), 6u);
  const auto& good = frames[5];
  std::vector<uint8_t> damaged = frames[4];
  for (size_t i = 7; i < damaged.size(); ++i) damaged[i] = static_cast<uint8_t>(0xA5 ^ i);
  std::vector<uint8_t> huge = {0xFF, 0xF9, 0x60, 0x40 | 0x01, 0xFF, 0xFF, 0xFC};  // 4095+ bytes
  std::vector<uint8_t> tiny = {0xFF, 0xF9, 0x60, 0x40, 0x00, 0x1F, 0xFC};         // length 0

  for (const auto& bad : {damaged, huge, tiny}) {
    Codec codec;
    std::vector<uint8_t> in = bad;
    in.insert(in.end(), good.begin(), good.end());
    std::vector<uint8_t> out(16384);
    int outLen = 16384;
    int r = SE_AudioCodec_Decode(codec.handle, in.data(), static_cast<int>(in.size()), out.data(), &outLen);
    EXPECT_EQ(r, static_cast<int>(in.size()));
    EXPECT_GE(outLen, 2048);  // the good frame (a refused frame may still give some sound)
  }
}

// Random bytes, with and without plausible headers: every call returns, within its room.
TEST(Aac, RandomBytesNeverHangOrOverrun) {
  std::mt19937 rng(2024);
  Codec codec;
  std::vector<uint8_t> out(4096 + 16);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> in(rng() % 600);
    for (auto& b : in) b = static_cast<uint8_t>(rng());
    if (in.size() > 8 && rng() % 2) {
      in[0] = 0xFF;
      in[1] = 0xF1 | (rng() % 2 ? 8 : 0);
      in[3] = (in[3] & 0xFC) | 0;
    }
    int room = static_cast<int>(rng() % 4097);
    int outLen = room;
    std::fill(out.begin() + room, out.end(), 0xEE);
    int r = SE_AudioCodec_Decode(codec.handle, in.data(), static_cast<int>(in.size()), out.data(), &outLen);
    ASSERT_TRUE(r >= 0 || r == -2 || r == -7) << r;
    ASSERT_LE(outLen, room);
    for (size_t k = static_cast<size_t>(room); k < out.size(); ++k) ASSERT_EQ(out[k], 0xEE);
  }
}

}  // namespace
