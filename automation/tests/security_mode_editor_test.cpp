// The security-mode editor as a person uses it, against the home-host simulator over loopback: the
// settings list's record of a mode opens the editor; taps edit it; the save request and the host's
// record afterwards are read back.
#include "automation/SafeModViewController.h"
#include "automation/tests/editor_fixture.h"
#include "shell/SettingHeaderView.h"

using namespace editor_test;

namespace {

Value json(const char* text) { return *fnd::parse(std::string_view(text)); }

Value homeFixture() {
  Value f = songsFixture(testkit::HostSimulator::loadFixture(testkit::HostSimulator::defaultFixturePath()));
  // Mode 301 "Away": the ceiling light and the TV.
  f["security_modes"][0]["devices"].push_back(Value{{"d_name", "TV"}, {"d_id", 111}, {"d_state", 1},
                                                    {"device_type", 504}, {"fun", 3}, {"val", 0}});
  // Mode 302 "Night": a text id the host sent for the warm light, a device that has left the home, a
  // short weeks list, a text type, switched on.
  f["security_modes"].push_back(Value{
      {"alarm_id", 302}, {"name", "Night"}, {"type", "2"}, {"message", 0}, {"siren", 0}, {"state", 1},
      {"time_start", "late"}, {"time_end", "06:30"}, {"weeks", Value::array({1, 0, 1})},
      {"music", Value::array({Value{{"name", "Morning"}, {"id", 1}}})},
      {"devices", Value::array({Value{{"d_name", "Warm%20light"}, {"d_id", "103"}, {"d_state", 1}, {"device_type", 701},
                                      {"fun", 40}, {"val", 20}},
                                Value{{"d_name", "Old heater"}, {"d_id", 150}, {"d_state", 1}, {"device_type", 999},
                                      {"fun", 0}, {"val", 0}}})}});
  return f;
}

class SecurityModeEditorIntegration : public EditorFixture<SafeModViewController, SafeManagerModel> {
 protected:
  SecurityModeEditorIntegration() : EditorFixture(homeFixture(), {KeywordSecurity, "security_modes", "alarm_id"}) {}
};

TEST_F(SecurityModeEditorIntegration, ALateAnswerToAnotherEditorsSaveClosesNothing) { lateAnswersCloseNoOtherEditor(302, 301); }

TEST_F(SecurityModeEditorIntegration, TheChooserAndTheTimePickerGoWithTheEditor) {
  overlaysGoWithTheEditor(301, [](auto& e) { return e.startLabel().get(); });
}

TEST_F(SecurityModeEditorIntegration, UntouchedSaveSendsTheModeAsLoadedAndCloses) {
  auto e = openListed(301);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->tag(), 6);
  EXPECT_EQ(e->title(), "Away");
  EXPECT_EQ(e->startLabel()->tag(), SafeModViewController::kStartLabelTag);
  for (long s = 0; s < 2; ++s) EXPECT_EQ(e->tableView()->numberOfRowsInSection(s), 0) << s;
  EXPECT_EQ(e->tableView()->numberOfSections(), 2);

  const Value request = save(*e);
  EXPECT_EQ(request["Active"], ActiveModify);
  const Value expected = json(R"({
    "name": "Away", "time_start": "08:00", "time_end": "18:00", "alarm_id": 301, "state": 0, "type": 1,
    "siren": 1, "message": 1, "relayed_id": 0, "weeks": [1, 1, 1, 1, 1, 0, 0], "music": [],
    "devices": [
      {"d_name": "Ceiling", "d_id": 101, "d_state": 0, "device_type": 100, "fun": 0, "operation": 16, "val": 0},
      {"d_name": "TV", "d_id": 111, "d_state": 1, "device_type": 504, "fun": 3, "operation": 16, "val": 0}]})");
  EXPECT_EQ(request["MsgData"], expected) << request["MsgData"].dump();

  ASSERT_TRUE(waitForClose(e));
  EXPECT_EQ(probe.alertCount(), 1u);
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
  EXPECT_FALSE(probe.hud().showing);
  EXPECT_EQ(storedIds(stored(301)), (std::vector<Value>{101, 111}));
}

