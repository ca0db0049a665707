// The client's own disconnect, many times over, while the camera is busy: live video, replies a
// delegate holds, or both, over the simulated camera on the in-process link and over the real
// P2P library on loopback. After each one the client is not online and nothing connects the
// camera again; a delegate holding the camera's lock while the main thread disconnects holds
// nothing up for good; and a disconnect made from inside a callback (its status 4 may come after
// SEP2P_Disconnect returned) connects nothing again either. The main queue on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "camera-client/tests/camera_fixture.h"
#include "camera-client/tests/p2p_camera_world.h"
#include "testkit/returns_within.h"

namespace {

enum class Road { Memory, P2P };
enum class Traffic {
  Video,         // live video, a frame every 2 ms
  HeldReplies,   // camera-parameter replies asked for all the time, each held 1 ms by a delegate
  Both,
  // Replies asked for all the time, each held 50 ms by a delegate (the camera's lock with it),
  // and the main thread disconnects while one is held.
  LockHeld,
};

struct Row {
  const char* name;
  Road road;
  Traffic traffic;
  int rounds;
};
std::ostream& operator<<(std::ostream& o, const Row& r) { return o << r.name; }

// A breakage run may ask for more rounds than the suite's (SMARTHOME_DISCONNECT_ROUNDS).
int roundsOf(int suite) {
  if (const char* v = std::getenv("SMARTHOME_DISCONNECT_ROUNDS")) {
    const int n = std::atoi(v);
    if (n > 0) return n;
  }
  return suite;
}

// The settings delegate that holds every camera-parameter reply for a while (on the SDK's thread,
// with the camera's lock held).
class ReplyHolder : public QVMSetCameraParamsProtocol {
 public:
  bool answers(Method m) const override { return m == Method::QVMSetCameraParamsProtocol_didReceiveGetCameraParams; }
  void QVMSetCameraParamsProtocol_didReceiveGetCameraParams(const std::string&, int, int, int, int, int, int, int, int,
                                                            const std::string&, int, const std::string&,
                                                            QVMCamera*) override {
    ++held;
    holding = true;
    std::this_thread::sleep_for(std::chrono::microseconds(holdUs.load()));
    holding = false;
  }
  std::atomic<int> holdUs{1000};
  std::atomic<int> held{0};
  std::atomic<bool> holding{false};
};

constexpr const char* kMemoryDid = "VIEW-000001-ABCDE";
constexpr const char* kP2PDid = "ABC-123456-XYZ";

// The camera, the SDK and the client, on either road.
class Roads {
 public:
  explicit Roads(Road road) {
    time = std::make_unique<fnd::VirtualTime>();
    testkit::SimCameraConfig cfg = camtest::cameraConfig(road == Road::Memory ? kMemoryDid : kP2PDid);
    cfg.framePeriodMs = 2;
    did = cfg.did;
    if (road == Road::Memory) {
      root = testkit::enterCaseDataRoot("camera-client-own-disconnect");
      // The SDK's waits shortened ten times (its polling steps; nothing here waits for a time-out).
      sep2p::setClock(std::make_shared<camtest::SpeedClock>(10));
      link = std::make_shared<testkit::MemoryTransport>();
      sep2p::setTransport(link);
      QVMCamera::useInitString("EBEBEBEB");
      QVMCamera::initSDK();
      memoryCamera = std::make_unique<testkit::SimCamera>(cfg);
      memoryCamera->attach(*link);
      camera = QVMCamera::create();
      camera->setM_sDID(cfg.did);
      camera->setM_sUsername(cfg.user);
      camera->setM_sPassword(cfg.password);
    } else {
      world = std::make_unique<camtest::P2PCameraWorld>(cfg, "camera-client-own-disconnect-p2p");
      camera = world->camera;
    }
  }
  ~Roads() {
    camera.reset();
    if (world) {
      world.reset();
    } else {
      QVMCamera::deInitializeSDK();
      memoryCamera.reset();
      sep2p::setTransport(nullptr);
      sep2p::setClock(nullptr);
      QVMCamera::useInitString("");
      testkit::leaveCaseDataRoot(root);
    }
    time.reset();
  }
  testkit::SimCamera& sim() { return world ? world->sim() : *memoryCamera; }
  bool until(const std::function<bool()>& pred) {
    return fnd::MainQueue::main().runUntil(pred,
                                           std::chrono::duration_cast<std::chrono::milliseconds>(camtest::kPatience));
  }
  // The camera is in the SDK's table (a connect of it stands, online or not): registering again
  // the stream callback the client registers finds it (-203 when it is not there).
  bool inTheSdk() { return SEP2P_SetStreamCallback(did.c_str(), QVMCameraStreamCallBack, camera.get()) == 0; }
  // Lets the client's queued work and 3 s of its timers run.
  void threeSecondsPass() {
    fnd::MainQueue::main().runUntilIdle();
    time->advance(std::chrono::seconds(3));
    fnd::MainQueue::main().runUntilIdle();
  }

