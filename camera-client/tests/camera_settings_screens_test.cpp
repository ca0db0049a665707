// The camera settings screen and the camera's Wi-Fi set-up through the probe, against the
// simulated camera behind a P2P test server over the real P2P library on loopback: what the
// buttons send and what the camera keeps, the account prompt, the scan list as the camera reports
// it, joining a network and scanning again.
#include <gtest/gtest.h>

#include "camera-client/MonVideoViewController.h"
#include "camera-client/PlayBackViewController.h"
#include "camera-client/WiFiListViewController.h"
#include "camera-client/register_screens.h"
#include "camera-client/tests/camera_fixture.h"
#include "camera-client/tests/p2p_camera_world.h"
#include "platform/foundation/localization.h"
#include "platform/ui/storyboard.h"
#include "testkit/ui/ui_probe.h"

namespace {

constexpr const char* kDid = "ABC-123456-XYZ";
constexpr auto kPatience = std::chrono::seconds(30);

using Network = testkit::SimCamera::WifiNetwork;

class CameraSettingsIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Storyboard::resetRegistry();
    registerCameraClientScreens();
    testkit::SimCameraConfig cfg;
    cfg.did = kDid;
    cfg.framePeriodMs = 5;
    world = std::make_unique<camtest::P2PCameraWorld>(cfg, "camera-screens");
    camera = world->camera;
    // The family roles tell the test which replies went through; the screens take only the others.
    family = std::make_shared<camtest::RecordingDelegate>();
    camera->setM_pSetUserInfoDelegate(family);
    camera->setM_pSetWifiDelegate(family);
    root = std::make_shared<ui::ViewController>();
    probe.show(root);
  }
  void TearDown() override {
    probe.setRoot(std::make_shared<ui::ViewController>());
    probe.advance(2);
    camera.reset();
    world.reset();
    ui::Storyboard::resetRegistry();
  }

  testkit::SimCamera& sim() { return world->sim(); }

  // Online, with the account reply that follows every connect handled.
  void connectOnline() {
    ASSERT_EQ(0, camera->connect());
    ASSERT_TRUE(probe.runUntil([&] { return camera->IsConnectedOK() && family->count("family users") > 0; },
                               kPatience));
  }
  std::shared_ptr<MonVideoViewController> openSettings() {
    auto screen = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
                      ->instantiateViewControllerWithIdentifier("MonVideoViewController");
    dynamic_cast<CameraScreenInput&>(*screen).setM_pCamera(camera);
    probe.navigation()->pushViewController(screen, false);
    probe.runUntilIdle();
    return std::dynamic_pointer_cast<MonVideoViewController>(screen);
  }
  // The Wi-Fi set-up, opened by the settings screen's button. Its first scan comes in (or, when the
  // camera reports no network, its current network shows) while it still slides in.
  std::shared_ptr<WiFiListViewController> openWiFi(bool expectNetworks = true) {
    const size_t ends = endsSeen();
    EXPECT_TRUE(probe.tapTag(MonVideoViewController::kWiFiTag));
    auto wifi = probe.top<WiFiListViewController>();
    if (!wifi) return nullptr;
    EXPECT_TRUE(probe.runUntil(
        [&] {
          return !wifi->nameLabel()->text().empty() && (!expectNetworks || endsSeen() > ends);
        },
        kPatience));
    probe.runUntilIdle();
    EXPECT_NE(wifi->appearanceState(), ui::AppearanceState::Appeared);
    probe.advance(0.4);
    return wifi;
  }
  size_t endsSeen() {
    size_t n = 0;
    for (auto& line : family->startingWith("family scan "))
      if (line.size() >= 2 && line.substr(line.size() - 2) == " 1") ++n;
    return n;
  }
  size_t requestsNamed(const char* cgi) { return sim().requestsNamed(cgi).size(); }
  // Lets SDK replies come in and the main queue run them for a short real while.
  void settle(int ms = 300) { fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(ms)); }
  static std::string labelOf(ui::TextField& field) {
    auto* label = dynamic_cast<ui::Label*>(field.leftView().get());
    return label ? label->text() : std::string("(no label)");
  }

  testkit::UiProbe probe;
  std::unique_ptr<camtest::P2PCameraWorld> world;
  std::shared_ptr<QVMCamera> camera;
  std::shared_ptr<camtest::RecordingDelegate> family;
  std::shared_ptr<ui::ViewController> root;
};

