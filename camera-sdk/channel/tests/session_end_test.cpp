// How a session ends when the camera is disconnected: the message callback hears status 4
// (CONNECT_STATUS_DISCONNECTED) exactly once, nothing of the ended session after it, and nothing
// at all once the camera object that registered it is torn down; whatever callback is in flight
// when the disconnect is made, on whichever thread, and also when the disconnect is made from
// inside a message callback. The simulated camera over the in-process session link.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/channel/tests/sdk_fixture.h"
#include "testkit/returns_within.h"

namespace {

using sdktest::cameraOf;

// A camera object as a client keeps one: it takes one channel's message callback and notes each
// message when its call begins (a call made from inside another is noted before the outer one
// goes on). Once torn down it only counts what still reaches it; the memory stays, so a late
// call is counted rather than undefined.
struct CameraObject {
  struct Note {
    uint32_t code;
    int status;  // of a connection status, else -1
    uint8_t first;  // the payload's first byte (0 without payload)
    std::thread::id thread;
  };
  std::mutex m;
  std::condition_variable cv;
  std::vector<Note> notes;
  std::atomic<bool> tornDown{false};
  std::atomic<int> afterTearDown{0};
  // Runs inside the call, after the message is noted.
  std::function<void(const Note&)> onMsg;
  // Set when a call whose onMsg disconnected has returned to the SDK; with tearDownOnReturn the
  // object is torn down right there, as a client object whose last holder lets it go then.
  std::atomic<bool> disconnectingCallReturned{false};
  std::atomic<bool> disconnectMade{false};
  std::atomic<bool> tearDownOnReturn{false};

  static int32_t Cb(const char*, uint32_t code, char* p, uint32_t n, void* user) {
    auto* self = static_cast<CameraObject*>(user);
    if (self->tornDown) {
      ++self->afterTearDown;
      return 0;
    }
    Note note{code, -1, static_cast<uint8_t>(n > 0 && p ? p[0] : 0), std::this_thread::get_id()};
    if (code == SEP2P_MSG_CONNECT_STATUS && n >= sizeof(MSG_CONNECT_STATUS)) {
      MSG_CONNECT_STATUS st;
      std::memcpy(&st, p, sizeof st);
      note.status = st.eConnectStatus;
    }
    {
      std::lock_guard<std::mutex> g(self->m);
      self->notes.push_back(note);
    }
    self->cv.notify_all();
    const bool before = self->disconnectMade.load();
    if (self->onMsg) self->onMsg(note);
    if (!before && self->disconnectMade) {
      if (self->tearDownOnReturn) self->tornDown = true;
      self->disconnectingCallReturned = true;
    }
    return 0;
  }

  // Media and alarms: only counted once torn down; the hooks run inside the call.
  std::function<void()> onFrame, onEvent;
  static int32_t StreamCb(const char*, char*, uint32_t, void* user) {
    auto* self = static_cast<CameraObject*>(user);
    if (self->tornDown) {
      ++self->afterTearDown;
      return 0;
    }
    if (self->onFrame) self->onFrame();
    return 0;
  }
  static int32_t EventCb(const char*, uint32_t, char*, uint32_t, void* user) {
    auto* self = static_cast<CameraObject*>(user);
    if (self->tornDown) {
      ++self->afterTearDown;
      return 0;
    }
    if (self->onEvent) self->onEvent();
    return 0;
  }

  bool waitFor(const std::function<bool()>& pred) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, std::chrono::milliseconds(sdktest::kPatienceMs), pred);
  }
  bool has(uint32_t code, int status = -1) {
    for (auto& n : notes)
      if (n.code == code && (status < 0 || n.status == status)) return true;
    return false;
  }
  std::vector<Note> all() {
    std::lock_guard<std::mutex> g(m);
    return notes;
  }
};

enum class Way {
  // A message callback holds a reply 200 ms while another thread calls SEP2P_Disconnect.
  HeldReply,
  // The same while another thread calls SEP2P_DeInitialize.
  HeldReplyDeInitialize,
  // The series-L talk refusal, delivered on the thread that asked for talk, disconnects.
  TalkRefusal,
  // The talk refusal's callback, on the thread that asked for talk, is held 200 ms while another
  // thread calls SEP2P_Disconnect: no thread of the SDK's own is in a callback then.
  HeldTalkRefusal,
  // A reply's callback, on the command-receive thread, disconnects: the channel is handed to
  // the helper that joins it after the callback returns.
  InsideReply,
  // An alarm's callback disconnects while a video callback is held 300 ms: the helper's stop, and
  // status 4 with it, waits for the video callback, so status 4 comes after SEP2P_Disconnect
  // returned. The camera object is torn down as a client's is: it disconnects its DID again (which
  // waits for that stop), then goes.
  InsideAlarm,
};

struct Row {
  const char* name;
  uint16_t type;
  Way way;
};

std::ostream& operator<<(std::ostream& o, const Row& r) { return o << r.name; }

