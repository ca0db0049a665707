// The rows of scenes, timers and the door on the home screen: what they show, what their buttons
// send, what changes at once and what the host's replies change.
#include "home/tests/home_screen_fixture.h"

#include "automation/SceneTableViewCell.h"
#include "automation/TimerTableViewCell.h"

using fnd::Value;
using namespace hometest;

namespace {

// Drives the scene, timer and door rows of the home screen against the simulated host, one test
// per kind of row. Each test opens the home screen, chooses the category and finds its row by
// record id before it taps. The request the host received is then compared field by field, and the
// screen's rows are read along with it. Replies and pushed reports arrive later through the run
// loop, so a check on their effect waits for them first.
class HomeAutomationRowsIntegration : public HomeScreenBase {
 protected:
  // Counts from 1 over the requests of that Keyword: n = 2 returns all[1]. If the wait runs out,
  // it records a failure and returns a null Value, so the caller's comparisons fail instead of
  // reading past the end.
  Value waitForRequest(int64_t keyword, std::size_t n) {
    EXPECT_TRUE(runUntil([&] { return requestsOf(keyword).size() >= n; })) << keyword;
    auto all = requestsOf(keyword);
    return all.size() >= n ? all[n - 1] : Value();
  }
  // A missing view or image gives an empty name, which fails the comparison rather than
  // dereferencing null.
  static std::string icon(const std::shared_ptr<ui::ImageView>& v) {
    return v && v->image() ? v->image()->name() : "";
  }
};

TEST_F(HomeAutomationRowsIntegration, ASceneRowRunsItsSceneWithTheRecordsValues) {
  openHome();
  choose(kChangeLeftKey, 5);
  auto* row = cellAt<SceneTableViewCell>(rowOf("scene_id", 401));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->sceneName()->text(), "Home");
  EXPECT_EQ(icon(row->headImageView()), "ic_scene");
  EXPECT_TRUE(row->backgroundColor() == ui::Color::clearColor());
  ASSERT_TRUE(probe.tap(row->sceneRightBtn().get()));
  // Checked before the run loop is waited on, so the vibration has to come from the tap itself and
  // not from the host's answer.
  EXPECT_EQ(media::systemSoundPlays(media::kSystemSoundVibrate), 1);
  Value r = waitForRequest(KeywordScene, 1);
  EXPECT_TRUE(fnd::isEqual(r["Active"], 1));
  EXPECT_TRUE(fnd::isEqual(r["Direction"], 0));
  EXPECT_TRUE(fnd::isEqual(r["MsgData"], Value{{"scene_id", 401}, {"name", "Home"}}));

  // A value the record lacks goes out as null; the rest keep their kind.
  MsgManager::sharedInstance().sceneArray[1]->set_name(Value());
  ASSERT_TRUE(probe.tap(cellAt<SceneTableViewCell>(rowOf("scene_id", 402))->sceneRightBtn().get()));
  // The first scene's request still counts, so this one is the second.
  r = waitForRequest(KeywordScene, 2);
  EXPECT_TRUE(fnd::isEqual(r["MsgData"], Value{{"scene_id", 402}, {"name", Value()}}));
  // Running a scene changes no row, and a tap on the row itself opens nothing.
  ASSERT_TRUE(probe.tapRow(home->listTableView(), ui::IndexPath::indexPathForRow(0, 0)));
  // Leaves time for a wrongly opened screen to appear before the top screen is checked.
  probe.advance(1);
  EXPECT_TRUE(probe.top<DetailViewController>());
}

