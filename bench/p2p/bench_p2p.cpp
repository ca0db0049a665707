// P2P transport figures, in real time on loopback:
//  - one channel's goodput after the window has grown, next to a raw UDP echo of datagrams of
//    the same size with the same number in flight (the reference, measured in the same run);
//  - fixed-rate streams through the lossy link (50 ms round trip, with and without loss), with
//    how far behind real time each fell: the backlog when it ended and that backlog in seconds
//    of the stream ("intact" only says it drained within 30 s afterwards);
//  - connect time per path with network detection warm;
//  - CPU of 16 idle client sessions (the cameras run in a child process).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "camera-sdk/p2p/engine.h"
#include "camera-sdk/p2p/ids.h"
#include "testkit/p2p/camera_device.h"
#include "testkit/p2p/lossy_link.h"
#include "testkit/p2p/p2p_server.h"
#include "testkit/p2p/relay.h"

using namespace pppp;
using Clk = std::chrono::steady_clock;

namespace {

double seconds(Clk::time_point a, Clk::time_point b) { return std::chrono::duration<double>(b - a).count(); }

DeviceId camId() { return *DeviceId::make("ABC", 123456, "XYZ"); }
const char* kDid = "ABC-123456-XYZ";

double gRawMBps = 0;

// Benchmarks obey the loopback rule like the tests.
const bool kLoopbackOnly = [] { return setenv("SMARTHOME_LOOPBACK_ONLY", "1", 1) == 0; }();

// Waits until everything written on the channel has been acknowledged.
bool waitDrained(Engine& e, int h, int ch, double limitSec, Clock& clock = *realClock()) {
  const int64_t t0 = clock.nowMs();
  for (;;) {
    unsigned ws = 0;
    if (e.checkBuffer(h, ch, &ws, nullptr) != 0) return false;
    if (ws == 0) return true;
    if (clock.nowMs() - t0 > limitSec * 1000) return false;
    clock.sleepMs(1);
  }
}

struct LanRig {
  std::unique_ptr<testkit::CameraDevice> cam;
  std::unique_ptr<testkit::LossyLink> link;
  Engine client;
  int h = -1;
  std::shared_ptr<Clock> clock;
  std::unique_ptr<ClockAttach> attached;
  explicit LanRig(testkit::CameraDevice::Serve serve, const testkit::LinkRules* rules = nullptr, uint64_t seed = 1,
                  std::shared_ptr<Clock> c = realClock()) {
    clock = c;
    attached = std::make_unique<ClockAttach>(*clock);
    cam = std::make_unique<testkit::CameraDevice>(clock, camId(), serve);
    EngineOptions o;
    o.clock = clock;
    o.lanTargetsSet = true;
    o.lanTargets = {cam->endpoint()};
    if (rules) {
      link = std::make_unique<testkit::LossyLink>(clock, cam->endpoint(), seed, *rules, *rules);
      o.lanTargets = {link->front()};
    }
    client.setOptions(o);
    client.initialize("");  // no servers: the LAN search only
    h = client.connectByDid(kDid, 1, 0, nullptr);
  }
  ~LanRig() {
    if (h >= 0) client.forceClose(h);
    client.deinitialize();
    cam.reset();
    link.reset();
    attached.reset();
  }
};

void BM_RawUdpEcho(benchmark::State& st) {
  // The reference: 1032-byte datagrams echoed by a second thread, at most 110 in flight.
  UdpSocket a, b;
  a.open();
  a.bind(0);
  b.open();
  b.bind(0);
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    uint8_t buf[2048];
    Endpoint from;
    while (!stop) {
      int n = b.recvFrom(buf, sizeof buf, from);
      if (n < 0) {
        realClock()->waitReadable(b.fd(), 10);
        continue;
      }
      b.sendTo(from, buf, static_cast<size_t>(n));
    }
  });
  Bytes d = msgDrw(1, 0, Bytes(1024, 7).data(), 1024);
  const int total = 16 * 1024;
  for (auto _ : st) {
    auto t0 = Clk::now();
    int sent = 0, got = 0;
    uint8_t buf[2048];
    Endpoint from;
    while (got < total) {
      while (sent < total && sent - got < 110) {
        a.sendTo(loopback(b.localPort()), d);
        sent++;
      }
      if (a.recvFrom(buf, sizeof buf, from) >= 0)
        got++;
      else
        realClock()->waitReadable(a.fd(), 10);
    }
    double s = seconds(t0, Clk::now());
    st.SetIterationTime(s);
    gRawMBps = total * 1024.0 / s / 1e6;
  }
  stop = true;
  echo.join();
  st.counters["MB/s"] = gRawMBps;
}

