// Commands and settings against the simulated camera on the in-process link: what the camera
// received and keeps, the set results handed on, and the setters' refusals.
#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <string>

#include "camera-client/tests/camera_fixture.h"

namespace {

using camtest::CameraTest;
using camtest::cameraConfig;

// online() adds a camera from cameraConfig() without naming a DID and then connects to this one,
// so it has to equal the DID that cameraConfig() gives.
constexpr const char* kDid = "VIEW-000001-ABCDE";

// Tests that need a connected camera call online() first. The refusal test connects halfway
// through by itself, and the query test never adds a camera at all.
class CameraSettings : public CameraTest {
 protected:
  // Null until online() has run; a test that sets up its camera itself goes through cameras.back()
  // instead.
  testkit::SimCamera* cam = nullptr;
  // Returns void because the ASSERT_ macros can only be used in a function without a return value.
  void online() {
    cam = &addCamera(cameraConfig());
    target(kDid);
    ASSERT_TRUE(connectOnline());
    // The follow-ups of ONLINE (accounts, version) are answered before a test starts.
    ASSERT_TRUE(until([&] { return rec->count("version ") > 0 && rec->count("users ") > 0; }));
    // Drops the lines of those follow-ups. A "users " line left here would be what front() returns
    // in a later check, in place of the answer to the test's own query.
    rec->clear();
  }
  // Waits until at least n recorded lines begin with the prefix, counting lines already there. A
  // short prefix matches longer lines too: "set params 0 mask 2" is also met by "set params 0 mask
  // 256", so the record should be cleared before the call whose result is awaited.
  bool waitLine(const std::string& prefix, size_t n = 1) {
    return until([&] { return rec->count(prefix) >= n; });
  }
};

TEST_F(CameraSettings, SettersReachTheCameraAndTheResultComesBackToBothDelegates) {
  online();
  struct Row {
    const char* what;
    std::function<int(QVMCamera&)> call;
    const char* cgi;
    // Only the keys worth checking, compared as text with what the simulated camera holds after
    // the call.
    std::vector<std::pair<const char*, const char*>> stored;
    const char* result;  // the main delegate's line, then "family " + it
  };
  const std::string d = kDid;
  // The order matters. Brightness goes to 50 before the defaults row brings it to 128, so that row
  // proves a real change, and the SD card row comes last for the read back below. The accounts row
  // shows the second name and password landing in user1 and the admin in user3. The lambdas hold d
  // by reference, so it must outlive the table.
  const std::vector<Row> rows = {
      {"brightness", [&](QVMCamera& c) { return c.setTheCameraBrightParams(d, 50); }, "camera_control.cgi",
       {{"vbright", "50"}}, "set params 0 mask 2"},
      {"IR LED", [&](QVMCamera& c) { return c.setTheCameraIRLedParams(d, 0); }, "camera_control.cgi",
       {{"irled", "0"}}, "set params 0 mask 256"},
      {"defaults", [&](QVMCamera& c) { return c.setTheDefaultCameraParams(d); }, "camera_control.cgi",
       {{"vbright", "128"}}, "set default 0"},
      {"wifi",
       [&](QVMCamera& c) {
         return c.setTheCameraWifi(d, "attic", "pass1234", 1, 6, 0, 3, 0, 0, 0, "", "", "", "", 0, 0, 0, 0);
       },
       "set_wifi.cgi", {{"wifi_ssid", "attic"}, {"wifi_wpa_psk", "pass1234"}, {"wifi_authtype", "3"}}, "set wifi 0"},
      {"accounts", [&](QVMCamera& c) { return c.setTheUserInfo(d, "admin", "secret", "guest2", "gpw2"); },
       "set_users.cgi", {{"user1_name", "guest2"}, {"user1_pwd", "gpw2"}, {"user2_name", ""}, {"user3_name", "admin"}},
       "set users 0"},
      {"date and time", [&](QVMCamera& c) { return c.setTheDatetimeInfo(d, 1700000100, 3600, 1, "ntp.local", 5); },
       "set_datetime.cgi", {{"ntp_svr", "ntp.local"}, {"tz_index", "5"}, {"ntp_enable", "1"}}, "set datetime 0"},
      {"ftp", [&](QVMCamera& c) { return c.setTheFTPInfo(d, "ftp2.local", "u2", "p2", "/d2", 2121, 1, 30); },
       "set_ftp.cgi", {{"ftp_svr", "ftp2.local"}, {"ftp_mode", "1"}, {"ftp_upload_interval", "30"}}, "set ftp 0"},
      {"mail",
       [&](QVMCamera& c) {
         return c.setTheMailInfo(d, "smtp2.local", "m2", "mp2", "me@local", "you@local", "", "", "", "subj", 465, 1);
       },
       "set_mail.cgi", {{"mail_svr", "smtp2.local"}, {"mail_receiver1", "you@local"}, {"mailssl", "1"}},
       "set mail 0"},
      {"record on alarm", [&](QVMCamera& c) { return c.setTheAlarmInfo(1); }, "set_alarm.cgi",
       {{"alarm_record", "1"}}, "set alarm 0"},
      {"SD card", [&](QVMCamera& c) { return c.setTheSDCardRecordParam(d, 1, 15, 1); }, "set_recordsch.cgi",
       {{"record_timer", "15"}, {"record_time_enable", "1"}}, "set sdcard 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Several rows share camera_control.cgi, so the check is on the increase, not the total:
    // exactly one more request means the setter neither skipped nor repeated its send.
    const size_t before = cam->requestsNamed(row.cgi).size();
    ASSERT_EQ(0, row.call(*camera));
    ASSERT_TRUE(waitLine(row.result));
    // With both result lines in, the camera has already handled the request, so its request list
    // and settings can be read without another wait.
    ASSERT_TRUE(waitLine(std::string("family ") + row.result));
    EXPECT_EQ(before + 1, cam->requestsNamed(row.cgi).size());
    for (auto& [key, value] : row.stored) EXPECT_EQ(value, cam->setting(key)) << key;
    rec->clear();
  }
  // The settings read back.
  ASSERT_EQ(0, camera->getCameraParams());
  ASSERT_TRUE(waitLine("params "));
  // The defaults row left 128 in the camera; 50 here would mean the value came from the earlier
  // brightness row.
  EXPECT_EQ(128, camera->m_nCameraBirght);
  ASSERT_EQ(0, camera->getCameraSDCardScheduleInfo());
  ASSERT_TRUE(waitLine("sdcard "));
  EXPECT_EQ("sdcard 1 15 1 1 30000 12000", rec->startingWith("sdcard ").front());
}

TEST_F(CameraSettings, PushSettingAndQueryGoOnlyToThePushDelegateAndAreNotified) {
  online();
  // Posted on the SDK's thread, where the observer runs.
  std::mutex postedLock;
  // Filled on the SDK's thread and read on the test's, so each access takes postedLock. The
  // observer holds both by reference.
  std::vector<fnd::Value> posted;
  auto token = fnd::NotificationCenter::defaultCenter().addObserver(
      kQVMNotificationReceiveCameraPushFunctionChange, [&](const fnd::Notification& n) {
        std::lock_guard<std::mutex> g(postedLock);
        posted.push_back(n.userInfo);
      });
  ASSERT_EQ(0, camera->setTheCameraReceivePushFunctionEnable(true));
  ASSERT_TRUE(waitLine("push status "));
  // The prefix is just "push", so front() is the first push line of any kind; this also shows that
  // no "push set" line came ahead of the status.
  EXPECT_EQ("push status 0 1", rec->startingWith("push").front());
  EXPECT_EQ("1", cam->setting("ipush_enable"));
  EXPECT_EQ(1, camera->m_bAllowCameraPushMsg);
  ASSERT_EQ(0, camera->getTheCameraReceivePushFunctionStatus());
  ASSERT_TRUE(waitLine("push set "));
  // The query's answer carries the version reply's push-support flag as enable.
  EXPECT_EQ("push set 0 " + std::to_string(camera->m_bIsSupportPushFunction), rec->startingWith("push set ").front());
  // The delegate's line and the notification arrive separately, so seeing the line does not prove
  // that the post was made. The lock is released after each look, which lets the observer append
  // in between.
  ASSERT_TRUE(until([&] {
    std::lock_guard<std::mutex> g(postedLock);
    return posted.size() >= 2;
  }));
  std::lock_guard<std::mutex> g(postedLock);
  // The set was answered before the query went out, so the first post, type "1", belongs to the
  // set and the second, type "0", to the query.
  EXPECT_EQ("1", posted[0]["type"]);
  EXPECT_EQ(1, posted[0]["enable"]);
  EXPECT_EQ("0", posted[1]["type"]);
}

TEST_F(CameraSettings, RefusedSetResultIsHandedOnAndTheCameraKeepsItsSetting) {
  online();
  cam->scriptSetResult("set_wifi.cgi", 1);
  // Still 0: the return value only tells that the request went out. The camera's refusal, 1,
  // arrives later through the delegates.
  ASSERT_EQ(0, camera->setTheCameraWifi(kDid, "other", "pw123456", 1, 1, 0, 3, 0, 0, 0, "", "", "", "", 0, 0, 0, 0));
  ASSERT_TRUE(waitLine("family set wifi "));
  EXPECT_EQ("set wifi 1", rec->startingWith("set wifi ").front());
  EXPECT_EQ("family set wifi 1", rec->startingWith("family set wifi ").front());
  // The name the camera had before the call; "other" was not stored.
  EXPECT_EQ("home-net", cam->setting("wifi_ssid"));
}

TEST_F(CameraSettings, OneQueryBringsAllSixCombinedReplies) {
  online();
  ASSERT_EQ(0, camera->getCameraWifi());
  ASSERT_TRUE(waitLine("family alarm record"));
  ASSERT_TRUE(waitLine("family alarm"));
  ASSERT_TRUE(waitLine("family datetime"));
  ASSERT_TRUE(waitLine("family mail"));
  ASSERT_TRUE(waitLine("family ftp"));
  EXPECT_EQ("wifi 1 home-net 0 3 wifi-pass", rec->startingWith("wifi ").front());
  EXPECT_EQ("users admin/secret guest/guestpw", rec->startingWith("users ").front());
  EXPECT_EQ("datetime 1700000000 28800 1 time.local 31", rec->startingWith("datetime ").front());
  EXPECT_EQ("ftp ftp.local ftpuser /up 21 0 0", rec->startingWith("ftp ").front());
  EXPECT_EQ("mail smtp.local mailer cam@local alarm 25 0", rec->startingWith("mail ").front());
  EXPECT_EQ("alarm 0 5 0 0 0 0 0 0 0 0 0 0", rec->startingWith("alarm ").front());
  // The raw alarm record comes first, to the alarm family only.
  auto lines = rec->all();
  auto raw = std::find(lines.begin(), lines.end(), "family alarm record");
  auto main = std::find(lines.begin(), lines.end(), rec->startingWith("alarm ").front());
  // Both iterators point into the one copy in lines, so they compare by position. If the raw
  // record were missing, raw would be the end and the check would fail as well.
  EXPECT_LT(raw, main);
  EXPECT_EQ(1, camera->getTheUserType());
}

TEST_F(CameraSettings, WifiScanGivesOneCallPerNetworkWithTheLastMarked) {
  online();
  ASSERT_EQ(0, camera->getCameraWifiList());
  // One line per network, so three are awaited; the main delegate's line precedes its family line,
  // so by then all three "scan " lines are recorded.
  ASSERT_TRUE(waitLine("family scan ", 3));
  // The prefix leaves out the "family scan " lines. The closing number is the end mark: 0, 0, then
  // 1 on the third network.
  EXPECT_EQ((std::vector<std::string>{"scan net0 00:11:22:33:44:50 1 0", "scan net1 00:11:22:33:44:51 2 0",
                                      "scan net2 00:11:22:33:44:52 3 1"}),
            rec->startingWith("scan "));
}

TEST_F(CameraSettings, SettersRefuseOfflineEmptyDidAndOverlongTextsAndSendNothing) {
  addCamera(cameraConfig());
  target(kDid);
  auto& c = *camera;
  const std::string d = kDid;
  // Not online: -12, whatever else is wrong.
  EXPECT_EQ(-12, c.setTheCameraBrightParams(d, 1));
  // The DID is empty here too, yet the answer is -12 and not -1: the status is checked before the
  // arguments.
  EXPECT_EQ(-12, c.setTheUserInfo("", "a", "b", "c", "d"));
  EXPECT_EQ(-12, c.setTheAlarmInfo(1));
  EXPECT_EQ(-12, c.setTheCameraReceivePushFunctionEnable(true));
  EXPECT_EQ(-12, c.getTheCameraReceivePushFunctionStatus());
  EXPECT_EQ(-12, c.formatSDCard(d));
  ASSERT_TRUE(connectOnline());
  // Every follow-up of ONLINE (accounts and version) is answered before the requests are counted.
  ASSERT_TRUE(until([&] { return rec->count("version ") > 0 && rec->count("users ") > 0; }));
  // Taken after the follow-ups, since one arriving later would raise the count and look like a
  // request from a refused setter.
  const size_t requests = cameras.back()->requestCount();
  // An empty DID argument.
  EXPECT_EQ(-1, c.setTheCameraAllParams("", 1, 2, 3, 4, 5, 6, 7, 8, 9));
  EXPECT_EQ(-1, c.setTheDefaultCameraParams(""));
  EXPECT_EQ(-1, c.setTheCameraWifi("", "s", "p", 1, 1, 0, 3, 0, 0, 0, "", "", "", "", 0, 0, 0, 0));
  EXPECT_EQ(-1, c.setTheDatetimeInfo("", 1, 2, 3, "n", 4));
  EXPECT_EQ(-1, c.setTheFTPInfo("", "s", "u", "p", "/", 21, 0, 0));
  EXPECT_EQ(-1, c.setTheMailInfo("", "s", "u", "p", "f", "", "", "", "", "x", 25, 0));
  EXPECT_EQ(-1, c.setTheSDCardRecordParam("", 1, 1, 1));
  // A null structure gets the same refusal as an empty DID.
  EXPECT_EQ(-1, c.setTheAlarmInfo2(nullptr));
  // Texts longer than their field: refused, so a cut password never reaches the camera.
  const std::string ssid128(128, 's'), pw64(64, 'p'), dir128(128, 'd');
  // The SSID limit is met from both sides: 128 characters are refused here, 127 are accepted at
  // the end of the test.
  EXPECT_EQ(-5, c.setTheCameraWifi(d, ssid128, "p", 1, 1, 0, 3, 0, 0, 0, "", "", "", "", 0, 0, 0, 0));
  EXPECT_EQ(-5, c.setTheCameraWifi(d, "s", std::string(128, 'w'), 1, 1, 0, 3, 0, 0, 0, "", "", "", "", 0, 0, 0, 0));
  EXPECT_EQ(-5, c.setTheUserInfo(d, "admin", pw64, "guest", "g"));
  EXPECT_EQ(-5, c.setTheUserInfo(d, std::string(64, 'a'), "pw", "guest", "g"));
  EXPECT_EQ(-5, c.setTheDatetimeInfo(d, 1, 2, 3, std::string(64, 'n'), 4));
  EXPECT_EQ(-5, c.setTheFTPInfo(d, "s", "u", "p", dir128, 21, 0, 0));
  EXPECT_EQ(-5, c.setTheMailInfo(d, "s", "u", "p", "f", "", "", "", "", std::string(64, 'x'), 25, 0));
  // Gives a request sent by mistake time to arrive; comparing the counts at once could miss it.
  settle();
  EXPECT_EQ(requests, cameras.back()->requestCount());
  // The longest texts that fit are sent whole.
  EXPECT_EQ(0, c.setTheCameraWifi(d, std::string(127, 's'), std::string(63, 'w'), 1, 1, 0, 3, 0, 0, 0, "", "", "",
                                  "", 0, 0, 0, 0));
  ASSERT_TRUE(until([&] { return rec->count("set wifi ") > 0; }));
  EXPECT_EQ(std::string(63, 'w'), cameras.back()->setting("wifi_wpa_psk"));
}

TEST_F(CameraSettings, ATimeZoneBeyondFourteenHoursIsRefusedAndNeverReachesTheCamera) {
  online();
  const std::string d = kDid;
  const size_t before = cam->requestsNamed("set_datetime.cgi").size();
  // Fourteen hours are 14 * 3600 = 50400 seconds, so 50401 is the first value beyond on either
  // side. The smallest int is included because its negation does not fit in an int, which a range
  // check that flips the sign first would get wrong.
  for (int zone : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -50401, 50401}) {
    SCOPED_TRACE(zone);
    EXPECT_EQ(-5, camera->setTheDatetimeInfo(d, 0, zone, 1, "ntp.local", 5));
  }
  // The zones at the edges go, the sign flipped for the camera. Requests reach the camera in
  // order: once these two have, a refused one sent before them would have too.
  ASSERT_EQ(0, camera->setTheDatetimeInfo(d, 0, 50400, 1, "ntp.local", 5));
  ASSERT_EQ(0, camera->setTheDatetimeInfo(d, 0, -50400, 1, "ntp.local", 5));
  ASSERT_TRUE(waitLine("set datetime 0", 2));
  const auto sent = cam->requestsNamed("set_datetime.cgi");
  ASSERT_EQ(before + 2, sent.size());
  // Requests from before the test fill the places below before, so this is the first of the two.
  // The closing & makes the whole number match, and the minus keeps this text from matching the
  // other request.
  EXPECT_NE(std::string::npos, sent[before].find("tz=-50400&")) << sent[before];
  EXPECT_NE(std::string::npos, sent[before + 1].find("tz=50400&")) << sent[before + 1];
  // The later request wins: -50400 was passed last and is kept as 50400.
  EXPECT_EQ("50400", cam->setting("tz"));
}

TEST_F(CameraSettings, QueriesAndCommandsSendWhateverTheStatus) {
  target(kDid);
  // With no camera added, a setter would stop at its status check with -12; these calls have no
  // such check and return the failure of the send itself, -203.
  EXPECT_EQ(-203, camera->getCameraParams());
  EXPECT_EQ(-203, camera->rebootTheCamera());
  EXPECT_EQ(-203, camera->snapPicture());
  // Starting and stopping snapshots return 1 even with no camera to reach; what they change here
  // is the prepare flag, 0 after the stop and 1 after the start.
  EXPECT_EQ(1, camera->stopSnapPicture());
  EXPECT_EQ(0, camera->m_bIsPrepareForSnapPicture);
  EXPECT_EQ(1, camera->startSnapPicture());
  EXPECT_EQ(1, camera->m_bIsPrepareForSnapPicture);
}

TEST_F(CameraSettings, RebootReachesTheCamera) {
  online();
  ASSERT_EQ(0, camera->rebootTheCamera());
  // An 'M' camera takes the reboot as a raw command message.
  ASSERT_TRUE(until([&] {
    // Looks for the command anywhere in the list, as the camera may have received other raw
    // messages as well.
    for (auto& m : cam->rawMessages())
      if (m.cmd == SEP2P_MSG_REBOOT_DEVICE) return true;
    return false;
  }));
}

}  // namespace
