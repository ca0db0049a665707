// Live media of the camera client, each figure as a ratio against its parts measured alone in
// the same run:
// - frame latency from the stream callback's entry to the RGB24 delegate call, 1080p H.264 at
//   25 fps, against decoding plus conversion of the same frames alone (p50, p99);
// - process CPU per second of that live video against decoding plus conversion alone;
// - audio delay from a marked frame's arrival to its first sample rendered by the loopback
//   speaker, pulled in 2 ms periods that run before the frame arrives, against the same frame
//   decoded and queued straight to a player handed over at the same moment of the pulls (p50
//   difference);
// - heap growth while the picture receiver stalls for 10 s, counted from a snapshot taken once
//   the ring and the loop's buffers exist: only 1 MiB may grow after it;
// - resident memory across 20 session drops with live video (the loop stopped and started again
//   on a new thread each time): after the 20th against after the 2nd;
// - process CPU per second of that live video while a local recording runs, against the same
//   live video without one (alternating seconds of one stream, medians);
// - per-frame cost of the recording feed (time base, split check, recorder) against
//   SE_MP4Record_AddVideoFrame alone on the same frames (medians, and means).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/camera_client/camera_stream.h"
#include "camera-client/QVMCamera.h"
#include "camera-client/QVMOpenALPlayer.h"
#include "camera-sdk/media/SE_MP4Record.h"
#include "platform/foundation/files.h"
#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"
#include "camera-sdk/media/VideoFrameDecoder.h"
#include "testkit/media/audio_fixture.h"
#include "testkit/media/h264_fixture.h"
#include "testkit/media/loopback_speaker.h"