const long kAllTags[] = {500, 501, 502, 503, 504};

// ---- settings ----

TEST_F(CameraSettingsIntegration, NoButtonDoesAnythingUntilTheCameraIsOnline) {
  auto settings = openSettings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->title(), fnd::localized("titleStr"));
  EXPECT_EQ(camera->delegate(), std::static_pointer_cast<QVMCameraProtocol>(settings));
  auto tapAll = [&] {
    for (long tag : kAllTags) EXPECT_TRUE(probe.tapTag(tag)) << tag;
    probe.advance(0.4);
  };
  tapAll();  // never connected
  // Connecting: the camera holds its login answer back a moment.
  sim().faults().replyDelayMs = 200;
  ASSERT_EQ(0, camera->connect());
  ASSERT_NE(camera->getCameraStatus(), CONNECT_STATUS_ONLINE);
  tapAll();
  sim().faults().replyDelayMs = 0;
  ASSERT_TRUE(probe.runUntil([&] { return camera->IsConnectedOK(); }, kPatience));
  settle();
  EXPECT_EQ(probe.topScreen(), settings);
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_FALSE(settings->planMonBtn()->isSelected());
  EXPECT_FALSE(settings->alarmMonBtn()->isSelected());
  EXPECT_FALSE(settings->showCameraUserInfo());
  for (const char* cgi : {"set_recordsch.cgi", "set_alarm.cgi", "set_users.cgi", "wifi_scan.cgi"})
    EXPECT_EQ(requestsNamed(cgi), 0u) << cgi;

  // Online, the playback button hands the camera to the playback screen.
  ASSERT_TRUE(probe.tapTag(MonVideoViewController::kPlayBackTag));
  probe.advance(0.4);
  auto playback = probe.top<PlayBackViewController>();
  ASSERT_TRUE(playback);
  EXPECT_EQ(playback->m_pCamera(), camera);
}

TEST_F(CameraSettingsIntegration, ScheduledRecordingSendsCoverLengthAndSwitchAndFollowsTheCamera) {
  connectOnline();
  auto settings = openSettings();
  ASSERT_TRUE(probe.tapTag(MonVideoViewController::kPlanTag));
  ASSERT_TRUE(sim().waitRequest("set_recordsch.cgi", 1));
  const std::string on = sim().requestsNamed("set_recordsch.cgi").back();
  EXPECT_NE(on.find("record_cover=1&record_timer=60&time_schedule_enable=1&"), std::string::npos) << on;
  EXPECT_TRUE(settings->planMonBtn()->isSelected());
  ASSERT_TRUE(probe.tapTag(MonVideoViewController::kPlanTag));
  ASSERT_TRUE(sim().waitRequest("set_recordsch.cgi", 2));
  EXPECT_NE(sim().requestsNamed("set_recordsch.cgi").back().find("time_schedule_enable=0&"), std::string::npos);
  EXPECT_FALSE(settings->planMonBtn()->isSelected());
  ASSERT_TRUE(probe.runUntil([&] { return sim().setting("record_time_enable") == "0"; }, kPatience));
  EXPECT_EQ(sim().setting("record_timer"), "60");

  // The switch shows what the camera reports.
  sim().setSetting("record_time_enable", "1");
  ASSERT_EQ(0, camera->getCameraSDCardScheduleInfo());
  EXPECT_TRUE(probe.runUntil([&] { return settings->planMonBtn()->isSelected(); }, kPatience));
}

