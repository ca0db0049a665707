// What home/'s screens show for each outcome of a request: the host's success (Result 1), its
// refusal (0 and -1) and the cloud server's answer for an offline host (-99, the request echoed).
// Only a success shows a success text or keeps a change the screen made ahead of the answer; the
// rest show the screen's failure text, or nothing, and leave what the user had. One row per screen
// and outcome: the reply, what the user sees, what the store and the host hold.
#include "home/tests/home_screen_fixture.h"

#include "automation/SceneTableViewCell.h"
#include "automation/TimerTableViewCell.h"
#include "camera-client/register_screens.h"
#include "home/AreaDeViewController.h"
#include "home/AreaViewController.h"
#include "home/CurtainViewController.h"
#include "home/ParentCtlViewController.h"
#include "platform/foundation/localization.h"
#include "shell/SettingDetailTableViewCell.h"
#include "testkit/host/phone_client.h"

using fnd::Value;
using namespace hometest;

namespace {

constexpr int64_t kOutcomes[] = {1, 0, -1, -99};

// The store's alarm entry of that id, or null.
std::shared_ptr<AlarmModel> alarmEntry(int64_t id) {
  for (const auto& a : MsgManager::sharedInstance().alarmArray) {
    if (fnd::isEqual(a->alarm_id(), fnd::Value(id))) return a;
  }
  return nullptr;
}

class HomeFailureRepliesIntegration : public HomeScreenBase {
 protected:
  std::shared_ptr<DeviceModel> device(int64_t id) {
    for (const auto& d : MsgManager::sharedInstance().deviceArray) {
      if (fnd::isEqual(d->device_id(), id)) return d;
    }
    return nullptr;
  }
  std::shared_ptr<TimerModel> timer(int64_t id) {
    for (const auto& t : MsgManager::sharedInstance().timerArray) {
      if (fnd::isEqual(t->timer_id(), id)) return t;
    }
    return nullptr;
  }
  Value hostRecord(const char* list, const char* key, int64_t id) {
    const Value home = host.home();
    for (const auto& r : home[list]) {
      if (fnd::isEqual(r[key], id)) return r;
    }
    return Value();
  }
  uint64_t framesIn() { return SingelSocket::sharedInstance()->statistics().framesDelivered; }
  std::shared_ptr<RoomModel> room(int64_t id) {
    for (const auto& r : MsgManager::sharedInstance().roomArray) {
      if (fnd::isEqual(r->room_id(), id)) return r;
    }
    return nullptr;
  }
  // Opens a screen as its opener does: by identifier, with its record handed over.
  template <class T>
  std::shared_ptr<T> open(const char* identifier, std::shared_ptr<fnd::Record> model,
                          std::optional<int64_t> opration = std::nullopt) {
    auto screen = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
                      ->instantiateViewControllerWithIdentifier(identifier);
    auto* inputs = dynamic_cast<ScreenInputs*>(screen.get());
    if (!inputs) return nullptr;
    if (model) inputs->setModel(std::move(model));
    if (opration) inputs->setOpration(*opration);
    probe.navigation()->pushViewController(screen, false);
    probe.runUntilIdle();
    return std::dynamic_pointer_cast<T>(screen);
  }

