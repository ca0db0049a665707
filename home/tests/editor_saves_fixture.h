#pragma once
// The set-up of the tests that save in every editor of a home record (scene, schedule, security
// mode, room, user, camera entry, panel keys, sensor, alarm contact): the screen set-up of home/
// with the automation, shell and camera screens registered too, editors opened as the settings
// lists open them, saves that wait for their request to reach the host, and a marker that tells
// when the host's answers sent so far have been handled. home/ links the libraries of all these
// editors, so their tables live here.
#include <functional>
#include <memory>
#include <string>

#include "automation/AutomationEditorCommon.h"
#include "automation/SceneListTableViewCell.h"
#include "automation/register_screens.h"
#include "camera-client/register_screens.h"
#include "core/msg_manager.h"
#include "home/tests/screen_fixture.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/record.h"
#include "shell/register_screens.h"

class EditorSavesTest : public HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    registerAutomationScreens();
    registerShellScreens();
    registerCameraClientScreens();
  }

  static bool runUntil(const std::function<bool()>& done) { return fnd::MainQueue::main().runUntil(done); }

  // Opens an editor as the settings lists do: opration 1 adds, 0 modifies the model.
  std::shared_ptr<ui::ViewController> openEditor(const char* identifier, int64_t opration,
                                                 std::shared_ptr<fnd::Record> model = nullptr) {
    auto screen = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)->instantiateViewControllerWithIdentifier(identifier);
    auto inputs = std::dynamic_pointer_cast<ScreenInputs>(screen);
    EXPECT_TRUE(inputs) << identifier;
    if (!inputs) return nullptr;
    inputs->setOpration(opration);
    if (model) inputs->setModel(std::move(model));
    probe.navigation()->pushViewController(screen, false);
    probe.runUntilIdle();
    return screen;
  }
  std::shared_ptr<ui::ViewController> openAdd(const char* identifier) { return openEditor(identifier, 1); }

  std::size_t savesOf(int64_t keyword, int64_t active) const {
    std::size_t n = 0;
    for (const fnd::Value& r : host->requests()) {
      n += fnd::asInt64(r["Keyword"]) == keyword && fnd::asInt64(r["Active"]) == active;
    }
    return n;
  }
  // Taps save and waits for the save to reach the host.
  void save(const std::function<void()>& tapSave, int64_t keyword, int64_t active = ActiveAdd) {
    const std::size_t before = savesOf(keyword, active);
    tapSave();
    ASSERT_TRUE(runUntil([&] { return savesOf(keyword, active) == before + 1; }));
  }

  // Every answer sent so far has reached the screen holding the link: a state report pushed behind
  // them has reached the store. pastHeld: the report goes out while the host holds its replies.
  void passMarker(bool pastHeld = false) {
    auto device = MsgManager::sharedInstance().deviceArray.front();
    const fnd::Value state(++mark_);
    const fnd::Value report{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", ResultOk}, {"Mac", "x"},
                            {"MsgData", fnd::Value{{"device_id", device->device_id()}, {"device_state", state}}}};
    if (pastHeld) {
      host->pushPastHeld(report);
    } else {
      host->push(report);
    }
    ASSERT_TRUE(runUntil([&] { return fnd::isEqual(device->device_state(), state); }));
    probe.advance(0.5);
  }

  // Taps the save button (near its left end: the busy HUD of a save on its way covers the middle
  // of the room editor's button) and waits for the modify to reach the host; returns the
  // request's MsgData.
  fnd::Value saveModify(const std::function<ui::View*()>& saveButton, int64_t keyword) {
    save(
        [&] {
          ui::View* button = saveButton();
          ASSERT_TRUE(button);
          const ui::Rect b = button->bounds();
          EXPECT_EQ(probe.tapAt(button->convertPoint(ui::Point{b.minX() + 8, b.center().y}, nullptr)), button);
        },
        keyword, ActiveModify);
    const auto requests = host->requests();
    return requests.empty() ? fnd::Value() : fnd::lookup(requests.back(), "MsgData");
  }

  // Ends a row: what the host still held is sent (and has arrived, where an editor is left open to
  // take it), no alert is left up, the list is shown.
  void leaveEverything() {
    host->releaseReplies();
    host->setHostOnline(true);
    if (probe.topScreen() != root) passMarker();
    dismissAlerts();
    popToRoot();
    probe.advance(5);  // a cross or tick fades out
  }

  // The records of the host's list holding this value under the key.
  std::size_t held(const char* list, const char* key, const std::string& value) const {
    const fnd::Value home = host->home();
    std::size_t n = 0;
    for (const fnd::Value& r : home[list]) n += fnd::isEqual(fnd::lookup(r, key), fnd::Value(value));
    return n;
  }
  // The host's record of a list with this id, as it stands now (null when there is none).
  fnd::Value hostRecord(const char* list, const char* idKey, const fnd::Value& id) const {
    const fnd::Value home = host->home();
    for (const fnd::Value& r : home[list]) {
      if (fnd::isEqual(fnd::lookup(r, idKey), id)) return r;
    }
    return fnd::Value();
  }
  // A record of the host's list as a settings list hands it to its editor (null when the host
  // holds none with this id).
  template <class R>
  std::function<std::shared_ptr<fnd::Record>()> fromHost(const char* list, const char* idKey, fnd::Value id) {
    return [this, list, idKey, id]() -> std::shared_ptr<fnd::Record> {
      const fnd::Value stored = hostRecord(list, idKey, id);
      if (stored.is_null()) return nullptr;
      auto r = std::make_shared<R>();
      r->setValuesForKeysWithDictionary(stored);
      return r;
    };
  }

  // Adds the item of this name to an editor's section through its chooser, as a person does: the
  // bar button shows the chooser buttons, one of them opens the list.
  void choose(automation::EditorScreen& e, const std::shared_ptr<ui::Button>& button, const std::string& name) {
    ASSERT_TRUE(probe.tapRightBarButton());
    probe.advance(0.3);
    ASSERT_TRUE(probe.tap(button.get()));
    auto chooser = e.openChooserView();
    ASSERT_TRUE(chooser);
    probe.advance(0.3);
    long row = -1;
    for (std::size_t i = 0; i < chooser->dataSource().size(); ++i) {
      if (itemName(*chooser->dataSource()[i]) == name) row = static_cast<long>(i);
    }
    ASSERT_GE(row, 0) << name;
    ASSERT_TRUE(probe.tapRow(chooser->listTableView().get(), {0, row}));
    ASSERT_TRUE(probe.tap(chooser->okButton().get()));
    probe.advance(0.3);
  }

  void dismissAlerts() {
    while (probe.alert()) probe.tapAlertButton(fnd::localized("determine"));
  }

  int64_t mark_ = 1000;
};
