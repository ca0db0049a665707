// The sensor form through the probe against the home-host simulator: marking a kind, the A/B
// types, the save's checks and request, and pairing on virtual time with the host's answers,
// silence, refusals and damaged replies.
#include "automation/AlarmListTableViewCell.h"
#include "automation/SafeViewController.h"
#include "automation/tests/form_fixture.h"
#include "core/cloud_message.h"
#include "platform/foundation/localization.h"

using fnd::Value;
using formtest::runUntil;

namespace {

// Builds the host's answer to a pairing request. Active 34 is the action pair() looks for in the
// outgoing request, and Mac names the phone the answer is meant for. The message data goes in
// exactly as given, so a test can pass a damaged shape, and a Result other than 1 makes it a
// refusal.
Value pairingReply(const Value& msgData, const std::string& mac, int64_t result = 1) {
  return Value{{"Keyword", 5376}, {"Active", 34}, {"Result", result}, {"MsgData", msgData}, {"Mac", mac}};
}

}  // namespace

// The helpers act on the form through its controls, as a user would. An ASSERT inside a helper
// leaves only that helper, not the test that called it, so after a failed tap the test goes on and
// later checks may fail as well.
class SensorFormIntegration : public formtest::FormIntegration {
 protected:
  // The check is an EXPECT because the gtest ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  std::shared_ptr<SafeViewController> openForm() {
    auto form = open<SafeViewController>("Safe", 1);
    EXPECT_TRUE(form);
    return form;
  }
  // Taps the button inside the cell, not the row, since a row tap leaves the kinds unmarked. The
  // row numbers follow the list order checked in the first test: 0 is magnetic, 3 infrared, 6
  // others.
  void markKind(SafeViewController& form, long row) {
    auto cell = std::dynamic_pointer_cast<AlarmListTableViewCell>(form.tableView()->cellForRowAtIndexPath({0, row}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(probe.tap(cell->selectBtn().get()));
  }
  // Reads the marks from the cells on screen, while dataSource() gives the form's own record, so a
  // test can compare the two. A row without a cell of the expected class counts as unmarked.
  std::vector<bool> marks(SafeViewController& form) {
    std::vector<bool> out;
    for (long row = 0; row < SafeViewController::kKindCount; ++row) {
      auto cell = std::dynamic_pointer_cast<AlarmListTableViewCell>(form.tableView()->cellForRowAtIndexPath({0, row}));
      out.push_back(cell && cell->selectBtn()->isSelected());
    }
    return out;
  }
  // True only for the time-out's own cross. The image and the text must both match, so a busy HUD,
  // a tick or a cross with another message does not count.
  bool crossShows() {
    auto hud = probe.hud();
    return hud.showing && hud.imageName == "HUD_NO" && hud.text == fnd::localized("Connect_device_timeout");
  }
  // Starts a pairing on a form in any type state and checks the request. Nothing has to be named
  // or marked first: the tests call this on a form just opened.
  void pair(SafeViewController& form) {
    // A second tap on A would unmark it and hide the connect button, so A is tapped only when it
    // is not selected yet.
    if (!form.ATypeButton()->isSelected()) { ASSERT_TRUE(probe.tap(form.ATypeButton().get())); }
    ASSERT_TRUE(probe.tap(form.connectAlarmBtn().get()));
    Value r = nextRequest(KeywordSecurity, 34);
    // The request carries no code, since the code is what the answer brings. The other fields go
    // out as zeros whatever the form holds.
    EXPECT_EQ(r["MsgData"], (Value{{"alarm_code", ""}, {"alarm_id", 0}, {"state", 0}, {"type", 0}, {"siren", 0},
                                   {"message", 0}, {"relayed_id", 0}}));
  }
};

TEST_F(SensorFormIntegration, KindsAreMarkedOneAtATimeWithTheSelectButton) {
  auto form = openForm();
  EXPECT_EQ(form->title(), fnd::localized("new_alarm"));
  EXPECT_EQ(probe.rowTexts(form->tableView().get()),
            (std::vector<std::string>{fnd::localized("magnetic"), fnd::localized("smoke_sense"), fnd::localized("gas_flu"),
                                      fnd::localized("infrared_shooting"), fnd::localized("rain_feel"),
                                      fnd::localized("fingerprint_lock"), fnd::localized("others")}));
  ASSERT_TRUE(probe.tapRow(form->tableView().get(), {0, 2}));  // a row tap marks nothing
  // The record has one entry per kind, 1 for the marked one. After rows 0 and then 3 are marked it
  // reads 0,0,0,1,0,0,0: the new mark cleared the old one.
  EXPECT_EQ(form->dataSource(), std::vector<int>(7, 0));
  markKind(*form, 0);
  EXPECT_EQ(marks(*form), (std::vector<bool>{true, false, false, false, false, false, false}));
  markKind(*form, 3);
  EXPECT_EQ(marks(*form), (std::vector<bool>{false, false, false, true, false, false, false}));
  EXPECT_EQ(form->dataSource(), (std::vector<int>{0, 0, 0, 1, 0, 0, 0}));
  markKind(*form, 3);  // marking it again keeps it
  EXPECT_EQ(form->dataSource(), (std::vector<int>{0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(SensorFormIntegration, TypeButtonsShowThePairingControlsForAOnly) {
  auto form = openForm();
  auto a = form->ATypeButton(), b = form->BTypeButton();
  // The steps share one form and each starts where the last one ended, so their order matters. The
  // taps are A, B, A, A, A: the fourth unmarks A and leaves neither type selected, and the fifth
  // brings A back.
  struct Step {
    ui::Button* tap;
    bool aSelected, bSelected, pairingShown;
  } steps[] = {{a.get(), true, false, true}, {b.get(), false, true, false}, {a.get(), true, false, true},
               {a.get(), false, false, false}, {a.get(), true, false, true}};
  for (const auto& s : steps) {
    ASSERT_TRUE(probe.tap(s.tap));
    EXPECT_EQ(a->isSelected(), s.aSelected);
    EXPECT_EQ(b->isSelected(), s.bSelected);
    EXPECT_EQ(form->connectAlarmBtn()->isHidden(), !s.pairingShown);
    EXPECT_EQ(form->deviceSignTF()->isHidden(), !s.pairingShown);
    // The constant grows by 50, from 12 to 62, to make room for the pairing controls, and must
    // shrink again when they hide.
    EXPECT_EQ(form->viewToAdd()->constant(), s.pairingShown ? 62 : 12);
  }
  // The flags and the save button sit below the pairing controls while they show.
  EXPECT_GT(form->saveButton()->superview()->frame().origin.y,
            form->deviceSignTF()->frame().origin.y + form->deviceSignTF()->frame().size.height);
}

TEST_F(SensorFormIntegration, SaveChecksInOrderAndSendsTheEightKeys) {
  // Each of the three alert cases leaves out just one thing, so the alert can only be about that.
  // The other cases have a null alert and list the full message data. The code sent is "-1" unless
  // A is still selected at the save.
  struct Case {
    const char* what;
    const char* name;
    std::vector<char> types;  // 'A' or 'B' taps in order
    const char* code;         // typed while the code field shows
    // Marked in this order, and the last one wins: {0, 3} is sent as type 405 and {5, 6} as 499.
    std::vector<long> kinds;
    bool siren, message;
    const char* alert;  // or the request below
    Value msgData;
  } cases[] = {
      {"no name", "", {'A'}, "12", {0}, false, false, "enter_name", {}},
      {"A without code", "Door", {'A'}, "", {0}, false, false, "connect_alarm", {}},
      {"no kind", "Door", {'B'}, "", {}, false, false, "select_type", {}},
      {"B", "Door", {'A', 'B'}, "77", {0, 3}, true, false, nullptr,
       Value{{"alarm_code", "-1"}, {"name", "Door"}, {"siren", 1}, {"state", 0}, {"relayed_id", 0}, {"message", 0},
             {"type", 405}, {"alarm_id", 0}}},
      {"no type tapped", "Rain", {}, "", {4}, false, true, nullptr,
       Value{{"alarm_code", "-1"}, {"name", "Rain"}, {"siren", 0}, {"state", 0}, {"relayed_id", 0}, {"message", 1},
             {"type", 407}, {"alarm_id", 0}}},
      // The code field hidden again by a second tap on A is not sent.
      {"A unmarked", "Gas", {'A', 'A'}, "55", {2}, false, false, nullptr,
       Value{{"alarm_code", "-1"}, {"name", "Gas"}, {"siren", 0}, {"state", 0}, {"relayed_id", 0}, {"message", 0},
             {"type", 404}, {"alarm_id", 0}}},
      {"A typed", "Lock", {'A'}, "C0DE", {5, 6}, true, true, nullptr,
       Value{{"alarm_code", "C0DE"}, {"name", "Lock"}, {"siren", 1}, {"state", 0}, {"relayed_id", 0}, {"message", 1},
             {"type", 499}, {"alarm_id", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = openForm();
    if (*c.name) { ASSERT_TRUE(probe.type(form->nameTF().get(), c.name)); }
    for (char t : c.types) {
      ASSERT_TRUE(probe.tap(t == 'A' ? form->ATypeButton().get() : form->BTypeButton().get()));
      // The code is typed right after the tap that shows the field, and only once, because the
      // field must still be empty. In the case "B" the text 77 goes in after the tap on A, then
      // the tap on B hides the field and "-1" is sent.
      if (*c.code && !form->deviceSignTF()->isHidden() && form->deviceSignTF()->text().empty()) {
        ASSERT_TRUE(probe.type(form->deviceSignTF().get(), c.code));
      }
    }
    for (long k : c.kinds) markKind(*form, k);
    if (c.siren) { ASSERT_TRUE(probe.tap(form->noticeBtn().get())); }
    if (c.message) { ASSERT_TRUE(probe.tap(form->messageBtn().get())); }
    // Replies are held before the tap so that the busy HUD can be checked while the request is
    // still unanswered. With replies flowing, the HUD could be gone before the checks below.
    host.holdReplies();
    ASSERT_TRUE(probe.tap(form->saveButton().get()));
    if (c.alert) {
      EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
      EXPECT_EQ(probe.alertMessage(), fnd::localized(c.alert));
      ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
      host.releaseReplies();
      deliver({});
      // Counted after the alert is closed, so a save sent by closing it would be caught too.
      EXPECT_EQ(requestsOf(KeywordSecurity), 0u);
    } else {
      Value r = nextRequest(KeywordSecurity);
      EXPECT_EQ(r["Active"], 14);
      EXPECT_EQ(r["MsgData"], c.msgData);
      EXPECT_TRUE(probe.hud().busy);
      EXPECT_EQ(probe.hud().text, fnd::localized("Saveing"));
      host.releaseReplies();
      ASSERT_TRUE(runUntil([&] { return probe.alertCount() > 0; }));
      ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
    }
    // A rejected save leaves the form open, so each case goes back to the root itself and the next
    // one starts on a new form with no marks or text left over.
    probe.navigation()->popToRootViewControllerAnimated(false);
    probe.advance(0.5);
  }
}

TEST_F(SensorFormIntegration, PairingFillsTheLearntCodeAndTheSaveAddsTheSensor) {
  auto form = openForm();
  // The simulator answers the pairing with this code. Other tests set no code, which keeps it
  // silent so that they can send their own answer or none.
  host.setPairingCode("7F3A");
  // Held so that the busy HUD and the running time-out can be seen before the answer ends both.
  host.holdReplies();
  pair(*form);
  EXPECT_TRUE(probe.hud().busy);
  EXPECT_EQ(probe.hud().text, fnd::localized("Connecting_device"));
  EXPECT_TRUE(form->pairingTimerRuns());
  host.releaseReplies();
  ASSERT_TRUE(runUntil([&] { return form->deviceSignTF()->text() == "7F3A"; }));
  EXPECT_EQ(probe.hud().imageName, "HUD_YES");
  EXPECT_EQ(probe.hud().text, fnd::localized("Connect_device_success"));
  EXPECT_FALSE(form->pairingTimerRuns());
  // The time-out is ten seconds, so a timer that had survived the success would show its cross by
  // now.
  probe.advance(10);
  EXPECT_FALSE(crossShows());

  ASSERT_TRUE(probe.type(form->nameTF().get(), "Hall door"));
  markKind(*form, 0);
  ASSERT_TRUE(probe.tap(form->saveButton().get()));
  // The name and the kind were entered after the pairing, so this also shows that the learnt code
  // stays in the field until the save.
  EXPECT_EQ(nextRequest(KeywordSecurity, 14)["MsgData"]["alarm_code"], "7F3A");
  ASSERT_TRUE(runUntil([&] { return probe.alertCount() > 0; }));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  probe.advance(0.5);
  // Closing the success alert takes the form off the screen. The half second before this check
  // lets the navigation finish.
  EXPECT_EQ(probe.topScreen(), root);
  bool inStore = false;
  // Type 402 belongs to row 0, the kind marked above. The store and the host are searched
  // separately, as the store could hold the sensor without the host having it.
  for (auto& a : MsgManager::sharedInstance().alarmArray) inStore |= a->name() == "Hall door" && a->type() == 402;
  EXPECT_TRUE(inStore);
  bool onHost = false;
  const Value home = host.home();
  for (const auto& a : home["alarms"]) onHost |= a["name"] == "Hall door" && a["alarm_code"] == "7F3A";
  EXPECT_TRUE(onHost);
}

// A pairing the host refused (0, -1) or answered for while offline (-99) paired nothing, also when
// the answer names a code: the busy HUD goes, the field stays empty, no tick, and the time-out
// tells the user.
TEST_F(SensorFormIntegration, ARefusedPairingDropsTheBusyHudAndTheTimeOutShowsAtTenSeconds) {
  for (int64_t result : {0, -1, -99}) {
    for (bool namesACode : {false, true}) {
      SCOPED_TRACE("Result " + std::to_string(result) + (namesACode ? ", naming a code" : ""));
      auto form = openForm();
      if (namesACode) {
        // With the simulator silent, the handmade answer is the only one the form gets, so the
        // refusal and the code surely arrive together.
        host.setPairingCode(std::nullopt);
        pair(*form);
        deliver({pairingReply(Value{{"alarm_code", "7F3A"}}, ClientMac(), result)});
      } else {
        // Result -99 comes from a host that is offline, so that state is set up instead of a
        // refusal. It is undone below, or the next round would also be answered as offline.
        if (result == -99) {
          host.setHostOnline(false);
        } else {
          host.refuseNext(5376, 34, result);
        }
        pair(*form);
        deliver({});
        host.setHostOnline(true);
      }
      EXPECT_FALSE(probe.hud().busy);
      EXPECT_NE(probe.hud().imageName, "HUD_YES");
      EXPECT_EQ(form->deviceSignTF()->text(), "");
      // The two steps close in on the limit: no cross at 9.9 seconds, a cross at 10. The refusal
      // has therefore neither stopped the timer nor started it again.
      probe.advance(9.9);
      EXPECT_FALSE(crossShows());
      probe.advance(0.1);
      EXPECT_TRUE(crossShows());
      probe.navigation()->popToRootViewControllerAnimated(false);
      probe.advance(3);
    }
  }
}

TEST_F(SensorFormIntegration, ASilentSensorTimesOutAndASecondTapRestartsTheTimeOut) {
  auto form = openForm();
  host.setPairingCode(std::nullopt);
  pair(*form);
  probe.advance(5);
  // The second tap comes at 5 seconds. The first time-out would have fired at 10, the new one is
  // due at 15. The checks below fall at 10.5 and at 15.
  ASSERT_TRUE(probe.tap(form->connectAlarmBtn().get()));
  probe.advance(5.5);
  EXPECT_FALSE(crossShows());  // the first tap's time-out was replaced
  EXPECT_TRUE(probe.hud().busy);
  probe.advance(4.5);
  EXPECT_TRUE(crossShows());
  EXPECT_FALSE(form->pairingTimerRuns());
}

// Leaving stops the time-out at once, also while something still holds the form (the navigation's
// pop, a reply under way): no cross over the next screen, and nothing keeps the form afterwards.
TEST_F(SensorFormIntegration, AFormThatLeftShowsNoTimeOutAndIsNotKeptAlive) {
  // Watches the form without owning it, so that expiry can be checked once the block has let go of
  // its own pointer.
  std::weak_ptr<SafeViewController> weak;
  {
    auto form = openForm();
    weak = form;
    host.setPairingCode(std::nullopt);
    pair(*form);
    ASSERT_TRUE(form->pairingTimerRuns());
    ASSERT_TRUE(probe.tapLeftBarButton());
    // Checked before any time passes and while the test still holds the form, so it must be the
    // leaving that stops the timer, not the form's destruction.
    EXPECT_FALSE(form->pairingTimerRuns());
    probe.advance(10);
    EXPECT_FALSE(crossShows());
  }
  probe.advance(1);
  // An owning reference left in a timer or in the unanswered pairing request would keep the form
  // alive and fail here.
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(probe.hud().busy);
  probe.advance(10);
  EXPECT_FALSE(crossShows());
}

// A pairing reply without a usable code is a failed pairing: the field stays, no tick shows and the
// time-out runs on. A number is a code, shown as its digits.
TEST_F(SensorFormIntegration, DamagedPairingRepliesAreFailedPairings) {
  struct Case {
    const char* what;
    Value msgData;
    const char* shown;  // null: a failed pairing
  } cases[] = {
      {"number", Value{{"alarm_code", 4711}}, "4711"},
      {"null", Value{{"alarm_code", nullptr}}, nullptr},
      {"object", Value{{"alarm_code", Value{{"x", 1}}}}, nullptr},
      {"array", Value{{"alarm_code", Value::array({"A1"})}}, nullptr},
      {"empty", Value{{"alarm_code", ""}}, nullptr},
      {"missing", Value::object(), nullptr},
      {"MsgData a text", Value("A1C9"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = openForm();
    host.setPairingCode(std::nullopt);
    pair(*form);
    // One second before the reply and nine after it make exactly the ten of the time-out, counted
    // from the tap. A timer started again by the damaged reply would not have fired by then.
    probe.advance(1);
    // Addressed to this phone and with Result 1, so only the message data can make the pairing
    // fail.
    deliver({pairingReply(c.msgData, ClientMac())});
    EXPECT_FALSE(probe.hud().busy);
    if (c.shown) {
      EXPECT_EQ(form->deviceSignTF()->text(), c.shown);
      EXPECT_EQ(probe.hud().imageName, "HUD_YES");
      EXPECT_FALSE(form->pairingTimerRuns());
      // The same nine seconds as in the failed cases, here to show that the good reply stopped the
      // timer.
      probe.advance(9);
      EXPECT_FALSE(crossShows());
    } else {
      EXPECT_EQ(form->deviceSignTF()->text(), "");
      EXPECT_NE(probe.hud().imageName, "HUD_YES");
      EXPECT_TRUE(form->pairingTimerRuns());
      probe.advance(9);
      EXPECT_TRUE(crossShows());
    }
    probe.navigation()->popToRootViewControllerAnimated(false);
    probe.advance(3);
  }
}

TEST_F(SensorFormIntegration, RepliesForOthersOnlyUpdateTheStore) {
  auto form = openForm();
  host.setPairingCode(std::nullopt);
  pair(*form);
  const std::size_t alarms = MsgManager::sharedInstance().alarmArray.size();
  // Two raw frames: the marker, a length of four bytes with the low byte first, then the text. The
  // first holds [1,2], which is five bytes of valid JSON but not an object. The second is JSON cut
  // off after three bytes. The messages sent next must still be handled.
  host.sendRaw({'@', 'Q', 'I', 'N', 5, 0, 0, 0, '[', '1', ',', '2', ']'});
  host.sendRaw({'@', 'Q', 'I', 'N', 3, 0, 0, 0, '{', '"', 'K'});
  deliver({pairingReply(Value{{"alarm_code", "B2"}}, "someone"),
           Value{{"Keyword", 5376}, {"Active", 14}, {"Result", 1}, {"Mac", "someone"},
                 {"MsgData", {{"alarm_id", 290}, {"name", "Theirs"}, {"state", 0}, {"type", 403}}}}});
  EXPECT_EQ(form->deviceSignTF()->text(), "");
  EXPECT_TRUE(probe.hud().busy);
  EXPECT_EQ(probe.topScreen(), form);
  // One more than before: the other phone's added sensor enters the store, while its pairing reply
  // adds nothing.
  EXPECT_EQ(MsgManager::sharedInstance().alarmArray.size(), alarms + 1);
}

// A refused save (Result 0, or -99 while the host is offline) drops the busy HUD and keeps the form
// with everything entered, so saving again sends the same sensor.
TEST_F(SensorFormIntegration, RefusedSavesKeepTheFormForAnotherTry) {
  auto form = openForm();
  ASSERT_TRUE(probe.type(form->nameTF().get(), "Porch"));
  ASSERT_TRUE(probe.tap(form->ATypeButton().get()));
  ASSERT_TRUE(probe.type(form->deviceSignTF().get(), "9A"));
  markKind(*form, 1);
  ASSERT_TRUE(probe.tap(form->noticeBtn().get()));
  // Three saves follow from the same form: one refused, one answered while the host is offline,
  // one accepted.
  host.refuseNext(5376, 14, 0);
  ASSERT_TRUE(probe.tap(form->saveButton().get()));
  // Kept as the reference. The later requests must carry equal data, which shows that the name,
  // code, kind and siren flag all outlast a refusal.
  const Value first = nextRequest(KeywordSecurity, 14);
  deliver({});
  EXPECT_FALSE(probe.hud().busy);
  EXPECT_EQ(probe.topScreen(), form);
  EXPECT_EQ(probe.alertCount(), 0u);
  host.setHostOnline(false);
  ASSERT_TRUE(probe.tap(form->saveButton().get()));
  EXPECT_EQ(nextRequest(KeywordSecurity, 14)["MsgData"], first["MsgData"]);
  ASSERT_TRUE(runUntil([&] { return !probe.hud().busy; }));
  EXPECT_EQ(probe.topScreen(), form);
  host.setHostOnline(true);
  ASSERT_TRUE(probe.tap(form->saveButton().get()));
  EXPECT_EQ(nextRequest(KeywordSecurity, 14)["MsgData"], first["MsgData"]);
  ASSERT_TRUE(runUntil([&] { return probe.alertCount() > 0; }));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
}

// Only the answer to the form's own save closes it: an add confirmed to this phone before the form
// has saved (one sent from a form already left) leaves what was typed, and the form's own answer
// still closes it.
TEST_F(SensorFormIntegration, OnlyTheAnswerToItsOwnSaveClosesTheForm) {
  auto form = openForm();
  ASSERT_TRUE(probe.type(form->nameTF().get(), "Porch"));
  ASSERT_TRUE(probe.tap(form->ATypeButton().get()));
  ASSERT_TRUE(probe.type(form->deviceSignTF().get(), "9A"));
  markKind(*form, 1);
  // This answer has the phone's own Mac, the save's Active and Result 1, so its address and result
  // cannot tell it from the form's own. What differs is that the form has not sent a save yet.
  deliver({Value{{"Keyword", 5376}, {"Active", 14}, {"Result", 1}, {"Mac", ClientMac()},
                 {"MsgData", {{"alarm_id", 291}, {"name", "Earlier"}, {"state", 0}, {"type", 403}}}}});
  EXPECT_EQ(probe.topScreen(), form);
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_EQ(form->nameTF()->text(), "Porch");
  ASSERT_TRUE(probe.tap(form->saveButton().get()));
  // The form still works after the foreign answer: its own save is sent and the reply to it brings
  // the success alert.
  ASSERT_TRUE(runUntil([&] { return probe.alertCount() > 0; }));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
}