  // Sets the host up to answer the next request of that Keyword and Active with the outcome
  // (the offline host for -99), runs act, and waits for the answer to have reached the screen:
  // the failure is one frame; a success is waited for by `done` (one frame without it).
  void answer(int64_t result, int64_t keyword, int64_t active, const std::function<void()>& act,
              const std::function<bool()>& done) {
    if (result == ResultHostOffline) {
      host.setHostOnline(false);
    } else if (result <= 0) {
      host.refuseNext(keyword, active, result);
    }
    const uint64_t before = framesIn();
    act();
    if (result > 0 && done) {
      EXPECT_TRUE(runUntil(done));
    } else {
      EXPECT_TRUE(runUntil([&] { return framesIn() > before; }));
    }
    probe.runUntilIdle();
    host.setHostOnline(true);
  }
  void dismissAlerts() {
    while (probe.alert()) probe.tapAlertButton(fnd::localized("determine"));
  }
};

// The home screen's switches: the record follows the switch at once; a refused or offline answer
// of this phone puts back the state from before the tap, on the row and in the store.
TEST_F(HomeFailureRepliesIntegration, HomeScreenSwitchesKeepAChangeOnlyWhenTheHostTookIt) {
  openHome();
  struct Row {
    const char* screen;
    int64_t category, keyword;
    const char* idKey;
    int64_t id;
    std::function<std::shared_ptr<fnd::Record>()> rec;
    const char* stateKey;
    std::function<ui::Button*()> control;
    std::function<Value()> onHost;
  };
  auto lightRow = [&](int64_t id) { return cellAt<LightTableViewCell>(rowOf("device_id", id)); };
  const std::vector<Row> rows = {
      {"home, light switch (701)", 1, KeywordLight, "device_id", 103, [&] { return std::static_pointer_cast<fnd::Record>(device(103)); },
       "device_state", [&] { return lightRow(103)->switchButton(); },
       [&] { return hostRecord("devices", "device_id", 103)["device_state"]; }},
      {"home, appliance switch (999)", 3, KeywordAppliance, "device_id", 115,
       [&] { return std::static_pointer_cast<fnd::Record>(device(115)); }, "device_state", [&] { return lightRow(115)->switchButton(); },
       [&] { return hostRecord("devices", "device_id", 115)["device_state"]; }},
      {"home, timer switch", 6, KeywordTimer, "timer_id", 502, [&] { return std::static_pointer_cast<fnd::Record>(timer(502)); },
       "state", [&] { return cellAt<TimerTableViewCell>(rowOf("timer_id", 502))->switchBtn().get(); },
       [&] { return hostRecord("timers", "timer_id", 502)["state"]; }},
  };
  for (const Row& row : rows) {
    choose(kChangeLeftKey, row.category);
    for (int64_t result : kOutcomes) {
      SCOPED_TRACE(std::string(row.screen) + ", Result " + std::to_string(result));
      auto rec = row.rec();
      ASSERT_TRUE(rec);
      const int64_t was = fnd::asInt64(rec->valueForKey(row.stateKey));
      const int64_t wanted = was ? 0 : 1;
      ASSERT_TRUE(row.control());
      answer(result, row.keyword, wanted, [&] { ASSERT_TRUE(probe.tap(row.control())); },
             [&] {
               return fnd::asInt64(row.onHost()) == wanted && fnd::asInt64(rec->valueForKey(row.stateKey)) == wanted;
             });
      const int64_t shown = result > 0 ? wanted : was;
      EXPECT_EQ(fnd::asInt64(rec->valueForKey(row.stateKey)), shown);  // the store's record
      EXPECT_EQ(row.control()->isSelected(), shown != 0);               // the row
      EXPECT_EQ(fnd::asInt64(row.onHost()), shown);                     // the host
      if (row.keyword == KeywordLight) {
        EXPECT_EQ(lightRow(row.id)->headImageView()->image()->name(), shown ? "warm_light" : "warm_light_off");
      }
    }
  }
}

// A state report for the record between the tap and this phone's failed answer is the host's word:
// the record keeps what was reported. A light's report is the host's state push; a timer has none,
// so another phone's confirmed switch of that timer is its report.
TEST_F(HomeFailureRepliesIntegration, AReportBeforeTheFailedAnswerKeepsTheReportedState) {
  openHome();
  struct Row {
    const char* screen;
    int64_t category, keyword;
    const char* idKey;
    int64_t id;
    const char* stateKey;
    std::function<std::shared_ptr<fnd::Record>()> rec;
    std::function<ui::Button*()> control;
    Value report;  // another phone's word that the record now holds 1
  };
  const std::vector<Row> rows = {
      {"light", 1, KeywordLight, "device_id", 103, "device_state",
       [&] { return std::static_pointer_cast<fnd::Record>(device(103)); },
       [&] { return cellAt<LightTableViewCell>(rowOf("device_id", 103))->switchButton(); },
       Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", 1}, {"Mac", "other"},
             {"MsgData", Value{{"device_id", 103}, {"device_state", 1}}}}},
      {"timer", 6, KeywordTimer, "timer_id", 502, "state",
       [&] { return std::static_pointer_cast<fnd::Record>(timer(502)); },
       [&] { return cellAt<TimerTableViewCell>(rowOf("timer_id", 502))->switchBtn().get(); },
       Value{{"Keyword", KeywordTimer}, {"Active", 1}, {"Result", 1}, {"Mac", "other"},
             {"MsgData", Value{{"timer_id", 502}, {"state", 1}, {"name", "Lights%20out"}, {"time", "23:30"}}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.screen);
    choose(kChangeLeftKey, row.category);
    auto rec = row.rec();
    ASSERT_TRUE(rec);
    ASSERT_EQ(fnd::asInt64(rec->valueForKey(row.stateKey)), 0);
    host.holdReplies();
    host.refuseNext(row.keyword, 1, ResultHostOffline);
    const auto sent = requestsOf(row.keyword).size();
    ASSERT_TRUE(probe.tap(row.control()));
    ASSERT_TRUE(runUntil([&] { return requestsOf(row.keyword).size() == sent + 1; }));
    // The other phone's word overtakes this phone's offline answer.
    host.push(row.report);
    const uint64_t before = framesIn();
    host.releaseReplies(/*reversed=*/true);
    ASSERT_TRUE(runUntil([&] { return framesIn() >= before + 2; }));
    probe.runUntilIdle();
    EXPECT_EQ(fnd::asInt64(rec->valueForKey(row.stateKey)), 1);
    EXPECT_TRUE(row.control()->isSelected());
  }
}

// Only this phone's answer of the switch's own Keyword naming the switched record settles the switch:
// another phone's refusal, a refusal of another family naming the same id, or an offline answer
// for another light leave the light on, as the host's later confirmation says it is.
TEST_F(HomeFailureRepliesIntegration, OnlyThisPhonesAnswerForTheSwitchedRecordPutsItBack) {
  openHome();
  host.setStateReport(testkit::HostSimulator::StateReport::None);
  auto lamp = device(103);
  ASSERT_TRUE(lamp);
  ASSERT_TRUE(fnd::isEqual(lamp->device_state(), 0));
  auto lampRow = [&] { return cellAt<LightTableViewCell>(rowOf("device_id", 103)); };
  struct Row {
    const char* what;
    int64_t keyword, active;
    bool ownMac;
    Value data;
    int64_t result;
  };
  const std::vector<Row> rows = {
      {"another phone's refusal of the same light", KeywordLight, 0, false,
       Value{{"device_id", 103}, {"room_id", "2"}, {"device_ipcam_ip", 0}, {"device_type", 701}}, ResultFailed},
      {"this phone's refused rename of the same device", KeywordDevice, ActiveModify, true,
       Value{{"device_id", 103}, {"device_name", "Reading"}}, ResultFailed},
      {"this phone's offline answer for another light", KeywordLight, 0, true,
       Value{{"device_id", 104}, {"room_id", "2"}, {"device_ipcam_ip", 0}, {"device_type", 702}}, ResultHostOffline},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const bool was = fnd::asInt64(lamp->device_state()) != 0;
    host.holdReplies();
    const auto sent = requestsOf(KeywordLight).size();
    ASSERT_TRUE(probe.tap(lampRow()->switchButton()));
    ASSERT_TRUE(runUntil([&] { return requestsOf(KeywordLight).size() == sent + 1; }));
    const Value mac = row.ownMac ? requestsOf(KeywordLight).back()["Mac"] : Value("other");
    host.push(Value{{"Keyword", row.keyword}, {"Active", row.active}, {"Result", row.result}, {"Mac", mac},
                    {"MsgData", row.data}});
    const uint64_t before = framesIn();
    host.releaseReplies(/*reversed=*/true);  // the stranger's answer first, then the host's
    ASSERT_TRUE(runUntil([&] { return framesIn() >= before + 2; }));
    probe.runUntilIdle();
    EXPECT_EQ(fnd::asInt64(hostRecord("devices", "device_id", 103)["device_state"]), was ? 0 : 1);
    EXPECT_EQ(fnd::asInt64(lamp->device_state()), was ? 0 : 1);
    EXPECT_EQ(lampRow()->switchButton()->isSelected(), !was);
  }
}

// A switch still waiting when the home screen is left: its answer reaches the screen opened next.
// Offline, the -99 puts nothing back, so the switch goes back as the screen is left; online, the
// host's word (a light's state push, a timer's success reply) reaches the store while the screen is
// away, and the row shows it on return.
TEST_F(HomeFailureRepliesIntegration, ASwitchLeftWaitingShowsTheHostsWordOnReturn) {
  openHome();
  struct Row {
    const char* what;
    int64_t category, keyword;
    const char* stateKey;
    std::function<std::shared_ptr<fnd::Record>()> rec;
    std::function<ui::Button*()> control;
    std::function<Value()> onHost;
  };
  const std::vector<Row> rows = {
      {"light (701)", 1, KeywordLight, "device_state", [&] { return std::static_pointer_cast<fnd::Record>(device(103)); },
       [&] { return cellAt<LightTableViewCell>(rowOf("device_id", 103))->switchButton(); },
       [&] { return hostRecord("devices", "device_id", 103)["device_state"]; }},
      {"timer", 6, KeywordTimer, "state", [&] { return std::static_pointer_cast<fnd::Record>(timer(502)); },
       [&] { return cellAt<TimerTableViewCell>(rowOf("timer_id", 502))->switchBtn().get(); },
       [&] { return hostRecord("timers", "timer_id", 502)["state"]; }},
  };
  for (const Row& row : rows) {
    choose(kChangeLeftKey, row.category);
    for (bool online : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (online ? ", host online" : ", host offline"));
      auto rec = row.rec();
      ASSERT_TRUE(rec);
      const int64_t was = fnd::asInt64(rec->valueForKey(row.stateKey));
      const int64_t wanted = was ? 0 : 1;
      host.setHostOnline(online);
      host.holdReplies();
      const auto sent = requestsOf(row.keyword).size();
      ASSERT_TRUE(probe.tap(row.control()));
      ASSERT_TRUE(runUntil([&] { return requestsOf(row.keyword).size() == sent + 1; }));
      EXPECT_EQ(fnd::asInt64(rec->valueForKey(row.stateKey)), wanted);  // at once, before any answer

      // The curtain screen opens before the answer comes.
      ASSERT_TRUE(open<CurtainViewController>("CurtainViewController", device(106)));
      EXPECT_EQ(fnd::asInt64(rec->valueForKey(row.stateKey)), was);  // the host has said nothing yet
      const uint64_t before = framesIn();
      host.releaseReplies();
      if (online) {
        EXPECT_TRUE(runUntil([&] { return fnd::asInt64(rec->valueForKey(row.stateKey)) == wanted; }));
      } else {
        EXPECT_TRUE(runUntil([&] { return framesIn() > before; }));
      }
      probe.runUntilIdle();
      host.setHostOnline(true);

      probe.navigation()->popViewControllerAnimated(false);
      probe.runUntilIdle();
      ASSERT_EQ(probe.topScreen(), home);
      const int64_t shown = online ? wanted : was;
      EXPECT_EQ(fnd::asInt64(rec->valueForKey(row.stateKey)), shown);  // the record every screen reads
      EXPECT_EQ(row.control()->isSelected(), shown != 0);               // the row
      EXPECT_EQ(fnd::asInt64(row.onHost()), shown);                     // the host
    }
  }
}

// The door row: every phone is told how an opening went; only a positive Result opened the door.
TEST_F(HomeFailureRepliesIntegration, TheDoorRowShowsSuccessOnlyForAPositiveResult) {
  openHome();
  choose(kChangeLeftKey, 9);
  for (int64_t result : kOutcomes) {
    SCOPED_TRACE("Result " + std::to_string(result));
    auto* row = cellAt<SceneTableViewCell>(rowOf("device_id", 105));
    ASSERT_TRUE(row);
    answer(result, KeywordDoorAccess, 1, [&] { ASSERT_TRUE(probe.tap(row->sceneRightBtn().get())); },
           [&] { return probe.alert() != nullptr; });
    ASSERT_TRUE(runUntil([&] { return probe.alert() != nullptr; }));
    EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
    EXPECT_EQ(probe.alertMessage(), fnd::localized(result > 0 ? "menjin_success" : "menjin_failure"));
    dismissAlerts();
  }
  // Another phone's opening while the host is offline is no success either.
  host.push(Value{{"Keyword", KeywordDoorAccess}, {"Active", 1}, {"Result", ResultHostOffline}, {"Mac", "other"},
                  {"MsgData", Value{{"device_id", 105}, {"room_id", "1"}, {"device_ipcam_ip", 0}, {"device_type", 200}}}});
  ASSERT_TRUE(runUntil([&] { return probe.alert() != nullptr; }));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("menjin_failure"));
}

