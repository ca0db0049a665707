// Two modifies of one record, in every editor that modifies a record of the home: the person
// changes what the editor shows (a name, a camera's alias, a user's password, a contact's message)
// to "Alpha" and saves, then, before the host's answer, either goes back, opens the record again and
// saves it as "Beta", or changes it to "Beta" in the same editor and saves again. The host's answers
// are held and come in the order the requests went out. An editor takes only the answer to its own
// save: the late success of "Alpha" neither closes the editor of "Beta" as saved (over a refusal of
// "Beta", an offline host, or before the success of "Beta" has come) nor loses what was typed.
#include <vector>

#include "automation/ContactViewController.h"
#include "automation/PanelKeyEditors.h"
#include "automation/SafeModViewController.h"
#include "automation/ScheduleViewController.h"
#include "automation/SightViewController.h"
#include "camera-client/MonitoringViewController.h"
#include "core/model_records.h"
#include "home/AreaViewController.h"
#include "home/tests/editor_saves_fixture.h"
#include "shell/UserViewController.h"

using fnd::Value;

namespace {

template <class T>
T& as(ui::ViewController& screen) {
  return dynamic_cast<T&>(screen);
}

using testkit::escapedWhole;

class EditorModifiesIntegration : public EditorSavesTest {
 protected:
  struct Editor {
    const char* name;
    const char* identifier;
    int64_t keyword;
    const char* hostList;
    const char* idKey;  // under which the host names the record
    Value id;
    const char* key;    // the field the person changes, as the request carries it and the host keeps it
    std::function<std::shared_ptr<fnd::Record>()> record;  // as its list hands it over
    std::function<ui::TextField*(ui::ViewController&)> field;
    std::function<ui::View*(ui::ViewController&)> saveButton;
  };

  std::vector<Editor> editors() {
    auto editorName = [](ui::ViewController& s) { return dynamic_cast<automation::EditorScreen&>(s).nameTF().get(); };
    auto editorSave = [](ui::ViewController& s) -> ui::View* {
      return dynamic_cast<automation::EditorScreen&>(s).saveButton().get();
    };
    auto panelName = [](ui::ViewController& s) { return as<PanelEditorViewController>(s).nameTF(); };
    auto panelSave = [](ui::ViewController& s) -> ui::View* { return as<PanelEditorViewController>(s).saveButton(); };
    auto panel = [&, this](const char* name, const char* identifier, int64_t id) {
      return Editor{name, identifier, KeywordPanel, "panels", "remoteId", id, "name",
                    fromHost<RemoteManagerModel>("panels", "remoteId", id), panelName, panelSave};
    };
    // Rooms and camera entries are the store's own records.
    auto storeRoom = [] {
      for (auto& r : MsgManager::sharedInstance().roomArray) {
        if (fnd::isEqual(r->room_id(), Value(3))) return std::static_pointer_cast<fnd::Record>(r);
      }
      return std::shared_ptr<fnd::Record>();
    };
    auto storeCamera = [] {
      for (auto& c : MsgManager::sharedInstance().ipcamerArray) {
        if (fnd::isEqual(c->did(), Value("VIEW-000002-FGHIJ"))) return std::static_pointer_cast<fnd::Record>(c);
      }
      return std::shared_ptr<fnd::Record>();
    };
    return {
        {"scene", SightViewController::kStoryboardIdentifier, KeywordScene, "scenes", "scene_id", 401, "name",
         fromHost<SceneManagerModel>("scenes", "scene_id", 401), editorName, editorSave},
        {"security mode", SafeModViewController::kStoryboardIdentifier, KeywordSecurity, "security_modes", "alarm_id", 301,
         "name", fromHost<SafeManagerModel>("security_modes", "alarm_id", 301), editorName, editorSave},
        {"schedule", ScheduleViewController::kStoryboardIdentifier, KeywordTimer, "timers", "timer_id", 501, "name",
         fromHost<ScheduleManagerModel>("timers", "timer_id", 501), editorName, editorSave},
        {"room", "Area", KeywordRoom, "rooms", "room_id", 3, "room_name", storeRoom,
         [](ui::ViewController& s) { return as<AreaViewController>(s).areaNameTF(); },
         [](ui::ViewController& s) -> ui::View* { return as<AreaViewController>(s).saveButton(); }},
        {"user", UserViewController::kIdentifier, KeywordUser, "users", "user_name", "13800000002", "user_pwd",
         fromHost<UserMsgData>("users", "user_name", "13800000002"),
         [](ui::ViewController& s) { return as<UserViewController>(s).userPwdTF(); },
         [](ui::ViewController& s) -> ui::View* { return as<UserViewController>(s).saveButton(); }},
        {"camera entry", "Monitoring", KeywordCamera, "ipcamers", "did", "VIEW-000002-FGHIJ", "alias", storeCamera,
         [](ui::ViewController& s) { return as<MonitoringViewController>(s).nameTF(); },
         [](ui::ViewController& s) -> ui::View* { return as<MonitoringViewController>(s).saveButtonView(); }},
        panel("seven-key panel", "RemConViewController", 605),
        panel("four-key panel", "Four", 603),
        panel("two-key panel", "Two", 601),
        panel("remote", "RemoterViewController", 602),
        panel("linked switch", "HKS", 604),
        {"alarm contact", ContactViewController::kStoryboardIdentifier, KeywordContact, "contacts", "number", "13900000000",
         "data", fromHost<ContactModel>("contacts", "number", "13900000000"),
         [](ui::ViewController& s) { return as<ContactViewController>(s).messageTF().get(); },
         [](ui::ViewController& s) -> ui::View* { return as<ContactViewController>(s).saveButton().get(); }},
    };
  }

