// Saves that keep the record's name, in the editors whose edits mostly do: a scene's songs, a
// schedule's or security mode's weekdays, a room's camera, a panel's keys. Two saves of one record
// look alike to the editor, so which answer is whose is kept by the link, beyond the editor that
// saved: the person saves, then, before the answer, goes back and opens the record again, or saves
// again in the same editor, or the answer comes while the list holds the link and the record is
// opened again; the second save is refused, answered -99 or saved. The late answer to the first save
// never closes the editor of the second; the second closes only on its own success. And a save the
// host never answers does not take the answer of a later save of the record.
#include <vector>

#include "automation/AutomationEditorCommon.h"
#include "automation/PanelKeyEditors.h"
#include "automation/SafeModViewController.h"
#include "automation/SceneDeviceTableViewCell.h"
#include "automation/SceneListTableViewCell.h"
#include "automation/ScheduleViewController.h"
#include "automation/SightViewController.h"
#include "core/cloud_link.h"
#include "core/cloud_message.h"
#include "core/model_records.h"
#include "core/parent_view_controller.h"
#include "home/AreaViewController.h"
#include "home/tests/editor_saves_fixture.h"

using fnd::Value;

namespace {

template <class T>
T& as(ui::ViewController& screen) {
  return dynamic_cast<T&>(screen);
}

// The list an editor is opened from, as far as these tests need it: it holds the link once the
// editor is left and hands what it gets to the store.
class ListHolder : public ParentViewController {
 public:
  void dataFromServer(const std::vector<uint8_t>& data, int64_t) override {
    if (auto reply = parseCloudMessage(data)) handToStore(*reply, StoreRule::NotFailed);
  }
};

class EditorWaitingSavesIntegration : public EditorSavesTest {
 protected:
  struct Editor {
    const char* name;
    const char* identifier;
    int64_t keyword;
    const char* hostList;
    const char* idKey;
    Value id;
    const char* nameKey;     // the record's name: both saves keep it
    const char* changedKey;  // what the edits change, as the request carries it and the host keeps it
    std::function<std::shared_ptr<fnd::Record>()> record;  // as its list hands it over
    std::function<void(ui::ViewController&, int step)> change;  // the edit before save 1 or save 2
    std::function<ui::View*(ui::ViewController&)> saveButton;
  };

  // The scene's songs: none before save 1, "Evening" alone before save 2.
  void sceneSongs(ui::ViewController& s, int step) {
    auto& e = as<SightViewController>(s);
    auto table = e.tableView();
    ASSERT_TRUE(table);
    if (!e.sections().isExpanded(SightViewController::kSongs)) {
      auto header = table->headerViewForSection(SightViewController::kSongs);
      ASSERT_TRUE(header);
      ASSERT_TRUE(probe.tap(header.get()));
    }
    while (!e.sections().list(SightViewController::kSongs).empty()) {
      auto cell = std::dynamic_pointer_cast<SceneDeviceTableViewCell>(table->cellForRowAtIndexPath({SightViewController::kSongs, 0}));
      ASSERT_TRUE(cell);
      ASSERT_TRUE(probe.tap(cell->deleteBtn().get()));
    }
    if (step == 1) return;
    if (e.musicList().empty()) {
      // The editor's song query is held behind the first save's answer: the songs come past it.
      const Value home = host->home();
      host->pushPastHeld(Value{{"Keyword", KeywordMusic}, {"Active", ActiveQueryState}, {"Result", ResultOk},
                               {"Mac", ClientMac()}, {"MsgData", home["songs"]}});
    }
    ASSERT_TRUE(runUntil([&] { return !e.musicList().empty(); }));
    choose(e, e.musicButton(), "Evening");
    ASSERT_EQ(e.sections().list(SightViewController::kSongs).size(), 1u);
  }
  // Weekdays: Monday alone before save 1, Tuesday alone before save 2.
  void weekdays(ui::ViewController& s, int step) {
    auto& e = dynamic_cast<automation::WeekdayEditorScreen&>(s);
    ASSERT_EQ(e.weekdays().size(), automation::kWeekdays);
    for (std::size_t i = 0; i < e.weekdays().size(); ++i) {
      const bool wanted = i == static_cast<std::size_t>(step - 1);
      if (e.weekdays()[i]->isSelected() != wanted) {
        ASSERT_TRUE(probe.tap(e.weekdays()[i].get()));
      }
      ASSERT_EQ(e.weekdays()[i]->isSelected(), wanted);
    }
  }
  // The room's camera: the first before save 1, the second before save 2.
  void roomCamera(ui::ViewController& s, int step) {
    auto& e = as<AreaViewController>(s);
    const std::size_t row = static_cast<std::size_t>(step - 1);
    ASSERT_GT(e.selectArray.size(), row);
    if (e.selectArray[row] == 0) {
      ASSERT_TRUE(probe.tapRow(e.cameraTableView(), {0, static_cast<long>(row)}));
    }
    ASSERT_EQ(e.selectArray[row], 1);
  }
  // A panel's key: bound to the first scene before save 1, to the second before save 2.
  void panelKey(ui::ViewController& s, long keyTag, int step) {
    auto& e = as<PanelEditorViewController>(s);
    ASSERT_TRUE(probe.tapTag(keyTag, e.view().get()));
    ASSERT_TRUE(e.listView());
    ASSERT_TRUE(probe.tapRow(e.listView(), {0, step - 1}));
  }