// This phone's sensor switch and scene rows: a sensor's row and record follow the host's report,
// so they change only when the host switched it; running a scene shows nothing whatever the
// outcome and changes no row.
TEST_F(HomeFailureRepliesIntegration, SensorAndSceneRowsShowOnlyWhatTheHostDid) {
  openHome();
  choose(kChangeLeftKey, 8);
  std::shared_ptr<AlarmModel> smoke = alarmEntry(202);
  ASSERT_TRUE(smoke);
  auto onHost = [&] { return fnd::asInt64(hostRecord("alarms", "alarm_id", 202)["state"]); };
  for (int64_t result : kOutcomes) {
    SCOPED_TRACE("sensor switch, Result " + std::to_string(result));
    const int64_t was = fnd::asInt64(smoke->state());
    const int64_t wanted = was ? 0 : 1;
    answer(result, KeywordAlarmSwitch, wanted,
           [&] { ASSERT_TRUE(probe.tap(cellAt<LightTableViewCell>(rowOf("alarm_id", 202))->switchButton())); },
           [&] { return fnd::asInt64(smoke->state()) == wanted; });
    const int64_t shown = result > 0 ? wanted : was;
    EXPECT_EQ(fnd::asInt64(smoke->state()), shown);
    EXPECT_EQ(cellAt<LightTableViewCell>(rowOf("alarm_id", 202))->switchButton()->isSelected(), shown != 0);
    EXPECT_EQ(onHost(), shown);
    EXPECT_EQ(probe.alertCount(), 0u);
  }

  choose(kChangeLeftKey, 5);
  for (int64_t result : kOutcomes) {
    SCOPED_TRACE("scene row, Result " + std::to_string(result));
    const auto rows = home->dataSource().size();
    answer(result, KeywordScene, 1,
           [&] { ASSERT_TRUE(probe.tap(cellAt<SceneTableViewCell>(rowOf("scene_id", 401))->sceneRightBtn().get())); },
           nullptr);
    probe.advance(0.5);
    EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
    EXPECT_FALSE(probe.hud().showing);
    EXPECT_EQ(home->dataSource().size(), rows);
    EXPECT_EQ(probe.topScreen(), home);
  }
}

