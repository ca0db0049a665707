#pragma once
// The scene editor ("Sight" in "MainStoryboard_iPhone"): creates a scene (opration 1, no model) or
// changes one (opration 0, the list's SceneManagerModel), and stores it on the host with one
// KeywordScene request that carries every song and every action with its item-by-item code.
//
// Three collapsible sections: songs, device actions, alarm-sensor actions. The navigation bar's
// add button shows the music, device and alarm buttons, each opening the chooser; a tap on a
// device action opens its device screen, which writes the chosen function into the action itself.
// A confirmed reply of this phone closes the editor; a refused save leaves it as it was, so the
// user can save again.
#include <memory>
#include <vector>

#include "automation/AutomationEditorParts.h"
#include "automation/ListView.h"
#include "core/parent_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

class SightViewController : public SubOfParentViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public ListViewDelegate,
                            public ui::TextFieldDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "Sight";
  static constexpr int64_t kWriteTag = 8;
  enum Section : long { kSongs = 0, kDevices = 1, kAlarms = 2 };

  SightViewController();
  ~SightViewController() override;

  // The scene to modify: a SceneManagerModel; a record of another type is ignored.
  void setModel(std::shared_ptr<fnd::Record> model) override;
  const std::shared_ptr<SceneManagerModel>& model() const { return model_; }

  // The storyboard scene's fixed parts.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

  // Actions.
  void rightBarButtonClick();
  void chooseMusicORDevice(ui::Button* sender);
  void deletDeviceClick(ui::Button* sender);
  void saveBtnClick(ui::Button* sender);
  void speradTableSection(long section);

  // Callbacks.
  void listViewDidChooseModelArray(const std::vector<std::shared_ptr<fnd::Record>>& models, long modelType) override;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  bool textFieldShouldReturn(ui::TextField& field) override;

  long numberOfSectionsInTableView(ui::TableView&) override;
  long numberOfRowsInSection(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override;
  double heightForHeaderInSection(ui::TableView&, long) override { return 50; }
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& t, long section) override;
  void didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override;

  // The save's MsgData (the codes are written into the actions).
  fnd::Value getMsgDataWithActive(int64_t active);

  // Outlets and state, for the screen's own use and for tests.
  std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
  std::shared_ptr<ui::TextField> nameTF() const { return nameTF_.lock(); }
  std::shared_ptr<ui::Button> musicButton() const { return musicButton_.lock(); }
  std::shared_ptr<ui::Button> deviceButton() const { return deviceButton_.lock(); }
  std::shared_ptr<ui::Button> alarmButton() const { return alarmButton_.lock(); }
  std::shared_ptr<ui::Button> saveButton() const { return saveButton_.lock(); }
  automation::EditorSections& deviceSource() { return sections_; }
  const automation::Actions& deviceArr() const { return deviceArr_; }
  const automation::Actions& alarmArr() const { return alarmArr_; }
  const automation::Songs& musicList() const { return musicList_; }
  // The chooser this editor has up, if any.
  std::shared_ptr<ListView> openChooserView() const { return chooser_.lock(); }

 private:
  void loadData();
  void searchMusicState();
  void setChooserButtonsShown(bool shown);
  void closeOverlays();

  std::shared_ptr<SceneManagerModel> model_;
  std::weak_ptr<ui::TableView> tableView_;
  std::weak_ptr<ui::TextField> nameTF_;
  std::weak_ptr<ui::Button> musicButton_, deviceButton_, alarmButton_, saveButton_;
  automation::EditorSections sections_;
  automation::Actions deviceArr_, alarmArr_;
  automation::Songs musicList_;
  std::weak_ptr<ListView> chooser_;
};