class SessionEndIntegration : public sdktest::SdkTest, public ::testing::WithParamInterface<Row> {
 protected:
  // Connects with the object's message callback in place before the first status; waits for
  // ONLINE and for the login's snapshot answer (every message from then on is the test's own).
  void online(uint16_t type) {
    cfg = cameraOf(type);
    did = cfg.did;
    cam = &addCamera(cfg);
    {
      sdktest::ClockHold hold(*clock);
      ASSERT_EQ(0, SEP2P_Connect(did.c_str(), cfg.user.c_str(), cfg.password.c_str()));
      ASSERT_EQ(0, SEP2P_SetRecvMsgCallback(did.c_str(), CameraObject::Cb, &obj));
      ASSERT_EQ(0, SEP2P_SetStreamCallback(did.c_str(), CameraObject::StreamCb, &obj));
      ASSERT_EQ(0, SEP2P_SetEventCallback(did.c_str(), CameraObject::EventCb, &obj));
    }
    ASSERT_TRUE(obj.waitFor([&] { return obj.has(SEP2P_MSG_CONNECT_STATUS, CONNECT_STATUS_ONLINE); }));
    ASSERT_TRUE(obj.waitFor([&] { return obj.has(SEP2P_MSG_SNAP_PICTURE_RESP); }));
  }
  int send(int code) { return SEP2P_SendMsg(did.c_str(), code, nullptr, 0); }

  testkit::SimCameraConfig cfg;
  testkit::SimCamera* cam = nullptr;
  std::string did;
  CameraObject obj;
};