// The room device list: an add shows "Add_success" and gains a row only when the host stored a
// device and named it; a delete removes the row only when the host removed it.
TEST_F(HomeFailureRepliesIntegration, TheRoomDeviceListChangesOnlyForAPositiveResult) {
  openHome();
  auto list = open<AreaDeViewController>("AreaDeViewController", room(1));
  ASSERT_TRUE(list);
  auto& store = MsgManager::sharedInstance();
  for (int64_t result : kOutcomes) {
    SCOPED_TRACE("add, Result " + std::to_string(result));
    probe.advance(5);  // the last outcome's tick or cross fades out
    const auto rows = list->dataSource.size();
    const auto stored = store.deviceArray.size();
    const auto onHost = host.home()["devices"].size();
    answer(result, KeywordDevice, ActiveAdd, [&] { list->startAddDeviceWithName("Spare", 100, Value()); },
           [&] { return list->dataSource.size() > rows; });
    const std::size_t added = result > 0 ? 1 : 0;
    EXPECT_EQ(probe.hud().imageName, result > 0 ? "HUD_YES" : "HUD_NO");
    EXPECT_EQ(probe.hud().text, fnd::localized(result > 0 ? "Add_success" : "Add_failure"));
    EXPECT_EQ(list->dataSource.size(), rows + added);
    EXPECT_EQ(store.deviceArray.size(), stored + added);
    EXPECT_EQ(host.home()["devices"].size(), onHost + added);
  }
  for (int64_t result : kOutcomes) {
    SCOPED_TRACE("delete, Result " + std::to_string(result));
    const auto rows = list->dataSource.size();
    const auto stored = store.deviceArray.size();
    const auto onHost = host.home()["devices"].size();
    auto* cell = dynamic_cast<SettingDetailTableViewCell*>(list->tableView()->cellForRowAtIndexPath({0, 0}).get());
    ASSERT_TRUE(cell);
    answer(result, KeywordDevice, ActiveDelete, [&] { ASSERT_TRUE(probe.tap(cell->deletButton())); },
           [&] { return list->dataSource.size() < rows; });
    const std::size_t removed = result > 0 ? 1 : 0;
    EXPECT_EQ(list->dataSource.size(), rows - removed);
    EXPECT_EQ(store.deviceArray.size(), stored - removed);
    EXPECT_EQ(host.home()["devices"].size(), onHost - removed);
  }
}

