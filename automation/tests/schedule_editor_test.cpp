// The schedule editor as a person uses it, against the home-host simulator over loopback: the add
// button and the settings list's records open it; taps edit the schedule; the save request and the
// host's record afterwards are read back.
#include "automation/ScheduleViewController.h"
#include "automation/tests/editor_fixture.h"

using namespace editor_test;

namespace {

// The pushes land behind the curtain that the default home already has in timer 501, so its
// actions stand as 106, 111, 201. The expected lists below rest on that order.
Value homeFixture() {
  Value f = songsFixture(testkit::HostSimulator::loadFixture(testkit::HostSimulator::defaultFixturePath()));
  // Timer 501 "Wake" (on): the curtain, the TV and the door contact.
  f["timers"][0]["devices"].push_back(Value{{"d_name", "TV"}, {"d_id", 111}, {"d_state", 1},
                                            {"device_type", 504}, {"fun", 3}, {"val", 0}});
  // Stored with type 402. The editor loads it as a sensor action of type 400 and sends 400 back,
  // so the host's record changes type on a save.
  f["timers"][0]["devices"].push_back(Value{{"d_name", "Door%20contact"}, {"d_id", 201}, {"d_state", 1},
                                            {"device_type", 402}, {"fun", 0}, {"val", 0}});
  return f;
}

class ScheduleEditorIntegration : public EditorFixture<ScheduleViewController, ScheduleManagerModel> {
 protected:
  // gtest builds a new fixture object for each test, so homeFixture() runs again and no test
  // starts from timers that another one edited.
  ScheduleEditorIntegration() : EditorFixture(homeFixture(), {KeywordTimer, "timers", "timer_id"}) {}
};

TEST_F(ScheduleEditorIntegration, ALateAnswerToAnotherEditorsSaveClosesNothing) { lateAnswersCloseNoOtherEditor(502, 501); }

TEST_F(ScheduleEditorIntegration, TheChooserAndTheTimePickerGoWithTheEditor) {
  // The shared check has to be told which view opens the time picker; this editor has a single
  // time label for it.
  overlaysGoWithTheEditor(501, [](auto& e) { return e.timeLabel().get(); });
}

TEST_F(ScheduleEditorIntegration, NewScheduleStartsAtMidnightAndIsAddedWithDeviceActionsFirst) {
  // 1 opens the editor for adding, and there is no record to load.
  auto e = open(1, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->tag(), 5);
  EXPECT_EQ(e->title(), fnd::localized("new_timer"));
  EXPECT_EQ(e->timeLabel()->text(), "00:00");
  for (auto& day : e->weekdays()) EXPECT_FALSE(day->isSelected());
  EXPECT_EQ(e->tableView()->numberOfSections(), 3);

  ASSERT_TRUE(probe.type(e->nameTF().get(), "Leave"));
  // The sensor is chosen before the curtain, yet the request below lists 106 before 202: the order
  // comes from the sections, devices then sensors, and not from the taps.
  choose(*e, e->alarmBtn(), {"Smoke"});
  choose(*e, e->deviceBtn(), {"Curtain"});
  choose(*e, e->musicBtn(), {"Song 3"});
  // The weekdays count from Monday at 0, so index 5 is Saturday and only the sixth entry of
  // "weeks" becomes 1.
  ASSERT_TRUE(probe.tap(e->weekdays()[5].get()));
  pickTime(*e, e->timeLabel().get(), 8, 15);

  const Value request = save(*e);
  EXPECT_EQ(request["Active"], ActiveAdd);
  const Value& data = request["MsgData"];
  EXPECT_EQ(data.size(), 7u) << data.dump();
  EXPECT_EQ(data["name"], "Leave");
  EXPECT_EQ(data["time"], "08:15");
  // A new schedule has no id yet and goes out with 0; the host files it under 503, which is read
  // back below.
  EXPECT_EQ(data["timer_id"], 0);
  EXPECT_EQ(data["state"], 0);
  EXPECT_EQ(data["weeks"], Value::array({0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(data["music"], Value::array({Value{{"name", "Song 3"}, {"id", 3}}}));
  const auto sent = idsAndCodes(data["devices"]);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (std::pair<Value, int64_t>{106, 14}));
  EXPECT_EQ(sent[1], (std::pair<Value, int64_t>{202, 14}));
  // A sensor just chosen goes out with its own type, 403, unlike a loaded sensor action, which
  // goes out as 400.
  EXPECT_EQ(data["devices"][1]["device_type"], 403);

  ASSERT_TRUE(waitForClose(e));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
  const Value added = stored(503);
  // Stops here with the host's timers printed if the schedule was not stored, since the field
  // checks below need an object.
  ASSERT_TRUE(added.is_object()) << host.home()["timers"].dump();
  EXPECT_EQ(added["name"], "Leave");
  EXPECT_EQ(added["time"], "08:15");
  EXPECT_EQ(storedIds(added), (std::vector<Value>{106, 202}));
  // The home's timer list took the new schedule.
  bool listed = false;
  for (auto& t : MsgManager::sharedInstance().timerArray) listed = listed || fnd::isEqual(t->timer_id(), Value(503));
  EXPECT_TRUE(listed);
}

TEST_F(ScheduleEditorIntegration, LoadedSensorActionShowsUnderSecurityAndGoesBackAs400) {
  auto e = openListed(501);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->title(), "Wake");
  EXPECT_EQ(e->timeLabel()->text(), "07:00");
  // Section 1 holds the curtain and the TV; the door contact, third in the stored list, is split
  // off into section 2.
  ASSERT_EQ(e->dataSource().actions(1).size(), 2u);
  const auto sensors = e->dataSource().actions(2);
  ASSERT_EQ(sensors.size(), 1u);
  EXPECT_EQ(sensors[0]->d_type(), 400);
  // A collapsed section has no rows, so it must be opened before its cell can be asked for.
  expand(*e, 2);
  auto row = std::dynamic_pointer_cast<SceneDeviceTableViewCell>(e->tableView()->cellForRowAtIndexPath({2, 0}));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->headImageView()->image()->name(), "ic_defend");
  // A sensor row opens no screen.
  const size_t depth = probe.stackDepth();
  ASSERT_TRUE(probe.tapRow(e->tableView().get(), {2, 0}));
  // Time for a push animation to run, so that a screen opened by mistake would show in the stack
  // depth.
  probe.advance(0.4);
  EXPECT_EQ(probe.stackDepth(), depth);

  // The section header's tag is 902, the same as Wednesday's: the weekday stays as loaded.
  EXPECT_EQ(e->tableView()->headerViewForSection(2)->tag(), 902);
  EXPECT_TRUE(e->weekdays()[2]->isSelected());

  const Value data = save(*e)["MsgData"];
  EXPECT_EQ(data["weeks"], Value::array({1, 1, 1, 1, 1, 0, 0}));
  // Index 2 because the two device actions come first and the sensor follows them.
  EXPECT_EQ(data["devices"][2]["device_type"], 400);
  EXPECT_EQ(data["devices"][2]["d_id"], 201);
  ASSERT_TRUE(waitForClose(e));
  // The host keeps it as the one sensor action, now with the type 400.
  const Value kept = stored(501);
  EXPECT_EQ(storedIds(kept), (std::vector<Value>{106, 111, 201}));
  EXPECT_EQ(kept["devices"][2]["device_type"], 400);
}

// ---- Saves of a loaded schedule

class ScheduleSavesIntegration;

// One edit of timer 501, with what the save must send and which d_ids the host must hold
// afterwards.
struct TimerEdit {
  const char* name;
  // The fixture class is only declared at this point, because it derives from
  // WithParamInterface<TimerEdit> and so needs this struct first. A reference to it is enough
  // here.
  std::function<void(ScheduleSavesIntegration&, ScheduleViewController&)> edit;
  // Pairs of d_id and operation, in sending order: 14 for an added action, 15 for a deleted one,
  // 16 for one held since loading. Within each section the deleted ones come last, and devices go
  // before sensors: without the curtain that gives 111/16, 106/15, 201/16.
  std::vector<std::pair<Value, int64_t>> sent;
  std::vector<Value> stored;
};

class ScheduleSavesIntegration : public ScheduleEditorIntegration, public ::testing::WithParamInterface<TimerEdit> {};

TEST_P(ScheduleSavesIntegration, SendsEachActionWithItsCodeAndTheHostKeepsTheMerge) {
  const TimerEdit& c = GetParam();
  auto e = openListed(501);
  ASSERT_NE(e, nullptr);
  c.edit(*this, *e);
  const Value request = save(*e);
  EXPECT_EQ(request["Active"], ActiveModify);
  const Value& data = request["MsgData"];
  EXPECT_EQ(data["timer_id"], 501);
  EXPECT_EQ(data["state"], 1);  // the schedule is on and stays on
  // A fatal failure inside the helper only leaves the helper; the macro makes it end this test
  // too.
  ASSERT_NO_FATAL_FAILURE(expectSent(data["devices"], c.sent));
  // The editor closes on the host's confirmation, so the stored record is read only after that.
  ASSERT_TRUE(waitForClose(e));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
  EXPECT_EQ(stored(501)["state"], 1);
  expectIds(storedIdsOf(501), c.stored);
}

const TimerEdit kTimerEdits[] = {
    {"Untouched", [](auto&, auto&) {}, {{106, 16}, {111, 16}, {201, 16}}, {106, 111, 201}},
    {"DeviceDeleted", [](auto& t, auto& e) { t.deleteRow(e, 1, 0); }, {{111, 16}, {106, 15}, {201, 16}},
     {111, 201}},
    {"SensorDeletedAndAnotherAdded",
     [](auto& t, auto& e) {
       t.deleteRow(e, 2, 0);
       t.choose(e, e.alarmBtn(), {"Motion"});
     },
     {{106, 16}, {111, 16}, {203, 14}, {201, 15}}, {106, 111, 203}},
    {"DeletedAndAddedAgain",
     [](auto& t, auto& e) {
       // Row 0 of section 1 is the curtain. Chosen again it lands behind the TV, and as the loaded
       // schedule already had it, it goes out as 16 rather than 14, with no 15 for the deletion.
       t.deleteRow(e, 1, 0);
       t.choose(e, e.deviceBtn(), {"Curtain"});
     },
     {{111, 16}, {106, 16}, {201, 16}}, {106, 111, 201}},
};

// gtest accepts only letters, digits and underscores in these names, and they must be unique, so a
// new row's name has to follow that.
INSTANTIATE_TEST_SUITE_P(Edits, ScheduleSavesIntegration, ::testing::ValuesIn(kTimerEdits),
                         [](const ::testing::TestParamInfo<TimerEdit>& info) { return std::string(info.param.name); });

// ---- The on/off state an edit sends

TEST_F(ScheduleEditorIntegration, EditSendsTheStateTheHomeNowKnows) {
  // Listed while off; then another phone switches it on before this one saves.
  auto model = listed(502);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->state(), 0);
  testkit::PhoneClient b(host.port());
  ASSERT_TRUE(b.signIn(kHost, "13800000002", "abcdef"));
  ASSERT_TRUE(b.send(KeywordTimer, 1, Value{{"timer_id", 502}}));
  // Phone B's change arrives on its own time; opening the editor before the store shows it would
  // make the result depend on timing.
  ASSERT_TRUE(runUntil([&] {
    for (auto& t : MsgManager::sharedInstance().timerArray) {
      if (fnd::isEqual(t->timer_id(), Value(502))) return fnd::asInt64(t->state()) == 1;
    }
    return false;
  }));
  // The record was read while the state was 0, and the save must still carry 1; sending 0 would
  // switch the schedule off again behind the other phone's back.
  auto e = open(0, model);
  ASSERT_NE(e, nullptr);
  const Value data = save(*e)["MsgData"];
  EXPECT_EQ(data["state"], 1);
  // The untouched name goes out with its space still percent-encoded.
  EXPECT_EQ(data["name"], "Lights%20out");
  ASSERT_TRUE(waitForClose(e));
  EXPECT_EQ(stored(502)["state"], 1);
}