TEST_P(SessionEndIntegration, TheCallbackHearsStatus4OnceAndNothingAfterIt) {
  const Row row = GetParam();
  std::atomic<int> disconnected{99};
  std::atomic<bool> armed{false}, holding{false}, alarmReturned{false};
  const auto self = std::this_thread::get_id();
  // Set before the first callback: the SDK's threads read it.
  obj.onMsg = [&](const CameraObject::Note& n) {
    if (!armed) return;
    switch (row.way) {
      case Way::HeldReply:
      case Way::HeldReplyDeInitialize:
        // The first of the six replies to one request is held; the others wait behind it.
        if (n.code == SEP2P_MSG_GET_CURRENT_WIFI_RESP && !holding.exchange(true))
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        break;
      case Way::TalkRefusal:
        if (n.code == SEP2P_MSG_START_TALK_RESP && n.first == 1 && n.thread == self && !obj.disconnectMade) {
          obj.disconnectMade = true;
          disconnected = SEP2P_Disconnect(did.c_str());
        }
        break;
      case Way::HeldTalkRefusal:
        if (n.code == SEP2P_MSG_START_TALK_RESP && n.first == 1 && n.thread == self && !holding.exchange(true))
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        break;
      case Way::InsideReply:
        if (n.code == SEP2P_MSG_GET_CURRENT_WIFI_RESP && !obj.disconnectMade) {
          obj.disconnectMade = true;
          testkit::returnsWithin("SEP2P_Disconnect from a reply's callback",
                                 [&] { disconnected = SEP2P_Disconnect(did.c_str()); });
        }
        break;
      case Way::InsideAlarm:
        break;
    }
  };
  obj.onFrame = [&] {
    if (row.way == Way::InsideAlarm && armed && !holding.exchange(true))
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  obj.onEvent = [&] {
    if (row.way != Way::InsideAlarm || !armed || obj.disconnectMade.exchange(true)) return;
    disconnected = SEP2P_Disconnect(did.c_str());
    alarmReturned = true;
  };
  online(row.type);

  switch (row.way) {
    case Way::HeldReply:
      armed = true;
      ASSERT_EQ(0, send(SEP2P_MSG_GET_USER_INFO));
      ASSERT_TRUE(sdktest::poll([&] { return holding.load(); }));
      testkit::returnsWithin("SEP2P_Disconnect", [&] { disconnected = SEP2P_Disconnect(did.c_str()); });
      obj.tornDown = true;  // as a client drops its camera once disconnected
      break;
    case Way::HeldReplyDeInitialize:
      armed = true;
      ASSERT_EQ(0, send(SEP2P_MSG_GET_USER_INFO));
      ASSERT_TRUE(sdktest::poll([&] { return holding.load(); }));
      testkit::returnsWithin("SEP2P_DeInitialize", [&] { disconnected = SEP2P_DeInitialize(); });
      obj.tornDown = true;
      break;
    case Way::TalkRefusal:
      ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
      ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
      ASSERT_TRUE(obj.waitFor([&] { return obj.has(SEP2P_MSG_START_TALK_RESP); }));
      armed = true;
      // Asked again while talk runs: refused on this thread, and the refusal disconnects.
      testkit::returnsWithin("SEP2P_SendMsg of the talk refused", [&] { EXPECT_EQ(0, send(SEP2P_MSG_START_TALK)); });
      EXPECT_TRUE(obj.disconnectingCallReturned.load());
      obj.tornDown = true;
      break;
    case Way::HeldTalkRefusal: {
      ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
      ASSERT_EQ(0, send(SEP2P_MSG_START_TALK));
      ASSERT_TRUE(obj.waitFor([&] { return obj.has(SEP2P_MSG_START_TALK_RESP); }));
      armed = true;
      std::thread other([&] {
        ASSERT_TRUE(sdktest::poll([&] { return holding.load(); }));
        testkit::returnsWithin("SEP2P_Disconnect", [&] { disconnected = SEP2P_Disconnect(did.c_str()); });
      });
      EXPECT_EQ(0, send(SEP2P_MSG_START_TALK));  // refused on this thread, and held
      other.join();
      obj.tornDown = true;
      break;
    }
    case Way::InsideAlarm: {
      armed = true;
      ASSERT_EQ(0, send(SEP2P_MSG_START_VIDEO));
      ASSERT_TRUE(sdktest::poll([&] { return holding.load(); }));
      cam->raiseAlarm(1, {});
      ASSERT_TRUE(sdktest::poll([&] { return alarmReturned.load(); }));
      int again = 99;
      testkit::returnsWithin("the teardown's SEP2P_Disconnect", [&] { again = SEP2P_Disconnect(did.c_str()); });
      EXPECT_EQ(-203, again);
      obj.tornDown = true;
      break;
    }
    case Way::InsideReply:
      // The camera object goes as soon as the call that disconnected has returned.
      obj.tearDownOnReturn = true;
      armed = true;
      ASSERT_EQ(0, send(SEP2P_MSG_GET_USER_INFO));
      ASSERT_TRUE(sdktest::poll([&] { return obj.disconnectingCallReturned.load(); }));
      break;
  }

  EXPECT_EQ(0, disconnected.load());
  // Whatever would still come of the ended session has had its time.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The camera is gone (with the whole SDK after a de-initialisation).
  EXPECT_EQ(row.way == Way::HeldReplyDeInitialize ? -1 : -203, send(SEP2P_MSG_GET_CAMERA_PARAM));
  auto notes = obj.all();
  int fours = 0;
  for (auto& n : notes)
    if (n.status == CONNECT_STATUS_DISCONNECTED) ++fours;
  EXPECT_EQ(1, fours) << "status 4 ends the session once";
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(CONNECT_STATUS_DISCONNECTED, notes.back().status)
      << "the last message heard is status 4; after it came code 0x" << std::hex << notes.back().code;
  EXPECT_EQ(0, obj.afterTearDown.load()) << "nothing reaches a camera object torn down";
}

INSTANTIATE_TEST_SUITE_P(Ways, SessionEndIntegration,
                         ::testing::Values(Row{"ReplyHeld200msWhileDisconnecting", 0x5803, Way::HeldReply},
                                           Row{"ReplyHeld200msWhileDeInitializing", 0x5803,
                                               Way::HeldReplyDeInitialize},
                                           Row{"DisconnectFromTheCallersThreadTalkRefusal", 0x0100,
                                               Way::TalkRefusal},
                                           Row{"TalkRefusalHeld200msWhileDisconnecting", 0x0100, Way::HeldTalkRefusal},
                                           Row{"DisconnectFromInsideAReplyCallback", 0x5803, Way::InsideReply},
                                           Row{"DisconnectFromInsideAnAlarmCallbackThenTeardown", 0x5803,
                                               Way::InsideAlarm}),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

// As before: a channel stopped before its command thread found a session raises no status 4.
TEST_F(SessionEndIntegration, AChannelStoppedBeforeItFoundASessionRaisesNoStatus4) {
  cfg = cameraOf(0x5803);
  did = cfg.did;
  cam = &addCamera(cfg);
  link->script(did, {testkit::MemoryTransport::kHang});  // the connect waits until cancelled
  {
    sdktest::ClockHold hold(*clock);
    ASSERT_EQ(0, SEP2P_Connect(did.c_str(), cfg.user.c_str(), cfg.password.c_str()));
    ASSERT_EQ(0, SEP2P_SetRecvMsgCallback(did.c_str(), CameraObject::Cb, &obj));
  }
  ASSERT_TRUE(obj.waitFor([&] { return obj.has(SEP2P_MSG_CONNECT_STATUS, CONNECT_STATUS_CONNECTING); }));
  ASSERT_TRUE(sdktest::poll([&] { return link->attempts(did) == 1; }));
  testkit::returnsWithin("SEP2P_Disconnect", [&] { EXPECT_EQ(0, SEP2P_Disconnect(did.c_str())); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<int> statuses;
  for (auto& n : obj.all())
    if (n.status >= 0) statuses.push_back(n.status);
  EXPECT_EQ((std::vector<int>{CONNECT_STATUS_CONNECTING}), statuses);
}

}  // namespace
