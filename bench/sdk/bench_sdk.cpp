// Camera SDK figures on loopback through the P2P library, each measured next to the P2P
// layer's own figure in the same run:
//   - command round trip (request to reply callback), back to back and isolated, beside the
//     P2P channel's own echo round trip;
//   - SEP2P_Connect to the first delivered video frame (LAN path, detection warm);
//   - payload goodput to the stream callback from an unpaced camera, beside the P2P channel's
//     raw goodput for the same frames.
// Latencies are reported as counters (p50_ms, p99_ms, ...); the wall time of an iteration is
// the measured quantity (manual time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "camera-sdk/channel/SEP2P_API.h"
#include "camera-sdk/channel/channel.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/channel/transport.h"
#include "camera-sdk/p2p/PPPP_API.h"
#include "camera-sdk/p2p/engine.h"
#include "testkit/camera/p2p_camera.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* kDid = "ABC-123456-XYZ";

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// One camera world on the real clock; the SDK initialised over the P2P library.
struct World {
  std::unique_ptr<testkit::P2PSimCamera> cam;
  explicit World(int framePeriodMs = 40, int frameBytes = 2000, bool sdk = true) {
    sep2p::setClock(nullptr);
    sep2p::setTransport(nullptr);
    testkit::SimCameraConfig cfg;
    cfg.did = kDid;
    cfg.productType = 0x4D05;
    cfg.framePeriodMs = framePeriodMs;
    cfg.videoFrameBytes = frameBytes;
    cam = std::make_unique<testkit::P2PSimCamera>(pppp::realClock(), cfg);
    cam->useForLanSearch();
    if (sdk) {
      ST_InitInfo info;
      std::memset(&info, 0, sizeof info);
      std::strcpy(info.chPrefix, "VIEW");
      std::snprintf(info.chInitString, sizeof info.chInitString, "%s", cam->initString().c_str());
      SEP2P_Initialize(&info, 1);
    } else {
      PPPP_Initialize(cam->initString().c_str());
    }
  }
  ~World() {
    SEP2P_DeInitialize();
    PPPP_DeInitialize();
    cam.reset();
    pppp::globalEngine().setOptions(pppp::EngineOptions{});
  }
};

struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  std::atomic<int> online{0};
  std::atomic<int> replies{0};
  std::atomic<uint64_t> bytes{0};
  std::atomic<int> frames{0};
  Clock::time_point firstFrame;
  static int32_t Msg(const char*, uint32_t code, char* p, uint32_t, void* u) {
    auto* w = static_cast<Waiter*>(u);
    if (code == SEP2P_MSG_CONNECT_STATUS) {
      int32_t s;
      std::memcpy(&s, p, 4);
      if (s == CONNECT_STATUS_ONLINE) {
        // Live video is asked for at once, as the home screen does on ONLINE.
        SEP2P_SendMsg(kDid, SEP2P_MSG_START_VIDEO, nullptr, 0);
        ++w->online;
      }
    }
    if (code == SEP2P_MSG_GET_CAMERA_PARAM_RESP) ++w->replies;
    w->cv.notify_all();
    return 0;
  }
  static int32_t MsgQuiet(const char*, uint32_t code, char* p, uint32_t, void* u) {
    auto* w = static_cast<Waiter*>(u);
    if (code == SEP2P_MSG_CONNECT_STATUS) {
      int32_t s;
      std::memcpy(&s, p, 4);
      if (s == CONNECT_STATUS_ONLINE) ++w->online;
    }
    if (code == SEP2P_MSG_GET_CAMERA_PARAM_RESP) ++w->replies;
    std::lock_guard<std::mutex> g(w->m);
    w->cv.notify_all();
    return 0;
  }
  static int32_t Stream(const char*, char*, uint32_t size, void* u) {
    auto* w = static_cast<Waiter*>(u);
    if (w->frames++ == 0) w->firstFrame = Clock::now();
    w->bytes += size - sizeof(ST_StreamHead);
    std::lock_guard<std::mutex> g(w->m);
    w->cv.notify_all();
    return 0;
  }
  template <typename P>
  bool wait(P pred, int msTimeout = 10000) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, std::chrono::milliseconds(msTimeout), pred);
  }
};