  std::vector<Editor> editors() {
    auto editorSave = [](ui::ViewController& s) -> ui::View* {
      return dynamic_cast<automation::EditorScreen&>(s).saveButton().get();
    };
    auto panelSave = [](ui::ViewController& s) -> ui::View* { return as<PanelEditorViewController>(s).saveButton(); };
    auto panel = [&, this](const char* name, const char* identifier, int64_t id, long keyTag) {
      return Editor{name, identifier, KeywordPanel, "panels", "remoteId", id, "name", "fun",
                    fromHost<RemoteManagerModel>("panels", "remoteId", id),
                    [this, keyTag](ui::ViewController& s, int step) { panelKey(s, keyTag, step); }, panelSave};
    };
    auto storeRoom = [] {
      for (auto& r : MsgManager::sharedInstance().roomArray) {
        if (fnd::isEqual(r->room_id(), Value(3))) return std::static_pointer_cast<fnd::Record>(r);
      }
      return std::shared_ptr<fnd::Record>();
    };
    return {
        {"scene", SightViewController::kStoryboardIdentifier, KeywordScene, "scenes", "scene_id", 401, "name",
         "sceneMusic", fromHost<SceneManagerModel>("scenes", "scene_id", 401),
         [this](ui::ViewController& s, int step) { sceneSongs(s, step); }, editorSave},
        {"security mode", SafeModViewController::kStoryboardIdentifier, KeywordSecurity, "security_modes", "alarm_id",
         301, "name", "weeks", fromHost<SafeManagerModel>("security_modes", "alarm_id", 301),
         [this](ui::ViewController& s, int step) { weekdays(s, step); }, editorSave},
        {"schedule", ScheduleViewController::kStoryboardIdentifier, KeywordTimer, "timers", "timer_id", 501, "name",
         "weeks", fromHost<ScheduleManagerModel>("timers", "timer_id", 501),
         [this](ui::ViewController& s, int step) { weekdays(s, step); }, editorSave},
        {"room", "Area", KeywordRoom, "rooms", "room_id", 3, "room_name", "camer_id", storeRoom,
         [this](ui::ViewController& s, int step) { roomCamera(s, step); },
         [](ui::ViewController& s) -> ui::View* { return as<AreaViewController>(s).saveButton(); }},
        panel("seven-key panel", "RemConViewController", 605, 900),
        panel("four-key panel", "Four", 603, 101),
        panel("two-key panel", "Two", 601, 101),
    };
  }

  // The list the editors are opened from, above the test's root.
  std::shared_ptr<ListHolder> showList() {
    auto list = std::make_shared<ListHolder>();
    probe.navigation()->pushViewController(list, false);
    probe.runUntilIdle();
    return list;
  }
  // Back from the editor to the list.
  void back() {
    probe.navigation()->popViewControllerAnimated(false);
    probe.runUntilIdle();
  }

