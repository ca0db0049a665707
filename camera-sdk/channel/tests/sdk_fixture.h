// Shared helpers of the SDK tests: a recorder of every callback and a fixture that puts the SDK
// on the in-process session link with a shortened clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/channel/SEP2P_API.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/channel/transport.h"
#include "testkit/camera/memory_link.h"
#include "testkit/camera/sim_camera.h"

namespace sdktest {

// How long a test waits for something that should happen. Only a failing test waits this long;
// the limit is generous because the suite also runs under the sanitizers beside other test
// binaries, where a thread may not run for seconds.
constexpr int kPatienceMs = 30000;

// The SDK's clock in tests: real time shortened `divisor` times, plus a gate that holds every
// SDK sleep while a test registers its callbacks. A channel waits only briefly for its message
// callback before it raises its first status; holding its clock keeps a loaded machine from
// letting that wait run out between SEP2P_Connect and the callback registration.
class TestClock : public sep2p::Clock {
 public:
  explicit TestClock(int divisor) : scaled_(divisor) {}
  void sleepMs(int ms) override {
    {
      std::unique_lock<std::mutex> g(m_);
      cv_.wait(g, [&] { return held_ == 0; });
    }
    scaled_.sleepMs(ms);
  }
  int64_t nowMs() override { return scaled_.nowMs(); }
  uint32_t wallClockMs() override { return scaled_.wallClockMs(); }

  void hold() {
    std::lock_guard<std::mutex> g(m_);
    ++held_;
  }
  void release() {
    std::lock_guard<std::mutex> g(m_);
    if (held_ > 0) --held_;
    cv_.notify_all();
  }

 private:
  sep2p::ScaledClock scaled_;
  std::mutex m_;
  std::condition_variable cv_;
  int held_ = 0;
};

// Holds the SDK's sleeps for a scope (released however the scope ends).
class ClockHold {
 public:
  explicit ClockHold(TestClock& c) : c_(c) { c_.hold(); }
  ~ClockHold() { c_.release(); }
  ClockHold(const ClockHold&) = delete;
  ClockHold& operator=(const ClockHold&) = delete;

 private:
  TestClock& c_;
};

struct Msg {
  std::string did;
  uint32_t code;
  std::vector<char> data;
  template <typename T>
  T as() const {
    T t;
    std::memset(&t, 0, sizeof t);
    std::memcpy(&t, data.data(), std::min(sizeof t, data.size()));
    return t;
  }
};

struct Frame {
  ST_StreamHead head;
  std::vector<char> data;
  uint32_t size;
};

struct Event {
  uint32_t type;
  std::vector<char> data;
  uint32_t size;
};

class Recorder {
 public:
  std::recursive_mutex m;  // recursive: wait predicates may use the readers below
  std::condition_variable_any cv;
  std::vector<Msg> msgs;
  std::vector<Frame> frames;
  std::vector<Event> events;
  std::function<void(const Msg&)> onMsg;  // runs inside the callback

  static int32_t MsgCb(const char* did, uint32_t code, char* p, uint32_t n, void* user) {
    auto* r = static_cast<Recorder*>(user);
    Msg m{did, code, std::vector<char>(p, p + n)};
    if (r->onMsg) r->onMsg(m);
    std::lock_guard<std::recursive_mutex> g(r->m);
    r->msgs.push_back(std::move(m));
    r->cv.notify_all();
    return 0;
  }
  static int32_t StreamCb(const char*, char* p, uint32_t n, void* user) {
    auto* r = static_cast<Recorder*>(user);
    Frame f;
    std::memcpy(&f.head, p, sizeof f.head);
    f.data.assign(p + sizeof f.head, p + n);
    f.size = n;
    std::lock_guard<std::recursive_mutex> g(r->m);
    r->frames.push_back(std::move(f));
    r->cv.notify_all();
    return 0;
  }
  static int32_t EventCb(const char*, uint32_t type, char* p, uint32_t n, void* user) {
    auto* r = static_cast<Recorder*>(user);
    std::lock_guard<std::recursive_mutex> g(r->m);
    r->events.push_back(Event{type, p ? std::vector<char>(p, p + n) : std::vector<char>(), n});
    r->cv.notify_all();
    return 0;
  }

