// The SDK over the real P2P library on loopback: the simulated camera behind the P2P test peers,
// reached by the LAN search of the connect.
#include <gtest/gtest.h>

#include <cstring>

#include "camera-sdk/channel/tests/sdk_fixture.h"
#include "camera-sdk/p2p/engine.h"
#include "testkit/camera/p2p_camera.h"

namespace {

using sdktest::Recorder;

// Runs the SDK through the P2P library against a simulated camera: coming online, a command and
// its reply, video, a DID written in another form, and a dropped session. SetUp creates the camera
// before SEP2P_Initialize because the init string comes from it. TearDown stops the SDK first,
// then removes the camera, and last resets the global engine options and clock, so the next test
// starts from defaults. The recorder is a member, so it stays alive until the SDK's threads have
// stopped.
class P2PIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shortens the SDK's time ten times; the camera below runs on the real clock.
    sep2p::setClock(std::make_shared<sep2p::ScaledClock>(10));
    sep2p::setTransport(nullptr);  // the P2P library
    testkit::SimCameraConfig cfg = sdktest::cameraOf(0x4D05, "ABC-123456-XYZ");
    cfg.framePeriodMs = 5;
    world = std::make_unique<testkit::P2PSimCamera>(pppp::realClock(), cfg);
    world->useForLanSearch();
    ST_InitInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.chPrefix, "VIEW");
    std::snprintf(info.chInitString, sizeof info.chInitString, "%s", world->initString().c_str());
    ASSERT_EQ(0, SEP2P_Initialize(&info, 1));
  }
  void TearDown() override {
    SEP2P_DeInitialize();
    world.reset();
    pppp::globalEngine().setOptions(pppp::EngineOptions{});
    sep2p::setClock(nullptr);
  }
  std::unique_ptr<testkit::P2PSimCamera> world;
  Recorder rec;
};

TEST_F(P2PIntegration, OnlineCommandsAndVideoOverTheP2PLibrary) {
  const char* did = "ABC-123456-XYZ";
  ASSERT_EQ(0, SEP2P_Connect(did, "admin", "secret"));
  SEP2P_SetRecvMsgCallback(did, Recorder::MsgCb, &rec);
  SEP2P_SetStreamCallback(did, Recorder::StreamCb, &rec);
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 1, 15000));
  auto st = rec.statuses();
  EXPECT_EQ((std::vector<int>{0, 2, 11}), std::vector<int>(st.begin(), st.begin() + 3));
  EXPECT_EQ(0, rec.msgsOf(SEP2P_MSG_CONNECT_MODE).front().as<int32_t>());  // direct, on the LAN

  ASSERT_EQ(0, SEP2P_SendMsg(did, SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_GET_CAMERA_PARAM_RESP));
  // 95 is contrast level 2 of the camera, scaled as 2 x 32 + 31 for this product type.
  EXPECT_EQ(95, rec.msgsOf(SEP2P_MSG_GET_CAMERA_PARAM_RESP).front().as<MSG_GET_CAMERA_PARAM_RESP>().nContrast);

  ASSERT_EQ(0, SEP2P_SendMsg(did, SEP2P_MSG_START_VIDEO, nullptr, 0));
  ASSERT_TRUE(rec.waitFor([&] { return rec.frames.size() >= 20; }, 10000));
  // Video is still running, so the stream callback could grow the vector during the loop if the
  // recorder were not locked.
  std::lock_guard<std::recursive_mutex> g(rec.m);
  for (auto& f : rec.frames) {
    EXPECT_EQ(2u, f.head.nCodecID);
    EXPECT_EQ(f.data.size(), f.head.nStreamDataLen);
  }
}

TEST_F(P2PIntegration, TheCallersDidTextIsKeptWhileTheLibraryNormalisesIt) {
  // The camera is "ABC-123456-XYZ"; the caller writes it in lower case without hyphens.
  const char* did = "abc123456xyz";
  ASSERT_EQ(0, SEP2P_Connect(did, "admin", "secret"));
  SEP2P_SetRecvMsgCallback(did, Recorder::MsgCb, &rec);
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 1, 15000));
  ASSERT_EQ(0, SEP2P_SendMsg(did, SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
  ASSERT_TRUE(rec.waitMsg(SEP2P_MSG_GET_CAMERA_PARAM_RESP));
  {
    std::lock_guard<std::recursive_mutex> g(rec.m);
    for (auto& m : rec.msgs) EXPECT_EQ(did, m.did);
  }
  // The table holds the text as given, not the library's form of it.
  EXPECT_EQ(-203, SEP2P_SendMsg("ABC-123456-XYZ", SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
  // -201 shows that the lower-case text is the key that occupies the table, while the hyphenated
  // form above was unknown to it.
  EXPECT_EQ(-201, SEP2P_Connect(did, "admin", "secret"));
}

TEST_F(P2PIntegration, LostSessionReconnects) {
  const char* did = "ABC-123456-XYZ";
  ASSERT_EQ(0, SEP2P_Connect(did, "admin", "secret"));
  SEP2P_SetRecvMsgCallback(did, Recorder::MsgCb, &rec);
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 1, 15000));
  world->camera().dropSession();
  // The recorder was not cleared, so the first ONLINE still counts and a count of 2 waits for the
  // reconnect.
  ASSERT_TRUE(rec.waitStatus(CONNECT_STATUS_ONLINE, 2, 30000));
  auto st = rec.statuses();
  EXPECT_EQ(1, std::count(st.begin(), st.end(), CONNECT_STATUS_DISCONNECTED));
  // Two sessions at the camera, the first and its replacement, with exactly one DISCONNECTED
  // between them: the loss caused a single reconnect.
  EXPECT_EQ(2, world->camera().sessions());
}

}  // namespace
