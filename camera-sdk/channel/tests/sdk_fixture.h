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

  bool waitFor(const std::function<bool()>& pred, int ms = 5000) {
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
  bool waitStatus(int status, int count = 1, int ms = 5000) {
    return waitFor(
        [&] {
          int n = 0;
          for (auto& x : msgs)
            if (x.code == SEP2P_MSG_CONNECT_STATUS && x.as<MSG_CONNECT_STATUS>().eConnectStatus == status) ++n;
          return n >= count;
        },
        ms);
  }
  bool waitMsg(uint32_t code, int count = 1, int ms = 5000) {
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
inline bool poll(const std::function<bool()>& pred, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The SDK on the in-process link, time shortened 20 times.
class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sep2p::setClock(std::make_shared<sep2p::ScaledClock>(20));
    link = std::make_shared<testkit::MemoryTransport>();
    link->setTimeoutDivisor(10);
    sep2p::setTransport(link);
    ST_InitInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.chPrefix, "VIEW");
    std::strcpy(info.chInitString, "EBEBEBEB");
    ASSERT_EQ(0, SEP2P_Initialize(&info, 1));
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
    if (SEP2P_Connect(cfg.did.c_str(), cfg.user.c_str(), cfg.password.c_str()) != 0) return false;
    SEP2P_SetRecvMsgCallback(cfg.did.c_str(), Recorder::MsgCb, &rec);
    SEP2P_SetStreamCallback(cfg.did.c_str(), Recorder::StreamCb, &rec);
    SEP2P_SetEventCallback(cfg.did.c_str(), Recorder::EventCb, &rec);
    return rec.waitStatus(CONNECT_STATUS_ONLINE);
  }

  // A recorder that outlives the SDK's threads (they are stopped in TearDown).
  Recorder& extraRecorder() {
    recorders.push_back(std::make_unique<Recorder>());
    return *recorders.back();
  }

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
