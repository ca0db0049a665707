// Every automation screen that answers a reply, against one rule: only a positive Result shows a
// success text, closes a form as saved or keeps a change. A table, a row per screen: the request it
// sends, answered 0 or -1 (the host refuses) or -99 (the host is offline); what the person sees,
// and what the store and the host hold afterwards.
#include <functional>

#include "automation/AlarmListTableViewCell.h"
#include "automation/ContactViewController.h"
#include "automation/PanelKeyEditors.h"
#include "automation/RemoteViewController.h"
#include "automation/SafeModViewController.h"
#include "automation/SafeViewController.h"
#include "automation/ScheduleViewController.h"
#include "automation/SightViewController.h"
#include "automation/tests/form_fixture.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"

using fnd::Value;
using formtest::runUntil;

namespace {

// Walks the named list in the host's home and fills a new record of type R from the first entry
// whose key equals id, for example scene_id 401 in scenes. Without a match the result is null and
// the editor would be opened with no record, so the ids used in the table must exist on the host.
template <class R>
std::shared_ptr<R> hostRecord(const Value& home, const char* list, const char* key, int64_t id) {
  for (const Value& r : home[list]) {
    if (fnd::isEqual(r[key], Value(id))) {
      auto record = std::make_shared<R>();
      record->setValuesForKeysWithDictionary(r);
      return record;
    }
  }
  return nullptr;
}

// The field where a person types the record's name, when the screen has one.
ui::TextField* nameFieldOf(ui::ViewController& s) {
  // The name fields have no common base, so each family of screens is tried in turn. The pointer
  // returned is not owning and is good only while the screen lives. Null tells the sweep to skip
  // both the typing and the later check of the text.
  if (auto* e = dynamic_cast<automation::EditorScreen*>(&s)) return e->nameTF().get();
  if (auto* e = dynamic_cast<PanelEditorViewController*>(&s)) return e->nameTF();
  if (auto* e = dynamic_cast<SafeViewController*>(&s)) return e->nameTF().get();
  return nullptr;
}

}  // namespace

// Adds nothing to the shared form fixture; it only gives this sweep a suite name of its own.
class AutomationRepliesIntegration : public formtest::FormIntegration {};