// The room form: only a positive Result closes it with its success text and changes the room on the
// host and in the store; a refusal or an offline host's answer shows no text and leaves the form
// open with what was typed (its busy HUD goes when the form is left).
TEST_F(HomeFailureRepliesIntegration, TheRoomFormClosesOnlyForAPositiveResult) {
  registerCameraClientScreens();  // the form lists the cameras in camera-client's rows
  openHome();
  auto& store = MsgManager::sharedInstance();
  auto home = probe.topScreen();
  for (bool add : {true, false}) {
    for (int64_t result : kOutcomes) {
      SCOPED_TRACE(std::string(add ? "add" : "modify") + ", Result " + std::to_string(result));
      auto form = open<AreaViewController>("Area", add ? nullptr : room(2), add ? 1 : 0);
      ASSERT_TRUE(form);
      const std::string typed = "Study " + std::to_string(result);
      form->areaNameTF()->setText(typed);
      const auto stored = store.roomArray.size();
      const Value held = host.home()["rooms"];
      const Value named = room(2)->room_name();
      answer(result, KeywordRoom, add ? ActiveAdd : ActiveModify, [&] { ASSERT_TRUE(probe.tap(form->saveButton())); },
             [&] { return probe.alert() != nullptr; });
      if (result > 0) {
        EXPECT_EQ(probe.alertMessage(), fnd::localized(add ? "Add_success" : "Modify_success"));
        dismissAlerts();
        probe.advance(0.5);
        EXPECT_EQ(probe.topScreen(), home);
        EXPECT_EQ(store.roomArray.size(), stored + (add ? 1 : 0));
        EXPECT_EQ(host.home()["rooms"].size(), held.size() + (add ? 1 : 0));
        continue;
      }
      probe.advance(0.5);
      EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
      EXPECT_EQ(probe.topScreen(), form);
      EXPECT_EQ(form->areaNameTF()->text(), typed);
      EXPECT_EQ(store.roomArray.size(), stored);
      EXPECT_EQ(room(2)->room_name(), named);
      EXPECT_EQ(host.home()["rooms"], held);
      probe.navigation()->popViewControllerAnimated(false);
      probe.runUntilIdle();
    }
  }
  EXPECT_EQ(fnd::asString(room(2)->room_name()), "Study 1");
}