TEST_F(CameraSettingsIntegration, AlarmRecordingChangesOnlyThatSwitchOfTheCamerasAlarmSettings) {
  sim().setSetting("alarm_motion_armed", "1");
  sim().setSetting("alarm_motion_sensitivity", "7");
  sim().setSetting("alarm_input_armed", "1");
  sim().setSetting("alarm_mail", "1");
  connectOnline();
  auto settings = openSettings();  // after the connect's replies: no alarm settings known yet
  ASSERT_FALSE(settings->alarmRecord());
  const size_t queries = requestsNamed("get_params.cgi");

  ASSERT_TRUE(probe.tapTag(MonVideoViewController::kAlarmTag));
  ASSERT_TRUE(probe.runUntil([&] { return requestsNamed("set_alarm.cgi") == 1; }, kPatience));
  EXPECT_EQ(requestsNamed("get_params.cgi"), queries + 1);
  ASSERT_TRUE(probe.runUntil([&] { return sim().setting("alarm_record") == "1"; }, kPatience));
  EXPECT_TRUE(settings->alarmMonBtn()->isSelected());
  for (auto [key, value] : {std::pair{"alarm_motion_armed", "1"}, {"alarm_motion_sensitivity", "7"},
                            {"alarm_input_armed", "1"}, {"alarm_mail", "1"}})
    EXPECT_EQ(sim().setting(key), value) << key;

  // Known now: the next tap sends at once.
  ASSERT_TRUE(probe.tapTag(MonVideoViewController::kAlarmTag));
  EXPECT_FALSE(settings->alarmMonBtn()->isSelected());
  ASSERT_TRUE(probe.runUntil([&] { return sim().setting("alarm_record") == "0"; }, kPatience));
  EXPECT_EQ(requestsNamed("set_alarm.cgi"), 2u);
  EXPECT_EQ(sim().setting("alarm_motion_armed"), "1");
  EXPECT_EQ(requestsNamed("get_params.cgi"), queries + 1);
}

TEST_F(CameraSettingsIntegration, AccountPromptSendsTheEditedAdministratorWithTheVisitorUnchanged) {
  connectOnline();
  auto settings = openSettings();
  // A reply nobody asked for through the screen shows and keeps nothing.
  const size_t replies = family->count("family users");
  ASSERT_EQ(0, camera->getCameraUserInfo());
  ASSERT_TRUE(probe.runUntil([&] { return family->count("family users") > replies; }, kPatience));
  probe.runUntilIdle();
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_EQ(settings->did(), "");
  EXPECT_EQ(settings->strVistor(), "");

  auto ask = [&] {
    EXPECT_TRUE(probe.tapTag(MonVideoViewController::kAccountTag));
    EXPECT_TRUE(probe.runUntil([&] { return probe.alertCount() > 0; }, kPatience));
    return probe.alert();
  };
  auto prompt = ask();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->title(), fnd::localized("ip_title"));
  EXPECT_EQ(prompt->message(), "");
  EXPECT_EQ(prompt->buttonTitles(), (std::vector<std::string>{fnd::localized("determine"), fnd::localized("cancle")}));
  auto fields = prompt->textFields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->text(), "admin");
  EXPECT_EQ(fields[1]->text(), "secret");
  EXPECT_EQ(labelOf(*fields[0]), fnd::localized("ip_name"));
  EXPECT_EQ(labelOf(*fields[1]), fnd::localized("ip_pwd"));
  EXPECT_EQ(fields[0]->leftView()->frame().size.width, 60);
  for (auto& f : fields) {
    EXPECT_FALSE(f->isSecureTextEntry());
    EXPECT_EQ(f->leftViewMode(), ui::TextFieldViewMode::Always);
  }
  EXPECT_EQ(settings->did(), kDid);
  EXPECT_EQ(settings->strVistor(), "guest");

  // An emptied field sends nothing and shows nothing.
  ASSERT_TRUE(probe.type(fields[1].get(), ""));  // focus the alert's field
  ASSERT_TRUE(probe.deleteBackward(fields[1].get(), 6));
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  settle();
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_EQ(requestsNamed("set_users.cgi"), 0u);

  prompt = ask();
  ASSERT_TRUE(prompt);
  fields = prompt->textFields();
  ASSERT_TRUE(probe.type(fields[0].get(), ""));
  ASSERT_TRUE(probe.deleteBackward(fields[0].get(), 5));
  ASSERT_TRUE(probe.type(fields[0].get(), "boss"));
  ASSERT_TRUE(probe.type(fields[1].get(), "-2"));
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  // The text comes with the camera's answer.
  ASSERT_TRUE(probe.runUntil([&] { return probe.alertCount() > 0; }, kPatience));
  EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("ip_modify_succes"));
  ASSERT_TRUE(sim().waitRequest("set_users.cgi", 1));
  ASSERT_TRUE(probe.runUntil([&] { return sim().setting("user3_name") == "boss"; }, kPatience));
  EXPECT_EQ(sim().setting("user3_pwd"), "secret-2");
  EXPECT_EQ(sim().setting("user1_name"), "guest");
  EXPECT_EQ(sim().setting("user1_pwd"), "guestpw");
  EXPECT_EQ(sim().setting("user2_name"), "");
}