// ---- Saves: a table of edits, the actions they send and what the host keeps

class SecurityModeSavesIntegration;

struct ModeEdit {
  const char* name;
  int64_t mode;
  std::function<void(SecurityModeSavesIntegration&, SafeModViewController&)> edit;
  std::vector<std::pair<Value, int64_t>> sent;
  std::vector<Value> stored;
};

class SecurityModeSavesIntegration : public SecurityModeEditorIntegration, public ::testing::WithParamInterface<ModeEdit> {};

TEST_P(SecurityModeSavesIntegration, SendsEachActionWithItsCodeAndTheHostKeepsTheMerge) {
  const ModeEdit& c = GetParam();
  auto e = openListed(c.mode);
  ASSERT_NE(e, nullptr);
  c.edit(*this, *e);
  const Value data = save(*e)["MsgData"];
  ASSERT_EQ(data.size(), 12u) << data.dump();
  ASSERT_NO_FATAL_FAILURE(expectSent(data["devices"], c.sent));
  for (const Value& a : data["devices"]) {
    EXPECT_EQ(a.size(), 7u) << a.dump();
    EXPECT_TRUE(a["device_type"].is_number()) << a.dump();  // never null, also for a device that is gone
  }
  ASSERT_TRUE(waitForClose(e));
  expectIds(storedIdsOf(c.mode), c.stored);
}

const ModeEdit kModeEdits[] = {
    {"Deleted", 301, [](auto& t, auto& e) { t.deleteRow(e, 1, 0); }, {{111, 16}, {101, 15}}, {111}},
    {"DeletedAndAddedAgain", 301,
     [](auto& t, auto& e) {
       t.deleteRow(e, 1, 0);
       t.choose(e, e.deviceBtn(), {"Ceiling"});
     },
     {{111, 16}, {101, 16}}, {101, 111}},
    {"AddedDevice", 301, [](auto& t, auto& e) { t.choose(e, e.deviceBtn(), {"Curtain", "TV"}); },
     {{101, 16}, {111, 16}, {106, 14}}, {101, 111, 106}},
    // The host sent the warm light's id as a text: the chooser's number is another action.
    {"HostTextIdReAdded", 302,
     [](auto& t, auto& e) {
       t.deleteRow(e, 1, 0);
       t.choose(e, e.deviceBtn(), {"Warm%20light"});
     },
     {{150, 16}, {103, 14}, {"103", 15}}, {150, 103}},
};

INSTANTIATE_TEST_SUITE_P(Edits, SecurityModeSavesIntegration, ::testing::ValuesIn(kModeEdits),
                         [](const ::testing::TestParamInfo<ModeEdit>& info) { return std::string(info.param.name); });

// ---- Loading what the host stored