  Value saveModify(const Editor& editor, ui::ViewController& screen) {
    return EditorSavesTest::saveModify([&] { return editor.saveButton(screen); }, editor.keyword);
  }

  // Opens the record's editor, holds the host's answers and saves the first edit; the request's
  // MsgData.
  Value saveFirstHeld(const Editor& editor, std::shared_ptr<ui::ViewController>& first) {
    first = openEditor(editor.identifier, 0, editor.record());
    if (!first) {
      ADD_FAILURE() << "no editor";
      return Value();
    }
    host->holdReplies();
    editor.change(*first, 1);
    return saveModify(editor, *first);
  }

  Value keptOnHost(const Editor& editor) {
    return fnd::lookup(hostRecord(editor.hostList, editor.idKey, editor.id), editor.changedKey);
  }
};

TEST_F(EditorWaitingSavesIntegration, AModifyThatKeepsTheNameTakesOnlyItsOwnAnswer) {
  enum class Between { Reopened, SameEditor, AnsweredWhileListed };
  struct Sequence {
    const char* name;
    Between between;
    int64_t secondGets;  // the Result the host answers the second save with
  };
  const Sequence sequences[] = {
      {"back, reopened, the second refused", Between::Reopened, ResultFailed},
      {"back, reopened, the second answered offline", Between::Reopened, ResultHostOffline},
      {"back, reopened, the second saved too", Between::Reopened, ResultOk},
      {"the same editor, the second refused", Between::SameEditor, ResultFailed},
      {"the same editor, the second answered offline", Between::SameEditor, ResultHostOffline},
      {"the same editor, the second saved too", Between::SameEditor, ResultOk},
      {"answered while the list holds the link, reopened, the second refused", Between::AnsweredWhileListed, ResultFailed},
      {"answered while the list holds the link, reopened, the second answered offline", Between::AnsweredWhileListed,
       ResultHostOffline},
      {"answered while the list holds the link, reopened, the second saved too", Between::AnsweredWhileListed, ResultOk},
  };
  for (const Editor& editor : editors()) {
    for (const Sequence& sequence : sequences) {
      SCOPED_TRACE(std::string(editor.name) + ": " + sequence.name);
      [&] {
        auto list = showList();
        std::shared_ptr<ui::ViewController> first;
        const Value sentFirst = saveFirstHeld(editor, first);
        ASSERT_TRUE(first);
        const std::size_t throughFirst = host->heldReplies();  // the answer to the first save is the last of them

        auto second = first;
        if (sequence.between != Between::SameEditor) {
          first.reset();
          back();  // before the answer
          if (sequence.between == Between::AnsweredWhileListed) {
            host->releaseReplies();
            passMarker();
            EXPECT_EQ(SingelSocket::sharedInstance()->waitingSaves().size(), 0u) << "the answer ended the first save";
          }
          second = openEditor(editor.identifier, 0, editor.record());
          ASSERT_TRUE(second);
        }
        editor.change(*second, 2);
        if (sequence.secondGets == ResultHostOffline) host->setHostOnline(false);
        if (sequence.secondGets == ResultFailed) host->refuseNext(editor.keyword, ActiveModify, ResultFailed);
        const Value sentSecond = saveModify(editor, *second);
        host->setHostOnline(true);
        ASSERT_TRUE(fnd::isEqual(sentFirst[editor.nameKey], sentSecond[editor.nameKey])) << "both keep the name";
        ASSERT_NE(sentFirst[editor.changedKey], sentSecond[editor.changedKey]);

        if (sequence.between != Between::AnsweredWhileListed) {
          // The late answer to the first save is not the second's: the editor stays, busy.
          host->releaseFirstReplies(throughFirst);
          passMarker(/*pastHeld=*/true);
          EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
          EXPECT_EQ(probe.topScreen().get(), second.get());
          EXPECT_TRUE(probe.hud().busy);
          host->releaseReplies();
        }
        passMarker();
        if (sequence.secondGets == ResultOk) {
          // Its own success closes the editor; the host holds the second save.
          EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
          dismissAlerts();
          probe.advance(0.5);
          EXPECT_EQ(probe.topScreen().get(), list.get());
          EXPECT_EQ(keptOnHost(editor), sentSecond[editor.changedKey]) << keptOnHost(editor).dump();
          return;
        }
        // The second save was not stored: the editor stays, for another try.
        EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
        EXPECT_EQ(probe.topScreen().get(), second.get());
        EXPECT_EQ(keptOnHost(editor), sentFirst[editor.changedKey]) << keptOnHost(editor).dump();
      }();
      leaveEverything();
    }
  }
}

// A save the host never answers keeps its place until its connection ends: the answer to a later
// save of the record, from the same editor or from the record opened again, lands on it, is past its
// age and shows nothing. Nothing wrong is shown: the editor stays, and the host holds the later save.
TEST_F(EditorWaitingSavesIntegration, ASaveTheHostNeverAnswersLetsNoLaterAnswerShowWrong) {
  for (const Editor& editor : editors()) {
    for (const bool reopened : {true, false}) {
      SCOPED_TRACE(std::string(editor.name) + (reopened ? ": reopened" : ": the same editor"));
      [&] {
        auto list = showList();
        auto first = openEditor(editor.identifier, 0, editor.record());
        ASSERT_TRUE(first);
        editor.change(*first, 1);
        host->ignoreNext(editor.keyword, ActiveModify);
        saveModify(editor, *first);
        auto second = first;
        if (reopened) {
          first.reset();
          back();
        }
        probe.advance(std::chrono::duration<double>(WaitingSaves::kLongestWait).count());
        if (reopened) second = openEditor(editor.identifier, 0, editor.record());
        ASSERT_TRUE(second);
        editor.change(*second, 2);
        const Value sent = saveModify(editor, *second);
        passMarker();
        EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
        EXPECT_EQ(probe.topScreen().get(), second.get());
        EXPECT_EQ(keptOnHost(editor), sent[editor.changedKey]) << keptOnHost(editor).dump();
      }();
      leaveEverything();
    }
  }
}

// An answer slower than its save's age ends that save and is nobody's: it is not taken for the
// next save of the record, refused meanwhile, nor acted on by the editor still waiting for it. Just
// inside the age it is still the save's own.
TEST_F(EditorWaitingSavesIntegration, AnAnswerPastItsAgeIsNobodys) {
  struct Row {
    const char* editor;
    double late;      // seconds between the save and its answer
    bool reopened;    // back, the record opened again and saved again (refused) meanwhile
    bool closed;      // "Modify_success" and the editor closes
  };
  const double age = std::chrono::duration<double>(WaitingSaves::kLongestWait).count();
  const Row rows[] = {
      {"schedule", age + 1, true, false},
      {"security mode", age + 1, true, false},
      {"schedule", age + 1, false, false},
      {"schedule", age - 1, false, true},  // the control: just inside the age
  };
  for (const Row& row : rows) {
    for (const Editor& editor : editors()) {
      if (std::string(editor.name) != row.editor) continue;
      SCOPED_TRACE(std::string(editor.name) + ": answered after " + std::to_string(int(row.late)) + " s" +
                   (row.reopened ? ", the record saved again meanwhile and refused" : ""));
      [&] {
        auto list = showList();
        std::shared_ptr<ui::ViewController> first;
        const Value sentFirst = saveFirstHeld(editor, first);
        ASSERT_TRUE(first);
        probe.advance(row.late);
        auto shown = first;
        if (row.reopened) {
          first.reset();
          back();
          shown = openEditor(editor.identifier, 0, editor.record());
          ASSERT_TRUE(shown);
          editor.change(*shown, 2);
          host->refuseNext(editor.keyword, ActiveModify, ResultFailed);
          saveModify(editor, *shown);
        }
        host->releaseReplies();
        passMarker();
        if (row.closed) {
          EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
          dismissAlerts();
          probe.advance(0.5);
          EXPECT_EQ(probe.topScreen().get(), list.get());
        } else {
          EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
          EXPECT_EQ(probe.topScreen().get(), shown.get());
        }
        EXPECT_EQ(keptOnHost(editor), sentFirst[editor.changedKey]) << keptOnHost(editor).dump();
      }();
      leaveEverything();
    }
  }
}

}  // namespace
