// Two adds in a row, in every editor that adds a record of the home: the person adds "First", goes
// back before the host's answer, opens a new add, types "Second" and saves; the host's answers are
// held and come in the order the requests went out. An editor takes only the answer to its own add:
// the late answer to "First" (a success, a refusal or an offline host's answer) neither closes the
// editor of "Second" as saved nor is shown as its failure. A host may answer an add with the name it
// stores percent-escaped ("Movie%20night"): that answer is still the add's own.
#include "automation/AlarmListTableViewCell.h"
#include "automation/ContactViewController.h"
#include "automation/PanelKeyEditors.h"
#include "automation/SafeViewController.h"
#include "automation/ScheduleViewController.h"
#include "automation/SightViewController.h"
#include "camera-client/MonitoringViewController.h"
#include "core/waiting_saves.h"
#include "home/AreaViewController.h"
#include "home/tests/editor_saves_fixture.h"
#include "shell/UserViewController.h"

using fnd::Value;

namespace {

template <class T>
T& as(ui::ViewController& screen) {
  return dynamic_cast<T&>(screen);
}

class EditorAddsIntegration : public EditorSavesTest {};

TEST_F(EditorAddsIntegration, AnAddTakesOnlyTheAnswerToItsOwnRequest) {
  struct Editor {
    const char* name;
    const char* identifier;
    int64_t keyword;
    const char* hostList;
    const char* key;  // what tells one add from another, on the host too
    bool digits;      // the field takes digits only
    bool named;       // the add key is a name, which a host may answer escaped
    std::function<void(ui::ViewController&, const std::string&)> fill;
    std::function<std::string(ui::ViewController&)> typed;
    std::function<void(ui::ViewController&)> tapSave;
  };
  auto type = [&](ui::TextField* field, const std::string& text) { ASSERT_TRUE(probe.type(field, text)); };
  auto tap = [&](ui::View* button) { ASSERT_TRUE(probe.tap(button)); };
  const Editor editors[] = {
      {"scene", SightViewController::kStoryboardIdentifier, KeywordScene, "scenes", "name", false, true,
       [&](ui::ViewController& s, const std::string& v) { type(as<SightViewController>(s).nameTF().get(), v); },
       [](ui::ViewController& s) { return as<SightViewController>(s).nameTF()->text(); },
       [&](ui::ViewController& s) { tap(as<SightViewController>(s).saveButton().get()); }},
      {"schedule", ScheduleViewController::kStoryboardIdentifier, KeywordTimer, "timers", "name", false, true,
       [&](ui::ViewController& s, const std::string& v) { type(as<ScheduleViewController>(s).nameTF().get(), v); },
       [](ui::ViewController& s) { return as<ScheduleViewController>(s).nameTF()->text(); },
       [&](ui::ViewController& s) { tap(as<ScheduleViewController>(s).saveButton().get()); }},
      {"room", "Area", KeywordRoom, "rooms", "room_name", false, true,
       [&](ui::ViewController& s, const std::string& v) { type(as<AreaViewController>(s).areaNameTF(), v); },
       [](ui::ViewController& s) { return as<AreaViewController>(s).areaNameTF()->text(); },
       [&](ui::ViewController& s) { tap(as<AreaViewController>(s).saveButton()); }},
      {"camera entry", "Monitoring", KeywordCamera, "ipcamers", "did", false, false,
       [&](ui::ViewController& s, const std::string& v) {
         auto& form = as<MonitoringViewController>(s);
         type(form.didTF(), "VIEW-" + v);
         type(form.userNameTF(), "admin");
         type(form.passwordTF(), "123456");
         type(form.nameTF(), "Gate");
       },
       [](ui::ViewController& s) { return as<MonitoringViewController>(s).didTF()->text(); },
       [&](ui::ViewController& s) { tap(as<MonitoringViewController>(s).saveButtonView()); }},
      {"seven-key panel", "RemConViewController", KeywordPanel, "panels", "name", false, true,
       [&](ui::ViewController& s, const std::string& v) { type(as<PanelEditorViewController>(s).nameTF(), v); },
       [](ui::ViewController& s) { return as<PanelEditorViewController>(s).nameTF()->text(); },
       [&](ui::ViewController& s) { tap(as<PanelEditorViewController>(s).saveButton()); }},
      {"remote", "RemoterViewController", KeywordPanel, "panels", "name", false, true,
       [&](ui::ViewController& s, const std::string& v) { type(as<PanelEditorViewController>(s).nameTF(), v); },
       [](ui::ViewController& s) { return as<PanelEditorViewController>(s).nameTF()->text(); },
       [&](ui::ViewController& s) { tap(as<PanelEditorViewController>(s).saveButton()); }},
      {"user", UserViewController::kIdentifier, KeywordUser, "users", "user_name", true, false,
       [&](ui::ViewController& s, const std::string& v) {
         type(as<UserViewController>(s).userNameTF(), v);
         type(as<UserViewController>(s).userPwdTF(), "123456");
       },
       [](ui::ViewController& s) { return as<UserViewController>(s).userNameTF()->text(); },
       [&](ui::ViewController& s) { tap(as<UserViewController>(s).saveButton()); }},
      {"sensor", SafeViewController::kStoryboardIdentifier, KeywordSecurity, "alarms", "name", false, true,
       [&](ui::ViewController& s, const std::string& v) {
         auto& form = as<SafeViewController>(s);
         type(form.nameTF().get(), v);
         auto kind = std::dynamic_pointer_cast<AlarmListTableViewCell>(form.tableView()->cellForRowAtIndexPath({0, 1}));
         ASSERT_TRUE(kind);
         tap(kind->selectBtn().get());
       },
       [](ui::ViewController& s) { return as<SafeViewController>(s).nameTF()->text(); },
       [&](ui::ViewController& s) { tap(as<SafeViewController>(s).saveButton().get()); }},
      {"alarm contact", ContactViewController::kStoryboardIdentifier, KeywordContact, "contacts", "number", true, false,
       [&](ui::ViewController& s, const std::string& v) {
         type(as<ContactViewController>(s).phoneNumTF().get(), v);
         type(as<ContactViewController>(s).messageTF().get(), "Hi");
       },
       [](ui::ViewController& s) { return as<ContactViewController>(s).phoneNumTF()->text(); },
       [&](ui::ViewController& s) { tap(as<ContactViewController>(s).saveButton().get()); }},
  };
  // Which add the host answers with a failure (refused, or answered -99 for an offline host).
  struct Sequence {
    const char* name;
    bool firstFails;
    int64_t failure;
  };
  const Sequence sequences[] = {
      {"the late success of First, then Second refused", false, ResultFailed},
      {"the late success of First, then Second answered offline", false, ResultHostOffline},
      {"First refused, then the success of Second", true, ResultFailed},
      {"First answered offline, then the success of Second", true, ResultHostOffline},
  };
  int round = 0;
  for (const Editor& editor : editors) {
    for (const bool escaped : {false, true}) {
      if (escaped && !editor.named) continue;
      host->setEscapedAddNames(escaped);
      for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(std::string(editor.name) + ": " + sequence.name + (escaped ? ", names answered escaped" : ""));
        ++round;
        // What is typed to tell the adds apart, new in every round (the host refuses a camera, user or
        // contact it already holds). Answered escaped, the names hold what escaping changes.
        auto word = [&](const char* what, int n) {
          return editor.digits ? "139" + std::to_string(10000000 + 2 * round + n) : what + std::to_string(round);
        };
        const std::string first = escaped ? word("Movie night ", 0) : word("First", 0);
        const std::string second = escaped ? word("客厅 ", 1) : word("Second", 1);
        const std::string firstHeld = editor.keyword == KeywordCamera ? "VIEW-" + first : first;
        const std::string secondHeld = editor.keyword == KeywordCamera ? "VIEW-" + second : second;
        // Answers the next add with the sequence's failure; `whileSaving` runs while it is set up.
        auto failing = [&](const std::function<void()>& whileSaving) {
          if (sequence.failure == ResultHostOffline) {
            host->setHostOnline(false);
          } else {
            host->refuseNext(editor.keyword, ActiveAdd, sequence.failure);
          }
          whileSaving();
          host->setHostOnline(true);
        };
        [&] {
          host->holdReplies();
          {
            auto firstEditor = openAdd(editor.identifier);
            ASSERT_TRUE(firstEditor);
            editor.fill(*firstEditor, first);
            auto saveFirst = [&] { save([&] { editor.tapSave(*firstEditor); }, editor.keyword); };
            if (sequence.firstFails) {
              failing(saveFirst);
            } else {
              saveFirst();
            }
            popToRoot();  // back before the answer
          }
          auto secondEditor = openAdd(editor.identifier);
          ASSERT_TRUE(secondEditor);
          editor.fill(*secondEditor, second);
          auto saveSecond = [&] { save([&] { editor.tapSave(*secondEditor); }, editor.keyword); };
          if (sequence.firstFails) {
            saveSecond();
          } else {
            failing(saveSecond);
          }
          host->releaseReplies();  // in the order the requests went out
          passMarker();

          if (sequence.firstFails) {
            // The failure of First is not Second's: Second's own success closes its editor.
            EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
            dismissAlerts();
            probe.advance(0.5);
            EXPECT_EQ(probe.topScreen().get(), root.get());
            EXPECT_EQ(held(editor.hostList, editor.key, firstHeld), 0u);
            EXPECT_EQ(held(editor.hostList, editor.key, secondHeld), 1u);
            return;
          }
          // The success of First does not close the editor of Second, which keeps what was typed.
          EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
          EXPECT_EQ(probe.topScreen().get(), secondEditor.get());
          EXPECT_EQ(editor.typed(*secondEditor), secondHeld);
          EXPECT_EQ(held(editor.hostList, editor.key, firstHeld), 1u);
          EXPECT_EQ(held(editor.hostList, editor.key, secondHeld), 0u);
        }();
        host->releaseReplies();
        host->setHostOnline(true);
        dismissAlerts();
        popToRoot();
        probe.advance(5);  // a cross or tick fades out
      }
    }
  }
}