TEST_F(SecurityModeEditorIntegration, KeepsStoredKindsAndTypesAndReadsAShortWeekList) {
  auto e = openListed(302);
  ASSERT_NE(e, nullptr);
  // Both actions are device actions: the warm light's type comes from the device of equal id (its
  // text id names none, so the stored type stays); the heater has left the home and keeps its own.
  const auto actions = e->dataSource().actions(1);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0]->d_type(), 701);
  EXPECT_EQ(actions[1]->d_type(), 999);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(e->weekdays()[i]->isSelected(), i == 0 || i == 2) << i;
  EXPECT_FALSE(e->noticeBtn()->isSelected());
  const Value data = save(*e)["MsgData"];
  EXPECT_EQ(data["type"], "2");
  EXPECT_EQ(data["state"], 1);
  EXPECT_EQ(data["alarm_id"], 302);
  EXPECT_EQ(data["weeks"], Value::array({1, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(data["music"], json(R"([{"name": "Morning", "id": 1}])"));
  EXPECT_EQ(data["devices"][1]["device_type"], 999);
  ASSERT_TRUE(waitForClose(e));
  // The host still knows the heater as the device action it was.
  EXPECT_EQ(stored(302)["devices"].size(), 2u);
  EXPECT_EQ(stored(302)["devices"][1]["device_type"], 999);
}

// ---- Weekdays, flags and times

TEST_F(SecurityModeEditorIntegration, WeekdayAndFlagTapsToggleAndHeadersNeverReachTheWeekdays) {
  auto e = openListed(301);
  ASSERT_NE(e, nullptr);
  // The headers of both sections carry the tags 900 and 901, as the first two weekdays do.
  expand(*e, 0);
  expand(*e, 1);
  EXPECT_EQ(e->tableView()->headerViewForSection(1)->tag(), 901);
  ASSERT_TRUE(probe.tap(e->tableView()->headerViewForSection(1).get()));  // collapses the section again
  EXPECT_TRUE(e->weekdays()[0]->isSelected());
  EXPECT_TRUE(e->weekdays()[1]->isSelected());

  ASSERT_TRUE(probe.tap(e->weekdays()[1].get()));  // Tuesday off
  ASSERT_TRUE(probe.tap(e->weekdays()[6].get()));  // Sunday on
  ASSERT_TRUE(probe.tap(e->noticeBtn().get()));    // siren off
  EXPECT_FALSE(e->weekdays()[1]->isSelected());
  const Value data = save(*e)["MsgData"];
  EXPECT_EQ(data["weeks"], Value::array({1, 0, 1, 1, 1, 0, 1}));
  EXPECT_EQ(data["siren"], 0);
  EXPECT_EQ(data["message"], 1);
}

TEST_F(SecurityModeEditorIntegration, WeekdayButtonsAreSpacedEvenlyAcrossTheScreen) {
  auto e = openListed(301);
  ASSERT_NE(e, nullptr);
  const double W = e->view()->bounds().size.width, w = e->buttonWidth()->constant();
  const double gap = (W - 7 * w) / 8;
  for (auto& c : e->gapConstraints()) EXPECT_DOUBLE_EQ(c->constant(), gap);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_DOUBLE_EQ(e->weekdays()[i]->frame().origin.x, gap * double(i + 1) + w * double(i)) << i;
  }
}

TEST_F(SecurityModeEditorIntegration, TimePickerWritesIntoTheLabelItWasOpenedFrom) {
  auto e = openListed(302);
  ASSERT_NE(e, nullptr);
  // The end label shows a valid time: the picker starts there; confirming writes the end only.
  ASSERT_TRUE(probe.tap(e->endLabel().get()));
  auto picker = e->openTimePickerView();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->timePick()->hour(), 6);
  EXPECT_EQ(picker->timePick()->minute(), 30);
  EXPECT_NE(picker->clearBtn()->tag(), SafeModViewController::kStartLabelTag);
  picker->tapHandle();
  probe.advance(0.3);
  pickTime(*e, e->endLabel().get(), 7, 5);
  EXPECT_EQ(e->endLabel()->text(), "07:05");
  EXPECT_EQ(e->startLabel()->text(), "late");

  // The dimmed background closes the picker and changes nothing.
  pickTime(*e, e->startLabel().get(), 21, 0, false);
  EXPECT_EQ(e->startLabel()->text(), "late");

  // A start label that shows no time opens the picker at midnight.
  ASSERT_TRUE(probe.tap(e->startLabel().get()));
  picker = e->openTimePickerView();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->timePick()->hour(), 0);
  EXPECT_EQ(picker->timePick()->minute(), 0);
  EXPECT_EQ(picker->clearBtn()->tag(), SafeModViewController::kStartLabelTag);
  probe.advance(0.3);
  ASSERT_TRUE(probe.tap(picker->clearBtn().get()));
  probe.advance(0.3);
  EXPECT_EQ(e->startLabel()->text(), "00:00");
  EXPECT_EQ(e->endLabel()->text(), "07:05");

  const Value data = save(*e)["MsgData"];
  EXPECT_EQ(data["time_start"], "00:00");
  EXPECT_EQ(data["time_end"], "07:05");
}