// A prompt still up when its screen goes (the monitor closed, the link dropped) answers to nobody:
// neither the account prompt nor the Wi-Fi password prompt keeps its screen alive.
// The account prompt and the Wi-Fi password prompt lie over the window: each goes with its screen
// (here the pop to sign-in after a lost link), so none is left over the next screen to confirm, and
// neither keeps its screen alive.
TEST_F(CameraSettingsIntegration, OpenPromptsGoWithTheirScreensAndKeepNoneAlive) {
  connectOnline();
  std::weak_ptr<MonVideoViewController> settingsGone;
  {
    auto settings = openSettings();
    settingsGone = settings;
    ASSERT_TRUE(probe.tapTag(MonVideoViewController::kAccountTag));
    ASSERT_TRUE(probe.runUntil([&] { return probe.alertCount() > 0; }, kPatience));
  }
  probe.navigation()->popToRootViewControllerAnimated(false);
  probe.advance(1);
  EXPECT_EQ(probe.alertCount(), 0u);
  // A camera answer being handed to the screen on the SDK's thread holds it for that moment.
  EXPECT_TRUE(probe.runUntil([&] { return settingsGone.expired(); }, kPatience));

  std::weak_ptr<WiFiListViewController> wifiGone;
  {
    openSettings();
    auto wifi = openWiFi();
    ASSERT_TRUE(wifi);
    wifiGone = wifi;
    ASSERT_TRUE(probe.tapRow(wifi->tableView(), {0, 0}));
    ASSERT_TRUE(probe.alert());
  }
  probe.navigation()->popToRootViewControllerAnimated(false);
  probe.advance(1);
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_TRUE(probe.runUntil([&] { return wifiGone.expired(); }, kPatience));
  // Requests reach the camera in order: once a request sent after both screens left has arrived,
  // anything sent for the prompts would have arrived before it.
  const size_t marks = requestsNamed("get_camera_params.cgi");
  camera->getCameraParams();
  ASSERT_TRUE(sim().waitRequest("get_camera_params.cgi", marks + 1));
  EXPECT_EQ(requestsNamed("set_users.cgi"), 0u);
  EXPECT_EQ(requestsNamed("set_wifi.cgi"), 0u);
}

