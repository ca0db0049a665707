// The whole road over the real P2P library on loopback: the simulated camera behind a P2P test
// server, found by the connect's LAN search; the main queue on virtual time.
#include <gtest/gtest.h>

#include "camera-client/tests/camera_fixture.h"
#include "camera-client/tests/p2p_camera_world.h"

namespace {

constexpr const char* kDid = "ABC-123456-XYZ";

class CameraP2PIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    time = std::make_unique<fnd::VirtualTime>();
    testkit::SimCameraConfig cfg;
    cfg.did = kDid;
    cfg.framePeriodMs = 5;
    world = std::make_unique<camtest::P2PCameraWorld>(cfg, "camera-client-p2p");
    rec = std::make_shared<camtest::RecordingDelegate>();
    camera = world->camera;
    camtest::CameraTest::giveAllRoles(*camera, rec);
  }
  void TearDown() override {
    camera.reset();
    world.reset();
    time.reset();
  }
  bool until(const std::function<bool()>& pred) {
    return fnd::MainQueue::main().runUntil(pred, std::chrono::seconds(30));
  }

  std::unique_ptr<fnd::VirtualTime> time;
  std::unique_ptr<camtest::P2PCameraWorld> world;
  std::shared_ptr<camtest::RecordingDelegate> rec;
  std::shared_ptr<QVMCamera> camera;
};

TEST_F(CameraP2PIntegration, ConnectReadSettingsSnapshotDropAndComeBack) {
  camera->setM_sDID(kDid);
  camera->setM_sUsername("admin");
  camera->setM_sPassword("secret");
  ASSERT_EQ(0, camera->connect());
  ASSERT_TRUE(until([&] { return camera->IsConnectedOK(); }));
  // The follow-ups of ONLINE: accounts and version, so the role and the series are known.
  ASSERT_TRUE(until([&] { return rec->count("version ") > 0 && rec->count("users ") > 0; }));
  EXPECT_EQ(2, camera->cameraType());
  EXPECT_TRUE(camera->IsAdmin());

  ASSERT_EQ(0, camera->setTheCameraBrightParams(kDid, 77));
  ASSERT_TRUE(until([&] { return rec->count("set params 0") > 0; }));
  ASSERT_EQ(0, camera->getCameraParams());
  ASSERT_TRUE(until([&] { return rec->count("params ") > 0; }));
  EXPECT_EQ(77, camera->m_nCameraBirght);
  EXPECT_EQ("77", world->sim().setting("vbright"));

  ASSERT_EQ(0, camera->snapPicture());
  const auto file = fnd::documentsDirectory() / kDid / "snapshot.jpg";
  ASSERT_TRUE(until([&] { return rec->count("family snapshot ") >= 2; }));  // the login's and ours
  auto saved = ui::Image::imageWithContentsOfFile(file);
  ASSERT_TRUE(saved);
  EXPECT_EQ(160, saved->width());
  EXPECT_EQ(120, saved->height());

  world->sim().dropSession();
  ASSERT_TRUE(until([&] { return rec->count("status 4") > 0; }));
  time->advance(std::chrono::seconds(1));  // the client's reconnect wakes the SDK's next attempt
  ASSERT_TRUE(until([&] { return rec->count("status 11") >= 2; }));
  EXPECT_TRUE(camera->IsConnectedOK());
  EXPECT_EQ(2, world->sim().sessions());
}

}  // namespace