// ---- Without a mode, refusals and replies

TEST_F(SecurityModeEditorIntegration, WithoutAModeTheSaveSendsNothing) {
  auto e = open(0, nullptr);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(probe.type(e->nameTF().get(), "Loose"));
  const size_t before = host.requests().size();
  ASSERT_TRUE(probe.tap(e->saveButton().get()));
  probe.runUntilIdle();
  probe.advance(0.5);
  EXPECT_EQ(host.requests().size(), before);
  EXPECT_FALSE(probe.hud().showing);
  EXPECT_EQ(probe.topScreen(), e);
  EXPECT_EQ(automation::weeksOf(e->weekdays()), Value::array({0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SecurityModeEditorIntegration, RefusedSavesKeepEveryFieldAndTheSameSaveCanBeSentAgain) {
  auto e = openListed(301);
  ASSERT_NE(e, nullptr);
  deleteRow(*e, 1, 0);
  ASSERT_TRUE(probe.tap(e->messageBtn().get()));
  const Value before = stored(301);
  ASSERT_NO_FATAL_FAILURE(refuseSavesTwice(e, [&] {
    EXPECT_EQ(e->dataSource().list(1).size(), 1u);
    EXPECT_FALSE(e->messageBtn()->isSelected());
    EXPECT_EQ(stored(301), before);
  }));
  // Then it goes through: all of it.
  save(*e);
  ASSERT_TRUE(waitForClose(e));
  EXPECT_EQ(storedIds(stored(301)), (std::vector<Value>{111}));
  EXPECT_EQ(stored(301)["message"], 0);
}

TEST_F(SecurityModeEditorIntegration, OnlyTheAnswerToItsOwnSaveClosesIt) {
  auto e = openListed(301);
  ASSERT_NE(e, nullptr);
  const std::string mac = ClientMac();
  auto& store = MsgManager::sharedInstance();
  // Another phone's confirmation updates the store only; this phone's refusal and its sensor-add
  // confirmation answer no save of this editor (it has sent none): it stays, with no text.
  host.push(Value{{"Keyword", KeywordSecurity}, {"Active", ActiveModify}, {"Result", 1}, {"Mac", "other&13800000002&x"},
                  {"MsgData", {{"alarm_id", 301}, {"name", "Away"}}}});
  host.push(Value{{"Keyword", KeywordSecurity}, {"Active", ActiveModify}, {"Result", 0}, {"Mac", mac},
                  {"MsgData", {{"alarm_id", 301}}}});
  host.push(Value{{"Keyword", KeywordSecurity}, {"Active", ActiveAdd}, {"Result", 1}, {"Mac", mac},
                  {"MsgData", {{"alarm_id", 210}, {"name", "Hall"}, {"type", 402}, {"state", 0}}}});
  // A marker behind them: another phone's room reaches the store.
  const std::size_t rooms = store.roomArray.size();
  host.push(Value{{"Keyword", KeywordRoom}, {"Active", ActiveAdd}, {"Result", 1}, {"Mac", "other"},
                  {"MsgData", {{"room_id", 900}, {"room_name", "Marker"}}}});
  ASSERT_TRUE(runUntil([&] { return store.roomArray.size() == rooms + 1; }));
  probe.advance(0.5);
  EXPECT_EQ(probe.topScreen(), e);
  EXPECT_EQ(probe.alertCount(), 0u);
  // Its own save's confirmation closes it with the text.
  save(*e);
  ASSERT_TRUE(waitForClose(e));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
}

}  // namespace
