// The memory-card playback screen's picture path, as a ratio against its parts alone in the same
// run: a 720p I420 playback frame handed to the screen's YUV callback (converted on the calling
// thread, handed over, shown in the picture view by the main queue) against yuv420ToRgb24 plus
// ui::Image::fromRGB24 of the same frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "camera-client/PlayBackViewController.h"
#include "bench/camera_client/frame_timing.h"
#include "camera-sdk/media/VideoFrameDecoder.h"
#include "platform/foundation/main_queue.h"
#include "testkit/media/h264_fixture.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kFrames = 150;

using frame_timing::median;
using frame_timing::sinceUs;

void BM_PlaybackFrameToPicture(benchmark::State& state) {
  const std::vector<uint8_t> yuv = se_media_test::sourcePicture(kWidth, kHeight, 0);
  auto screen = std::make_shared<PlayBackViewController>();
  screen->view();  // loads: the picture view and the hand-over
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    std::vector<double> ref, shown;
    for (int i = 0; i < kFrames; ++i) {
      // Alternating, so both see the same machine.
      auto t0 = std::chrono::steady_clock::now();
      int size = static_cast<int>(rgb.size());
      yuv420ToRgb24(yuv.data(), static_cast<int>(yuv.size()), rgb.data(), &size, kWidth, kHeight);
      auto image = ui::Image::fromRGB24(rgb, kWidth, kHeight);
      benchmark::DoNotOptimize(image);
      ref.push_back(sinceUs(t0));

      t0 = std::chrono::steady_clock::now();
      screen->QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
          yuv.data(), static_cast<int>(yuv.size()), kWidth, kHeight, 0, 0, "", nullptr);
      fnd::MainQueue::main().runUntilIdle();
      shown.push_back(sinceUs(t0));
      if (!screen->bgImageView()->image() || screen->bgImageView()->image()->width() != kWidth) {
        state.SkipWithError("the picture was not shown");
        return;
      }
      screen->bgImageView()->setImage(nullptr);
    }
    state.counters["ref_us"] = median(ref);
    state.counters["shown_us"] = median(shown);
    state.counters["ratio"] = median(shown) / median(ref);
  }
}
BENCHMARK(BM_PlaybackFrameToPicture)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