TEST_F(AutomationRepliesIntegration, OnlyAPositiveResultIsShownAsDone) {
  auto& store = MsgManager::sharedInstance();
  struct Row {
    std::string screen;
    // The pair identifies the request twice over: it tells the host which one to refuse, and the
    // test which one to wait for.
    int64_t keyword, active;
    const char* hostList;  // what the host must still hold as it was
    // Opens the screen and makes it ready to send; returns it.
    std::function<std::shared_ptr<ui::ViewController>()> open;
    // Sends the request as a person does.
    std::function<void(ui::ViewController&)> send;
    // What the person sees afterwards besides the screen staying without an alert.
    std::function<void(ui::ViewController&)> sees;
  };
  // Wraps a getter for the button into a send step. The getter is captured by value because the
  // rows run long after the helper has returned, and the inner lambda returns nothing, as
  // ASSERT_TRUE requires.
  auto tapSave = [this](auto getter) {
    return [this, getter](ui::ViewController& s) { ASSERT_TRUE(probe.tap(getter(s))); };
  };
  auto noHud = [this](ui::ViewController&) { EXPECT_FALSE(probe.hud().showing); };
  std::vector<Row> rows = {
      {"scene editor", KeywordScene, ActiveModify, "scenes",
       [this] {
         // In the editor rows, 0 with a record opens the screen to modify that record, and 1
         // without a record opens it to add one.
         return open<ui::ViewController>("Sight", 0, hostRecord<SceneManagerModel>(host.home(), "scenes", "scene_id", 401));
       },
       tapSave([](ui::ViewController& s) { return dynamic_cast<SightViewController&>(s).saveButton().get(); }), noHud},
      {"schedule editor", KeywordTimer, ActiveModify, "timers",
       [this] {
         return open<ui::ViewController>("Schedule", 0,
                                           hostRecord<ScheduleManagerModel>(host.home(), "timers", "timer_id", 501));
       },
       tapSave([](ui::ViewController& s) { return dynamic_cast<ScheduleViewController&>(s).saveButton().get(); }), noHud},
      {"security-mode editor", KeywordSecurity, ActiveModify, "security_modes",
       [this] {
         return open<ui::ViewController>("SafeModViewController", 0,
                                           hostRecord<SafeManagerModel>(host.home(), "security_modes", "alarm_id", 301));
       },
       tapSave([](ui::ViewController& s) { return dynamic_cast<SafeModViewController&>(s).saveButton().get(); }), noHud},
      {"contact form", KeywordContact, ActiveAdd, "contacts",
       [this] {
         // The number and message are filled in first so that the form is ready to send; the
         // number must still be there after the refusal.
         auto form = open<ContactViewController>("Contact", 1);
         EXPECT_TRUE(probe.type(form->phoneNumTF().get(), "13700000000"));
         EXPECT_TRUE(probe.type(form->messageTF().get(), "Hello"));
         return std::static_pointer_cast<ui::ViewController>(form);
       },
       tapSave([](ui::ViewController& s) { return dynamic_cast<ContactViewController&>(s).saveButton().get(); }),
       [this](ui::ViewController& s) {
         EXPECT_EQ(dynamic_cast<ContactViewController&>(s).phoneNumTF()->text(), "13700000000");
         EXPECT_FALSE(probe.hud().showing);
       }},
      {"sensor form", KeywordSecurity, ActiveAdd, "alarms",
       [this] {
         auto form = open<SafeViewController>("Safe", 1);
         EXPECT_TRUE(probe.type(form->nameTF().get(), "Hall"));
         // The kind of sensor is picked from a list: this button is tapped first, then the mark
         // button in the first row. The cell is checked for null before it is tapped, so a missing
         // row fails the expectation instead of crashing.
         EXPECT_TRUE(probe.tap(form->BTypeButton().get()));
         auto kind = std::dynamic_pointer_cast<AlarmListTableViewCell>(form->tableView()->cellForRowAtIndexPath({0, 0}));
         EXPECT_TRUE(kind && probe.tap(kind->selectBtn().get()));
         return std::static_pointer_cast<ui::ViewController>(form);
       },
       tapSave([](ui::ViewController& s) { return dynamic_cast<SafeViewController&>(s).saveButton().get(); }), noHud},
      {"operation log", KeywordOperationLog, ActiveList, "operation_log",
       [this] {
         return open<ui::ViewController>("Remote", 1, nullptr, fnd::localized("log_query"));
       },
       tapSave([](ui::ViewController& s) { return dynamic_cast<RemoteViewController&>(s).topButton().get(); }),
       [](ui::ViewController& s) {
         // A refused query must leave the result text empty, neither showing entries nor claiming
         // success.
         EXPECT_EQ(dynamic_cast<RemoteViewController&>(s).explainLab()->text(), "");
       }},
  };
  // The scene and schedule editors' adds.
  rows.push_back({"scene editor, add", KeywordScene, ActiveAdd, "scenes",
                  [this] {
                    auto e = open<SightViewController>("Sight", 1);
                    e->nameTF()->setText("New");
                    return std::static_pointer_cast<ui::ViewController>(e);
                  },
                  tapSave([](ui::ViewController& s) { return dynamic_cast<SightViewController&>(s).saveButton().get(); }),
                  noHud});
  rows.push_back({"schedule editor, add", KeywordTimer, ActiveAdd, "timers",
                  [this] {
                    auto e = open<ScheduleViewController>("Schedule", 1);
                    e->nameTF()->setText("New");
                    return std::static_pointer_cast<ui::ViewController>(e);
                  },
                  tapSave([](ui::ViewController& s) { return dynamic_cast<ScheduleViewController&>(s).saveButton().get(); }),
                  noHud});
  // Every kind of panel key editor, modifying a panel of its kind and adding one.
  struct PanelKind {
    const char* identifier;
    int64_t panel;
  } kinds[] = {{"RemConViewController", 605}, {"Four", 603}, {"Two", 601}, {"RemoterViewController", 602}, {"HKS", 604}};
  // One send step serves all five editors, since the save button is reached through their common
  // base class.
  auto panelSave = tapSave([](ui::ViewController& s) { return dynamic_cast<PanelEditorViewController&>(s).saveButton(); });
  for (const PanelKind& kind : kinds) {
    const std::string id = kind.identifier;
    // The lambdas run only after this loop has finished, so they capture the identifier and the
    // panel id by value; references to the loop's variables would dangle by then.
    rows.push_back({"panel editor " + id + ", modify", KeywordPanel, ActiveModify, "panels",
                    [this, id, panel = kind.panel] {
                      return open<ui::ViewController>(id, 0,
                                                      hostRecord<RemoteManagerModel>(host.home(), "panels", "remoteId", panel));
                    },
                    panelSave, noHud});
    rows.push_back({"panel editor " + id + ", add", KeywordPanel, ActiveAdd, "panels",
                    [this, id] {
                      auto e = open<PanelEditorViewController>(id, 1);
                      e->nameTF()->setText("New");
                      return std::static_pointer_cast<ui::ViewController>(e);
                    },
                    panelSave,
                    [this](ui::ViewController&) {
                      EXPECT_EQ(probe.hud().imageName, "HUD_NO");
                      EXPECT_EQ(probe.hud().text, fnd::localized("Add_failure"));
                    }});
  }
  // Rooms are left out on purpose, because the marker message below adds one in every round.
  auto storeSizes = [&] {
    return std::vector<std::size_t>{store.deviceArray.size(), store.sceneArray.size(), store.timerArray.size(),
                                    store.alarmArray.size(), store.ipcamerArray.size()};
  };
  int64_t marks = 0;
  for (const Row& row : rows) {
    // Zero is the edge of the rule: it is not negative, yet it must not count as success either.
    // With 18 rows, the three answers make 54 rounds.
    for (int64_t result : {0, -1, -99}) {
      SCOPED_TRACE(row.screen + ", answered " + std::to_string(result));
      auto screen = row.open();
      ASSERT_TRUE(screen);
      ui::TextField* name = nameFieldOf(*screen);
      // Gives the screen an unsaved change, which must stay in the field but reach neither the
      // store nor the host.
      if (name) { ASSERT_TRUE(probe.type(name, " typed")); }
      // The text is read back rather than assumed, because some fields already held a name before
      // the typing.
      const std::string typed = name ? name->text() : std::string();
      // Taken after the screen has opened and before anything is sent, so that a later difference
      // can only come from the request.
      const Value held = host.home()[row.hostList];
      const auto stored = storeSizes();
      if (result == ResultHostOffline) {
        // The offline answer comes from switching the host off, not from a prepared refusal. The
        // host is switched on again only after the marker has arrived, so that the request is
        // certain to meet it offline.
        host.setHostOnline(false);
      } else {
        host.refuseNext(row.keyword, row.active, result);
      }
      row.send(*screen);
      // Proves that the request really went out. Without this, a button that did nothing would
      // pass every check that nothing changed.
      ASSERT_FALSE(nextRequest(row.keyword, row.active).is_null());
      // A marker behind the answer: another phone's room reaches the store.
      const std::size_t rooms = store.roomArray.size();
      // The ids run from 901 to 954, a new one each round, so each marker is a further room and
      // the count rises by exactly one. Once it has, the answer ahead of it has been handled and
      // the checks below do not run too early.
      host.push(Value{{"Keyword", KeywordRoom}, {"Active", ActiveAdd}, {"Result", 1}, {"Mac", "other"},
                      {"MsgData", {{"room_id", 900 + ++marks}, {"room_name", "Marker"}}}});
      ASSERT_TRUE(runUntil([&] { return store.roomArray.size() == rooms + 1; }));
      host.setHostOnline(true);
      // Time for a wrong close or alert to appear, yet short enough that the failure text of a
      // refused panel add is still visible to the row's own check.
      probe.advance(0.5);
      EXPECT_EQ(probe.topScreen(), screen);
      EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
      row.sees(*screen);
      if (name) { EXPECT_EQ(name->text(), typed); }
      EXPECT_EQ(storeSizes(), stored);
      // Compares the whole list and not just its length, so a modification that slipped through
      // would show as well.
      EXPECT_EQ(host.home()[row.hostList], held);
      while (probe.alertCount() > 0 && probe.tapAlertButtonAtIndex(0)) {}  // so that a failing row spoils no other
      probe.advance(5);  // a failure text fades
      // Each round starts from the root screen. The pop is not animated, and the pending work is
      // drained so that nothing from this screen runs into the next round.
      probe.navigation()->popToRootViewControllerAnimated(false);
      probe.runUntilIdle();
    }
  }
}