namespace {

using camera_stream::cpuSeconds;
using camera_stream::hdFrames;
using camera_stream::withHead;
using Clock = std::chrono::steady_clock;
constexpr const char* kDid = "BENCH-000001-ABCDE";
constexpr int kFrames = 75;  // 3 s at 25 fps
constexpr auto kPeriod = std::chrono::milliseconds(40);

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Receives pictures and notes when each arrived, by time stamp.
class Stamps : public QVMCameraProtocol {
 public:
  bool answers(Method m) const override { return m == Method::didReceiveOneVideoFrameRGB24Notify; }
  void didReceiveOneVideoFrameRGB24Notify(const uint8_t*, uint64_t, int, int, uint32_t timestamp, const std::string&,
                                          QVMCamera*) override {
    if (stallArmed && stallFor.count() > 0 && !stalled.exchange(true)) std::this_thread::sleep_for(stallFor);
    std::lock_guard<std::mutex> g(m);
    arrived[timestamp] = Clock::now();
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  std::map<uint32_t, Clock::time_point> arrived;
  std::chrono::milliseconds stallFor{0};
  std::atomic<bool> stalled{false};
  std::atomic<bool> stallArmed{false};
};

std::shared_ptr<QVMCamera> liveCamera(const std::shared_ptr<Stamps>& stamps) {
  auto camera = QVMCamera::create();
  camera->setM_sDID(kDid);
  camera->setDelegate(stamps);
  camera->m_pVideoBuf->Create(2097152);
  camera->startPlayVideoThread();
  return camera;
}

// Feeds kFrames 1080p frames at 25 fps through the stream callback; the latency of each.
std::vector<double> feedLive(QVMCamera& camera, Stamps& stamps, double* cpuPerSecond) {
  const auto& frames = hdFrames();
  std::vector<Clock::time_point> sent(kFrames);
  // Warm up as the reference does: the loop's first picture (its decoder's first key frame).
  {
    auto wire = withHead(frames[0].data, AV_CODECID_VIDEO_H264, 0, 1000000);
    QVMCameraStreamCallBack(kDid, wire.data(), static_cast<uint32_t>(wire.size()), &camera);
    std::unique_lock<std::mutex> g(stamps.m);
    stamps.cv.wait_for(g, std::chrono::seconds(30), [&] { return stamps.arrived.count(1000000) > 0; });
  }
  const double cpu0 = cpuSeconds();
  const auto t0 = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    std::this_thread::sleep_until(t0 + i * kPeriod);
    const auto& f = frames[static_cast<size_t>(i) % frames.size()];
    auto wire = withHead(f.data, AV_CODECID_VIDEO_H264, f.key ? 0 : 1, static_cast<uint32_t>(i + 1));
    sent[static_cast<size_t>(i)] = Clock::now();
    QVMCameraStreamCallBack(kDid, wire.data(), static_cast<uint32_t>(wire.size()), &camera);
  }
  {
    std::unique_lock<std::mutex> g(stamps.m);
    stamps.cv.wait_for(g, std::chrono::seconds(30), [&] { return stamps.arrived.size() >= kFrames + 1; });
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  *cpuPerSecond = (cpuSeconds() - cpu0) / elapsed;
  std::vector<double> ms;
  std::lock_guard<std::mutex> g(stamps.m);
  for (int i = 0; i < kFrames; ++i) {
    auto it = stamps.arrived.find(static_cast<uint32_t>(i + 1));
    if (it != stamps.arrived.end())
      ms.push_back(std::chrono::duration<double, std::milli>(it->second - sent[static_cast<size_t>(i)]).count());
  }
  return ms;
}

// Decoding plus conversion alone, paced the same.
std::vector<double> feedReference(double* cpuPerSecond) {
  const auto& frames = hdFrames();
  VideoFrameDecoder* decoder = nullptr;
  VideoFrameDecoder_Create(VIDEO_FRAME_DECODER_TYPE_H264, &decoder);
  std::vector<uint8_t> yuv(4478976), rgb(8957952);
  std::vector<double> ms;
  {
    int size = static_cast<int>(yuv.size()), w = 0, h = 0;
    VideoFrameDecoder_Decode(decoder, frames[0].data.data(), static_cast<int>(frames[0].data.size()), yuv.data(),
                             &size, &w, &h);
  }
  const double cpu0 = cpuSeconds();
  const auto t0 = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    std::this_thread::sleep_until(t0 + i * kPeriod);
    const auto& f = frames[static_cast<size_t>(i) % frames.size()];
    const auto start = Clock::now();
    int size = static_cast<int>(yuv.size()), w = 0, h = 0;
    if (VideoFrameDecoder_Decode(decoder, f.data.data(), static_cast<int>(f.data.size()), yuv.data(), &size, &w, &h) > 0) {
      int rgbSize = static_cast<int>(rgb.size());
      yuv420ToRgb24(yuv.data(), size, rgb.data(), &rgbSize, w, h);
      benchmark::DoNotOptimize(rgb.data());
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  *cpuPerSecond = (cpuSeconds() - cpu0) / elapsed;
  VideoFrameDecoder_Destroy(decoder);
  return ms;
}

void BM_LiveVideoLatencyAndCpu(benchmark::State& state) {
  for (auto _ : state) {
    double refCpu = 0, liveCpu = 0;
    auto ref = feedReference(&refCpu);
    auto stamps = std::make_shared<Stamps>();
    auto camera = liveCamera(stamps);
    auto live = feedLive(*camera, *stamps, &liveCpu);
    camera->stopPlayVideoThread();
    camera.reset();
    state.counters["ref_p50_ms"] = percentile(ref, 0.5);
    state.counters["ref_p99_ms"] = percentile(ref, 0.99);
    state.counters["live_p50_ms"] = percentile(live, 0.5);
    state.counters["live_p99_ms"] = percentile(live, 0.99);
    state.counters["p50_ratio"] = percentile(live, 0.5) / percentile(ref, 0.5);
    state.counters["p99_ratio"] = percentile(live, 0.99) / percentile(ref, 0.99);
    state.counters["cpu_ratio"] = liveCpu / refCpu;
    state.counters["pictures"] = static_cast<double>(live.size());
  }
}
BENCHMARK(BM_LiveVideoLatencyAndCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// Audio: a silent stretch, then a marked (loud) frame; the render loop pulls 20 ms periods and
// notes when the first loud sample comes out.
struct AudioDelay {
  std::vector<double> ms;
};

// The speaker pulls 2 ms periods (16 samples at 8 kHz) from before the frame is handed over, so
// both sides meet a running speaker the same way; the frame is handed over at the fifth period
// and the delay read to the period's step.
constexpr auto kPullPeriod = std::chrono::milliseconds(2);
constexpr int kPullSamples = 16;

double renderUntilLoud(testkit::LoopbackSpeaker& speaker, const std::function<void()>& handOver) {
  const auto t0 = Clock::now();
  Clock::time_point since{};
  for (int period = 0; period < 1000; ++period) {
    std::this_thread::sleep_until(t0 + period * kPullPeriod);
    if (period == 5) {
      since = Clock::now();
      handOver();
    }
    auto out = speaker.render(kPullSamples);
    if (period < 5) continue;
    for (int16_t s : out)
      if (s > 200 || s < -200) return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
  }
  return -1;
}

std::vector<uint8_t> markedG711Frame(bool loud) {
  std::vector<int16_t> pcm(320, 0);
  if (loud)
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i % 2 ? 8000 : -8000);
  return testkit::encodePcm(3, pcm, 640);
}

void BM_AudioDelay(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> ref, live;
    const auto quiet = markedG711Frame(false), loud = markedG711Frame(true);
    // Reference: decoded and queued straight to a player.
    {
      testkit::LoopbackSpeaker speaker(8000);
      speaker.install();
      SE_AudioCodec* codec = nullptr;
      SE_AudioCodec_Create(3, &codec);
      for (int round = 0; round < 10; ++round) {
        QVMOpenALPlayer player;
        player.initOpenAL(0x1101, 8000);
        std::vector<uint8_t> pcm(2 * loud.size());
        ref.push_back(renderUntilLoud(speaker, [&] {
          int out = static_cast<int>(pcm.size());
          SE_AudioCodec_Decode(codec, loud.data(), static_cast<int>(loud.size()), pcm.data(), &out);
          player.openAudioFromQueue(pcm.data(), static_cast<size_t>(out));
        }));
        player.cleanUpOpenAL();
      }
      SE_AudioCodec_Destroy(codec);
      speaker.uninstall();
    }
    // Live: through the stream callback, the ring and the audio loop.
    {
      testkit::LoopbackSpeaker speaker(8000);
      speaker.install();
      for (int round = 0; round < 10; ++round) {
        auto camera = QVMCamera::create();
        camera->setM_sDID(kDid);
        camera->m_pAudioPlayer = std::make_unique<QVMOpenALPlayer>();
        camera->m_pAudioPlayer->initOpenAL(0x1101, 8000);
        camera->m_pAudioBuf->Create(1048576);
        camera->startPlayAudioThread();
        auto wire = withHead(loud, AV_CODECID_AUDIO_G711A, 2, 1);
        live.push_back(renderUntilLoud(speaker, [&] {
          QVMCameraStreamCallBack(kDid, wire.data(), static_cast<uint32_t>(wire.size()), camera.get());
        }));
        camera->stopAudio();
      }
      speaker.uninstall();
    }
    state.counters["ref_p50_ms"] = percentile(ref, 0.5);
    state.counters["live_p50_ms"] = percentile(live, 0.5);
    state.counters["p50_extra_ms"] = percentile(live, 0.5) - percentile(ref, 0.5);
    state.counters["step_ms"] = std::chrono::duration<double, std::milli>(kPullPeriod).count();
    benchmark::DoNotOptimize(quiet.data());
  }
}
BENCHMARK(BM_AudioDelay)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HeapWhileReceiverStalls(benchmark::State& state) {
  for (auto _ : state) {
    auto stamps = std::make_shared<Stamps>();
    stamps->stallFor = std::chrono::seconds(10);
    auto camera = liveCamera(stamps);
    const auto& frames = hdFrames();
    const auto t0 = Clock::now();
    auto feed = [&](int i) {
      std::this_thread::sleep_until(t0 + i * kPeriod);
      const auto& f = frames[static_cast<size_t>(i) % frames.size()];
      auto wire = withHead(f.data, AV_CODECID_VIDEO_H264, f.key ? 0 : 1, static_cast<uint32_t>(i + 1));
      QVMCameraStreamCallBack(kDid, wire.data(), static_cast<uint32_t>(wire.size()), camera.get());
    };
    // One second of steady live video first: the ring, the loop's buffers and the decoder's
    // pictures exist before the snapshot, and nothing of them may count as growth.
    int i = 0;
    for (; i < 25; ++i) feed(i);
    const auto before = mallinfo2();
    stamps->stallArmed = true;
    for (; Clock::now() - t0 < std::chrono::seconds(11); ++i) feed(i);
    const auto after = mallinfo2();
    const double grown = static_cast<double>(after.uordblks + after.hblkhd) -
                         static_cast<double>(before.uordblks + before.hblkhd);
    camera->stopPlayVideoThread();
    camera.reset();
    // Allowed: 1 MiB (a frame or two in flight).
    const double allowed = 1048576.0;
    state.counters["heap_growth_MiB"] = grown / 1048576.0;
    state.counters["allowed_MiB"] = allowed / 1048576.0;
    state.counters["growth_over_allowed"] = grown / allowed;
  }
}
BENCHMARK(BM_HeapWhileReceiverStalls)->Iterations(1)->Unit(benchmark::kMillisecond);

// Resident memory of the process (VmRSS), in bytes.
double residentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return n == 2 ? static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) : 0;
}