TEST_F(HomeAutomationRowsIntegration, ATimerSwitchChangesItsRecordAtOnceAndSendsTheTimer) {
  openHome();
  choose(kChangeLeftKey, 6);
  // A reference to the store's own array, so the lookup after the tap reads the live records.
  auto& timers = MsgManager::sharedInstance().timerArray;
  struct TimerCase {
    int id;
    bool wasOn;
    Value expected;
  };
  // The expected state is the one asked for, not the one held: 502 is off and sends 1, 501 is on
  // and sends 0.
  const std::vector<TimerCase> cases = {
      {502, false, Value{{"time", "23:30"}, {"name", "Lights%20out"}, {"state", 1}, {"id", 9}, {"timer_id", 502}}},
      {501, true, Value{{"time", "07:00"}, {"name", "Wake"}, {"state", 0}, {"id", 9}, {"timer_id", 501}}},
  };
  // Runs on across the cases: 502 waits for request 1, 501 for request 2.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // With the answers held back, the checks right after the tap can see nothing but the screen's
    // own change.
    host.holdReplies();
    auto* row = cellAt<TimerTableViewCell>(rowOf("timer_id", c.id));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->switchBtn()->isSelected(), c.wasOn);
    EXPECT_EQ(icon(row->headImageView()), "ic_clock");
    ASSERT_TRUE(probe.tap(row->switchBtn().get()));
    // Before any reply: the switch and the store's record follow.
    const auto record = timers[static_cast<std::size_t>(rowOf("timer_id", c.id))];
    EXPECT_TRUE(fnd::isEqual(record->state(), c.wasOn ? 0 : 1));
    // The cell is looked up again, because the one tapped may no longer be the row's cell after a
    // reload.
    EXPECT_EQ(cellAt<TimerTableViewCell>(rowOf("timer_id", c.id))->switchBtn()->isSelected(), !c.wasOn);
    Value r = waitForRequest(KeywordTimer, ++sent);
    EXPECT_TRUE(fnd::isEqual(r["Active"], c.wasOn ? 0 : 1));
    EXPECT_TRUE(fnd::isEqual(r["MsgData"], c.expected)) << r["MsgData"].dump();
    host.releaseReplies();
    // The host lists timer 501 first and 502 second, hence the index.
    ASSERT_TRUE(runUntil([&] { return fnd::isEqual(host.home()["timers"][c.id == 501 ? 0 : 1]["state"], c.wasOn ? 0 : 1); }));
    probe.advance(0.5);
    // The host's answer must not flip the switch back.
    EXPECT_EQ(cellAt<TimerTableViewCell>(rowOf("timer_id", c.id))->switchBtn()->isSelected(), !c.wasOn);
  }
}

TEST_F(HomeAutomationRowsIntegration, TheDoorRowOpensTheDoorAndFollowsItsState) {
  openHome();
  choose(kChangeLeftKey, 9);
  auto* row = cellAt<SceneTableViewCell>(rowOf("device_id", 105));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->sceneName()->text(), "Front door");
  EXPECT_EQ(icon(row->headImageView()), "ic_menjin_gray");
  ASSERT_TRUE(probe.tap(row->sceneRightBtn().get()));
  Value r = waitForRequest(KeywordDoorAccess, 1);
  EXPECT_TRUE(fnd::isEqual(r["Active"], 1));
  EXPECT_TRUE(fnd::isEqual(r["MsgData"], Value{{"device_id", 105}, {"room_id", "1"}, {"device_ipcam_ip", 0},
                                               {"device_type", 200}}));
  // The reply echoes the request: the success alert, and the row keeps its state.
  ASSERT_TRUE(runUntil([&] { return probe.alert() != nullptr; }));
  EXPECT_EQ(probe.alertMessage(), "menjin_success");
  probe.tapAlertButton("determine");
  probe.advance(1);
  auto& store = MsgManager::sharedInstance();
  std::shared_ptr<DeviceModel> door;
  for (const auto& d : store.deviceArray) {
    if (fnd::isEqual(d->device_id(), 105)) door = d;
  }
  ASSERT_TRUE(door);
  // The echoed request carries no device_state, so a successful opening leaves the record at 0.
  EXPECT_TRUE(fnd::isEqual(door->device_state(), 0));
  while (probe.alert()) probe.tapAlertButton("determine");

  // A state report opens the row's door icon; a door report with Result 1 updates it too.
  host.push(Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", 1}, {"Mac", ""},
                  {"MsgData", Value{{"device_id", 105}, {"device_state", 1}}}});
  ASSERT_TRUE(runUntil([&] { return fnd::isEqual(door->device_state(), 1); }));
  // The store can change before the row is redrawn, so pending work runs before the icon is read.
  probe.runUntilIdle();
  EXPECT_EQ(icon(cellAt<SceneTableViewCell>(0)->headImageView()), "ic_menjin");
  host.push(Value{{"Keyword", KeywordDoorAccess}, {"Active", 0}, {"Result", 1}, {"Mac", ""},
                  {"MsgData", Value{{"device_id", 105}, {"device_state", 0}}}});
  // The earlier alerts were dismissed above, so this one belongs to the pushed door report, though
  // this phone asked for nothing.
  ASSERT_TRUE(runUntil([&] { return probe.alert() != nullptr; }));
  EXPECT_EQ(probe.alertMessage(), "menjin_success");
  EXPECT_EQ(icon(cellAt<SceneTableViewCell>(0)->headImageView()), "ic_menjin_gray");
}

}  // namespace