// ---- Two phones, refusals

TEST_F(ScheduleEditorIntegration, TwoPhonesOnOneScheduleKeepEachOthersActions) {
  auto e = openListed(501);
  ASSERT_NE(e, nullptr);
  testkit::PhoneClient b(host.port());
  ASSERT_TRUE(b.signIn(kHost, "13800000002", "abcdef"));
  // Phone B adds the fan and its own song while A has the schedule open.
  const Value actions = heldActionsAnd(501, Value{{"d_name", "Fan"}, {"d_id", 115}, {"d_state", 1}, {"device_type", 999},
                                                  {"fun", 0}, {"operation", 14}, {"val", 0}});
  ASSERT_TRUE(b.send(KeywordTimer, ActiveModify,
                     Value{{"timer_id", 501}, {"name", "Wake"}, {"time", "07:00"}, {"state", 1},
                           {"weeks", Value::array({1, 1, 1, 1, 1, 0, 0})}, {"devices", actions},
                           {"music", Value::array({Value{{"name", "Song 2"}, {"id", 2}}})}}));
  // Waits until the host has answered B, so that A's save surely comes second.
  ASSERT_EQ(fnd::asInt64(b.waitForReply(KeywordTimer, ActiveModify)["Result"]), 1);

  deleteRow(*e, 1, 1);  // A still shows the schedule as it loaded it, and deletes the TV
  save(*e);
  ASSERT_TRUE(waitForClose(e));
  // A's save names 106, 201 and the deleted 111 but knows nothing of 115. The host removes only
  // what is marked deleted and keeps an action that the request leaves out, so the fan survives.
  EXPECT_EQ(storedIds(stored(501)), (std::vector<Value>{106, 201, 115}));
  // Songs go whole: A's list (none) replaced B's.
  EXPECT_EQ(stored(501)["music"], Value::array());
}

