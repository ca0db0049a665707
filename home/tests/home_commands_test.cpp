// Row commands and the replies that follow them: what goes out, what the row shows at once and
// after each form of state report, what other phones cause, and damaged or odd input.
#include "home/tests/home_screen_fixture.h"

#include "core/cloud_frame.h"
#include "shell/UIWindow+YzdHUD.h"
#include "testkit/host/phone_client.h"

using fnd::Value;
using namespace hometest;

namespace {

class HomeCommandsIntegration : public HomeScreenBase {
 protected:
  LightTableViewCell* lightRow(int id) { return cellAt<LightTableViewCell>(rowOf("device_id", id)); }
  std::shared_ptr<DeviceModel> device(int id) {
    for (const auto& d : MsgManager::sharedInstance().deviceArray) {
      if (fnd::isEqual(d->device_id(), id)) return d;
    }
    return nullptr;
  }
  // Waits until the host has received n requests of that Keyword; the last one.
  Value waitForRequest(int64_t keyword, std::size_t n) {
    EXPECT_TRUE(runUntil([&] { return requestsOf(keyword).size() >= n; })) << keyword;
    auto all = requestsOf(keyword);
    return all.size() >= n ? all[n - 1] : Value();
  }
};

Value deviceKeys(int id, const char* room, int type) {
  return Value{{"device_id", id}, {"room_id", room}, {"device_ipcam_ip", 0}, {"device_type", type}};
}

TEST_F(HomeCommandsIntegration, ALightSwitchSendsAndChangesTheRowAtOnceThenFollowsEveryReportForm) {
  openHome();
  const std::vector<testkit::HostSimulator::StateReport> forms = {
      testkit::HostSimulator::StateReport::StatePush, testkit::HostSimulator::StateReport::FamilyReply,
      testkit::HostSimulator::StateReport::Both};
  std::size_t sent = 0;
  for (auto form : forms) {
    SCOPED_TRACE(int(form));
    host.setStateReport(form);
    auto* row = lightRow(103);  // 701, off
    ASSERT_TRUE(row);
    const int plays = media::systemSoundPlays(media::kSystemSoundVibrate);
    ASSERT_TRUE(probe.tap(row->switchButton()));
    EXPECT_EQ(media::systemSoundPlays(media::kSystemSoundVibrate), plays + 1);
    // At once, before any reply.
    EXPECT_TRUE(fnd::isEqual(device(103)->device_state(), 1));
    EXPECT_EQ(lightRow(103)->headImageView()->image()->name(), "warm_light");
    EXPECT_TRUE(lightRow(103)->switchButton()->isSelected());
    Value request = waitForRequest(KeywordLight, ++sent);
    EXPECT_TRUE(fnd::isEqual(request["Active"], 1));
    EXPECT_TRUE(fnd::isEqual(request["MsgData"], deviceKeys(103, "2", 701)));
    EXPECT_EQ(request["Mac"], ClientMac());
    // The host reports the new state; the row stays on.
    ASSERT_TRUE(runUntil([&] { return fnd::isEqual(host.home()["devices"][2]["device_state"], 1); }));
    probe.runUntilIdle();
    EXPECT_TRUE(lightRow(103)->switchButton()->isSelected());

    // Another phone's change arrives as a report: the row turns off.
    ASSERT_TRUE(probe.tap(lightRow(103)->switchButton()));
    request = waitForRequest(KeywordLight, ++sent);
    EXPECT_TRUE(fnd::isEqual(request["Active"], 0));
    ASSERT_TRUE(runUntil([&] { return fnd::isEqual(host.home()["devices"][2]["device_state"], 0); }));
    probe.runUntilIdle();
    EXPECT_EQ(lightRow(103)->headImageView()->image()->name(), "warm_light_off");
  }
}

TEST_F(HomeCommandsIntegration, ApplianceCurtainAndBarRequestsCarryTheRecordsValues) {
  openHome();
  choose(kChangeLeftKey, 4);
  // 999 switches with KeywordAppliance and changes nothing locally.
  ASSERT_TRUE(probe.tap(lightRow(115)->switchButton()));
  Value r = waitForRequest(KeywordAppliance, 1);
  EXPECT_TRUE(fnd::isEqual(r["Active"], 1));
  EXPECT_TRUE(fnd::isEqual(r["MsgData"], deviceKeys(115, "3", 999)));

  // Curtain buttons: open 1, close 0, pause 2.
  auto* curtain = cellAt<CurtainTableViewCell>(rowOf("device_id", 106));
  ASSERT_TRUE(curtain);
  ASSERT_TRUE(probe.tap(curtain->openBtn()));
  ASSERT_TRUE(probe.tap(cellAt<CurtainTableViewCell>(rowOf("device_id", 106))->closeBtn()));
  ASSERT_TRUE(probe.tap(cellAt<CurtainTableViewCell>(rowOf("device_id", 106))->pauseBtn()));
  waitForRequest(KeywordCurtain, 3);
  auto curtains = requestsOf(KeywordCurtain);
  EXPECT_TRUE(fnd::isEqual(curtains[0]["Active"], 1));
  EXPECT_TRUE(fnd::isEqual(curtains[1]["Active"], 0));
  EXPECT_TRUE(fnd::isEqual(curtains[2]["Active"], 2));
  EXPECT_TRUE(fnd::isEqual(curtains[0]["MsgData"], deviceKeys(106, "1", 300)));

  // The bar: sensors before any room (room 0), then curtains of room 1, all off.
  choose(kChangeLeftKey, 8);
  ASSERT_TRUE(probe.tapTag(DetailViewController::kAllOnTag));
  r = waitForRequest(KeywordAllSwitch, 1);
  EXPECT_TRUE(fnd::isEqual(r["Active"], 1));
  EXPECT_TRUE(fnd::isEqual(r["MsgData"], Value{{"room_id", 0}, {"type", 400}}));
  choose(kChangeLeftKey, 2);
  choose(kChangeRightKey, 1);
  ASSERT_TRUE(probe.tapTag(DetailViewController::kAllOffTag));
  r = waitForRequest(KeywordAllSwitch, 2);
  EXPECT_TRUE(fnd::isEqual(r["Active"], 0));
  EXPECT_TRUE(fnd::isEqual(r["MsgData"], Value{{"room_id", 1}, {"type", 300}}));
  EXPECT_EQ(media::systemSoundPlays(media::kSystemSoundVibrate), 6);
}

TEST_F(HomeCommandsIntegration, ASensorSwitchAsksForTheOppositeAndWaitsForTheReply) {
  signInAs();
  host.holdReplies();
  openHome("13800000001", "123456", false);
  host.releaseReplies();
  ASSERT_TRUE(runUntil([&] { return !MsgManager::sharedInstance().ipcamerArray.empty(); }));
  choose(kChangeLeftKey, 8);
  auto* row = cellAt<LightTableViewCell>(rowOf("alarm_id", 201));  // armed
  ASSERT_TRUE(row);
  host.holdReplies();
  ASSERT_TRUE(probe.tap(row->switchButton()));
  Value r = waitForRequest(KeywordAlarmSwitch, 1);
  EXPECT_TRUE(fnd::isEqual(r["Active"], 0));
  EXPECT_TRUE(fnd::isEqual(r["MsgData"], Value{{"alarm_id", 201}, {"name", "Door%20contact"}, {"type", 402}}));
  EXPECT_TRUE(cellAt<LightTableViewCell>(rowOf("alarm_id", 201))->switchButton()->isSelected());
  host.releaseReplies();
  ASSERT_TRUE(runUntil([&] {
    auto* cell = cellAt<LightTableViewCell>(rowOf("alarm_id", 201));
    return cell && !cell->switchButton()->isSelected();
  }));
}

TEST_F(HomeCommandsIntegration, AnotherPhonesChangesFollowOnThisPhoneAndItsSyncRedrawsNothing) {
  openHome();
  testkit::PhoneClient b(host.port());
  ASSERT_TRUE(b.signIn(kHostId, "13800000002", "abcdef"));
  // B switches a light on: A's row follows.
  ASSERT_TRUE(b.send(KeywordLight, 1, deviceKeys(101, "1", 100)));
  ASSERT_TRUE(runUntil([&] { return lightRow(101) && lightRow(101)->switchButton()->isSelected(); }));
  EXPECT_EQ(lightRow(101)->headImageView()->image()->name(), "single_light");

  // B syncs: its replies reach A with B's "Mac", are not merged and redraw nothing.
  auto* before = lightRow(101);
  const std::size_t made = home->listTableView()->cellsMade();
  auto extra = MsgManager::sharedInstance().deviceArray.size();
  ASSERT_TRUE(b.send(KeywordSync, ActiveList, 0));
  ASSERT_TRUE(b.waitFor([&](const Value& m) { return m["MsgData1"] == "ipcamer"; }).is_object());
  probe.runUntilIdle();
  probe.advance(0.5);
  EXPECT_EQ(lightRow(101), before);
  EXPECT_EQ(home->listTableView()->cellsMade(), made);
  EXPECT_EQ(MsgManager::sharedInstance().deviceArray.size(), extra);

  // B opens the door: A shows the result too.
  ASSERT_TRUE(b.send(KeywordDoorAccess, 1, deviceKeys(105, "1", 200)));
  ASSERT_TRUE(runUntil([&] { return probe.alert() != nullptr; }));
  EXPECT_EQ(probe.alertTitle(), "tips");
  EXPECT_EQ(probe.alertMessage(), "menjin_success");
  probe.tapAlertButton("determine");
}

TEST_F(HomeCommandsIntegration, ADoorFailureShowsTheFailureAlsoWhenAnotherPhoneOpened) {
  openHome();
  choose(kChangeLeftKey, 9);
  testkit::PhoneClient b(host.port());
  ASSERT_TRUE(b.signIn(kHostId, "13800000002", "abcdef"));
  host.refuseNext(KeywordDoorAccess, 1, 0);
  ASSERT_TRUE(b.send(KeywordDoorAccess, 1, deviceKeys(105, "1", 200)));
  ASSERT_TRUE(runUntil([&] { return probe.alert() != nullptr; }));
  EXPECT_EQ(probe.alertTitle(), "tips");
  EXPECT_EQ(probe.alertMessage(), "menjin_failure");
  EXPECT_TRUE(fnd::isEqual(device(105)->device_state(), 0));
}

TEST_F(HomeCommandsIntegration, OddAndDamagedInputChangesOnlyWhatItNames) {
  openHome();
  auto state = [&](int id) { return fnd::asInt64(device(id)->device_state()); };
  // Each odd message is followed by a marker push on device 104: once the marker shows, the odd
  // one before it has been handled.
  int mark = 10;
  auto sendAndWait = [&](Value m) {
    host.push(m);
    ++mark;
    host.push(Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", 1},
                    {"Mac", ""}, {"MsgData", Value{{"device_id", 104}, {"device_state", mark}}}});
    ASSERT_TRUE(runUntil([&] { return state(104) == mark; }));
    probe.runUntilIdle();
  };
  struct OddCase {
    const char* what;
    Value message;
    int64_t expected101;
    bool rowRedrawn = true;
  };
  const std::vector<OddCase> cases = {
      {"a push with Result 0 still reports the state",
       Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", 0}, {"Mac", ""},
             {"MsgData", Value{{"device_id", 101}, {"device_state", 1}}}}, 1},
      {"a text id names no device",
       Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", 1}, {"Mac", ""},
             {"MsgData", Value{{"device_id", "101"}, {"device_state", 0}}}}, 1},
      {"MsgData not an object",
       Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", 1}, {"Mac", ""},
             {"MsgData", Value::array({101, 0})}}, 1},
      {"no state: the row is not blanked",
       Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", 1}, {"Mac", ""},
             {"MsgData", Value{{"device_id", 101}}}}, 1},
      {"a light reply with Active 1 is no report",
       Value{{"Keyword", KeywordLight}, {"Active", 1}, {"Result", 1}, {"Mac", "x"},
             {"MsgData", Value{{"device_id", 101}, {"device_state", 0}}}}, 1},
      {"a failed family report changes nothing",
       Value{{"Keyword", KeywordLight}, {"Active", 0}, {"Result", 0}, {"Mac", "x"},
             {"MsgData", Value{{"device_id", 101}, {"device_state", 0}}}}, 1},
      {"Keyword as a text",
       Value{{"Keyword", "12544"}, {"Active", 0}, {"Result", 1}, {"Mac", ""},
             {"MsgData", Value{{"device_id", 101}, {"device_state", 0}}}}, 1},
      {"a sync reply whose MsgData1 is not a text",
       Value{{"Keyword", KeywordSync}, {"Active", 25}, {"Result", 1}, {"Mac", "nobody"},
             {"MsgData1", 5}, {"MsgData", Value::array({Value{{"device_id", 101}, {"device_state", 0}}})}}, 1},
      // The store follows a family report; the row shows it at the next listing.
      {"a family report of another phone",
       Value{{"Keyword", KeywordLight}, {"Active", 0}, {"Result", 1}, {"Mac", "other"},
             {"MsgData", Value{{"device_id", 101}, {"device_state", 0}}}}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sendAndWait(c.message);
    EXPECT_EQ(state(101), c.expected101);
    auto* row = lightRow(101);
    ASSERT_TRUE(row);
    if (c.rowRedrawn) {
      EXPECT_EQ(row->switchButton()->isSelected(), c.expected101 != 0);
    }
  }
  choose(kChangeLeftKey, 1);
  EXPECT_FALSE(lightRow(101)->switchButton()->isSelected());
  EXPECT_EQ(probe.alertCount(), 0u);

  // Damaged frames: a frame that is not JSON, one that is an array, a truncated one, a damaged
  // head, an oversized length. The link resynchronises and the screen goes on.
  auto frame = [](const std::string& text) {
    return CloudFrame::encode(std::vector<uint8_t>(text.begin(), text.end()));
  };
  std::vector<uint8_t> raw;
  for (const auto& part : {frame("{not json"), frame("[1,2,3]"), frame("{\"Keyword\": 12544, \"MsgData\": {\"device_id\": 101")}) {
    raw.insert(raw.end(), part.begin(), part.end());
  }
  const std::vector<uint8_t> damagedHead = {'@', 'Q', 'I', 'N', 0xff, 0xff, 0xff, 0x7f, 'x'};
  raw.insert(raw.end(), damagedHead.begin(), damagedHead.end());
  host.sendRaw(raw);
  sendAndWait(Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", 1}, {"Mac", ""},
                    {"MsgData", Value{{"device_id", 101}, {"device_state", 1}}}});
  EXPECT_EQ(state(101), 1);
  EXPECT_TRUE(lightRow(101)->switchButton()->isSelected());
}