// An add answered past its age is nobody's: the host answers the add of "a b" with "a%20b" after
// 61 s, while an add of the text "a%20b" waits; that add is refused, and the late success is not
// taken for it.
TEST_F(EditorAddsIntegration, AnAddAnsweredPastItsAgeIsNotTakenForALaterOne) {
  auto tapSave = [&](ui::ViewController& s) { ASSERT_TRUE(probe.tap(as<SightViewController>(s).saveButton().get())); };
  host->setEscapedAddNames(true);
  host->holdReplies();
  {
    auto first = openAdd(SightViewController::kStoryboardIdentifier);
    ASSERT_TRUE(first);
    ASSERT_TRUE(probe.type(as<SightViewController>(*first).nameTF().get(), "a b"));
    save([&] { tapSave(*first); }, KeywordScene);
    popToRoot();
  }
  probe.advance(std::chrono::duration<double>(WaitingSaves::kLongestWait).count() + 1);
  auto second = openAdd(SightViewController::kStoryboardIdentifier);
  ASSERT_TRUE(second);
  ASSERT_TRUE(probe.type(as<SightViewController>(*second).nameTF().get(), "a%20b"));
  host->refuseNext(KeywordScene, ActiveAdd, ResultFailed);
  save([&] { tapSave(*second); }, KeywordScene);
  host->releaseReplies();
  passMarker();
  EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
  EXPECT_EQ(probe.topScreen().get(), second.get());
  EXPECT_EQ(held("scenes", "name", "a b"), 1u);
  EXPECT_EQ(held("scenes", "name", "a%20b"), 0u);
}

}  // namespace