bool connectOnline(Waiter& w, bool quiet = true) {
  if (SEP2P_Connect(kDid, "admin", "secret") != 0) return false;
  SEP2P_SetRecvMsgCallback(kDid, quiet ? Waiter::MsgQuiet : Waiter::Msg, &w);
  SEP2P_SetStreamCallback(kDid, Waiter::Stream, &w);
  return w.wait([&] { return w.online > 0; });
}

// The P2P layer's own round trip: 100 bytes echoed by the camera's device side, on a channel the
// simulated camera leaves alone (same session set-up, same library path as channel 0).
constexpr int kEchoChannel = 4;
void BM_P2PEchoRoundTrip(benchmark::State& state) {
  World world(40, 2000, false);
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  if (h < 0) {
    state.SkipWithError("connect failed");
    return;
  }
  int dh = -1;
  for (int i = 0; i < 500 && (dh = world.cam->device().handle()) < 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (dh < 0) {
    PPPP_ForceClose(h);
    state.SkipWithError("the camera saw no session");
    return;
  }
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    auto& e = world.cam->device().engine();
    char buf[100];
    while (!stop) {
      int n = 100;
      if (e.read(dh, kEchoChannel, buf, &n, 50) == 0) e.write(dh, kEchoChannel, buf, 100);
    }
  });
  std::vector<double> lat;
  char out[100] = {1}, in[100];
  for (auto _ : state) {
    auto t0 = Clock::now();
    int n = 100;
    if (PPPP_Write(h, kEchoChannel, out, 100) < 0 || PPPP_Read(h, kEchoChannel, in, &n, 5000) != 0 || n != 100) {
      state.SkipWithError("no echo");
      break;
    }
    auto d = Clock::now() - t0;
    lat.push_back(ms(d));
    state.SetIterationTime(std::chrono::duration<double>(d).count());
  }
  stop = true;
  echo.join();
  PPPP_ForceClose(h);
  state.counters["p50_ms"] = pct(lat, 0.5);
  state.counters["p99_ms"] = pct(lat, 0.99);
}
BENCHMARK(BM_P2PEchoRoundTrip)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// Request to reply callback. Arg 0: back to back; arg 1: isolated (0-300 ms of quiet before
// each request).
// Every hop waits for a loop that runs every 10 ms: the command writer's sleep on an empty
// queue, the send cycle on each end, the camera's read poll and the receive thread's read poll.
// A round trip ends on that last poll, which began right after the previous reply, so back to
// back the figures fall on a 10 ms grid: mostly 20 or 30 ms. The echo above crosses the same
// loops except the writer, so it lands one grid step lower about half the time.
void BM_CommandRoundTrip(benchmark::State& state) {
  World world;
  Waiter w;
  if (!connectOnline(w)) {
    state.SkipWithError("not online");
    return;
  }
  std::mt19937 rng(7);
  std::vector<double> lat;
  for (auto _ : state) {
    if (state.range(0) == 1) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 300));
      state.ResumeTiming();
    }
    int before = w.replies;
    auto t0 = Clock::now();
    SEP2P_SendMsg(kDid, SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0);
    if (!w.wait([&] { return w.replies > before; })) {
      state.SkipWithError("no reply");
      break;
    }
    auto d = Clock::now() - t0;
    lat.push_back(ms(d));
    state.SetIterationTime(std::chrono::duration<double>(d).count());
  }
  SEP2P_Disconnect(kDid);
  state.counters["p50_ms"] = pct(lat, 0.5);
  state.counters["p90_ms"] = pct(lat, 0.9);
  state.counters["p99_ms"] = pct(lat, 0.99);
  state.counters["max_ms"] = pct(lat, 1.0);
}
BENCHMARK(BM_CommandRoundTrip)->Arg(0)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandRoundTrip)->Arg(1)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// SEP2P_Connect to the first video frame at the stream callback; the first connect warms the
// network detection and is not counted.
void BM_ConnectToFirstFrame(benchmark::State& state) {
  World world;
  {
    Waiter warm;
    const bool warmed = connectOnline(warm, false) && warm.wait([&] { return warm.frames > 0; });
    SEP2P_Disconnect(kDid);
    if (!warmed) {
      state.SkipWithError("no frame on the warm-up connect");
      return;
    }
  }
  std::vector<double> lat;
  for (auto _ : state) {
    Waiter w;
    auto t0 = Clock::now();
    SEP2P_Connect(kDid, "admin", "secret");
    SEP2P_SetRecvMsgCallback(kDid, Waiter::Msg, &w);
    SEP2P_SetStreamCallback(kDid, Waiter::Stream, &w);
    bool ok = w.wait([&] { return w.frames > 0; });
    auto d = (ok ? w.firstFrame : Clock::now()) - t0;
    lat.push_back(ms(d));
    state.SetIterationTime(std::chrono::duration<double>(d).count());
    SEP2P_Disconnect(kDid);
    if (!ok) state.SkipWithError("no frame");
  }
  state.counters["p50_ms"] = pct(lat, 0.5);
  state.counters["max_ms"] = pct(lat, 1.0);
}
BENCHMARK(BM_ConnectToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

constexpr int kFrameBytes = 60000;
constexpr double kWindowSec = 2.0;

// The P2P channel's raw goodput for the camera's frames: the device writes head and frame on
// channel 1 as fast as the link takes them, a reader takes them with PPPP_Read.
void BM_P2PRawGoodput(benchmark::State& state) {
  World world(0, kFrameBytes, false);
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  if (h < 0) {
    state.SkipWithError("connect failed");
    return;
  }
  for (int i = 0; i < 500 && world.cam->camera().sessions() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::atomic<bool> stop{false};
  std::thread src([&] {
    auto frame = testkit::SimCamera::h264Frame(true, kFrameBytes, 0);
    while (!stop) world.cam->camera().sendVideoFrame(0, frame);
  });
  double rate = 0;
  std::vector<char> buf(kFrameBytes);
  for (auto _ : state) {
    uint64_t bytes = 0;
    auto t0 = Clock::now();
    while (ms(Clock::now() - t0) < kWindowSec * 1000) {
      SE_AV_HEAD av;
      int n = sizeof av;
      if (PPPP_Read(h, 1, reinterpret_cast<char*>(&av), &n, 1000) != 0) {
        state.SkipWithError("read failed");
        break;
      }
      n = static_cast<int>(av.len);
      if (n > kFrameBytes || PPPP_Read(h, 1, buf.data(), &n, 1000) != 0) {
        state.SkipWithError("read failed");
        break;
      }
      bytes += av.len;
    }
    double sec = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(sec);
    rate = static_cast<double>(bytes) / sec;
  }
  stop = true;
  PPPP_ForceClose(h);
  src.join();
  state.counters["MB_per_s"] = rate / 1e6;
}
BENCHMARK(BM_P2PRawGoodput)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same frames through the SDK's video thread to the stream callback.
void BM_StreamGoodput(benchmark::State& state) {
  World world(0, kFrameBytes);
  Waiter w;
  if (!connectOnline(w)) {
    state.SkipWithError("not online");
    return;
  }
  SEP2P_SendMsg(kDid, SEP2P_MSG_START_VIDEO, nullptr, 0);
  if (!w.wait([&] { return w.frames > 10; })) {
    SEP2P_Disconnect(kDid);
    state.SkipWithError("no video");
    return;
  }
  double rate = 0;
  for (auto _ : state) {
    uint64_t b0 = w.bytes;
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSec));
    double sec = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(sec);
    rate = static_cast<double>(w.bytes - b0) / sec;
  }
  SEP2P_Disconnect(kDid);
  state.counters["MB_per_s"] = rate / 1e6;
}
BENCHMARK(BM_StreamGoodput)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Everything stays on loopback; the socket layers refuse anything else while this is set.
  setenv("SMARTHOME_LOOPBACK_ONLY", "1", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