TEST_F(ScheduleEditorIntegration, RefusedSavesKeepEveryFieldAndTheSameSaveCanBeSentAgain) {
  auto e = openListed(501);
  ASSERT_NE(e, nullptr);
  deleteRow(*e, 2, 0);
  ASSERT_TRUE(probe.tap(e->weekdays()[6].get()));
  ASSERT_TRUE(probe.deleteBackward(e->nameTF().get(), 1));
  // The host's record before any save, compared after the refusals to show that they changed
  // nothing there.
  const Value before = stored(501);
  ASSERT_NO_FATAL_FAILURE(refuseSavesTwice(e, [&] {
    EXPECT_EQ(e->nameTF()->text(), "Wak");
    EXPECT_TRUE(e->weekdays()[6]->isSelected());
    EXPECT_EQ(e->dataSource().list(2).size(), 0u);
    EXPECT_EQ(stored(501), before);
  }));
  // Nothing is entered again: the edits still held by the editor are what this save sends.
  save(*e);
  ASSERT_TRUE(waitForClose(e));
  const Value kept = stored(501);
  EXPECT_EQ(kept["name"], "Wak");
  EXPECT_EQ(kept["weeks"], Value::array({1, 1, 1, 1, 1, 0, 1}));
  // The deletion has to outlast the refusals as well. If this save merely left 201 out, the host's
  // merge would keep it.
  EXPECT_EQ(storedIds(kept), (std::vector<Value>{106, 111}));
}

TEST_F(ScheduleEditorIntegration, EmptyOrUnsendableNameSendsNothing) {
  auto e = open(1, nullptr);
  ASSERT_NE(e, nullptr);
  const size_t before = host.requests().size();
  ASSERT_TRUE(probe.tap(e->saveButton().get()));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("enter_name"));
  // Lets pending work finish first, so that a request sent late would still be counted.
  probe.runUntilIdle();
  EXPECT_EQ(host.requests().size(), before);
  ASSERT_TRUE(probe.tapAlertButton(fnd::localized("determine")));
  unsendableNameShowsNoBusyHud(e);
}

}  // namespace
