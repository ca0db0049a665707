#pragma once
// The scene editor ("Sight" in "MainStoryboard_iPhone"): creates a scene (opration 1, no model) or
// changes one (opration 0, the list's SceneManagerModel), and stores it on the host with one
// KeywordScene request that carries every song and every action with its item-by-item code.
//
// Three collapsible sections: songs, device actions, alarm-sensor actions. The navigation bar's
// add button shows the music, device and alarm buttons, each opening the chooser; a tap on a
// device action opens its device screen, which writes the chosen function into the action itself.
// A confirmed reply of this phone closes the editor; a refused save leaves it as it was, so the
// user can save again. The screen itself is automation::EditorScreen.
#include <memory>

#include "automation/AutomationEditorCommon.h"

class SightViewController : public automation::EditorScreen {
 public:
  static constexpr const char* kStoryboardIdentifier = "Sight";
  static constexpr int64_t kWriteTag = 8;
  enum Section : long { kSongs = 0, kDevices = 1, kAlarms = 2 };

  SightViewController();

  // The scene to modify: a SceneManagerModel; a record of another type is ignored.
  void setModel(std::shared_ptr<fnd::Record> model) override;
  const std::shared_ptr<SceneManagerModel>& model() const { return model_; }

  // The storyboard scene's fixed parts.
  void loadView() override;
  void viewDidLoad() override;

  // Actions.
  void deletDeviceClick(ui::Button* sender) { deleteRow(sender); }
  void saveBtnClick(ui::Button* sender);

  // The save's MsgData (the codes are written into the actions).
  fnd::Value getMsgDataWithActive(int64_t active) override;

  // Outlets and state, for the screen's own use and for tests.
  std::shared_ptr<ui::Button> musicButton() const { return chooserButton(kSongs); }
  std::shared_ptr<ui::Button> deviceButton() const { return chooserButton(kDevices); }
  std::shared_ptr<ui::Button> alarmButton() const { return chooserButton(kAlarms); }
  automation::EditorSections& deviceSource() { return sections(); }
  const automation::Actions& deviceArr() const { return loadedDevices(); }
  const automation::Actions& alarmArr() const { return loadedSensors(); }

 private:
  void loadData() override;

  std::shared_ptr<SceneManagerModel> model_;
};
