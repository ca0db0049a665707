// VideoFrameDecoder_Decode against bare libavcodec with the same decoder settings, and
// yuv420ToRgb24 against sws_scale and libyuv's I420ToRAW (R, G, B in memory), both ours and
// libyuv at their best, and each held to the lowest level it has vector code for: ours to SSE2
// (what this build targets on x86-64), libyuv to SSSE3 (it has no SSE2 rows for this conversion;
// held to SSE2 it runs its plain C code, which is no reference for vector code).
// Arg 0 is 1280x720, arg 1 is 1920x1080, arg 2 is the same 1920x1080 pictures coded as full range
// (which the decoder maps to studio range: compare Decode_Ours 2 with 1, and the bare decoder's
// 2 with 1, for the cost of the mapping). Compare within one run; the machine is shared, so
// `make bench` runs it with random interleaving and repetitions and the means are compared.
//
// Recording: SE_MP4Record (fragmented, a fragment per key frame) against libavformat muxing the
// same packets into a plain MP4 (one index at the end, as the recorder wrote before) and into a
// fragmented one, 250 frames of 720p per file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert_argb.h>
#include <libyuv/cpu_id.h>

#include "camera-sdk/media/SE_MP4Record.h"
#include "camera-sdk/media/VideoFrameDecoder.h"
#include "camera-sdk/media/h264_units.h"
#include "camera-sdk/media/h264_decoder_setup.h"
#include "testkit/media/h264_fixture.h"
#include "camera-sdk/media/yuv_to_rgb_kernels.h"

namespace {

struct Size {
  int w, h;
};
const Size kSizes[] = {{1280, 720}, {1920, 1080}, {1920, 1080}};

// One GOP of a camera-like stream, starting with its IDR, so it can be decoded in a loop.
const std::vector<se_media_test::H264Frame>& stream(int index) {
  static std::vector<se_media_test::H264Frame> streams[3];
  if (streams[index].empty()) {
    se_media_test::H264StreamOptions o;
    o.width = kSizes[index].w;
    o.height = kSizes[index].h;
    if (index == 2) o.pixelFormat = "yuvj420p";
    o.frames = 25;
    o.keyInterval = 25;
    streams[index] = se_media_test::encodeH264(o);
  }
  return streams[index];
}

void BM_Decode_Ours(benchmark::State& state) {
  const auto& s = stream(static_cast<int>(state.range(0)));
  if (s.empty()) {
    state.SkipWithError("no H.264 encoder for the test stream");
    return;
  }
  VideoFrameDecoder* d = nullptr;
  VideoFrameDecoder_Create(VIDEO_FRAME_DECODER_TYPE_H264, &d);
  std::vector<uint8_t> out(4478976 * 2);
  size_t i = 0;
  for (auto _ : state) {
    const auto& f = s[i];
    int size = static_cast<int>(out.size());
    int w = 0;
    int h = 0;
    if (VideoFrameDecoder_Decode(d, f.data.data(), static_cast<int>(f.data.size()), out.data(),
                                 &size, &w, &h) != 1) {
      state.SkipWithError("no picture");
      break;
    }
    i = (i + 1) % s.size();
  }
  VideoFrameDecoder_Destroy(d);
  state.SetItemsProcessed(state.iterations());
}

void BM_Decode_BareLibavcodec(benchmark::State& state) {
  const auto& s = stream(static_cast<int>(state.range(0)));
  if (s.empty()) {
    state.SkipWithError("no H.264 encoder for the test stream");
    return;
  }
  AVCodecContext* ctx = se_media::openLowDelayH264Decoder();
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  size_t i = 0;
  for (auto _ : state) {
    const auto& f = s[i];
    pkt->data = const_cast<uint8_t*>(f.data.data());
    pkt->size = static_cast<int>(f.data.size());
    avcodec_send_packet(ctx, pkt);
    if (avcodec_receive_frame(ctx, frame) != 0) {
      state.SkipWithError("no picture");
      break;
    }
    benchmark::DoNotOptimize(frame->data[0]);
    av_frame_unref(frame);
    i = (i + 1) % s.size();
  }
  pkt->data = nullptr;
  pkt->size = 0;
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  state.SetItemsProcessed(state.iterations());
}

struct Picture {
  int w, h;
  std::vector<uint8_t> yuv;
  std::vector<uint8_t> rgb;
};

Picture picture(int index) {
  Picture p{kSizes[index].w, kSizes[index].h, {}, {}};
  p.yuv = se_media_test::sourcePicture(p.w, p.h, 3);
  p.rgb.resize(static_cast<size_t>(p.w) * p.h * 3);
  return p;
}

void setBytes(benchmark::State& state, const Picture& p) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.w) * p.h * 3);
}

void oursRun(benchmark::State& state, se_media::RgbKernel kernel) {
  Picture p = picture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int size = static_cast<int>(p.rgb.size());
    se_media::yuv420ToRgb24With(kernel, p.yuv.data(), static_cast<int>(p.yuv.size()),
                                p.rgb.data(), &size, p.w, p.h);
    benchmark::DoNotOptimize(p.rgb.data());
  }
  setBytes(state, p);
}

// What yuv420ToRgb24 runs: the best kernel for this processor.
void BM_Rgb_Ours(benchmark::State& state) { oursRun(state, se_media::bestRgbKernel()); }

// Held to the build's own instruction level (SSE2).
void BM_Rgb_OursSse2(benchmark::State& state) { oursRun(state, se_media::RgbKernel::kSse2); }

