#pragma once
// The security-mode editor ("SafeModViewController"): changes one security mode of the home, handed
// over by the settings list with opration 0, and stores it on the host with one KeywordSecurity
// modify that carries the whole mode: name, daily period, weekdays, siren and message flags, songs
// and every device action with its item-by-item code. Nothing adds a mode here: without a mode the
// save sends nothing.
//
// Unlike the scene and schedule editors it has two sections (songs, device actions), and every
// stored action is a device action typed by the first device of equal id (names are not compared);
// an action whose device has left the home keeps the type the host stored with it. The start and
// end labels each open the time picker, which writes back into the label it was opened from.
#include <memory>
#include <vector>

#include "automation/AutomationEditorParts.h"
#include "automation/ListView.h"
#include "automation/TimePickView.h"
#include "core/parent_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "shell/MyButton.h"

class SafeModViewController : public SubOfParentViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public MyButtonDelegate,
                              public ListViewDelegate,
                              public ui::TextFieldDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "SafeModViewController";
  static constexpr const char* kCellIdentifier = "cell";
  static constexpr int64_t kWriteTag = 6;
  static constexpr long kStartLabelTag = 1000;
  enum Section : long { kSongs = 0, kDevices = 1 };

  SafeModViewController();
  ~SafeModViewController() override;

  // The mode to change: a SafeManagerModel; a record of another type is ignored.
  void setModel(std::shared_ptr<fnd::Record> model) override;
  const std::shared_ptr<SafeManagerModel>& model() const { return model_; }

  // The storyboard scene's fixed parts.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void updateViewConstraints() override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

  // Actions.
  void rightBarButtonClick();
  void chooseMusicORDevice(ui::Button* sender);
  void deletButtonClick(ui::Button* sender);
  void saveBtnClick(ui::Button* sender);
  void outputBtnClick(ui::Button* sender);
  void speradTableSection(long section);
  void chooseTime(ui::Label* label);

  // Callbacks.
  void clickOfMyButton(MyButton& button) override;
  void listViewDidChooseModelArray(const std::vector<std::shared_ptr<fnd::Record>>& models, long modelType) override;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  bool textFieldShouldReturn(ui::TextField& field) override;

  long numberOfSectionsInTableView(ui::TableView&) override;
  long numberOfRowsInSection(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override;
  double heightForHeaderInSection(ui::TableView&, long) override { return 50; }
  std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& t, long section) override;
  void didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override;

  // The save's MsgData (the codes are written into the actions); null without a mode.
  fnd::Value getMsgDataWithActive(int64_t active);

  // Outlets and state, for the screen's own use and for tests.
  std::shared_ptr<ui::TextField> nameTF() const { return nameTF_.lock(); }
  std::shared_ptr<ui::Label> startLabel() const { return startLabel_.lock(); }
  std::shared_ptr<ui::Label> endLabel() const { return endLabel_.lock(); }
  std::shared_ptr<MyButton> noticeBtn() const { return noticeBtn_.lock(); }
  std::shared_ptr<MyButton> messageBtn() const { return messageBtn_.lock(); }
  std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
  std::shared_ptr<ui::Button> musicBtn() const { return musicBtn_.lock(); }
  std::shared_ptr<ui::Button> deviceBtn() const { return deviceBtn_.lock(); }
  std::shared_ptr<ui::Button> saveButton() const { return saveButton_.lock(); }
  const std::vector<std::shared_ptr<MyButton>>& weekdays() const { return weekdays_; }
  const std::vector<std::shared_ptr<ui::LayoutConstraint>>& gapConstraints() const { return weekdayRow_.gaps; }
  const std::shared_ptr<ui::LayoutConstraint>& buttonWidth() const { return weekdayRow_.width; }
  automation::EditorSections& dataSource() { return sections_; }
  const automation::Actions& deviceArr() const { return deviceArr_; }
  const automation::Songs& musicList() const { return musicList_; }
  std::shared_ptr<ListView> openChooserView() const { return chooser_.lock(); }
  std::shared_ptr<TimePickView> openTimePickerView() const { return timePicker_.lock(); }

 private:
  void loadData();
  void searchMusicState();
  void closeOverlays();
  void getTime(long tag, const std::string& time);

  std::shared_ptr<SafeManagerModel> model_;
  std::weak_ptr<ui::TextField> nameTF_;
  std::weak_ptr<ui::Label> startLabel_, endLabel_;
  std::weak_ptr<MyButton> noticeBtn_, messageBtn_;
  std::weak_ptr<ui::TableView> tableView_;
  std::weak_ptr<ui::Button> musicBtn_, deviceBtn_, saveButton_;
  automation::WeekdayRow weekdayRow_;
  std::vector<std::shared_ptr<MyButton>> weekdays_;
  automation::EditorSections sections_;
  automation::Actions deviceArr_;
  automation::Songs musicList_;
  std::weak_ptr<ListView> chooser_;
  std::weak_ptr<TimePickView> timePicker_;
};
