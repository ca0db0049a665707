// Speed of the QR capture: a 1280 x 720 camera frame holding a code, from captureFrame() to the
// delegate's call on the main queue (luma conversion, decoding on the global queue, the hop back),
// next to ZBar's scan of the same frame's luma plane alone. The program ends by printing the ratio
// of the two medians, measured in the same run. The luma conversion and the whole decode on the
// calling thread are measured too, so the cost of the hop between threads shows on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/foundation/files.h"
#include "platform/foundation/main_queue.h"
#include "platform/services/capture.h"
#include "platform/services/qr_decoder.h"
#include "testkit/services/qr_pictures.h"

namespace {

// Per-iteration times of the two measured paths; the ratio is of their medians, which a busy
// machine's scheduling delays move least.
std::vector<double> gCapture, gScan;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

ui::ImagePtr frame() {
  static ui::ImagePtr f = testkit::onFrame(*testkit::qrPicture("HOST0001", 6), 1280, 720);
  return f;
}

class Counter : public svc::MetadataOutputObjectsDelegate {
 public:
  std::size_t results = 0;
  void didOutputMetadataObjects(svc::MetadataOutput&, const std::vector<svc::MetadataObject>& objects,
                                svc::CaptureConnection*) override {
    if (!objects.empty()) ++results;
  }
};

void BM_CaptureToResult(benchmark::State& state) {
  auto device = svc::CaptureDevice::installPictureSource();
  auto output = std::make_shared<svc::MetadataOutput>();
  auto counter = std::make_shared<Counter>();
  output->setMetadataObjectsDelegate(counter, &fnd::MainQueue::main());
  auto session = std::make_shared<svc::CaptureSession>();
  session->addInput(svc::CaptureDeviceInput::deviceInputWithDevice(device));
  session->addOutput(output);
  output->setMetadataObjectTypes({svc::kMetadataObjectTypeQRCode});
  session->startRunning();
  auto& main = fnd::MainQueue::main();
  const auto picture = frame();
  gCapture.clear();
  for (auto _ : state) {
    const std::size_t before = counter->results;
    const auto start = std::chrono::steady_clock::now();
    device->captureFrame(picture);
    if (!main.runUntil([&] { return counter->results > before; })) {
      state.SkipWithError("no result");
      break;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    gCapture.push_back(took);
  }
  session->stopRunning();
  svc::CaptureDevice::removePictureSource();
}
BENCHMARK(BM_CaptureToResult)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ZBarScanOfLuma(benchmark::State& state) {
  const auto picture = frame();
  const auto luma = svc::lumaOf(*picture);
  svc::QrDecoder decoder;
  gScan.clear();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto texts = decoder.scanLuma(luma, picture->width(), picture->height());
    benchmark::DoNotOptimize(texts);
    if (texts.empty()) {
      state.SkipWithError("no code");
      break;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    gScan.push_back(took);
  }
}
BENCHMARK(BM_ZBarScanOfLuma)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_LumaOfFrame(benchmark::State& state) {
  const auto picture = frame();
  for (auto _ : state) {
    auto luma = svc::lumaOf(*picture);
    benchmark::DoNotOptimize(luma.data());
  }
}
BENCHMARK(BM_LumaOfFrame)->Unit(benchmark::kMillisecond);

void BM_SyncScanOfFrame(benchmark::State& state) {
  const auto picture = frame();
  svc::QrDecoder decoder;
  for (auto _ : state) {
    auto texts = decoder.scan(*picture);
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_SyncScanOfFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SMARTHOME_LOOPBACK_ONLY", "1", 1);
  char dir[] = "/tmp/bench-services-XXXXXX";
  if (mkdtemp(dir)) fnd::setDataRoot(dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double capture = median(gCapture), scan = median(gScan);
  if (capture > 0 && scan > 0) {
    std::printf("capture to result / ZBar scan of the luma, medians: %.3f (%.3f ms / %.3f ms)\n",
                capture / scan, capture * 1e3, scan * 1e3);
  }
  return 0;
}
