// Pan, tilt and presets against the simulated camera: the movement request, the half-second
// stop of the 'X' cameras, and stops that must never run.
#include <gtest/gtest.h>

#include "camera-client/tests/camera_fixture.h"

namespace {

using camtest::CameraTest;
using camtest::cameraConfig;

constexpr const char* kDid = "VIEW-000001-ABCDE";

class CameraPTZ : public CameraTest {
 protected:
  testkit::SimCamera* cam = nullptr;
  void online(uint16_t productType) {
    cam = &addCamera(cameraConfig(kDid, productType));
    target(kDid);
    ASSERT_TRUE(connectOnline());
    ASSERT_TRUE(until([&] { return rec->count("version ") > 0; }));
  }
  // The command numbers of the camera's movement requests so far.
  std::vector<std::string> commands() {
    std::vector<std::string> out;
    for (auto& r : cam->requestsNamed("decoder_control.cgi")) {
      auto at = r.find("command=") + 8;
      out.push_back(r.substr(at, r.find('&', at) - at));
    }
    return out;
  }
  bool waitCommands(size_t n) {
    return until([&] { return commands().size() >= n; });
  }
};

TEST_F(CameraPTZ, AStepOnAnXCameraStopsHalfASecondLater) {
  online(0x5805);
  ASSERT_EQ(4, camera->cameraType());
  ASSERT_EQ(0, camera->left());
  ASSERT_TRUE(waitCommands(1));
  advance(0.49);
  settle(50);
  EXPECT_EQ((std::vector<std::string>{"4"}), commands());
  advance(0.01);
  ASSERT_TRUE(waitCommands(2));
  EXPECT_EQ((std::vector<std::string>{"4", "27"}), commands());
}

TEST_F(CameraPTZ, OtherFamiliesMoveWithoutAStop) {
  online(0x4D05);
  ASSERT_EQ(2, camera->cameraType());
  ASSERT_EQ(0, camera->right());
  ASSERT_TRUE(waitCommands(1));
  advance(2);
  settle(50);
  EXPECT_EQ((std::vector<std::string>{"6"}), commands());
  EXPECT_EQ(0u, fnd::MainQueue::main().pendingTimers());
}

TEST_F(CameraPTZ, PresetsAndPatrolsOnTheCurrentChannel) {
  online(0x4D05);
  camera->m_nCurrentChannel = 0x102;  // the low byte is the channel
  ASSERT_EQ(0, camera->runThePresetBit(5));
  ASSERT_EQ(0, camera->setThePresetBit(2));
  ASSERT_EQ(0, camera->startGoLeftRight());
  ASSERT_EQ(0, camera->stopGoLeftRight());
  ASSERT_TRUE(waitCommands(4));
  EXPECT_EQ((std::vector<std::string>{"41", "34", "28", "27"}), commands());
  EXPECT_NE(std::string::npos, cam->requestsNamed("decoder_control.cgi").front().find("&chn=2&"));
  // The SDK refuses presets above 15; numbers past a byte are refused before they are sent.
  EXPECT_EQ(-5, camera->runThePresetBit(16));
  EXPECT_EQ(-5, camera->runThePresetBit(256 + 5));
  EXPECT_EQ(-5, camera->setThePresetBit(-1));
}

TEST_F(CameraPTZ, ARefusedStepSchedulesNoStop) {
  target(kDid);
  camera->m_sProduct_series = "X";
  EXPECT_NE(0, camera->up());  // no such camera in the SDK
  EXPECT_EQ(0u, fnd::MainQueue::main().pendingTimers());
}

TEST_F(CameraPTZ, AReleasedCameraWithAPendingStopIsNeverCalled) {
  online(0x5805);
  ASSERT_EQ(0, camera->down());
  ASSERT_TRUE(waitCommands(1));
  EXPECT_EQ(1u, fnd::MainQueue::main().pendingTimers());
  std::weak_ptr<QVMCamera> weak = camera;
  camera.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(0u, fnd::MainQueue::main().pendingTimers());
  advance(1);
  settle(50);
  EXPECT_EQ((std::vector<std::string>{"2"}), commands());
}

TEST_F(CameraPTZ, DisconnectCancelsAPendingStop) {
  online(0x5805);
  ASSERT_EQ(0, camera->up());
  ASSERT_TRUE(waitCommands(1));
  camera->disconnect();
  EXPECT_EQ(0u, fnd::MainQueue::main().pendingTimers());
}

}  // namespace