  std::unique_ptr<fnd::VirtualTime> time;
  std::filesystem::path root;
  std::shared_ptr<testkit::MemoryTransport> link;
  std::unique_ptr<testkit::SimCamera> memoryCamera;
  std::unique_ptr<camtest::P2PCameraWorld> world;
  std::shared_ptr<QVMCamera> camera;
  std::string did;
};

// Connects, waits for the traffic, disconnects on the main thread, and counts what went wrong.
void disconnectRounds(const Row& row) {
  Roads roads(row.road);
  auto& camera = *roads.camera;
  auto holder = std::make_shared<ReplyHolder>();
  camera.setM_pSetCameraParamDelegate(holder);
  const bool video = row.traffic == Traffic::Video || row.traffic == Traffic::Both;
  const bool replies = row.traffic != Traffic::Video;
  if (row.traffic == Traffic::LockHeld) holder->holdUs = 50000;

  // Replies asked for all the time, from a thread of the test's (refused while not online).
  std::atomic<bool> feeding{replies};
  // No faster than the delegate lets them go (they would pile up in the camera's queue).
  const auto every = std::chrono::microseconds(std::max(500, holder->holdUs.load()));
  std::thread feeder([&] {
    while (feeding) {
      camera.getCameraParams();
      std::this_thread::sleep_for(every);
    }
  });
  // Stopped however the test ends.
  struct StopFeeding {
    std::atomic<bool>& feeding;
    std::thread& feeder;
    ~StopFeeding() {
      feeding = false;
      if (feeder.joinable()) feeder.join();
    }
  } stopFeeding{feeding, feeder};

  const int rounds = roundsOf(row.rounds);
  int leftOnline = 0, connectedAgain = 0;
  for (int round = 0; round < rounds; ++round) {
    ASSERT_EQ(0, camera.connect()) << "round " << round;
    ASSERT_TRUE(roads.until([&] { return camera.IsConnectedOK(); })) << "round " << round;
    if (video) {
      if (round == 0) camera.startVideo();
      // The loop runs on; each new session's ONLINE asks the camera for the stream again.
      const int written = roads.sim().mediaFramesWritten();
      ASSERT_TRUE(roads.until([&] {
        return roads.sim().sendsLiveVideo() && roads.sim().mediaFramesWritten() >= written + 1;
      })) << "round " << round;
    }
    if (replies) {
      const int held = holder->held;
      ASSERT_TRUE(roads.until([&] { return holder->held > held; })) << "round " << round;
    }
    if (row.traffic == Traffic::LockHeld) {
      ASSERT_TRUE(roads.until([&] { return holder->holding.load(); })) << "round " << round;
    }
    testkit::returnsWithin("disconnect", [&] { EXPECT_EQ(0, camera.disconnect()) << "round " << round; });
    if (camera.IsConnectedOK()) ++leftOnline;
    roads.threeSecondsPass();
    if (roads.inTheSdk()) {
      ++connectedAgain;
      camera.disconnect();
    }
  }
  feeding = false;
  feeder.join();
  EXPECT_EQ(0, leftOnline) << "disconnects that left the client ONLINE, of " << rounds;
  EXPECT_EQ(0, connectedAgain) << "disconnects after which the client connected again, of " << rounds;
  if (replies) {
    EXPECT_GE(holder->held.load(), rounds);
  }
  camera.setM_pSetCameraParamDelegate(nullptr);
}

auto rowName = [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); };

// Some 900 disconnects in real time: on their own too, beside the rows over the P2P library, so
// the integration suite's time limit keeps its margin.
class OwnDisconnectInProcessSlow : public ::testing::TestWithParam<Row> {};