// An add reply that names no device is no success: no "Add_success" and no row without an id.
// Another phone's add that names its device is still shown and listed.
TEST_F(HomeFailureRepliesIntegration, AnAddReplyWithoutADeviceIdAddsNothing) {
  openHome();
  auto list = open<AreaDeViewController>("AreaDeViewController", room(1));
  ASSERT_TRUE(list);
  const auto rows = list->dataSource.size();
  const uint64_t before = framesIn();
  host.push(Value{{"Keyword", KeywordDevice}, {"Active", ActiveAdd}, {"Result", 1}, {"Mac", "other"},
                  {"MsgData", Value{{"device_name", "Nameless"}, {"device_type", 100}, {"room_id", "1"}}}});
  ASSERT_TRUE(runUntil([&] { return framesIn() > before; }));
  probe.runUntilIdle();
  EXPECT_NE(probe.hud().text, fnd::localized("Add_success"));
  EXPECT_EQ(list->dataSource.size(), rows);
  probe.advance(5);  // its cross fades out

  testkit::PhoneClient b(host.port());
  ASSERT_TRUE(b.signIn(kHostId, "13800000002", "abcdef"));
  ASSERT_TRUE(b.send(KeywordDevice, ActiveAdd,
                     Value{{"device_name", "Fan2"}, {"device_type", 999}, {"room_id", 1}, {"relayed_id", 0}}));
  ASSERT_TRUE(runUntil([&] { return list->dataSource.size() == rows + 1; }));
  EXPECT_EQ(probe.hud().imageName, "HUD_YES");
  EXPECT_EQ(probe.hud().text, fnd::localized("Add_success"));
  EXPECT_EQ(list->dataSource.back()->device_name(), "Fan2");
  EXPECT_FALSE(list->dataSource.back()->device_id().is_null());
}

// The curtain screen: the reversal alert only when the host reversed the curtain.
TEST_F(HomeFailureRepliesIntegration, TheCurtainScreenShowsTheReversalOnlyForAPositiveResult) {
  openHome();
  auto screen = open<CurtainViewController>("CurtainViewController", device(106));
  ASSERT_TRUE(screen);
  for (int64_t result : kOutcomes) {
    SCOPED_TRACE("Result " + std::to_string(result));
    answer(result, KeywordCurtain, 42, [&] { screen->sendCurtainTurnRound(nullptr); },
           [&] { return probe.alert() != nullptr; });
    if (result > 0) {
      EXPECT_EQ(probe.alertMessage(), fnd::localized("curtain_reversal"));
    } else {
      EXPECT_EQ(probe.alertCount(), 0u);
    }
    dismissAlerts();
  }
}