void BM_Rgb_SwsScale(benchmark::State& state) {
  Picture p = picture(static_cast<int>(state.range(0)));
  SwsContext* sws = sws_getContext(p.w, p.h, AV_PIX_FMT_YUV420P, p.w, p.h, AV_PIX_FMT_RGB24,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  const uint8_t* src[3] = {p.yuv.data(), p.yuv.data() + p.w * p.h,
                           p.yuv.data() + p.w * p.h * 5 / 4};
  const int srcStride[3] = {p.w, p.w / 2, p.w / 2};
  uint8_t* dst[1] = {p.rgb.data()};
  const int dstStride[1] = {p.w * 3};
  for (auto _ : state) {
    sws_scale(sws, src, srcStride, 0, p.h, dst, dstStride);
    benchmark::DoNotOptimize(p.rgb.data());
  }
  sws_freeContext(sws);
  setBytes(state, p);
}

void libyuvRun(benchmark::State& state, int cpuMask) {
  Picture p = picture(static_cast<int>(state.range(0)));
  libyuv::MaskCpuFlags(cpuMask);
  for (auto _ : state) {
    libyuv::I420ToRAW(p.yuv.data(), p.w, p.yuv.data() + p.w * p.h, p.w / 2,
                      p.yuv.data() + p.w * p.h * 5 / 4, p.w / 2, p.rgb.data(), p.w * 3, p.w, p.h);
    benchmark::DoNotOptimize(p.rgb.data());
  }
  libyuv::MaskCpuFlags(-1);
  setBytes(state, p);
}

void BM_Rgb_LibyuvBest(benchmark::State& state) { libyuvRun(state, -1); }

// libyuv's lowest vector rows for this conversion: SSSE3 (with SSE2 only it falls back to C).
void BM_Rgb_LibyuvSsse3(benchmark::State& state) {
  libyuvRun(state, libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2 | libyuv::kCpuHasSSSE3);
}

// ---- recording ----

constexpr int kRecordFrames = 250;

std::string recordPath(const char* name) {
  const char* dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/bench_video_" + std::to_string(::getpid()) + "_" + name;
}

void BM_Record_Ours(benchmark::State& state) {
  const auto& s = stream(0);
  const std::string path = recordPath("ours.mp4");
  SE_MP4Record* r = nullptr;
  SE_MP4Record_Create(&r);
  for (auto _ : state) {
    SE_MP4Record_Start(r, path.c_str(), kSizes[0].w, kSizes[0].h, 2, 0, 0, 0);
    for (int i = 0; i < kRecordFrames; ++i) {
      const auto& f = s[static_cast<size_t>(i) % s.size()];
      SE_MP4Record_AddVideoFrame(r, f.data.data(), static_cast<int>(f.data.size()),
                                 static_cast<unsigned>(1000 + 40 * i), f.key ? 1 : 0);
    }
    if (SE_MP4Record_Stop(r) != 0) state.SkipWithError("recording failed");
  }
  SE_MP4Record_Destroy(&r);
  ::unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * kRecordFrames);
}

// The same frames through bare libavformat: parameter sets as the stream's configuration, the
// key frames' copies left in (what the recorder strips costs less than it saves).
void bareRecord(benchmark::State& state, const char* name, const char* movflags) {
  const auto& s = stream(0);
  const std::string path = recordPath(name);
  const auto units = se_media::findLeadingParameterSets(s[0].data.data(), s[0].data.size());
  const size_t configSize = units.units.empty() ? 0 : units.units.back().end;
  AVPacket* pkt = av_packet_alloc();
  for (auto _ : state) {
    AVFormatContext* fmt = nullptr;
    avformat_alloc_output_context2(&fmt, nullptr, "mp4", path.c_str());
    AVStream* st = avformat_new_stream(fmt, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = kSizes[0].w;
    st->codecpar->height = kSizes[0].h;
    st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(configSize + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(s[0].data.begin(), s[0].data.begin() + static_cast<std::ptrdiff_t>(configSize),
              st->codecpar->extradata);
    st->codecpar->extradata_size = static_cast<int>(configSize);
    st->time_base = AVRational{1, 90000};
    avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE);
    AVDictionary* opts = nullptr;
    if (movflags != nullptr) av_dict_set(&opts, "movflags", movflags, 0);
    avformat_write_header(fmt, &opts);
    av_dict_free(&opts);
    for (int i = 0; i < kRecordFrames; ++i) {
      const auto& f = s[static_cast<size_t>(i) % s.size()];
      pkt->data = const_cast<uint8_t*>(f.data.data());
      pkt->size = static_cast<int>(f.data.size());
      pkt->stream_index = 0;
      pkt->flags = f.key ? AV_PKT_FLAG_KEY : 0;
      pkt->pts = pkt->dts = 90 + int64_t{3600} * i;
      pkt->duration = 3600;
      av_interleaved_write_frame(fmt, pkt);
      if (movflags != nullptr && f.key) avio_flush(fmt->pb);  // as the recorder does
    }
    av_write_trailer(fmt);
    avio_closep(&fmt->pb);
    avformat_free_context(fmt);
  }
  av_packet_free(&pkt);
  ::unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * kRecordFrames);
}

void BM_Record_BarePlainMp4(benchmark::State& state) { bareRecord(state, "plain.mp4", nullptr); }
void BM_Record_BareFragmented(benchmark::State& state) {
  bareRecord(state, "frag.mp4", "frag_keyframe+empty_moov+default_base_moof");
}

}  // namespace

BENCHMARK(BM_Record_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Record_BarePlainMp4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Record_BareFragmented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_BareLibavcodec)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Ours)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rgb_OursSse2)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rgb_SwsScale)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rgb_LibyuvBest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rgb_LibyuvSsse3)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