// Requests copy the record's values as they are: a text stays a text, a number a number, and a
// value the host never sent goes out as null.
TEST_F(HomeCommandsIntegration, RowRequestsKeepEachValuesKindAndSendAMissingOneAsNull) {
  openHome();
  host.push(Value{{"Keyword", KeywordSync}, {"Active", ActiveList}, {"Result", 1}, {"Mac", ClientMac()},
                  {"MsgData1", "device"},
                  {"MsgData", Value::array({Value{{"device_id", "L-9"}, {"device_type", 100}, {"device_state", 0},
                                                  {"device_name", "Porch"}}})}});
  ASSERT_TRUE(runUntil([&] { return rowOf("device_id", "L-9") >= 0; }));
  auto* row = cellAt<LightTableViewCell>(rowOf("device_id", "L-9"));
  ASSERT_TRUE(row);
  ASSERT_TRUE(probe.tap(row->switchButton()));
  const Value r = waitForRequest(KeywordLight, 1);
  EXPECT_EQ(r["MsgData"], (Value{{"device_id", "L-9"}, {"room_id", nullptr}, {"device_ipcam_ip", 0},
                                 {"device_type", 100}}));
  EXPECT_TRUE(r["MsgData"].contains("room_id"));
}

// This phone's sync replies relist the category shown only when they carry its own sync
// category and did not fail; the door list (no category of its own) follows "device" replies.
TEST_F(HomeCommandsIntegration, AnOwnSyncReplyRelistsOnlyTheCategoryItCarries) {
  openHome();
  auto& store = MsgManager::sharedInstance();
  auto syncReply = [&](const char* category, int64_t result, const std::string& mac, Value records) {
    return Value{{"Keyword", KeywordSync}, {"Active", ActiveList}, {"Result", result}, {"Mac", mac},
                 {"MsgData1", category}, {"MsgData", std::move(records)}};
  };
  auto light = [](int id) {
    return Value::array({Value{{"device_id", id}, {"device_type", 100}, {"device_state", 0},
                               {"device_name", "New"}, {"room_id", "1"}}});
  };
  auto inStore = [&](int id) {
    for (const auto& d : store.deviceArray) {
      if (fnd::isEqual(d->device_id(), id)) return true;
    }
    return false;
  };
  struct Case {
    const char* what;
    int64_t category;
    Value reply;
    const char* key;  // the record the case looks for
    int id;
    bool inStore;
    bool listed;
  };
  const std::string own = ClientMac();
  const std::vector<Case> cases = {
      {"another phone's device sync is not merged", 1, syncReply("device", 1, "other", light(120)), "device_id", 120,
       false, false},
      {"a failed device sync is merged but relists nothing", 1, syncReply("device", 0, own, light(121)), "device_id",
       121, true, false},
      {"a scene sync leaves the lights as listed", 1,
       syncReply("scene", 1, own, Value::array({Value{{"scene_id", 409}, {"name", "Late"}}})), "device_id", 121, true,
       false},
      {"a device sync relists the lights", 1, syncReply("device", 1, own, light(122)), "device_id", 122, true, true},
      {"the door list follows a device sync", 9,
       syncReply("device", 1, own,
                 Value::array({Value{{"device_id", 123}, {"device_type", 200}, {"device_state", 0},
                                     {"device_name", "Back%20door"}, {"room_id", "2"}}})),
       "device_id", 123, true, true},
      {"the scenes follow a scene sync", 5,
       syncReply("scene", 1, own, Value::array({Value{{"scene_id", 410}, {"name", "Away"}}})), "scene_id", 410, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Choosing lists the category anew: only when it changes.
    if (home->showIndex() != c.category) choose(kChangeLeftKey, c.category);
    showHUDWithText(ui::Application::sharedApplication().keyWindow().get(), "busy", 0, true);
    host.push(c.reply);
    // Every sync reply takes the busy HUD down, whoever asked for it.
    ASSERT_TRUE(runUntil([&] { return !probe.hud().showing; }));
    probe.runUntilIdle();
    if (std::string(c.key) == "device_id") {
      EXPECT_EQ(inStore(c.id), c.inStore);
    }
    EXPECT_EQ(rowOf(c.key, c.id) >= 0, c.listed);
  }
  // The lights listed by category again show everything the store holds.
  choose(kChangeLeftKey, 1);
  EXPECT_GE(rowOf("device_id", 121), 0);
  EXPECT_LT(rowOf("device_id", 120), 0);
}

// Alarm switch replies and pushes: a reply that only echoes the request, one for a text id, a
// refused one and one for another category change no row; the others update the first match.
TEST_F(HomeCommandsIntegration, SensorRowsFollowOnlyRepliesThatCarryAState) {
  openHome();
  choose(kChangeLeftKey, 8);
  auto on = [&](int id) {
    auto* row = cellAt<LightTableViewCell>(rowOf("alarm_id", id));
    return row && row->switchButton()->isSelected();
  };
  auto alarmState = [&](int id) {
    for (const auto& a : MsgManager::sharedInstance().alarmArray) {
      if (fnd::isEqual(a->alarm_id(), id)) return fnd::asInt64(a->state());
    }
    return int64_t(-1);
  };
  struct Case {
    const char* what;
    Value message;
    bool on201, on202, on203;
  };
  auto reply = [](int64_t keyword, int64_t active, int64_t result, Value data) {
    return Value{{"Keyword", keyword}, {"Active", active}, {"Result", result}, {"Mac", "x"}, {"MsgData", std::move(data)}};
  };
  const std::vector<Case> cases = {
      {"an echo of the request keeps the row",
       reply(KeywordAlarmSwitch, 1, 1, Value{{"alarm_id", 201}, {"name", "Door%20contact"}, {"type", 402}}),
       true, false, false},
      {"a text id names no sensor", reply(KeywordAlarmSwitch, 1, 1, Value{{"alarm_id", "202"}, {"state", 1}}),
       true, false, false},
      {"a refused switch changes nothing", reply(KeywordAlarmSwitch, 1, 0, Value{{"alarm_id", 202}, {"state", 1}}),
       true, false, false},
      {"MsgData not an object", reply(KeywordAlarmSwitch, 0, 1, Value::array({202, 1})), true, false, false},
      {"a state report turns a sensor on", reply(KeywordAlarmSwitch, 0, 1, Value{{"alarm_id", 202}, {"state", 1}}),
       true, true, false},
      {"a state push turns another on", reply(KeywordStatePush, 0, 1, Value{{"alarm_id", 203}, {"state", 1}}),
       true, true, true},
      {"a push without a state blanks nothing", reply(KeywordStatePush, 0, 1, Value{{"alarm_id", 203}}),
       true, true, true},
  };
  int mark = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.push(c.message);
    // A marker push on the security mode's row shows the message before it was handled.
    ++mark;
    host.push(reply(KeywordStatePush, 0, 1, Value{{"alarm_id", 301}, {"state", mark}}));
    ASSERT_TRUE(runUntil([&] { return alarmState(301) == mark; }));
    probe.runUntilIdle();
    EXPECT_EQ(on(201), c.on201);
    EXPECT_EQ(on(202), c.on202);
    EXPECT_EQ(on(203), c.on203);
    EXPECT_EQ(on(201), alarmState(201) == 1);
    EXPECT_EQ(on(202), alarmState(202) == 1);
  }
}

TEST_F(HomeCommandsIntegration, ALinkDropGoesBackToSignIn) {
  openHome();
  EXPECT_EQ(probe.stackDepth(), 2u);
  host.dropLinks();
  ASSERT_TRUE(runUntil([&] { return probe.stackDepth() == 1u; }));
  probe.advance(1);
  EXPECT_TRUE(probe.top<SignInStandIn>());
}

}  // namespace