// Each setting against each answer of the camera: done (0), refused (1), no result (2: the camera's
// answer carries none), and the link lost before any answer. Only "done" shows a success text or
// keeps a switch where it was moved; the camera keeps its setting when it did not do it.
TEST_F(CameraSettingsIntegration, SettingsShowSuccessOnlyForTheCamerasSuccess) {
  constexpr int kNoResult = 2, kLinkLost = -1;
  const int outcomes[] = {0, 1, kNoResult, kLinkLost};
  sim().setWifiScan({{"alpha", "00:00:00:00:00:01", 0, 1, 6}});
  sim().setCurrentWifi("attic");
  // The SD-card and status roles tell the test when an answer, or the loss, has come.
  camera->setM_pSetSDCardDelegate(family);
  camera->setM_pEventDelegate(family);
  connectOnline();
  auto settings = openSettings();
  ASSERT_TRUE(settings);
  auto lost = [&] {
    size_t n = 0;
    for (auto& line : family->startingWith("event status "))
      if (line != "event status 11" && line != "event status 0") ++n;
    return n;
  };
  // Scripts the camera's answer to the next request named cgi, runs act, and waits until the
  // answer (the line `answered` grows) or the loss has been handled on the main queue.
  auto run = [&](int outcome, const char* cgi, const std::string& answered, const std::function<void()>& act) {
    const size_t answers = family->count(answered), losses = lost();
    if (outcome == kLinkLost) {
      sim().faults().dropMidReply = true;
    } else {
      // Any result value but 0 reads as a refusal (1); no result (2) is an answer without one.
      sim().scriptSetResult(cgi, outcome == kNoResult ? testkit::SimCamera::kAnswerWithoutResult : outcome);
    }
    act();
    if (outcome == kLinkLost) {
      ASSERT_TRUE(probe.runUntil([&] { return lost() > losses; }, kPatience));
    } else {
      ASSERT_TRUE(probe.runUntil([&] { return family->count(answered) > answers; }, kPatience));
    }
    probe.runUntilIdle();
  };
  auto backOnline = [&] {
    ASSERT_TRUE(probe.runUntil([&] { return camera->IsConnectedOK(); }, kPatience));
    settle();
    // The account prompt shows again with the accounts read at every connect; an alert without
    // "cancle" is no prompt and stays for the next check.
    while (probe.alert() && probe.tapAlertButton(fnd::localized("cancle"))) {
    }
  };

  for (int outcome : outcomes) {
    SCOPED_TRACE("scheduled recording, outcome " + std::to_string(outcome));
    const bool was = settings->planMonBtn()->isSelected();
    run(outcome, "set_recordsch.cgi", "family set sdcard ",
        [&] { ASSERT_TRUE(probe.tapTag(MonVideoViewController::kPlanTag)); });
    EXPECT_EQ(settings->planMonBtn()->isSelected(), outcome == 0 ? !was : was);
    if (outcome != kLinkLost) {
      EXPECT_EQ(sim().setting("record_time_enable"), (outcome == 0 ? !was : was) ? "1" : "0");
    }
    EXPECT_EQ(probe.alertCount(), 0u);
    if (outcome == kLinkLost) backOnline();
  }

  // Alarm recording: the answer is known once a later query's reply is in. The camera reports its
  // alarm settings again once it is back online, so the lost link's case has it refuse as well: the
  // switch goes back at the loss and stays there.
  for (int outcome : outcomes) {
    SCOPED_TRACE("alarm recording, outcome " + std::to_string(outcome));
    const bool was = settings->alarmMonBtn()->isSelected();
    const size_t sets = requestsNamed("set_alarm.cgi");
    if (outcome == kLinkLost) sim().scriptSetResult("set_alarm.cgi", 1);
    run(outcome, "set_alarm.cgi", "family sdcard", [&] {
      ASSERT_TRUE(probe.tapTag(MonVideoViewController::kAlarmTag));
      ASSERT_TRUE(probe.runUntil([&] { return requestsNamed("set_alarm.cgi") > sets; }, kPatience));
      if (outcome != kLinkLost) {
        ASSERT_EQ(0, camera->getCameraSDCardScheduleInfo());
      }
    });
    EXPECT_EQ(settings->alarmMonBtn()->isSelected(), outcome == 0 ? !was : was);
    EXPECT_EQ(sim().setting("alarm_record"), (outcome == 0 ? !was : was) ? "1" : "0");
    if (outcome == kLinkLost) backOnline();
  }

  // The account change, confirmed as the camera reported it.
  for (int outcome : outcomes) {
    SCOPED_TRACE("account, outcome " + std::to_string(outcome));
    EXPECT_TRUE(probe.tapTag(MonVideoViewController::kAccountTag));
    ASSERT_TRUE(probe.runUntil([&] { return probe.alertCount() > 0; }, kPatience));
    ASSERT_EQ(probe.alertTitle(), fnd::localized("ip_title"));
    run(outcome, "set_users.cgi", "family set users ",
        [&] { ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine"))); });
    if (outcome == 0) {
      ASSERT_EQ(probe.alertCount(), 1u);
      EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
      EXPECT_EQ(probe.alertMessage(), fnd::localized("ip_modify_succes"));
      EXPECT_EQ(probe.alert()->buttonTitles(), std::vector<std::string>{fnd::localized("determine")});
      probe.tapAlertButton(fnd::localized("determine"));
    } else {
      EXPECT_EQ(probe.alertCount(), 0u);
    }
    if (outcome == kLinkLost) backOnline();
  }

  // Joining a network.
  auto wifi = openWiFi();
  ASSERT_TRUE(wifi);
  for (int outcome : outcomes) {
    SCOPED_TRACE("Wi-Fi join, outcome " + std::to_string(outcome));
    ASSERT_TRUE(probe.tapRow(wifi->tableView(), {0, 0}));
    ASSERT_TRUE(probe.type(probe.alert()->textFields()[1].get(), "open sesame"));
    run(outcome, "set_wifi.cgi", "family set wifi ",
        [&] { ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine"))); });
    if (outcome == kLinkLost) {
      EXPECT_EQ(probe.alertCount(), 0u);
      backOnline();
    } else {
      ASSERT_EQ(probe.alertCount(), 1u);
      EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
      EXPECT_EQ(probe.alertMessage(), fnd::localized(outcome == 0 ? "wifi_success" : "wifi_fail"));
      probe.tapAlertButton(fnd::localized("determine"));
      EXPECT_EQ(sim().setting("wifi_ssid"), outcome == 0 ? "alpha" : "attic");
      sim().setCurrentWifi("attic");
    }
  }
}

// ---- Wi-Fi ----

TEST_F(CameraSettingsIntegration, TheScanListShowsWhatTheCameraReports) {
  struct Case {
    const char* name;
    std::vector<Network> scan;
    std::vector<std::string> rows;
    bool stillSearching;
  };
  std::vector<Network> fifty;
  std::vector<std::string> fiftyNames;
  for (int i = 0; i < 50; ++i) {
    // Without address and signal texts: this camera's replies come compressed, and the SDK
    // inflates at most 8 KiB of one.
    fifty.push_back({"n" + std::to_string(i), "", 0, 0, 1, "", ""});
    fiftyNames.push_back("n" + std::to_string(i));
  }
  const std::vector<Case> cases = {
      {"three networks", {{"net0"}, {"net1"}, {"net2"}}, {"net0", "net1", "net2"}, false},
      {"a network seen twice", {{"attic"}, {"attic"}, {"cellar"}}, {"attic", "attic", "cellar"}, false},
      {"no network", {}, {}, true},
      {"an undecodable name last", {{"attic"}, {"bad\xff\xfe"}}, {"attic"}, false},
      {"a hidden network", {{""}, {"cellar"}}, {"", "cellar"}, false},
      {"as many networks as a reply holds", fifty, fiftyNames, false},
  };
  connectOnline();
  sim().setCurrentWifi("attic");
  auto settings = openSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim().setWifiScan(c.scan);
    auto wifi = openWiFi(!c.stillSearching);
    ASSERT_TRUE(wifi);
    if (c.stillSearching) settle();
    EXPECT_EQ(wifi->title(), fnd::localized("msg_title"));
    EXPECT_EQ(wifi->nameLabel()->text(), "attic" + fnd::localized("msg_connected"));
    std::vector<std::string> listed;
    for (auto& n : wifi->dataSource()) listed.push_back(n.ssid);
    EXPECT_EQ(listed, c.rows);
    const auto shown = probe.rowTexts(wifi->tableView());  // the rows on screen, top down
    EXPECT_EQ(shown, std::vector<std::string>(c.rows.begin(), c.rows.begin() + std::min(shown.size(), c.rows.size())));
    EXPECT_EQ(wifi->tableView()->numberOfRowsInSection(0), static_cast<long>(c.rows.size()));
    EXPECT_EQ(probe.hud().busy, c.stillSearching);
    if (c.stillSearching) {
      EXPECT_EQ(probe.hud().text, fnd::localized("msg_search"));
    }
    EXPECT_EQ(wifi->tableView()->rowHeight(), 44);
    probe.navigation()->popViewControllerAnimated(false);
    probe.advance(0.4);
    EXPECT_FALSE(probe.hud().showing);
    EXPECT_EQ(probe.topScreen(), settings);
  }
}

TEST_F(CameraSettingsIntegration, JoiningSendsTheLastTappedRowsValuesWithTheTypedPassword) {
  sim().setWifiScan({{"alpha", "00:00:00:00:00:01", 0, 1, 6}, {"beta", "00:00:00:00:00:02", 4, 2, 11}});
  connectOnline();
  openSettings();
  auto wifi = openWiFi();
  ASSERT_TRUE(wifi);
  ASSERT_EQ(probe.rowTexts(wifi->tableView()).size(), 2u);

  // A network without security still needs a password before anything goes out.
  ASSERT_TRUE(probe.tapRow(wifi->tableView(), {0, 0}));
  auto prompt = probe.alert();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->title(), fnd::localized("msg_pop_title"));
  auto fields = prompt->textFields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->text(), "alpha");
  EXPECT_FALSE(fields[0]->becomeFirstResponder());  // the name cannot be edited
  EXPECT_EQ(fields[1]->text(), "");
  EXPECT_EQ(labelOf(*fields[0]), "SSID：");
  EXPECT_EQ(labelOf(*fields[1]), fnd::localized("ip_pwd"));
  for (auto& f : fields) EXPECT_FALSE(f->isSecureTextEntry());
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  settle();
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_FALSE(wifi->tableView()->indexPathForSelectedRow());

  // A cancelled row still leaves its values; the next confirm takes those of the row tapped last.
  ASSERT_TRUE(probe.tapRow(wifi->tableView(), {0, 1}));
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("cancle")));
  EXPECT_EQ(wifi->channel(), 11);
  EXPECT_EQ(wifi->mode(), 2);
  EXPECT_EQ(wifi->authtype(), 4);
  EXPECT_EQ(requestsNamed("set_wifi.cgi"), 0u);
  ASSERT_TRUE(probe.tapRow(wifi->tableView(), {0, 0}));
  ASSERT_TRUE(probe.type(probe.alert()->textFields()[1].get(), "open sesame"));
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  // The text comes with the camera's answer.
  ASSERT_TRUE(probe.runUntil([&] { return probe.alertCount() > 0; }, kPatience));
  EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("wifi_success"));
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  ASSERT_TRUE(sim().waitRequest("set_wifi.cgi", 1));
  ASSERT_TRUE(probe.runUntil([&] { return sim().setting("wifi_ssid") == "alpha"; }, kPatience));
  for (auto [key, value] : {std::pair{"wifi_channel", "6"}, {"wifi_mode", "1"}, {"wifi_authtype", "0"},
                            {"wifi_wpa_psk", "open sesame"}, {"wifi_enable", "1"}, {"wifi_key1", ""}})
    EXPECT_EQ(sim().setting(key), value) << key;

  // A password the request cannot hold is refused by the client: the user is told.
  ASSERT_TRUE(probe.tapRow(wifi->tableView(), {0, 1}));
  probe.alert()->textFields()[1]->setText(std::string(200, 'p'));
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("wifi_fail"));
  settle();
  EXPECT_EQ(requestsNamed("set_wifi.cgi"), 1u);
}