void BM_ChannelGoodput(benchmark::State& st) {
  LanRig rig(testkit::CameraDevice::Serve::Sink);
  if (rig.h < 0) {
    st.SkipWithError("connect failed");
    return;
  }
  std::vector<char> chunk(64 * 1024, 'x');
  auto push = [&](size_t total) {
    size_t done = 0;
    while (done < total) {
      unsigned ws = 0;
      rig.client.checkBuffer(rig.h, 1, &ws, nullptr);
      if (ws > 1024 * 1024) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      rig.client.write(rig.h, 1, chunk.data(), static_cast<int>(chunk.size()));
      done += chunk.size();
    }
    return waitDrained(rig.client, rig.h, 1, 60);
  };
  push(4 * 1024 * 1024);  // lets the window grow
  double mbps = 0;
  for (auto _ : st) {
    auto t0 = Clk::now();
    const size_t total = 32 * 1024 * 1024;
    if (!push(total)) st.SkipWithError("not drained");
    double s = seconds(t0, Clk::now());
    st.SetIterationTime(s);
    mbps = total / s / 1e6;
  }
  SessionSnapshot snap;
  rig.client.snapshot(rig.h, snap);
  st.counters["MB/s"] = mbps;
  st.counters["vs_raw_udp"] = gRawMBps > 0 ? mbps / gRawMBps : 0;
  st.counters["window"] = snap.window[1];
  st.counters["resent"] = static_cast<double>(snap.stats.drwResent);
}

// A fixed-rate stream for 5 s through the lossy link; the link adds 25 ms each way. On the
// virtual clock the same run shows what the protocol's rules alone give, free of scheduling.
// frameMs 10: the stream is written every send cycle; 40: as 25 video frames a second.
void streamThroughLink(benchmark::State& st, double lossRate, double mbit, bool virtualTime, int frameMs = 10) {
  testkit::LinkRules r;
  r.delayMs = 25;
  r.loss = lossRate;
  std::shared_ptr<Clock> clock = virtualTime ? std::shared_ptr<Clock>(std::make_shared<VirtualClock>()) : realClock();
  LanRig rig(testkit::CameraDevice::Serve::Sink, &r, 42, clock);
  if (rig.h < 0) {
    st.SkipWithError("connect failed");
    return;
  }
  const int64_t streamMs = 5000;
  const size_t perTick = static_cast<size_t>(mbit * 1e6 / 8 * frameMs / 1000);
  std::vector<char> chunk(perTick, 's');
  double windowSum = 0;
  int windowSamples = 0, windowMax = 0;
  size_t maxBacklog = 0;
  std::string overTime;  // window base and backlog every 500 ms
  for (auto _ : st) {
    const int64_t t0 = clock->nowMs();
    size_t total = 0;
    int64_t next = t0, nextSample = t0;
    while (clock->nowMs() - t0 < streamMs) {
      rig.client.write(rig.h, 1, chunk.data(), static_cast<int>(chunk.size()));
      total += chunk.size();
      unsigned ws = 0;
      rig.client.checkBuffer(rig.h, 1, &ws, nullptr);
      maxBacklog = std::max<size_t>(maxBacklog, ws);
      SessionSnapshot snap;
      rig.client.snapshot(rig.h, snap);
      windowSum += snap.window[1];
      windowSamples++;
      windowMax = std::max<int>(windowMax, snap.window[1]);
      if (clock->nowMs() >= nextSample) {
        char b[48];
        snprintf(b, sizeof b, " %.1fs:w%d/%uK", (clock->nowMs() - t0) / 1000.0, snap.window[1], ws / 1024);
        overTime += b;
        nextSample += 500;
      }
      next += frameMs;
      int64_t wait = next - clock->nowMs();
      if (wait > 0) clock->sleepMs(static_cast<int>(wait));
    }
    // What was still unacknowledged when the stream ended: how far behind real time it fell
    // (the round trip's worth in flight, 25 ms of data at 50 ms, is not lag).
    unsigned backlogAtEnd = 0;
    rig.client.checkBuffer(rig.h, 1, &backlogAtEnd, nullptr);
    const double bytesPerSecond = mbit * 1e6 / 8;
    bool intact = waitDrained(rig.client, rig.h, 1, 30, *clock);
    double s = (clock->nowMs() - t0) / 1000.0;
    st.SetIterationTime(s);
    st.counters["offered_Mbit/s"] = mbit;
    st.counters["goodput_Mbit/s"] = total * 8 / s / 1e6;
    st.counters["intact"] = intact ? 1 : 0;
    st.counters["drain_s_after_stream"] = s - streamMs / 1000.0;
    st.counters["backlog_end_KB"] = backlogAtEnd / 1024.0;
    st.counters["lag_end_s"] = backlogAtEnd / bytesPerSecond;
    st.counters["lag_max_s"] = maxBacklog / bytesPerSecond;
  }
  SessionSnapshot snap;
  rig.client.snapshot(rig.h, snap);
  st.counters["resent"] = static_cast<double>(snap.stats.drwResent);
  st.counters["sent"] = static_cast<double>(snap.stats.drwSent);
  st.counters["window_avg"] = windowSamples ? windowSum / windowSamples : 0;
  st.counters["window_max"] = windowMax;
  st.counters["backlog_max_KB"] = maxBacklog / 1024.0;
  fprintf(stderr, "%g Mbit/s, loss %g%%, written every %d ms, %s time: window/backlog over time:%s\n", mbit,
          lossRate * 100, frameMs, virtualTime ? "virtual" : "real", overTime.c_str());
}