// A session drop with live video as the client sees it: the video loop stops, the ring goes, and
// at the camera's return the ring and a loop on a new thread start again. A small stream (the
// buffers are sized for the largest picture) for one second per session. With no session threads
// starting in between, each new loop thread takes back the malloc arena the last one left, so
// memory freed per run is found again here: the growth across real sessions, whose own threads
// take those arenas first, is held by SessionMemoryIntegration in the client's tests.
void BM_ResidentAcrossSessionDrops(benchmark::State& state) {
  static const std::vector<se_media_test::H264Frame> small = [] {
    se_media_test::H264StreamOptions o;
    o.width = 176;
    o.height = 144;
    o.frames = 25;
    o.keyInterval = 25;
    return se_media_test::encodeH264(o);
  }();
  for (auto _ : state) {
    auto stamps = std::make_shared<Stamps>();
    auto camera = QVMCamera::create();
    camera->setM_sDID(kDid);
    camera->setDelegate(stamps);
    double afterSecond = 0, afterLast = 0;
    constexpr int kSessions = 20;
    uint32_t stamp = 1;
    for (int session = 1; session <= kSessions; ++session) {
      camera->m_pVideoBuf->Create(2097152);
      camera->startPlayVideoThread();
      for (const auto& f : small) {
        auto wire = withHead(f.data, AV_CODECID_VIDEO_H264, f.key ? 0 : 1, stamp++);
        QVMCameraStreamCallBack(kDid, wire.data(), static_cast<uint32_t>(wire.size()), camera.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
      }
      {
        std::unique_lock<std::mutex> g(stamps->m);
        stamps->cv.wait_for(g, std::chrono::seconds(10), [&] { return stamps->arrived.count(stamp - 1) > 0; });
      }
      camera->stopPlayVideoThread();
      camera->m_pVideoBuf->Release();
      if (session == 2) afterSecond = residentBytes();
      if (session == kSessions) afterLast = residentBytes();
    }
    camera.reset();
    state.counters["rss_after_2nd_MiB"] = afterSecond / 1048576.0;
    state.counters["rss_after_20th_MiB"] = afterLast / 1048576.0;
    state.counters["growth_MiB"] = (afterLast - afterSecond) / 1048576.0;
    state.counters["allowed_MiB"] = 20;
  }
}
BENCHMARK(BM_ResidentAcrossSessionDrops)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- local recording ----

std::filesystem::path benchRoot() {
  auto root = std::filesystem::temp_directory_path() / ("bench-camera-record-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  return root;
}

// One live stream whose seconds alternate between no recording and a recording, so that both
// kinds see the same machine: a busy machine changes the CPU time of the same work by more than
// the recording costs. The figures are the medians of the seconds of each kind; a recording's
// start and stop (once per recording) are counted apart, as start_and_stop_ms.
void BM_LocalRecordCpu(benchmark::State& state) {
  const auto root = benchRoot();
  fnd::setDataRoot(root);
  constexpr int kSeconds = 30;
  constexpr int kFramesASecond = 25;  // a second starts with a key frame (one every 25)
  const auto& frames = hdFrames();
  for (auto _ : state) {
    auto stamps = std::make_shared<Stamps>();
    auto camera = liveCamera(stamps);
    camera->nVideoCodecID = 2;
    camera->nAudioCodecID = AV_CODECID_AUDIO_G711A;
    camera->m_nCameraResolution = 4;
    {
      auto wire = withHead(frames[0].data, AV_CODECID_VIDEO_H264, 0, 0);
      QVMCameraStreamCallBack(kDid, wire.data(), static_cast<uint32_t>(wire.size()), camera.get());
      std::unique_lock<std::mutex> g(stamps->m);
      stamps->cv.wait_for(g, std::chrono::seconds(30), [&] { return !stamps->arrived.empty(); });
    }
    std::vector<double> plain, recording, startStop;
    const auto t0 = Clock::now();
    int n = 0;
    for (int second = 0; second < kSeconds; ++second) {
      const bool record = second % 2 == 1;
      const double start0 = cpuSeconds();
      if (record && camera->startLocalRecord() != 0) state.SkipWithError("the recording did not start");
      const double cpu0 = cpuSeconds();
      const auto s0 = Clock::now();
      for (int i = 0; i < kFramesASecond; ++i, ++n) {
        std::this_thread::sleep_until(t0 + n * kPeriod);
        const auto& f = frames[static_cast<size_t>(n) % frames.size()];
        auto wire = withHead(f.data, AV_CODECID_VIDEO_H264, f.key ? 0 : 1, static_cast<uint32_t>((n + 1) * 40));
        QVMCameraStreamCallBack(kDid, wire.data(), static_cast<uint32_t>(wire.size()), camera.get());
      }
      std::this_thread::sleep_until(t0 + n * kPeriod);
      const double cpu1 = cpuSeconds();
      const double elapsed = std::chrono::duration<double>(Clock::now() - s0).count();
      (record ? recording : plain).push_back((cpu1 - cpu0) / elapsed);
      if (record) {
        camera->stopLocalRecord();
        startStop.push_back((cpu0 - start0 + cpuSeconds() - cpu1) * 1000);
      }
    }
    camera->stopPlayVideoThread();
    const double plainCpu = percentile(plain, 0.5), recordingCpu = percentile(recording, 0.5);
    state.counters["plain_cpu_per_s"] = plainCpu;
    state.counters["recording_cpu_per_s"] = recordingCpu;
    state.counters["cpu_ratio"] = recordingCpu / plainCpu;
    state.counters["start_and_stop_ms"] = percentile(startStop, 0.5);
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_LocalRecordCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same frames through the camera's feed and straight into a recorder, interleaved frame by
// frame so both see the same machine, the first of each pair alternating by round.
void BM_LocalRecordFeedPerFrame(benchmark::State& state) {
  const auto root = benchRoot();
  fnd::setDataRoot(root);
  const auto& frames = hdFrames();
  constexpr int kRounds = 8;
  for (auto _ : state) {
    std::vector<double> feedUs, aloneUs;
    for (int round = 0; round < kRounds; ++round) {
      auto camera = QVMCamera::create();
      camera->setM_sDID(kDid);
      camera->m_bVideoPlayThreadRuning = 1;  // no loop: the bench feeds
      camera->nVideoCodecID = 2;
      camera->nAudioCodecID = AV_CODECID_AUDIO_G711A;
      camera->m_nCameraResolution = 4;
      if (camera->startLocalRecord() != 0) state.SkipWithError("the recording did not start");
      SE_MP4Record* alone = nullptr;
      SE_MP4Record_Create(&alone);
      const std::string path = (root / ("alone-" + std::to_string(round) + ".mp4")).string();
      SE_MP4Record_Start(alone, path.c_str(), 1280, 720, 2, 8000, 1, 258);
      for (size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        const auto stamp = static_cast<uint32_t>(i * 40);
        auto feed = [&] {
          const auto t0 = Clock::now();
          camera->addOneVideoFrameIntoLocalRecordFile(f.data.data(), static_cast<int>(f.data.size()), stamp, 0,
                                                      f.key);
          feedUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        };
        auto byItself = [&] {
          const auto t0 = Clock::now();
          SE_MP4Record_AddVideoFrame(alone, f.data.data(), static_cast<int>(f.data.size()), stamp, f.key ? 1 : 0);
          aloneUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        };
        // The one that reads a frame first pays for bringing it into the cache: turns alternate.
        if (round % 2 == 0) {
          feed();
          byItself();
        } else {
          byItself();
          feed();
        }
      }
      camera->stopLocalRecord();
      camera->m_bVideoPlayThreadRuning = 0;
      SE_MP4Record_Destroy(&alone);
    }
    // Medians: a call the machine interrupted says nothing about either.
    state.counters["feed_us_per_frame"] = percentile(feedUs, 0.5);
    state.counters["alone_us_per_frame"] = percentile(aloneUs, 0.5);
    state.counters["feed_ratio"] = percentile(feedUs, 0.5) / percentile(aloneUs, 0.5);
    // Means, with the key frames' and fragments' writes that the medians leave out.
    auto mean = [](const std::vector<double>& v) {
      double sum = 0;
      for (double x : v) sum += x;
      return v.empty() ? 0 : sum / static_cast<double>(v.size());
    };
    state.counters["feed_mean_us"] = mean(feedUs);
    state.counters["alone_mean_us"] = mean(aloneUs);
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_LocalRecordFeedPerFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