  bool waitFor(const std::function<bool()>& pred, int ms = kPatienceMs) {
    std::unique_lock<std::recursive_mutex> g(m);
    return cv.wait_for(g, std::chrono::milliseconds(ms), pred);
  }
  std::vector<int> statuses() {
    std::lock_guard<std::recursive_mutex> g(m);
    std::vector<int> s;
    for (auto& x : msgs)
      if (x.code == SEP2P_MSG_CONNECT_STATUS) s.push_back(x.as<MSG_CONNECT_STATUS>().eConnectStatus);
    return s;
  }
  bool waitStatus(int status, int count = 1, int ms = kPatienceMs) {
    return waitFor(
        [&] {
          int n = 0;
          for (auto& x : msgs)
            if (x.code == SEP2P_MSG_CONNECT_STATUS && x.as<MSG_CONNECT_STATUS>().eConnectStatus == status) ++n;
          return n >= count;
        },
        ms);
  }
  bool waitMsg(uint32_t code, int count = 1, int ms = kPatienceMs) {
    return waitFor(
        [&] {
          int n = 0;
          for (auto& x : msgs)
            if (x.code == code) ++n;
          return n >= count;
        },
        ms);
  }
  std::vector<Msg> msgsOf(uint32_t code) {
    std::lock_guard<std::recursive_mutex> g(m);
    std::vector<Msg> out;
    for (auto& x : msgs)
      if (x.code == code) out.push_back(x);
    return out;
  }
  size_t msgCount() {
    std::lock_guard<std::recursive_mutex> g(m);
    return msgs.size();
  }
  void clear() {
    std::lock_guard<std::recursive_mutex> g(m);
    msgs.clear();
    frames.clear();
    events.clear();
  }
};

// Waits for a condition that no recorder is told about (the camera's side, counters).
inline bool poll(const std::function<bool()>& pred, int ms = kPatienceMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Registers the callbacks of a connect while the SDK's clock is held, so the first status
// reaches the recorder however late this thread runs. Returns SEP2P_Connect's result.
inline int connectRecorded(TestClock& clock, const std::string& did, const std::string& user,
                           const std::string& pwd, Recorder& rec, bool media = true) {
  ClockHold hold(clock);
  int r = SEP2P_Connect(did.c_str(), user.c_str(), pwd.c_str());
  if (r != 0) return r;
  SEP2P_SetRecvMsgCallback(did.c_str(), Recorder::MsgCb, &rec);
  if (media) {
    SEP2P_SetStreamCallback(did.c_str(), Recorder::StreamCb, &rec);
    SEP2P_SetEventCallback(did.c_str(), Recorder::EventCb, &rec);
  }
  return 0;
}

// The SDK on the in-process link, time shortened 20 times.
class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare();
    ST_InitInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.chPrefix, "VIEW");
    std::strcpy(info.chInitString, "EBEBEBEB");
    ASSERT_EQ(0, SEP2P_Initialize(&info, 1));
  }
  // The clock and the link, without initialising the SDK (for tests that initialise it
  // themselves).
  void prepare() {
    clock = std::make_shared<TestClock>(20);
    sep2p::setClock(clock);
    link = std::make_shared<testkit::MemoryTransport>();
    link->setTimeoutDivisor(10);
    sep2p::setTransport(link);
  }
  void TearDown() override {
    SEP2P_DeInitialize();
    cameras.clear();
    sep2p::setTransport(nullptr);
    sep2p::setClock(nullptr);
  }

  testkit::SimCamera& addCamera(testkit::SimCameraConfig cfg) {
    cameras.push_back(std::make_unique<testkit::SimCamera>(std::move(cfg)));
    cameras.back()->attach(*link);
    return *cameras.back();
  }

  // Connects with callbacks registered first and waits for ONLINE.
  bool connectOnline(const testkit::SimCameraConfig& cfg, Recorder& rec) {
    if (connect(cfg.did, rec, cfg.user, cfg.password) != 0) return false;
    return rec.waitStatus(CONNECT_STATUS_ONLINE);
  }
  // SEP2P_Connect with the recorder's callbacks in place before the channel's first status.
  int connect(const std::string& did, Recorder& rec, const std::string& user = "admin",
              const std::string& pwd = "secret", bool media = true) {
    return connectRecorded(*clock, did, user, pwd, rec, media);
  }

  // A recorder that outlives the SDK's threads (they are stopped in TearDown).
  Recorder& extraRecorder() {
    recorders.push_back(std::make_unique<Recorder>());
    return *recorders.back();
  }

  std::shared_ptr<TestClock> clock;
  std::shared_ptr<testkit::MemoryTransport> link;
  std::vector<std::unique_ptr<testkit::SimCamera>> cameras;
  std::vector<std::unique_ptr<Recorder>> recorders;
};

inline testkit::SimCameraConfig cameraOf(uint16_t type, const std::string& did = "VIEW-000001-ABCDE") {
  testkit::SimCameraConfig c;
  c.did = did;
  c.productType = type;
  if (type == 0x0100) c.aefmt2 = 0;
  if (type >= 0x5801 && type <= 0x5809) c.aefmt2 = 2;
  return c;
}

}  // namespace sdktest
