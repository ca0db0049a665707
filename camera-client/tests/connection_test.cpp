// Connection, statuses and the reconnect chain, over the SDK on the in-process link with
// scripted connect results; the main queue on virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "camera-client/tests/camera_fixture.h"

namespace {

using camtest::CameraTest;
using camtest::cameraConfig;

constexpr const char* kDid = "VIEW-000001-ABCDE";

class CameraConnection : public CameraTest {
 protected:
  // Failure statuses of the main delegate with the virtual time each arrived at.
  struct Stamped {
    int status;
    double at;
  };
  void stampStatuses() {
    rec->onStatus = [this](int s) {
      std::lock_guard<std::mutex> g(stampLock);
      if (s == 3 || s == 4 || s == 6 || s == 7 || s == 10) stamps.push_back({s, now()});
    };
  }
  std::vector<Stamped> stamped() {
    std::lock_guard<std::mutex> g(stampLock);
    return stamps;
  }
  size_t failures() { return stamped().size(); }
  // The delegates hear of a failure on the SDK's thread before the client, on that thread, queues
  // its reaction for the main queue; the reaction schedules the reconnect from the virtual time at
  // which it runs. Time moves on only once the reconnect is scheduled: moved before, it would place
  // the reconnect late, and the SDK's own next attempt (some seconds later in real time, while
  // virtual time stands still) would stand in for it.
  bool reconnectScheduled() {
    return until([] { return fnd::MainQueue::main().pendingTimers() > 0; });
  }
  std::mutex stampLock;
  std::vector<Stamped> stamps;
};

TEST_F(CameraConnection, FreshObjectReportsNoStatusAndRefusesAMissingIdentity) {
  EXPECT_EQ(16777215, camera->getCameraStatus());
  EXPECT_FALSE(camera->IsConnectedOK());
  EXPECT_EQ(-1, camera->connect());
  target(kDid, "admin", "");
  EXPECT_EQ(-1, camera->connect());
  target("", "admin", "secret");
  EXPECT_EQ(-1, camera->connect());
  EXPECT_EQ(0, link->attempts(kDid));
}

TEST_F(CameraConnection, StatusGoesToDelegatesInOrderAndIsPosted) {
  addCamera(cameraConfig());
  // The camera posts on the SDK's thread, where the observer runs.
  std::mutex postedLock;
  std::vector<fnd::Value> posted;
  auto token = fnd::NotificationCenter::defaultCenter().addObserver(
      kQVMNotificationDeviceStatusChanged, [&](const fnd::Notification& n) {
        EXPECT_EQ(camera.get(), n.object);
        std::lock_guard<std::mutex> g(postedLock);
        posted.push_back(n.userInfo);
      });
  target(kDid);
  ASSERT_TRUE(connectOnline());
  // The status is kept before the delegates hear of it on the SDK's thread: wait for the last.
  ASSERT_TRUE(until([&] {
    auto all = rec->all();
    return std::find(all.begin(), all.end(), "changed status 11") != all.end();
  }));
  auto lines = rec->all();
  // Each status: the main delegate, the event delegate, then the status-changed delegate.
  auto at = std::find(lines.begin(), lines.end(), "status 11");
  ASSERT_NE(lines.end(), at);
  ASSERT_LT(at + 2, lines.end());
  EXPECT_EQ("event status 11", *(at + 1));
  EXPECT_EQ("changed status 11", *(at + 2));
  // The notification follows the delegates on the SDK's thread: wait for it.
  const fnd::Value online{{"did", kDid}, {"status", "11"}, {"reserver", ""}};
  EXPECT_TRUE(until([&] {
    std::lock_guard<std::mutex> g(postedLock);
    return !posted.empty() && posted.back() == online;
  }));
  EXPECT_TRUE(camera->IsConnectedOK());
}

TEST_F(CameraConnection, NeverOnlineCameraIsRetriedAtOnceThenAfterOneSecondThenDisconnected) {
  stampStatuses();
  link->script(kDid, {-6});  // not online (and no device: every later attempt too)
  target(kDid);
  ASSERT_EQ(0, camera->connect());
  ASSERT_TRUE(until([&] { return failures() >= 2; }));  // the first retry runs at once
  ASSERT_TRUE(reconnectScheduled());
  settle();
  EXPECT_EQ(2u, failures());
  EXPECT_EQ(2, link->attempts(kDid));
  advance(0.999);
  settle();
  EXPECT_EQ(2, link->attempts(kDid));
  advance(0.001);
  ASSERT_TRUE(until([&] { return failures() >= 3; }));
  // The third failure ends the chain: the camera leaves the SDK's table.
  ASSERT_TRUE(until([&] { return SEP2P_SendMsg(kDid, SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0) == -203; }));
  advance(10);
  settle();
  auto s = stamped();
  ASSERT_EQ(3u, s.size());
  for (auto& x : s) EXPECT_EQ(CONNECT_STATUS_DEVICE_NOT_ONLINE, x.status);
  EXPECT_DOUBLE_EQ(0, s[0].at);
  EXPECT_DOUBLE_EQ(0, s[1].at);
  EXPECT_DOUBLE_EQ(1, s[2].at);
  EXPECT_EQ(3, link->attempts(kDid));
}

TEST_F(CameraConnection, OnceOnlineCameraIsRetriedAfterOneThenTwoSecondsThenDisconnected) {
  auto& cam = addCamera(cameraConfig());
  stampStatuses();
  target(kDid);
  ASSERT_TRUE(connectOnline());
  link->removeDevice(kDid);  // from now on: not online
  cam.dropSession();
  ASSERT_TRUE(until([&] { return failures() >= 1; }));
  EXPECT_EQ(CONNECT_STATUS_DISCONNECTED, stamped()[0].status);
  ASSERT_TRUE(reconnectScheduled());
  const int before = link->attempts(kDid);
  advance(0.9);
  settle();
  EXPECT_EQ(before, link->attempts(kDid));
  advance(0.1);
  ASSERT_TRUE(until([&] { return failures() >= 2; }));
  EXPECT_EQ(CONNECT_STATUS_DEVICE_NOT_ONLINE, stamped()[1].status);
  EXPECT_EQ(before + 1, link->attempts(kDid));
  ASSERT_TRUE(reconnectScheduled());
  advance(1.9);
  settle();
  EXPECT_EQ(2u, failures());
  advance(0.1);
  ASSERT_TRUE(until([&] { return failures() >= 3; }));
  ASSERT_TRUE(until([&] { return SEP2P_SendMsg(kDid, SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0) == -203; }));
  auto s = stamped();
  EXPECT_DOUBLE_EQ(1, s[1].at - s[0].at);
  EXPECT_DOUBLE_EQ(2, s[2].at - s[1].at);
}

TEST_F(CameraConnection, ScriptedOutcomesGiveTheirStatusAndOnlyLossesReconnect) {
  struct Row {
    std::vector<int> script;
    int status;
    bool reconnects;
  };
  const Row rows[] = {
      {{-4}, CONNECT_STATUS_INVALID_ID, false},
      {{-12}, CONNECT_STATUS_CONNECT_FAILED, true},
      {{-3, -3, -3, -3, -3, -3, -3}, CONNECT_STATUS_CONNECT_TIMEOUT, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    auto c = QVMCamera::create();
    auto r = std::make_shared<camtest::RecordingDelegate>();
    giveAllRoles(*c, r);
    // The silent attempts of a time-out run in shortened time; the first status puts the SDK back
    // on real time, so only the client's reconnect starts the next attempt.
    clock->setDivisor(50);
    r->onStatus = [&](int s) {
      if (s != 0) clock->setDivisor(1);
    };
    link->script(kDid, row.script);
    c->setM_sDID(kDid);
    c->setM_sUsername("admin");
    c->setM_sPassword("secret");
    const int before = link->attempts(kDid);
    ASSERT_EQ(0, c->connect());
    ASSERT_TRUE(until([&] { return !r->statuses().empty(); }));
    EXPECT_EQ(row.status, r->statuses().front());
    settle();
    const int afterFirst = link->attempts(kDid) - before;
    // Reconnecting rows may already have made their next attempt.
    if (row.reconnects)
      EXPECT_LE(static_cast<int>(row.script.size()), afterFirst);
    else
      EXPECT_EQ(static_cast<int>(row.script.size()), afterFirst);
    // The client's reconnect (the SDK answers -201) starts the SDK's next attempt at once. After
    // a connect failure (3) the SDK's attempts may already have ended, and then the reconnect
    // changes nothing: only the first status is certain there.
    if (row.reconnects && row.status != CONNECT_STATUS_CONNECT_FAILED) {
      ASSERT_TRUE(until([&] { return r->statuses().size() >= 2; }));
      EXPECT_EQ(CONNECT_STATUS_DEVICE_NOT_ONLINE, r->statuses()[1]);
    } else if (!row.reconnects) {
      EXPECT_EQ(1u, r->statuses().size());
    }
    c->disconnect();
    c.reset();
  }
}

TEST_F(CameraConnection, WrongPasswordGivesStatus8AndNoReconnect) {
  auto cfg = cameraConfig();
  addCamera(cfg);
  target(kDid, "admin", "wrong");
  ASSERT_EQ(0, camera->connect());
  ASSERT_TRUE(until([&] { return rec->count("status 8") > 0; }));
  settle();
  EXPECT_EQ((std::vector<int>{CONNECT_STATUS_CONNECTED, CONNECT_STATUS_INVALID_USER_PWD}), rec->statuses());
  advance(5);
  settle();
  EXPECT_EQ(1, link->attempts(kDid));
}

TEST_F(CameraConnection, TooManyUsersGives10WithItsReserveText) {
  auto cfg = cameraConfig();
  cfg.tooManyUsers = true;
  addCamera(cfg);
  target(kDid);
  ASSERT_EQ(0, camera->connect());
  ASSERT_TRUE(until([&] { return rec->count("status 10") > 0; }));
  EXPECT_EQ("status 10 max_user=4", rec->startingWith("status 10").front());
}

TEST_F(CameraConnection, TwoFailuresBeforeThePendingReconnectScheduleTwo) {
  addCamera(cameraConfig());
  target(kDid);
  ASSERT_TRUE(connectOnline());
  auto status = [&](int s) {
    MSG_CONNECT_STATUS st;
    std::memset(&st, 0, sizeof st);
    st.eConnectStatus = s;
    QVMCameraRecvMsgCallBack(kDid, SEP2P_MSG_CONNECT_STATUS, reinterpret_cast<char*>(&st), sizeof st, camera.get());
  };
  link->script(kDid, {-6, -6, -6, -6});
  status(CONNECT_STATUS_DISCONNECTED);
  status(CONNECT_STATUS_DISCONNECTED);
  fnd::MainQueue::main().runUntilIdle();
  // Both wait one second; each then connects (and the SDK, holding the camera, answers -201).
  EXPECT_EQ(2u, fnd::MainQueue::main().pendingTimers());
  advance(1);
  EXPECT_EQ(0u, fnd::MainQueue::main().pendingTimers());
}

TEST_F(CameraConnection, RetargetDuringAPendingReconnectCancelsItAndStartsAfresh) {
  addCamera(cameraConfig());
  addCamera(cameraConfig("VIEW-000002-FGHIJ"));
  target(kDid);
  ASSERT_TRUE(connectOnline());
  MSG_CONNECT_STATUS st;
  std::memset(&st, 0, sizeof st);
  st.eConnectStatus = CONNECT_STATUS_DISCONNECTED;
  QVMCameraRecvMsgCallBack(kDid, SEP2P_MSG_CONNECT_STATUS, reinterpret_cast<char*>(&st), sizeof st, camera.get());
  fnd::MainQueue::main().runUntilIdle();
  ASSERT_EQ(1u, fnd::MainQueue::main().pendingTimers());

  // The home screen moves the object to the next room's camera.
  camera->disconnect();
  target("VIEW-000002-FGHIJ");
  ASSERT_EQ(0, camera->connect());
  const int attemptsOld = link->attempts(kDid);
  advance(5);
  settle();
  EXPECT_EQ(attemptsOld, link->attempts(kDid));
  ASSERT_TRUE(until([&] { return camera->getCameraStatus() == CONNECT_STATUS_ONLINE; }));
  EXPECT_EQ(1, link->attempts("VIEW-000002-FGHIJ"));
}

TEST_F(CameraConnection, RetargetWithoutDisconnectDoesNotSpendTheNewCamerasRetries) {
  addCamera(cameraConfig());
  target(kDid);
  ASSERT_TRUE(connectOnline());
  camera->getTheAVCodeParameter();
  MSG_CONNECT_STATUS st;
  std::memset(&st, 0, sizeof st);
  st.eConnectStatus = CONNECT_STATUS_DISCONNECTED;
  QVMCameraRecvMsgCallBack(kDid, SEP2P_MSG_CONNECT_STATUS, reinterpret_cast<char*>(&st), sizeof st, camera.get());
  fnd::MainQueue::main().runUntilIdle();
  ASSERT_EQ(1u, fnd::MainQueue::main().pendingTimers());
  EXPECT_NE(0, camera->getVideoStreamType());

  const char* other = "VIEW-000003-KLMNO";
  link->script(other, {-6});
  target(other);
  ASSERT_EQ(0, camera->connect());
  // The old camera's reconnect is gone, and what was learnt of it too.
  EXPECT_EQ(0u, fnd::MainQueue::main().pendingTimers());
  EXPECT_EQ(0, camera->getVideoStreamType());
  EXPECT_EQ(0, camera->cameraType());
  // The new camera gets the never-online chain of its own: at once, after 1 s, then the end.
  ASSERT_TRUE(until([&] { return rec->count("status 6") >= 2; }));
  advance(1);
  ASSERT_TRUE(until([&] { return rec->count("status 6") >= 3; }));
  ASSERT_TRUE(until([&] { return SEP2P_SendMsg(other, SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0) == -203; }));
  SEP2P_Disconnect(kDid);
}

TEST_F(CameraConnection, OnlineWithLiveMediaReRequestsVideoAudioAndTalkOnce) {
  auto& cam = addCamera(cameraConfig());
  target(kDid);
  ASSERT_TRUE(connectOnline());
  ASSERT_TRUE(until([&] { return rec->count("version ") > 0; }));
  // Live video, sound and talk run (their loops come with the media side; the flags stand in),
  // and the user wants talk.
  camera->m_bVideoPlayThreadRuning = 1;
  camera->m_bAudioPlayThreadRuning = 1;
  camera->m_bTalkThreadRuning = 1;
  camera->m_bTalkWanted = 1;
  int reRequests = 0;
  auto token = fnd::NotificationCenter::defaultCenter().addObserver(
      kReRequestVideoStreamNotification, [&](const fnd::Notification& n) {
        EXPECT_EQ((fnd::Value{{"did", kDid}}), n.userInfo);
        ++reRequests;
      });
  const size_t before = cam.requestCount();
  const size_t talksBefore = cam.requestsNamed("talk.cgi").size();
  cam.dropSession();
  ASSERT_TRUE(until([&] { return rec->count("status 4") > 0; }));
  advance(1);
  ASSERT_TRUE(until([&] { return rec->count("status 11") >= 2; }));
  ASSERT_TRUE(until([&] { return cam.requestsNamed("get_params.cgi").size() >= 2; }));
  // Talk is asked for from its own start, which may come after the accounts on a loaded machine;
  // the settle then catches a second request.
  ASSERT_TRUE(until([&] { return cam.requestsNamed("talk.cgi").size() > talksBefore; }));
  settle();
  std::vector<std::string> after;
  auto all = cam.requests();
  for (size_t i = before; i < all.size(); ++i) {
    const auto& r = all[i];
    std::string name = r.substr(5, r.find('?') - 5);
    if (name == "livestream.cgi" || name == "audiostream.cgi" || name == "talk.cgi" || name == "get_params.cgi" ||
        name == "get_devinfo.cgi")
      after.push_back(name);
  }
  // The SDK itself asks for sound again on a new session; the client asks for video first, talk
  // once, and the accounts. The version was known: not asked again.
  auto pos = [&](const std::string& n) { return std::find(after.begin(), after.end(), n) - after.begin(); };
  EXPECT_LT(pos("livestream.cgi"), pos("talk.cgi"));
  EXPECT_LT(pos("livestream.cgi"), pos("get_params.cgi"));
  EXPECT_EQ(1, std::count(after.begin(), after.end(), "talk.cgi"));
  EXPECT_EQ(0, std::count(after.begin(), after.end(), "get_devinfo.cgi"));
  EXPECT_EQ(1, reRequests);
  // Talk the user no longer wants is not asked for again, even while its loop still runs.
  camera->m_bTalkWanted = 0;
  const size_t talks = cam.requestsNamed("talk.cgi").size();
  const size_t drops = rec->count("status 4");
  cam.dropSession();
  ASSERT_TRUE(until([&] { return rec->count("status 4") > drops; }));
  advance(1);
  ASSERT_TRUE(until([&] { return reRequests == 2; }));
  // The accounts follow the stream requests on the command channel.
  ASSERT_TRUE(until([&] { return cam.requestsNamed("get_params.cgi").size() >= 3; }));
  EXPECT_EQ(talks, cam.requestsNamed("talk.cgi").size());
}

TEST_F(CameraConnection, OnlineWithoutLiveVideoSendsNoStreamRequestButAsksVersionOnlyUntilKnown) {
  auto& cam = addCamera(cameraConfig());
  target(kDid);
  ASSERT_TRUE(connectOnline());
  ASSERT_TRUE(until([&] { return !cam.requestsNamed("get_devinfo.cgi").empty(); }));
  ASSERT_TRUE(until([&] { return !cam.requestsNamed("get_params.cgi").empty(); }));
  ASSERT_TRUE(until([&] { return rec->count("version ") > 0; }));
  EXPECT_EQ(2, camera->cameraType());  // an 'M' camera
  EXPECT_TRUE(cam.requestsNamed("livestream.cgi").empty());
  cam.dropSession();
  ASSERT_TRUE(until([&] { return rec->count("status 4") > 0; }));
  advance(1);
  ASSERT_TRUE(until([&] { return rec->count("status 11") >= 2; }));
  ASSERT_TRUE(until([&] { return cam.requestsNamed("get_params.cgi").size() >= 2; }));
  settle();
  EXPECT_EQ(1u, cam.requestsNamed("get_devinfo.cgi").size());
  EXPECT_TRUE(cam.requestsNamed("livestream.cgi").empty());
}

TEST_F(CameraConnection, ReleasedCameraWithAPendingReconnectIsNeverCalled) {
  addCamera(cameraConfig());
  target(kDid);
  ASSERT_TRUE(connectOnline());
  MSG_CONNECT_STATUS st;
  std::memset(&st, 0, sizeof st);
  st.eConnectStatus = CONNECT_STATUS_DISCONNECTED;
  QVMCameraRecvMsgCallBack(kDid, SEP2P_MSG_CONNECT_STATUS, reinterpret_cast<char*>(&st), sizeof st, camera.get());
  fnd::MainQueue::main().runUntilIdle();
  EXPECT_EQ(1u, fnd::MainQueue::main().pendingTimers());
  const int attempts = link->attempts(kDid);
  camera.reset();  // disconnects and cancels
  EXPECT_EQ(0u, fnd::MainQueue::main().pendingTimers());
  advance(3);
  settle();
  EXPECT_EQ(attempts, link->attempts(kDid));
  EXPECT_EQ(-203, SEP2P_SendMsg(kDid, SEP2P_MSG_GET_CAMERA_PARAM, nullptr, 0));
}

TEST_F(CameraConnection, ClearAllDelegateLeavesThePushDelegate) {
  EXPECT_EQ(1, camera->clearAllDelegate());
  EXPECT_EQ(nullptr, camera->delegate());
  EXPECT_EQ(nullptr, camera->m_pEventDelegate());
  EXPECT_EQ(nullptr, camera->m_pSnapPictureDelegate());
  EXPECT_NE(nullptr, camera->m_pCameraPushFunctionSetDelegate());
}

TEST_F(CameraConnection, StreamParametersAndResolutionsOfTheConnectedCamera) {
  struct Case {
    const char* did;
    uint16_t productType;
    const char* reso;  // what the camera tells at login
    int videoCodec, audioCodec;
    std::vector<int> resolutions;
  };
  const Case cases[] = {
      {"VIEW-000001-ABCDE", 0x4D05, "2,1,0", AV_CODECID_VIDEO_H264, AV_CODECID_AUDIO_G711A, {1, 2, 4}},
      {"VIEW-000002-ABCDE", 0x5801, "2,1,0", AV_CODECID_VIDEO_H264, AV_CODECID_AUDIO_G711A, {2, 1, 0}},
      // A camera that tells no resolutions: all seven bytes 0xFF, an empty list.
      {"VIEW-000003-ABCDE", 0x5801, "", AV_CODECID_VIDEO_H264, AV_CODECID_AUDIO_G711A, {}},
      {"VIEW-000004-ABCDE", 0x0100, "", AV_CODECID_VIDEO_MJPEG, AV_CODECID_AUDIO_ADPCM, {1, 2}},
  };
  for (const Case& c : cases) {
    auto cfg = cameraConfig(c.did, c.productType);
    cfg.reso = c.reso;
    addCamera(cfg);
    target(c.did);
    ASSERT_TRUE(connectOnline()) << c.did;
    ASSERT_EQ(0, camera->getTheAVCodeParameter()) << c.did;
    EXPECT_EQ(c.videoCodec, camera->getVideoStreamType()) << c.did;
    EXPECT_EQ(c.audioCodec, camera->getAudioStreamType()) << c.did;
    EXPECT_NE(nullptr, camera->m_pavParameter);
    EXPECT_EQ(0, camera->m_nDeviceType);
    EXPECT_EQ(c.resolutions, camera->getCameraSupportResolutionList()) << c.did;
    EXPECT_EQ(7, camera->getSupportResultionTypeNum());
    camera->disconnect();
    // The end of the session is reported from the library's thread: until it is, the status still
    // says ONLINE, and the next camera's connect would be taken as online before its login.
    ASSERT_TRUE(until([&] { return camera->getCameraStatus() != CONNECT_STATUS_ONLINE; })) << c.did;
  }
}

TEST_F(CameraConnection, CameraTypeFollowsTheSeriesLetterCaseMatters) {
  const std::pair<std::string, int> rows[] = {{"L", 1}, {"M1", 2}, {"X", 4}, {"x1", 0}, {"", 0}, {"Q", 0}};
  for (auto& [series, type] : rows) {
    camera->m_sProduct_series = series;
    EXPECT_EQ(type, camera->cameraType()) << series;
  }
}

TEST_F(CameraConnection, UserTypeWithNoAccountsKnownAsksForThemAndIsMinusOne) {
  auto& cam = addCamera(cameraConfig());
  target(kDid);
  EXPECT_EQ(-1, camera->getTheUserType());
  EXPECT_FALSE(camera->IsAdmin());
  ASSERT_TRUE(connectOnline());
  ASSERT_TRUE(until([&] { return rec->count("users ") > 0; }));
  EXPECT_EQ(1, camera->getTheUserType());
  EXPECT_TRUE(camera->IsAdmin());
  EXPECT_FALSE(cam.requestsNamed("get_params.cgi").empty());
}

TEST_F(CameraConnection, SdkVersionTextIsFourSignedBytes) {
  EXPECT_EQ("1.0.0.2", QVMCamera::getSDKVersion());
  EXPECT_EQ(SEP2P_SDK_VERSION, QVMCamera::initSDK());
}

}  // namespace
