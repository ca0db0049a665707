// An editor covered by a screen it opened when the answer to its save comes: the person saves a
// scene, and while "Saving..." shows (the busy HUD leaves the window touchable) taps one of its
// action rows, whose device screen opens and takes the link. The host's answer reaches that screen.
// The answer is still the editor's own: back on the editor, a success closes it with its text, a
// refusal leaves it open with what was typed and shows nothing. An editor that is gone before it is
// shown again (the pop to sign-in at a lost link) learns nothing.
#include <memory>
#include <string>

#include "automation/SightViewController.h"
#include "core/cloud_link.h"
#include "core/model_records.h"
#include "home/tests/editor_saves_fixture.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/font.h"

using fnd::Value;

namespace {

class CoveredEditorIntegration : public EditorSavesTest {
 protected:
  // The action rows of the editor's device section, shown.
  void showActions(SightViewController& e) {
    if (e.sections().isExpanded(SightViewController::kDevices)) return;
    auto header = e.tableView()->headerViewForSection(SightViewController::kDevices);
    ASSERT_TRUE(header);
    ASSERT_TRUE(probe.tap(header.get()));
  }
  void retype(ui::TextField* field, const std::string& text) {
    if (!field->text().empty()) {
      ASSERT_TRUE(probe.deleteBackward(field, int(ui::utf16Length(field->text()))));
    }
    ASSERT_TRUE(probe.type(field, text));
    probe.endEditing();
  }
};

TEST_F(CoveredEditorIntegration, AnEditorCoveredByAnActionsDeviceScreenActsOnItsOwnAnswerWhenShownAgain) {
  struct Row {
    const char* name;
    bool add;         // a new scene, else scene 402 renamed
    int64_t answer;   // what the host answers the save with
    bool lostBefore;  // the link is lost while the device screen is up
    const char* alert;
    bool closed;
  };
  const Row rows[] = {
      {"a scene add, saved", true, ResultOk, false, "Add_success", true},
      {"a scene add, refused", true, ResultFailed, false, nullptr, false},
      {"a scene add, answered for an offline host", true, ResultHostOffline, false, nullptr, false},
      {"a scene modify, saved", false, ResultOk, false, "Modify_success", true},
      {"a scene modify, refused", false, ResultFailed, false, nullptr, false},
      // Last: the lost link leaves the phone signed out.
      {"a scene add, saved, then the link is lost", true, ResultOk, true, nullptr, false},
  };
  // The home screen returns to sign-in at every loss notice.
  auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
      kTcpConnectStatusNotification, [this](const fnd::Notification&) { popToRoot(); });
  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = (row.add ? "Party" : "Late") + std::to_string(++round);
    std::weak_ptr<ui::ViewController> left;
    [&] {
      auto screen = row.add ? openAdd(SightViewController::kStoryboardIdentifier)
                            : openEditor(SightViewController::kStoryboardIdentifier, 0,
                                         fromHost<SceneManagerModel>("scenes", "scene_id", 402)());
      ASSERT_TRUE(screen);
      auto& editor = dynamic_cast<SightViewController&>(*screen);
      retype(editor.nameTF().get(), name);
      if (row.add) choose(editor, editor.deviceButton(), "Colour%20light");
      showActions(editor);
      ASSERT_EQ(editor.sections().list(SightViewController::kDevices).size(), 1u);

      host->holdReplies();
      const int64_t active = row.add ? ActiveAdd : ActiveModify;
      if (row.answer == ResultHostOffline) host->setHostOnline(false);
      if (row.answer == ResultFailed) host->refuseNext(KeywordScene, active, ResultFailed);
      save([&] { ASSERT_TRUE(probe.tap(editor.saveButton().get())); }, KeywordScene, active);
      host->setHostOnline(true);
      ASSERT_TRUE(probe.hud().busy);
      ASSERT_TRUE(probe.tapRow(editor.tableView().get(), {SightViewController::kDevices, 0}));
      probe.advance(0.5);
      auto deviceScreen = probe.topScreen();
      ASSERT_NE(deviceScreen.get(), screen.get()) << "the action's device screen is on top";
      ASSERT_EQ(SingelSocket::sharedInstance()->delegate(), std::dynamic_pointer_cast<singelSocketDelegate>(deviceScreen));

      host->releaseReplies();
      passMarker();  // the answer has reached the device screen
      EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
      left = screen;
      screen.reset();
      if (row.lostBefore) {
        deviceScreen.reset();
        host->dropLinks();
        ASSERT_TRUE(runUntil([] { return SingelSocket::sharedInstance()->statistics().losses > 0; }));
        probe.runUntilIdle();
        probe.advance(0.5);
        EXPECT_EQ(probe.topScreen(), root);
        EXPECT_TRUE(left.expired()) << "the editor is gone";
      } else {
        probe.navigation()->popViewControllerAnimated(true);  // back to the editor
        probe.advance(0.5);
      }
    }();
    if (row.alert) {
      EXPECT_EQ(probe.alertMessage(), fnd::localized(row.alert));
    } else {
      EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
    }
    dismissAlerts();
    probe.advance(0.5);
    if (!row.lostBefore) {
      EXPECT_EQ(probe.topScreen() == left.lock(), !row.closed);
      EXPECT_FALSE(probe.hud().busy);
    }
    // What the host holds: the save once when it was saved, none otherwise.
    EXPECT_EQ(held("scenes", "name", name), row.answer == ResultOk ? 1u : 0u);
    if (row.lostBefore) break;
    leaveEverything();
  }
}

}  // namespace