// Replies that carry a state while saying the host did not act (another phone's refused request,
// an offline host's echo): the row and the slider keep what they showed.
TEST_F(HomeFailureRepliesIntegration, FailedRepliesCarryingAStateMoveNoRowAndNoSlider) {
  openHome();
  choose(kChangeLeftKey, 8);
  std::shared_ptr<AlarmModel> smoke = alarmEntry(202);
  ASSERT_TRUE(smoke);
  for (int64_t result : {0, -1, -99}) {
    SCOPED_TRACE("sensor switch, Result " + std::to_string(result));
    const uint64_t before = framesIn();
    host.push(Value{{"Keyword", KeywordAlarmSwitch}, {"Active", 1}, {"Result", result}, {"Mac", "other"},
                    {"MsgData", Value{{"alarm_id", 202}, {"state", 1}}}});
    ASSERT_TRUE(runUntil([&] { return framesIn() > before; }));
    probe.runUntilIdle();
    EXPECT_TRUE(fnd::isEqual(smoke->state(), 0));
    EXPECT_FALSE(cellAt<LightTableViewCell>(rowOf("alarm_id", 202))->switchButton()->isSelected());
  }

  auto curtain = open<CurtainViewController>("CurtainViewController", device(106));
  ASSERT_TRUE(curtain);
  const double position = curtain->curSlider()->value();
  const std::string label = curtain->numLabel()->text();
  for (int64_t result : {0, -1, -99}) {
    SCOPED_TRACE("curtain position, Result " + std::to_string(result));
    const uint64_t before = framesIn();
    host.push(Value{{"Keyword", KeywordCurtain}, {"Active", 35}, {"Result", result}, {"Mac", "other"},
                    {"MsgData", Value{{"device_id", 106}, {"bar", 70}}}});
    ASSERT_TRUE(runUntil([&] { return framesIn() > before; }));
    probe.runUntilIdle();
    EXPECT_EQ(curtain->curSlider()->value(), position);
    EXPECT_EQ(curtain->numLabel()->text(), label);
  }
}

// The appliance remotes' power keys: the screen switches at once and goes back when the host did
// not send the key (use mode) or did not learn it (learn mode, KeywordDevice).
TEST_F(HomeFailureRepliesIntegration, ARemotesPowerStateStaysOnlyWhenTheHostSentTheKey) {
  openHome();
  struct Row {
    const char* screen;
    const char* identifier;
    int64_t device;
    long offTag, onTag;
    bool learn;
  };
  const Row rows[] = {
      {"DVD", "DVDViewController", 108, 505, 506, false},
      {"TV", "TVViewController", 111, 505, 506, false},
      {"projector", "ShadowViewController", 110, 505, 506, false},
      {"amplifier", "SoundViewController", 109, 500, 501, false},
      {"air conditioner", "AirViewController", 112, 900, 901, false},
      {"TV, learn mode", "TVViewController", 111, 505, 506, true},
  };
  for (const Row& row : rows) {
    auto remote = open<ParentCtlViewController>(row.identifier, device(row.device));
    ASSERT_TRUE(remote);
    if (row.learn) {
      ASSERT_TRUE(probe.tapRightBarButton());
    }
    const int64_t keyword = row.learn ? KeywordDevice : KeywordAppliance;
    for (int64_t result : kOutcomes) {
      SCOPED_TRACE(std::string(row.screen) + ", Result " + std::to_string(result));
      const bool was = remote->flag != 0;
      answer(result, keyword, was ? 132 : 131,
             [&] { ASSERT_TRUE(probe.tapTag(was ? row.offTag : row.onTag, remote->view().get())); }, nullptr);
      EXPECT_EQ(requestsOf(keyword).back()["Active"], was ? 132 : 131);
      const bool on = result > 0 ? !was : was;
      EXPECT_EQ(remote->flag != 0, on);
      EXPECT_EQ(remote->bgImageView()->image()->name(), on ? "air_bg_on" : "air_bg_off");
    }
    probe.navigation()->popViewControllerAnimated(false);
    probe.runUntilIdle();
  }
}

}  // namespace