TEST_F(CameraSettingsIntegration, AScanAgainWhileOneIsArrivingKeepsItsRemainingEntries) {
  connectOnline();
  openSettings();
  auto wifi = openWiFi();
  ASSERT_TRUE(wifi);
  ASSERT_EQ(wifi->dataSource().size(), 3u);

  wifi->scanWiFiList(wifi->scanButton());  // the main queue does not run yet
  EXPECT_TRUE(wifi->dataSource().empty());
  EXPECT_TRUE(probe.hud().busy);
  EXPECT_EQ(probe.hud().text, fnd::localized("msg_search"));
  // The camera's answer is in, its entries wait on the main queue: scan again before they run.
  {
    std::unique_lock<std::mutex> lock(family->m);
    ASSERT_TRUE(family->cv.wait_for(lock, kPatience, [&] {
      size_t ends = 0;
      for (auto& l : family->lines) ends += l == "family scan net2 1";
      return ends == 2;
    }));
  }
  ASSERT_TRUE(probe.tap(wifi->scanButton()));
  EXPECT_GE(wifi->dataSource().size(), 3u);  // the old scan's entries came after the list was emptied
  ASSERT_TRUE(probe.runUntil([&] { return wifi->dataSource().size() == 6u; }, kPatience));
  probe.runUntilIdle();
  EXPECT_EQ(probe.rowTexts(wifi->tableView()),
            (std::vector<std::string>{"net0", "net1", "net2", "net0", "net1", "net2"}));
  EXPECT_FALSE(probe.hud().busy);
}

}  // namespace