void BM_Stream4MbitClean50ms(benchmark::State& st) { streamThroughLink(st, 0, 4, false); }
void BM_Stream1MbitLoss2pct50ms(benchmark::State& st) { streamThroughLink(st, 0.02, 1, false); }
void BM_Stream2MbitLoss2pct50ms(benchmark::State& st) { streamThroughLink(st, 0.02, 2, false); }
void BM_Stream4MbitClean50msVirtual(benchmark::State& st) { streamThroughLink(st, 0, 4, true); }
// The same rates written as 25 frames a second, as a camera writes video.
void BM_Stream4MbitFramesClean50ms(benchmark::State& st) { streamThroughLink(st, 0, 4, false, 40); }
void BM_Stream4MbitFramesClean50msVirtual(benchmark::State& st) { streamThroughLink(st, 0, 4, true, 40); }
void BM_Stream1MbitFramesLoss2pct50msVirtual(benchmark::State& st) { streamThroughLink(st, 0.02, 1, true, 40); }
void BM_Stream1MbitLoss2pct50msVirtual(benchmark::State& st) { streamThroughLink(st, 0.02, 1, true); }
void BM_Stream2MbitLoss2pct50msVirtual(benchmark::State& st) { streamThroughLink(st, 0.02, 2, true); }

// Connect time per path, detection warm (one connect first).
void connectPath(benchmark::State& st, int path) {
  auto clock = realClock();
  testkit::P2PServer s1(clock), s2(clock), s3(clock);
  testkit::Relay relay(clock);
  testkit::CameraDevice cam(clock, camId(), testkit::CameraDevice::Serve::Idle);
  for (auto* s : {&s1, &s2, &s3}) {
    s->addDevice(camId(), cam.endpoint());
    s->setRelays({relay.endpoint()});
    if (path == 2) s->setPunch(false);
  }
  std::string plain = s1.endpoint().text() + "," + s2.endpoint().text() + "," + s3.endpoint().text() + ",";
  std::string init = encodeServerString(plain);
  Engine client;
  EngineOptions o;
  o.lanTargetsSet = true;
  o.lanTargets = {path == 0 ? cam.endpoint() : loopback(9)};
  client.setOptions(o);
  client.initialize(init.c_str());
  int h = client.connectByDid(kDid, 1, 0, nullptr);  // warms detection
  if (h >= 0) client.forceClose(h);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double sum = 0;
  int n = 0;
  for (auto _ : st) {
    auto t0 = Clk::now();
    h = client.connectByDid(kDid, 1, 0, nullptr);
    double s = seconds(t0, Clk::now());
    st.SetIterationTime(s);
    if (h < 0) {
      st.SkipWithError("connect failed");
      break;
    }
    st_PPPP_SessionInfo info;
    client.check(h, &info);
    st.counters["mode"] = info.bMode;
    sum += s;
    n++;
    client.forceClose(h);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the camera listens again
  }
  st.counters["connect_s"] = n ? sum / n : 0;
  client.deinitialize();
}

void BM_ConnectLan(benchmark::State& st) { connectPath(st, 0); }
void BM_ConnectPunchMode1(benchmark::State& st) { connectPath(st, 1); }
void BM_ConnectRelayMode1(benchmark::State& st) { connectPath(st, 2); }

