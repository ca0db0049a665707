// The live picture's cost with the real view: 1080p H.264 frames through the stream callback,
// the ring, the video loop's decode and RGB conversion, the home screen (DetailViewController as
// the camera's image delegate) building its picture and handing it to the main queue, up to
// setImage on the head image view; against FFmpeg's own decode (one thread, low delay, as the
// SDK's decoder is set up) plus sws_scale to RGB24 of the same frames. CPU per frame of the
// process over each pass; passes of the two alternate so both see the same machine; the figures
// are the medians of the passes. Goal: cpu_ratio at most 1.15.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "bench/camera_client/camera_stream.h"
#include "camera-client/QVMCamera.h"
#include "camera-sdk/media/h264_decoder_setup.h"
#include "core/cloud_link.h"
#include "core/msg_manager.h"
#include "home/DetailViewController.h"
#include "home/register_screens.h"
#include "platform/foundation/main_queue.h"
#include "testkit/media/h264_fixture.h"
#include "testkit/ui/ui_probe.h"

namespace {

using camera_stream::cpuSeconds;
using camera_stream::hdFrames;
using camera_stream::withHead;

constexpr const char* kDid = "BENCH-000002-ABCDE";
constexpr int kPasses = 6;  // of each kind

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// FFmpeg alone: every frame decoded and scaled to RGB24. CPU seconds per frame.
double referencePass() {
  const auto& frames = hdFrames();
  AVCodecContext* dec = se_media::openLowDelayH264Decoder();
  AVPacket* pkt = av_packet_alloc();
  AVFrame* picture = av_frame_alloc();
  SwsContext* sws = nullptr;
  std::vector<uint8_t> rgb;
  int pictures = 0;
  const double cpu0 = cpuSeconds();
  for (const auto& f : frames) {
    pkt->data = const_cast<uint8_t*>(f.data.data());
    pkt->size = static_cast<int>(f.data.size());
    if (avcodec_send_packet(dec, pkt) < 0) continue;
    while (avcodec_receive_frame(dec, picture) == 0) {
      sws = sws_getCachedContext(sws, picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                 picture->width, picture->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr,
                                 nullptr);
      rgb.resize(static_cast<size_t>(picture->width) * picture->height * 3);
      uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
      int dstStride[4] = {picture->width * 3, 0, 0, 0};
      sws_scale(sws, picture->data, picture->linesize, 0, picture->height, dst, dstStride);
      benchmark::DoNotOptimize(rgb.data());
      ++pictures;
    }
  }
  const double cpu = cpuSeconds() - cpu0;
  sws_freeContext(sws);
  av_frame_free(&picture);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  return pictures > 0 ? cpu / pictures : 0;
}

// The home screen in a window, its camera playing live video into it.
struct Screen {
  testkit::UiProbe probe;
  std::shared_ptr<DetailViewController> home;
  uint32_t stamp = 1;

  Screen() {
    SingelSocket::useServer({"127.0.0.1", 1, nullptr});
    auto& store = MsgManager::sharedInstance();
    store.userModel = std::make_shared<UserInfoModel>();
    store.userModel->set_user_id("HOST0001");
    store.userModel->set_user_name("13800000001");
    registerHomeScreens();
    home = std::make_shared<DetailViewController>();
    probe.show(home);
    probe.runUntilIdle();
    auto& camera = *home->m_pCamera();
    camera.setM_sDID(kDid);
    camera.m_pVideoBuf->Create(2097152);
    camera.startPlayVideoThread();
  }
  ~Screen() {
    home->m_pCamera()->stopPlayVideoThread();
    home.reset();
    SingelSocket::destroySharedInstance();
  }
  // One frame in; true once the head image view shows its picture.
  bool show(const se_media_test::H264Frame& f) {
    const ui::ImagePtr before = home->headImageView()->image();
    auto wire = withHead(f.data, AV_CODECID_VIDEO_H264, f.key ? 0 : 1, stamp++);
    QVMCameraStreamCallBack(kDid, wire.data(), static_cast<uint32_t>(wire.size()), home->m_pCamera().get());
    return fnd::MainQueue::main().runUntil([&] { return home->headImageView()->image() != before; },
                                           std::chrono::seconds(10));
  }
};

// Every frame through the client to the view, one at a time. CPU seconds per frame shown.
double livePass(Screen& screen) {
  const auto& frames = hdFrames();
  int shown = 0;
  const double cpu0 = cpuSeconds();
  for (const auto& f : frames) shown += screen.show(f) ? 1 : 0;
  const double cpu = cpuSeconds() - cpu0;
  return shown > 0 ? cpu / shown : 0;
}

void BM_LivePictureCpu(benchmark::State& state) {
  for (auto _ : state) {
    Screen screen;
    // The first pass of each warms what it reuses (the loop's buffers, the view's pictures).
    referencePass();
    livePass(screen);
    std::vector<double> ref, live;
    for (int pass = 0; pass < kPasses; ++pass) {
      if (pass % 2 == 0) {
        ref.push_back(referencePass());
        live.push_back(livePass(screen));
      } else {
        live.push_back(livePass(screen));
        ref.push_back(referencePass());
      }
    }
    if (median(live) == 0) state.SkipWithError("no picture reached the view");
    state.counters["ref_ms_per_frame"] = median(ref) * 1000;
    state.counters["live_ms_per_frame"] = median(live) * 1000;
    state.counters["cpu_ratio"] = median(live) / median(ref);
  }
}
BENCHMARK(BM_LivePictureCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