namespace {

TEST_F(CameraSettingsIntegration, DamagedScanRepliesListWhatTheyHoldAndNeverBreakTheScreen) {
  struct Case {
    const char* name;
    std::string reply;
    std::vector<std::string> rows;  // none: the reply raises nothing and the search goes on
  };
  std::vector<std::string> capped(50, "");
  capped[0] = "x";
  const std::vector<Case> cases = {
      {"more networks counted than sent", "var ap_number=3;\r\nvar ap_ssid[0] =\"a\";\r\n", {"a", "", ""}},
      {"a name cut before its closing quote", "var ap_number=2;\r\nvar ap_ssid[0] =\"a\";\r\nvar ap_ssid[1] =\"b",
       {"a", ""}},
      {"a count far above what a reply holds", "var ap_number=1000;\r\nvar ap_ssid[0] =\"x\";\r\n", capped},
      {"a name longer than its field", "var ap_number=1;\r\nvar ap_ssid[0] =\"" + std::string(100, 'L') + "\";\r\n",
       {std::string(63, 'L')}},
      {"no count", "var ap_ssid[0] =\"a\";\r\n", {}},
      {"a negative count", "var ap_number=-4;\r\nvar ap_ssid[0] =\"a\";\r\n", {}},
      {"not text at all", std::string("\x01\xff\x00\x7f", 4), {}},
  };
  sim().setWifiScan({});  // the screen's own scans find nothing
  connectOnline();
  openSettings();
  auto wifi = openWiFi(false);
  ASSERT_TRUE(wifi);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(probe.tap(wifi->scanButton()));
    settle();
    const size_t ends = endsSeen();
    sim().sendRawReply(0x602A, std::vector<char>(c.reply.begin(), c.reply.end()), true);
    if (c.rows.empty()) {
      settle();
    } else {
      ASSERT_TRUE(probe.runUntil([&] { return endsSeen() > ends; }, kPatience));
      probe.runUntilIdle();
    }
    std::vector<std::string> listed;
    for (auto& n : wifi->dataSource()) listed.push_back(n.ssid);
    EXPECT_EQ(listed, c.rows);
    EXPECT_EQ(wifi->tableView()->numberOfRowsInSection(0), static_cast<long>(c.rows.size()));
    EXPECT_EQ(probe.hud().busy, c.rows.empty());
  }
  EXPECT_EQ(probe.topScreen(), wifi);
  EXPECT_TRUE(camera->IsConnectedOK());
}

}  // namespace