struct Cpu {
  double user = 0, sys = 0;
};

Cpu cpuNow() {
  rusage r;
  getrusage(RUSAGE_SELF, &r);
  return {r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6, r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6};
}

// 16 sessions wake 2000 times a second: a send cycle every 10 ms and a receive wait of 40 ms each.
constexpr double kIdleWakeupsPerSec = 16 * (100 + 25);

// CPU of this process over a few seconds of sleeping, as counters.
Cpu measureIdle(benchmark::State& st, double seconds_) {
  Cpu used;
  for (auto _ : st) {
    Cpu c0 = cpuNow();
    auto t0 = Clk::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds_));
    Cpu c1 = cpuNow();
    double wall = seconds(t0, Clk::now());
    used = {(c1.user - c0.user) / wall, (c1.sys - c0.sys) / wall};
    st.SetIterationTime(wall);
  }
  st.counters["cpu_pct_of_core"] = (used.user + used.sys) * 100;
  st.counters["user_pct"] = used.user * 100;
  st.counters["sys_pct"] = used.sys * 100;
  st.counters["us_per_wakeup"] = (used.user + used.sys) / kIdleWakeupsPerSec * 1e6;
  return used;
}

Cpu gBaseline;

// The reference for idle sessions: bare threads that wake as often as 16 sessions must
// (a 10 ms sleep and a 40 ms receive wait per session), doing nothing else.
void BM_IdleWakeupBaseline(benchmark::State& st) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> ts;
  std::vector<UdpSocket> socks(16);
  for (auto& s : socks) {
    s.open();
    s.bind(0);
    int fd = s.fd();
    ts.emplace_back([&stop] {
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ts.emplace_back([&stop, fd] {
      while (!stop) realClock()->waitReadable(fd, 40);
    });
  }
  gBaseline = measureIdle(st, 5);
  stop = true;
  for (auto& t : ts) t.join();
}

// 16 idle client sessions; the cameras live in a child process so only the client is measured.
void BM_IdleSessionsCpu(benchmark::State& st) {
  const int kSessions = 16;
  int ports[2];
  if (pipe(ports) != 0) return;
  pid_t child = fork();
  if (child == 0) {
    ::close(ports[0]);
    EngineOptions o;
    Engine devices(o);
    devices.initialize("");
    std::vector<std::unique_ptr<testkit::CameraDevice>> cams;
    for (int k = 0; k < kSessions; ++k) {
      cams.push_back(std::make_unique<testkit::CameraDevice>(realClock(), *DeviceId::make("CAM", k, "X"),
                                                             testkit::CameraDevice::Serve::Idle, &devices));
      uint16_t p = cams.back()->endpoint().port;
      if (::write(ports[1], &p, sizeof p) != sizeof p) _exit(1);
    }
    sleep(30);  // the parent kills us when it has measured
    _exit(0);
  }
  ::close(ports[1]);
  std::vector<uint16_t> camPorts(kSessions);
  for (auto& p : camPorts)
    if (::read(ports[0], &p, sizeof p) != sizeof p) break;
  Engine client;
  std::vector<int> handles;
  EngineOptions o;
  o.lanTargetsSet = true;
  for (auto p : camPorts) o.lanTargets.push_back(loopback(p));
  client.setOptions(o);
  client.initialize("");
  for (int k = 0; k < kSessions; ++k) {
    int h = client.connectByDid(formatDid("CAM", k, "X").c_str(), 1, 0, nullptr);
    if (h >= 0) handles.push_back(h);
  }
  Cpu used = measureIdle(st, 5);
  const double base = gBaseline.user + gBaseline.sys;
  st.counters["sessions"] = static_cast<double>(handles.size());
  st.counters["vs_bare_wakeups"] = base > 0 ? (used.user + used.sys) / base : 0;
  for (int h : handles) client.forceClose(h);
  client.deinitialize();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

BENCHMARK(BM_RawUdpEcho)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChannelGoodput)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream4MbitClean50ms)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream1MbitLoss2pct50ms)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream2MbitLoss2pct50ms)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream4MbitClean50msVirtual)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream1MbitLoss2pct50msVirtual)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream2MbitLoss2pct50msVirtual)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream4MbitFramesClean50ms)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream4MbitFramesClean50msVirtual)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream1MbitFramesLoss2pct50msVirtual)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectLan)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectPunchMode1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectRelayMode1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWakeupBaseline)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleSessionsCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
