// The codec object: known values of each type, argument checks, and use from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"
#include "camera-sdk/SE_AudioCodec/tests/ffmpeg_reference.h"

// Defined in a C file, so it needs C linkage here. It returns 1 for a good round trip, 0 for a
// mismatch and -1 if creation fails.
extern "C" int se_audiocodec_c_round_trip(void);

namespace {

using se_audio_test::toBytes;

// Ties the handle to the test's scope, so an ASSERT that returns early still releases it. A failed
// creation is reported but leaves handle null, which the destructor can pass on.
struct Codec {
  explicit Codec(int type) { EXPECT_EQ(SE_AudioCodec_Create(type, &handle), 1); }
  ~Codec() { SE_AudioCodec_Destroy(handle); }
  SE_AudioCodec* handle = nullptr;
};

struct KnownValue {
  const char* name;
  int type;
  // True sends input through Encode, false through Decode.
  bool encode;
  std::vector<uint8_t> input;
  // The expected return value, whose meaning depends on the coder: G.711 gives 1, while G.726
  // decoding gives the count of input bytes.
  int result;
  std::vector<uint8_t> output;
  bool lengthOnly = false;  // the bytes themselves are checked elsewhere
};

std::vector<uint8_t> samples(std::initializer_list<int16_t> s) { return toBytes(std::vector<int16_t>(s)); }

TEST(SEAudioCodec, KnownValues) {
  const std::vector<KnownValue> table = {
      {"adpcm: 0 and 100 code as 0x07", 1, true, samples({0, 100}), 1, {0x07}},
      {"adpcm: 0x07 decodes to 0 and 12", 1, false, {0x07}, 1, samples({0, 12})},
      {"adpcm: one byte of PCM gives nothing", 1, true, {0x11}, 1, {}},
      {"adpcm: odd sample count codes whole pairs only", 1, true, samples({0, 100, 5}), 1, {0x07}},
      {"g711: 0 encodes to 0xD5", 3, true, samples({0}), 1, {0xD5}},
      {"g711: -1 encodes to 0x55", 3, true, samples({-1}), 1, {0x55}},
      {"g711: 0xD5 decodes to 8", 3, false, {0xD5}, 1, samples({8})},
      {"g711: 0x55 decodes to -8", 3, false, {0x55}, 1, samples({-8})},
      {"g711: -32768 codes as -32767", 3, true, samples({-32768, -32767}), 1, {0x2A, 0x2A}},
      {"g726: 320 bytes of silence give 40 bytes", 2, true, std::vector<uint8_t>(320, 0), 1,
       std::vector<uint8_t>(40), true},
      {"g726: 3 bytes decode to 24 bytes", 2, false, {0x12, 0x34, 0x56}, 3, std::vector<uint8_t>(24), true},
      {"aac: 1057 bytes in one call are refused", 4, false, std::vector<uint8_t>(1057, 0), -2, {}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    Codec codec(c.type);
    // The filler shows where writing stopped. The output must stay shorter than this buffer,
    // because the byte just past it is read below.
    std::vector<uint8_t> out(4096, 0xEE);
    // Starts as the full room, which AAC needs to know; the rows with empty output also prove that
    // the call sets it to 0.
    int outLen = static_cast<int>(out.size());
    int r = c.encode ? SE_AudioCodec_Encode(codec.handle, c.input.data(), static_cast<int>(c.input.size()),
                                            out.data(), &outLen)
                     : SE_AudioCodec_Decode(codec.handle, c.input.data(), static_cast<int>(c.input.size()),
                                            out.data(), &outLen);
    EXPECT_EQ(r, c.result);
    // This has to stop the test on a mismatch, since outLen is used as an index and a range end
    // below.
    ASSERT_EQ(outLen, static_cast<int>(c.output.size()));
    if (!c.lengthOnly) {
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + outLen), c.output);
    }
    EXPECT_EQ(out[static_cast<size_t>(outLen)], 0xEE) << "wrote past the reported length";
  }
}

