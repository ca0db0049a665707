// Camera audio codecs. Each of our coders runs beside the bare libavcodec calls that do the
// same work, in the same run, so the ratio holds on any machine:
//   G.726 encode/decode   vs libavcodec's adpcm_g726 at the same rate (goal: at least as fast);
//                         at 16 kbit/s also through SE_AudioCodec, the interface the app calls
//   AAC encode/decode     vs send/receive plus sample conversion (goal: at most 10% overhead)
//   G.711, IMA ADPCM      real-time factor ("x_realtime": seconds of sound coded per second)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"
#include "camera-sdk/SE_AudioCodec/Src/G726/g726.h"

namespace {

// Bits per sample, indexed by the rule that the G.726 benchmarks take as their argument. At 8000
// samples a second, rule 0 gives 16 kbit/s and rule 3 gives 40.
constexpr int kBits[4] = {2, 3, 4, 5};

// One second of speech-like sound at the given rate.
std::vector<int16_t> sound(int rate) {
  std::vector<int16_t> v(static_cast<size_t>(rate));
  // The fixed seed gives the same samples on every call, so two coders under comparison work on
  // identical input.
  uint32_t seed = 99;
  for (int i = 0; i < rate; ++i) {
    // The multiplication is meant to wrap at 32 bits, which is well defined for an unsigned type.
    seed = seed * 1103515245u + 12345u;
    // Two tones and noise between -400 and 400. The peak is at most 6000 + 3000 + 400 = 9400, so
    // the cast to 16 bits cannot overflow.
    double x = 6000 * std::sin(2 * M_PI * 300.0 * i / rate) + 3000 * std::sin(2 * M_PI * 1170.0 * i / rate) +
               static_cast<int>((seed >> 16) % 801) - 400;
    v[static_cast<size_t>(i)] = static_cast<int16_t>(x);
  }
  return v;
}

// Call it after the timing loop, when the iteration count is final. The counter is the total
// seconds of sound divided by the time measured: 1000 passes of 0.96 s coded in half a second give
// 1920.
void realtime(benchmark::State& state, double secondsPerIteration) {
  state.counters["x_realtime"] =
      benchmark::Counter(secondsPerIteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Opens a mono 8 kHz coder that the caller must free. The result is null when the open fails.
AVCodecContext* openG726(bool encoder, int rule) {
  const AVCodec* codec = encoder ? avcodec_find_encoder(AV_CODEC_ID_ADPCM_G726) : avcodec_find_decoder(AV_CODEC_ID_ADPCM_G726);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  av_channel_layout_copy(&ctx->ch_layout, &mono);
  ctx->sample_rate = 8000;
  // Both this and the line below set the code size, because the encoder works it out from the bit
  // rate while the decoder takes it from the bits per coded sample. Rule 1 gives 24000 and 3.
  ctx->bit_rate = 8000LL * kBits[rule];
  ctx->bits_per_coded_sample = kBits[rule];
  ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  // Freeing through the address also sets ctx to null, and that is what the caller gets.
  if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  return ctx;
}

// G.726 in chunks of 960 samples (a multiple of every group size; the talk chunk of G.726).
constexpr int kChunk = 960;

void BM_G726Encode_Ours(benchmark::State& state) {
  int rule = static_cast<int>(state.range(0));
  auto pcm = sound(8000);
  g726_state* s = nullptr;
  g726_state_create(rule, AUDIO_ENCODING_LINEAR, &s);
  // One byte a sample is enough room, as a code has at most five bits.
  std::vector<uint8_t> out(kChunk);
  for (auto _ : state) {
    // Eight whole chunks fit into the 8000 samples. They cover 7680 of them and the last 320 are
    // left out, hence the 7680 / 8000 seconds reported below.
    for (int pos = 0; pos + kChunk <= 8000; pos += kChunk) {
      int outLen = 0;
      // The input length is in bytes, two a sample. The coder state runs on from chunk to chunk
      // and from pass to pass, as in a continuous call.
      g726_encode(s, reinterpret_cast<const uint8_t*>(pcm.data() + pos), kChunk * 2, out.data(), &outLen);
      benchmark::DoNotOptimize(out.data());
    }
  }
  realtime(state, 7680.0 / 8000);
  g726_state_destroy(&s);
}

void BM_G726Encode_Libavcodec(benchmark::State& state) {
  int rule = static_cast<int>(state.range(0));
  auto pcm = sound(8000);
  AVCodecContext* ctx = openG726(true, rule);
  if (ctx == nullptr) {
    state.SkipWithError("no adpcm_g726 encoder");
    return;
  }
  AVFrame* frame = av_frame_alloc();
  frame->nb_samples = kChunk;
  frame->format = AV_SAMPLE_FMT_S16;
  av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
  // The buffer is sized from the sample count, format and layout, so these must be set first.
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  for (auto _ : state) {
    for (int pos = 0; pos + kChunk <= 8000; pos += kChunk) {
      // The encoder may still hold a reference to the frame's buffer. This call gives the frame a
      // buffer of its own in that case, so the copy below cannot change samples still in use.
      av_frame_make_writable(frame);
      // The copy is part of the timed work, since libavcodec takes its input only in frames.
      std::memcpy(frame->data[0], pcm.data() + pos, kChunk * 2);
      avcodec_send_frame(ctx, frame);
      while (avcodec_receive_packet(ctx, pkt) >= 0) av_packet_unref(pkt);
    }
  }
  // The same figure as in the benchmark of our coder. The two ratios can be compared only while
  // both loops cover the same samples.
  realtime(state, 7680.0 / 8000);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
}

// The code stream of one chunk at the rate, in our packing and as a continuous bit stream.
std::vector<uint8_t> g726Codes(int rule) {
  auto pcm = sound(8000);
  g726_state* s = nullptr;
  g726_state_create(rule, AUDIO_ENCODING_LINEAR, &s);
  std::vector<uint8_t> out(kChunk);
  int outLen = 0;
  g726_encode(s, reinterpret_cast<const uint8_t*>(pcm.data()), kChunk * 2, out.data(), &outLen);
  g726_state_destroy(&s);
  // Cuts the buffer to the bytes really written, since the decoders take the vector's size as
  // their input length. For rule 0 that is 960 codes of 2 bits, or 240 bytes.
  out.resize(static_cast<size_t>(outLen));
  return out;
}

void BM_G726Decode_Ours(benchmark::State& state) {
  int rule = static_cast<int>(state.range(0));
  auto codes = g726Codes(rule);
  g726_state* s = nullptr;
  g726_state_create(rule, AUDIO_ENCODING_LINEAR, &s);
  std::vector<uint8_t> out(kChunk * 2);
  for (auto _ : state) {
    // The one chunk is decoded eight times, to 8 x 960 = 7680 samples, so that a pass covers as
    // much sound as an encoding pass. The decoder is not reset in between.
    for (int k = 0; k < 8; ++k) {
      int outLen = 0;
      g726_decode(s, codes.data(), static_cast<int>(codes.size()), out.data(), &outLen);
      benchmark::DoNotOptimize(out.data());
    }
  }
  realtime(state, 7680.0 / 8000);
  g726_state_destroy(&s);
}

void BM_G726Decode_Libavcodec(benchmark::State& state) {
  int rule = static_cast<int>(state.range(0));
  // The same bytes as ours: at 16 and 32 kbit/s the same code words; at 24 and 40 kbit/s ours
  // leaves two idle bits a group, so the reference gets the first 960 samples' worth of the
  // same bytes (360 and 600), read as a continuous bit stream: the same number of samples.
  auto codes = g726Codes(rule);
  // Rule 1 keeps 960 x 3 / 8 = 360 bytes and rule 3 keeps 600. The minimum makes sure the vector
  // is never lengthened with zeros.
  codes.resize(std::min(codes.size(), static_cast<size_t>(kChunk * kBits[rule] / 8)));
  AVCodecContext* ctx = openG726(false, rule);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) {
      // The packet only borrows the vector's bytes. It holds no buffer reference, so freeing the
      // packet leaves them alone, and the vector has to outlive the loop.
      pkt->data = codes.data();
      pkt->size = static_cast<int>(codes.size());
      avcodec_send_packet(ctx, pkt);
      while (avcodec_receive_frame(ctx, frame) >= 0) av_frame_unref(frame);
    }
  }
  realtime(state, 7680.0 / 8000);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
}

// G.726 at 16 kbit/s through SE_AudioCodec (type 2), as the application calls it: the same
// chunks as the rule-0 runs above, so compare with BM_G726Encode_Libavcodec/0 and
// BM_G726Decode_Libavcodec/0.
void BM_G726Encode_SE_AudioCodec(benchmark::State& state) {
  auto pcm = sound(8000);
  SE_AudioCodec* codec = nullptr;
  if (SE_AudioCodec_Create(SE_AUDIOCODEC_G726, &codec) != 1) {
    state.SkipWithError("no G.726 codec object");
    return;
  }
  std::vector<uint8_t> out(kChunk);
  for (auto _ : state) {
    for (int pos = 0; pos + kChunk <= 8000; pos += kChunk) {
      int outLen = 0;
      // Both the result and the length are checked, so that a call that did nothing cannot pass
      // for a fast one. 960 samples at 2 bits are 240 bytes, which is kChunk / 4.
      if (SE_AudioCodec_Encode(codec, reinterpret_cast<const uint8_t*>(pcm.data() + pos), kChunk * 2, out.data(),
                               &outLen) != 1 || outLen != kChunk / 4) {
        state.SkipWithError("encode failed");
        break;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  realtime(state, 7680.0 / 8000);
  SE_AudioCodec_Destroy(codec);
}

void BM_G726Decode_SE_AudioCodec(benchmark::State& state) {
  // Rule 0 is the 16 kbit/s packing, the rate this codec type is measured at.
  auto codes = g726Codes(0);
  SE_AudioCodec* codec = nullptr;
  if (SE_AudioCodec_Create(SE_AUDIOCODEC_G726, &codec) != 1) {
    state.SkipWithError("no G.726 codec object");
    return;
  }
  std::vector<uint8_t> out(kChunk * 2);
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) {
      // Set again before each call: it goes in as the room in the buffer and comes back as the
      // bytes written.
      int outLen = static_cast<int>(out.size());
      // A good call returns the number of input bytes it used, which must be all of them, and
      // writes 960 samples of two bytes, 1920 in all.
      if (SE_AudioCodec_Decode(codec, codes.data(), static_cast<int>(codes.size()), out.data(), &outLen) !=
              static_cast<int>(codes.size()) || outLen != kChunk * 2) {
        state.SkipWithError("decode failed");
        break;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  realtime(state, 7680.0 / 8000);
  SE_AudioCodec_Destroy(codec);
}

// AAC, 16 kHz: one second of sound a pass, in the 2048-byte steps of the encoder.
void BM_AacEncode_Ours(benchmark::State& state) {
  auto pcm = sound(16000);
  SE_AudioCodec* codec = nullptr;
  SE_AudioCodec_Create(SE_AUDIOCODEC_AAC, &codec);
  std::vector<uint8_t> out(1024);
  for (auto _ : state) {
    // Fifteen frames of 1024 samples make 15360. The last 640 of the 16000 do not fill a frame and
    // are left out of the reported time too.
    for (int pos = 0; pos + 1024 <= 16000; pos += 1024) {
      // Passed by address and so open to change by the call, hence set to the buffer's full size
      // each time.
      int outLen = 1024;
      SE_AudioCodec_Encode(codec, reinterpret_cast<const uint8_t*>(pcm.data() + pos), 2048, out.data(), &outLen);
    }
  }
  realtime(state, 15360.0 / 16000);
  SE_AudioCodec_Destroy(codec);
}

// Holds what the plain libavcodec path needs, so that the setup stays outside the timed loop. It
// owns all four pointers and frees them once, so an instance must not be copied.
struct BareAacEncoder {
  BareAacEncoder() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    ctx = avcodec_alloc_context3(codec);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&ctx->ch_layout, &mono);
    ctx->profile = FF_PROFILE_AAC_LOW;
    ctx->bit_rate = 16000;
    ctx->sample_rate = 16000;
    // libavcodec's own AAC encoder takes planar float samples, not the 16-bit ones of sound(),
    // which is why a converter is needed as well.
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    avcodec_open2(ctx, codec, nullptr);
    frame = av_frame_alloc();
    frame->nb_samples = 1024;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = 16000;
    av_channel_layout_copy(&frame->ch_layout, &mono);
    av_frame_get_buffer(frame, 0);
    pkt = av_packet_alloc();
    // Only the sample format changes. The rate is 16000 on both sides, so nothing is resampled and
    // 1024 samples in give 1024 out.
    swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLTP, 16000, &mono, AV_SAMPLE_FMT_S16, 16000, 0, nullptr);
    swr_init(swr);
  }
  ~BareAacEncoder() {
    swr_free(&swr);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  SwrContext* swr = nullptr;
};

void BM_AacEncode_Libavcodec(benchmark::State& state) {
  auto pcm = sound(16000);
  BareAacEncoder e;
  for (auto _ : state) {
    for (int pos = 0; pos + 1024 <= 16000; pos += 1024) {
      // Needed before the converter writes into the frame, because the encoder may still refer to
      // the samples of an earlier one.
      av_frame_make_writable(e.frame);
      const uint8_t* in = reinterpret_cast<const uint8_t*>(pcm.data() + pos);
      // The conversion is timed on purpose: our encoder is handed 16-bit samples too, so both
      // sides start from the same input.
      swr_convert(e.swr, e.frame->data, 1024, &in, 1024);
      avcodec_send_frame(e.ctx, e.frame);
      while (avcodec_receive_packet(e.ctx, e.pkt) >= 0) av_packet_unref(e.pkt);
    }
  }
  realtime(state, 15360.0 / 16000);
}

// ADTS frames of one second of sound, made by our encoder.
std::vector<std::vector<uint8_t>> aacFrames() {
  auto pcm = sound(16000);
  SE_AudioCodec* codec = nullptr;
  SE_AudioCodec_Create(SE_AUDIOCODEC_AAC, &codec);
  std::vector<std::vector<uint8_t>> frames;
  // An encoder may hold back its first output, and calls that give no bytes are skipped below. One
  // round of 15 steps could therefore yield too few frames, so a second one follows.
  for (int round = 0; round < 2; ++round) {
    for (int pos = 0; pos + 1024 <= 16000; pos += 1024) {
      std::vector<uint8_t> out(1024);
      int outLen = 1024;
      if (SE_AudioCodec_Encode(codec, reinterpret_cast<const uint8_t*>(pcm.data() + pos), 2048, out.data(), &outLen) == 1 &&
          outLen > 0)
        frames.emplace_back(out.begin(), out.begin() + outLen);
    }
  }
  SE_AudioCodec_Destroy(codec);
  // Fifteen frames of 1024 samples match the 15360 that the decoding benchmarks report. With fewer
  // than 15 collected, this would fill up with empty frames.
  frames.resize(15);
  return frames;
}

void BM_AacDecode_Ours(benchmark::State& state) {
  auto frames = aacFrames();
  SE_AudioCodec* codec = nullptr;
  SE_AudioCodec_Create(SE_AUDIOCODEC_AAC, &codec);
  // Ample room: a mono frame of 1024 samples decodes to 2048 bytes.
  std::vector<uint8_t> out(8192);
  for (auto _ : state) {
    for (const auto& f : frames) {
      int outLen = 8192;
      SE_AudioCodec_Decode(codec, f.data(), static_cast<int>(f.size()), out.data(), &outLen);
    }
  }
  realtime(state, 15360.0 / 16000);
  SE_AudioCodec_Destroy(codec);
}

void BM_AacDecode_Libavcodec(benchmark::State& state) {
  auto frames = aacFrames();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // No rate or layout is set, as the decoder reads them from the ADTS header at the start of each
  // frame.
  avcodec_open2(ctx, codec, nullptr);
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* swr = nullptr;
  // The reverse of the encoder's conversion, from planar float to 16 bits. The input side is fixed
  // at mono and 16 kHz, which is what aacFrames() produces.
  swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, 16000, &mono, AV_SAMPLE_FMT_FLTP, 16000, 0, nullptr);
  swr_init(swr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<int16_t> out(4096);
  for (auto _ : state) {
    for (const auto& f : frames) {
      // The packet's data field is not const, though the decoder only reads from it. The cast
      // avoids a copy that would add to the time.
      pkt->data = const_cast<uint8_t*>(f.data());
      pkt->size = static_cast<int>(f.size());
      avcodec_send_packet(ctx, pkt);
      while (avcodec_receive_frame(ctx, frame) >= 0) {
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
        // 4096 is the room in samples per channel, not in bytes, and matches the size of the
        // output vector.
        swr_convert(swr, &dst, 4096, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        av_frame_unref(frame);
      }
    }
  }
  realtime(state, 15360.0 / 16000);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  swr_free(&swr);
  avcodec_free_context(&ctx);
}

// G.711 and ADPCM: one second of 8 kHz sound a pass, in talk-sized chunks.
void BM_G711Encode(benchmark::State& state) {
  auto pcm = sound(8000);
  SE_AudioCodec* codec = nullptr;
  SE_AudioCodec_Create(SE_AUDIOCODEC_G711, &codec);
  // G.711 uses one byte a sample, so 160 samples, or 320 bytes of input, give 160 bytes.
  std::vector<uint8_t> out(160);
  for (auto _ : state) {
    // 50 chunks of 160 use up the 8000 samples exactly, so a pass is one full second.
    for (int pos = 0; pos + 160 <= 8000; pos += 160) {
      int outLen = 0;
      SE_AudioCodec_Encode(codec, reinterpret_cast<const uint8_t*>(pcm.data() + pos), 320, out.data(), &outLen);
      benchmark::DoNotOptimize(out.data());
    }
  }
  realtime(state, 1.0);
  SE_AudioCodec_Destroy(codec);
}

void BM_G711Decode(benchmark::State& state) {
  std::vector<uint8_t> in(160);
  // Every byte is a valid G.711 code, so no encoder is needed for the input. As 37 is odd, the 160
  // values are all different.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37);
  SE_AudioCodec* codec = nullptr;
  SE_AudioCodec_Create(SE_AUDIOCODEC_G711, &codec);
  std::vector<uint8_t> out(320);
  for (auto _ : state) {
    for (int k = 0; k < 50; ++k) {
      int outLen = 320;
      SE_AudioCodec_Decode(codec, in.data(), 160, out.data(), &outLen);
      benchmark::DoNotOptimize(out.data());
    }
  }
  realtime(state, 1.0);
  SE_AudioCodec_Destroy(codec);
}

void BM_AdpcmEncode(benchmark::State& state) {
  // The argument is the length as well as the rate. 8192 samples divide evenly into 16 chunks of
  // 512, where 8000 would leave a remainder.
  auto pcm = sound(8192);
  SE_AudioCodec* codec = nullptr;
  SE_AudioCodec_Create(SE_AUDIOCODEC_ADPCM, &codec);
  // IMA ADPCM packs two samples into a byte, so 512 samples need 256 bytes.
  std::vector<uint8_t> out(256);
  for (auto _ : state) {
    for (int pos = 0; pos + 512 <= 8192; pos += 512) {
      int outLen = 0;
      SE_AudioCodec_Encode(codec, reinterpret_cast<const uint8_t*>(pcm.data() + pos), 1024, out.data(), &outLen);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // The samples count as 8 kHz sound, so a pass is 8192 / 8000 = 1.024 seconds.
  realtime(state, 8192.0 / 8000);
  SE_AudioCodec_Destroy(codec);
}

void BM_AdpcmDecode(benchmark::State& state) {
  std::vector<uint8_t> in(256);
  // The step of 53 is odd, so each of the 256 byte values occurs once and every pair of 4-bit
  // codes is decoded.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 53);
  SE_AudioCodec* codec = nullptr;
  SE_AudioCodec_Create(SE_AUDIOCODEC_ADPCM, &codec);
  std::vector<uint8_t> out(1024);
  for (auto _ : state) {
    // 16 blocks of 512 samples come to 8192, the same amount as in the encoding benchmark.
    for (int k = 0; k < 16; ++k) {
      int outLen = 1024;
      SE_AudioCodec_Decode(codec, in.data(), 256, out.data(), &outLen);
      benchmark::DoNotOptimize(out.data());
    }
  }
  realtime(state, 8192.0 / 8000);
  SE_AudioCodec_Destroy(codec);
}

// The range includes both ends, so each of these four runs once for every entry of kBits. The
// number after the slash in the printed name is the rule.
BENCHMARK(BM_G726Encode_Ours)->DenseRange(0, 3);
BENCHMARK(BM_G726Encode_Libavcodec)->DenseRange(0, 3);
BENCHMARK(BM_G726Decode_Ours)->DenseRange(0, 3);
BENCHMARK(BM_G726Decode_Libavcodec)->DenseRange(0, 3);
// No argument here: the interface is run at one rate only, to be set against the /0 results.
BENCHMARK(BM_G726Encode_SE_AudioCodec);
BENCHMARK(BM_G726Decode_SE_AudioCodec);
BENCHMARK(BM_AacEncode_Ours);
BENCHMARK(BM_AacEncode_Libavcodec);
BENCHMARK(BM_AacDecode_Ours);
BENCHMARK(BM_AacDecode_Libavcodec);
BENCHMARK(BM_G711Encode);
BENCHMARK(BM_G711Decode);
BENCHMARK(BM_AdpcmEncode);
BENCHMARK(BM_AdpcmDecode);

}  // namespace

int main(int argc, char** argv) {
  // Set before any codec is opened, so that libavcodec's messages neither mix with the results nor
  // cost time inside the loops.
  av_log_set_level(AV_LOG_QUIET);
  // Takes the benchmark library's own flags, such as a filter, out of the arguments. It has to
  // come before the run, which obeys them.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