  // Replaces what the field holds by the text, as a person does.
  void retype(ui::TextField* field, const std::string& text) {
    ASSERT_TRUE(field);
    ASSERT_TRUE(probe.deleteBackward(field, static_cast<int>(field->text().size())));
    ASSERT_TRUE(probe.type(field, text));
    ASSERT_EQ(field->text(), text);
  }

  Value saveModify(const Editor& editor, ui::ViewController& screen) {
    return EditorSavesTest::saveModify([&] { return editor.saveButton(screen); }, editor.keyword);
  }

};

TEST_F(EditorModifiesIntegration, AModifyTakesOnlyTheAnswerToItsOwnSave) {
  struct Sequence {
    const char* name;
    bool leaves;        // back to the list and the record opened again between the saves
    int64_t secondGets;  // the Result the host answers "Beta" with
  };
  const Sequence sequences[] = {
      {"Alpha, back, Beta refused", true, ResultFailed},
      {"Alpha, back, Beta answered offline", true, ResultHostOffline},
      {"Alpha, back, Beta saved too", true, ResultOk},
      {"Alpha, then Beta in the same editor, refused", false, ResultFailed},
      {"Alpha, then Beta in the same editor, answered offline", false, ResultHostOffline},
      {"Alpha, then Beta in the same editor, saved too", false, ResultOk},
  };
  int round = 0;
  for (const Editor& editor : editors()) {
    for (const Sequence& sequence : sequences) {
      SCOPED_TRACE(std::string(editor.name) + ": " + sequence.name);
      ++round;
      const std::string alpha = "Alpha" + std::to_string(round), beta = "Beta" + std::to_string(round);
      auto keptOnHost = [&] { return fnd::lookup(hostRecord(editor.hostList, editor.idKey, editor.id), editor.key); };
      [&] {
        const auto record = editor.record();
        ASSERT_TRUE(record);
        auto first = openEditor(editor.identifier, 0, record);
        ASSERT_TRUE(first);
        host->holdReplies();
        retype(editor.field(*first), alpha);
        saveModify(editor, *first);
        const std::size_t throughAlpha = host->heldReplies();  // the answer to "Alpha" is the last of them

        auto second = first;
        if (sequence.leaves) {
          first.reset();
          popToRoot();  // back before the answer
          second = openEditor(editor.identifier, 0, record);
          ASSERT_TRUE(second);
        }
        retype(editor.field(*second), beta);
        if (sequence.secondGets == ResultHostOffline) host->setHostOnline(false);
        if (sequence.secondGets == ResultFailed) host->refuseNext(editor.keyword, ActiveModify, ResultFailed);
        saveModify(editor, *second);
        host->setHostOnline(true);

        // The late success of "Alpha" is not the answer to "Beta": the editor stays with what was typed.
        host->releaseFirstReplies(throughAlpha);
        passMarker(/*pastHeld=*/true);
        EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
        EXPECT_EQ(probe.topScreen().get(), second.get());
        EXPECT_EQ(editor.field(*second)->text(), beta);

        host->releaseReplies();
        passMarker();
        if (sequence.secondGets == ResultOk) {
          // Its own success closes the editor of "Beta"; the host holds "Beta".
          EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
          dismissAlerts();
          probe.advance(0.5);
          EXPECT_EQ(probe.topScreen().get(), root.get());
          EXPECT_TRUE(fnd::isEqual(keptOnHost(), Value(beta))) << keptOnHost().dump();
          return;
        }
        // "Beta" was not stored: the editor stays open with it, for another try.
        EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
        EXPECT_EQ(probe.topScreen().get(), second.get());
        EXPECT_EQ(editor.field(*second)->text(), beta);
        EXPECT_TRUE(fnd::isEqual(keptOnHost(), Value(alpha))) << keptOnHost().dump();
      }();
      leaveEverything();
    }
  }
}

// What a modify's answer may carry besides what was sent: none of the changed fields (the record's
// id alone), or the changed text percent-escaped, as a host may keep names. Either is the answer to
// the save, which closes the editor as saved.
TEST_F(EditorModifiesIntegration, AnAnswerWithoutTheFieldOrWithItEscapedIsTaken) {
  struct Answer {
    const char* name;
    bool carriesField;
  };
  const Answer answers[] = {{"the id alone", false}, {"the field percent-escaped", true}};
  int round = 0;
  for (const Editor& editor : editors()) {
    for (const Answer& answer : answers) {
      SCOPED_TRACE(std::string(editor.name) + ": " + answer.name);
      ++round;
      [&] {
        auto screen = openEditor(editor.identifier, 0, editor.record());
        ASSERT_TRUE(screen);
        host->holdReplies();
        retype(editor.field(*screen), "New name " + std::to_string(round));
        const Value sent = saveModify(editor, *screen);
        ASSERT_TRUE(sent.is_object());
        // The host's own answer stays held; this one comes in its place.
        Value data{{editor.idKey, editor.id}};
        if (answer.carriesField) data[editor.key] = escapedWhole(fnd::asString(sent[editor.key]));
        host->pushPastHeld(Value{{"Keyword", editor.keyword}, {"Active", ActiveModify}, {"Result", ResultOk},
                                 {"Mac", host->requests().back()["Mac"]}, {"MsgData", data}});
        ASSERT_TRUE(runUntil([&] { return probe.alertCount() > 0; }));
        EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
        dismissAlerts();
        probe.advance(0.5);
        EXPECT_EQ(probe.topScreen().get(), root.get());
      }();
      leaveEverything();
    }
  }
}

}  // namespace