TEST(SEAudioCodec, CreateRefusesUnknownTypes) {
  // 0 and 5 lie just outside the valid range of 1 to 4, and 257 would pass for 1 if the type were
  // cut to a byte.
  for (int type : {0, 5, -1, 257}) {
    // The address of type serves only as a recognisable non-null value and is never dereferenced;
    // it shows that a refused call writes neither null nor an object.
    SE_AudioCodec* h = reinterpret_cast<SE_AudioCodec*>(&type);  // must stay untouched
    EXPECT_EQ(SE_AudioCodec_Create(type, &h), 0) << type;
    EXPECT_EQ(h, reinterpret_cast<SE_AudioCodec*>(&type));
  }
  EXPECT_EQ(SE_AudioCodec_Create(1, nullptr), 0);
  SE_AudioCodec_Destroy(nullptr);
}

TEST(SEAudioCodec, MissingArgumentsGiveZero) {
  for (int type = 1; type <= 4; ++type) {
    SCOPED_TRACE(type);
    Codec codec(type);
    uint8_t in[64] = {};
    uint8_t out[64];
    int outLen = 64;
    // Each call spoils one argument and keeps the others usable, so every check is exercised
    // separately for all four types.
    EXPECT_EQ(SE_AudioCodec_Encode(nullptr, in, 64, out, &outLen), 0);
    EXPECT_EQ(SE_AudioCodec_Encode(codec.handle, nullptr, 64, out, &outLen), 0);
    EXPECT_EQ(SE_AudioCodec_Encode(codec.handle, in, 64, nullptr, &outLen), 0);
    EXPECT_EQ(SE_AudioCodec_Decode(nullptr, in, 64, out, &outLen), 0);
    EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, nullptr, 64, out, &outLen), 0);
    EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, in, 64, nullptr, &outLen), 0);
    EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, in, 64, out, nullptr), 0);
    EXPECT_EQ(SE_AudioCodec_Decode(codec.handle, in, -1, out, &outLen), 0);
    // A missing out length: the AAC encoder says -1, the others 0.
    EXPECT_EQ(SE_AudioCodec_Encode(codec.handle, in, 64, out, nullptr), type == 4 ? -1 : 0);
  }
}

TEST(SEAudioCodec, HeaderIsPlainC) { EXPECT_EQ(se_audiocodec_c_round_trip(), 1); }

// One object per type serves the live loop, the playback loop and the talk uplink at once.
TEST(SEAudioCodec, OneObjectFromSeveralThreads) {
  for (int type = 1; type <= 4; ++type) {
    SCOPED_TRACE(type);
    Codec codec(type);
    std::vector<uint8_t> pcm = toBytes(se_audio_test::sine(512, 440, 16000, 8000));
    std::vector<uint8_t> frame(1024);
    int frameLen = 0;
    for (int i = 0; i < 8 && frameLen == 0; ++i) {  // AAC gives its first frame on the fifth call
      // Set again on every round, because a call that yields no frame leaves 0 here and AAC would
      // then see no room. The other types stop after one round: ADPCM with 256 bytes, G.726 with
      // 128, G.711 with 512.
      frameLen = 1024;
      SE_AudioCodec_Encode(codec.handle, pcm.data(), 1024, frame.data(), &frameLen);
    }
    // This must come before the threads start: returning while a std::thread is still joinable
    // terminates the process.
    ASSERT_GT(frameLen, 0);
    std::atomic<int> failures{0};
    auto decodeLoop = [&] {
      // Each loop owns its output buffer; the threads share only the codec, the read-only input
      // and the atomic counter.
      std::vector<uint8_t> out(1 << 16);
      for (int i = 0; i < 200; ++i) {
        int outLen = static_cast<int>(out.size());
        // Only negative results count as failures, since 0 can simply mean that AAC is waiting for
        // more data.
        if (SE_AudioCodec_Decode(codec.handle, frame.data(), frameLen, out.data(), &outLen) < 0)
          ++failures;
      }
    };
    auto encodeLoop = [&] {
      std::vector<uint8_t> out(1024);
      for (int i = 0; i < 200; ++i) {
        int outLen = 1024;
        if (SE_AudioCodec_Encode(codec.handle, pcm.data(), 1024, out.data(), &outLen) < 0 ||
            outLen > 1024)
          ++failures;
      }
    };
    // Two decoders compete for the decode lock while the encoder runs beside them under its own.
    std::thread a(decodeLoop), b(decodeLoop), c(encodeLoop);
    // All threads must end before the locals they capture by reference go away.
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures.load(), 0);
  }
}

}  // namespace