TEST_P(OwnDisconnectInProcessSlow, LeavesTheClientOfflineAndNothingConnectsAgain) { disconnectRounds(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, OwnDisconnectInProcessSlow,
                         ::testing::Values(Row{"LiveVideoInProcess", Road::Memory, Traffic::Video, 300},
                                           Row{"HeldRepliesInProcess", Road::Memory, Traffic::HeldReplies, 300},
                                           Row{"BothInProcess", Road::Memory, Traffic::Both, 300},
                                           Row{"LockHeldInProcess", Road::Memory, Traffic::LockHeld, 5}),
                         rowName);

// A connect over the P2P library takes about a quarter of a second of real time: the rows over it
// run on their own (the slow suites' own test process and time limit).
class OwnDisconnectOverP2PSlow : public ::testing::TestWithParam<Row> {};

TEST_P(OwnDisconnectOverP2PSlow, LeavesTheClientOfflineAndNothingConnectsAgain) { disconnectRounds(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, OwnDisconnectOverP2PSlow,
                         ::testing::Values(Row{"LiveVideo", Road::P2P, Traffic::Video, 40},
                                           Row{"HeldReplies", Road::P2P, Traffic::HeldReplies, 40},
                                           Row{"Both", Road::P2P, Traffic::Both, 40},
                                           Row{"LockHeld", Road::P2P, Traffic::LockHeld, 5}),
                         rowName);

// ---- a disconnect from inside a callback ----

enum class Inside {
  ReplyDelegate,  // a settings delegate, on the command-receive thread, inside the message callback
  EventObserver,  // an observer of the camera-event notification, on the alarm thread
};

struct InsideRow {
  const char* name;
  Road road;
  Inside inside;
  int rounds;
};
std::ostream& operator<<(std::ostream& o, const InsideRow& r) { return o << r.name; }

class DisconnectingHolder : public ReplyHolder {
 public:
  void QVMSetCameraParamsProtocol_didReceiveGetCameraParams(const std::string&, int, int, int, int, int, int, int, int,
                                                            const std::string&, int, const std::string&,
                                                            QVMCamera* user) override {
    if (armed.exchange(false)) disconnected = user->disconnect();
  }
  std::atomic<bool> armed{false};
  std::atomic<int> disconnected{99};
};

// Connects, disconnects from inside a callback, and checks what follows.
void insideRounds(const InsideRow& row) {
  Roads roads(row.road);
  auto& camera = *roads.camera;
  auto holder = std::make_shared<DisconnectingHolder>();
  camera.setM_pSetCameraParamDelegate(holder);
  std::atomic<bool> observerArmed{false};
  std::atomic<int> observerDisconnected{99};
  auto token = fnd::NotificationCenter::defaultCenter().addObserver(
      kQVMNotificationReceiveCameraEvent, [&](const fnd::Notification&) {
        if (observerArmed.exchange(false)) observerDisconnected = camera.disconnect();
      });

  for (int round = 0; round < row.rounds; ++round) {
    ASSERT_EQ(0, camera.connect()) << "round " << round;
    ASSERT_TRUE(roads.until([&] { return camera.IsConnectedOK(); })) << "round " << round;
    if (row.inside == Inside::ReplyDelegate) {
      holder->disconnected = 99;
      holder->armed = true;
      ASSERT_EQ(0, camera.getCameraParams());
      ASSERT_TRUE(roads.until([&] { return holder->disconnected.load() != 99; })) << "round " << round;
      EXPECT_EQ(0, holder->disconnected.load()) << "round " << round;
    } else {
      observerDisconnected = 99;
      observerArmed = true;
      roads.sim().raiseAlarm(1, {});
      ASSERT_TRUE(roads.until([&] { return observerDisconnected.load() != 99; })) << "round " << round;
      EXPECT_EQ(0, observerDisconnected.load()) << "round " << round;
    }
    // Status 4: inside the reply's callback, before SEP2P_Disconnect returned; from the alarm's,
    // after it returned (the helper stops the channel once that callback is over).
    ASSERT_TRUE(roads.until([&] { return camera.getCameraStatus() == CONNECT_STATUS_DISCONNECTED; }))
        << "round " << round;
    {
      // The status callback holds the camera's lock to its end: what it queued is queued now.
      std::lock_guard<std::recursive_mutex> g(camera.lock());
    }
    roads.threeSecondsPass();
    EXPECT_FALSE(camera.IsConnectedOK()) << "round " << round;
    ASSERT_FALSE(roads.inTheSdk()) << "round " << round << ": the client connected the camera again";
  }
  token.remove();
  camera.setM_pSetCameraParamDelegate(nullptr);
}

auto insideRowName = [](const ::testing::TestParamInfo<InsideRow>& i) { return std::string(i.param.name); };

class OwnDisconnectInsideACallbackIntegration : public ::testing::TestWithParam<InsideRow> {};

TEST_P(OwnDisconnectInsideACallbackIntegration, EndsOfflineAndNothingConnectsAgain) { insideRounds(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, OwnDisconnectInsideACallbackIntegration,
                         ::testing::Values(InsideRow{"ReplyDelegate", Road::Memory, Inside::ReplyDelegate, 20},
                                           InsideRow{"EventObserver", Road::Memory, Inside::EventObserver, 20}),
                         insideRowName);

class OwnDisconnectInsideACallbackOverP2PSlow : public ::testing::TestWithParam<InsideRow> {};

TEST_P(OwnDisconnectInsideACallbackOverP2PSlow, EndsOfflineAndNothingConnectsAgain) { insideRounds(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, OwnDisconnectInsideACallbackOverP2PSlow,
                         ::testing::Values(InsideRow{"ReplyDelegate", Road::P2P, Inside::ReplyDelegate, 5},
                                           InsideRow{"EventObserver", Road::P2P, Inside::EventObserver, 5}),
                         insideRowName);

}  // namespace
