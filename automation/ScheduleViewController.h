#pragma once
// The schedule editor ("Schedule"): adds a schedule (opration 1, no model) or changes one (opration
// 0, the list's ScheduleManagerModel) and stores it on the host with one KeywordTimer request that
// carries the whole schedule: name, time of day, weekdays, songs, and the device and alarm-sensor
// actions, each with its item-by-item code.
//
// Three sections as in the scene editor: songs, device actions, alarm-sensor actions (a stored
// action goes among the device actions when the home has a device of its id and name, else among
// the sensor actions with type 400). The time label opens the time picker. An edit sends the
// schedule's current on/off state, as the home knows it, so saving never switches it off.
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

class ScheduleViewController : public SubOfParentViewController,
                               public ListViewDelegate,
                               public MyButtonDelegate,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::TextFieldDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "Schedule";
  static constexpr int64_t kWriteTag = 5;
  static constexpr const char* kNewTime = "00:00";
  enum Section : long { kSongs = 0, kDevices = 1, kAlarms = 2 };

  ScheduleViewController();
  ~ScheduleViewController() override;

  // The schedule to change: a ScheduleManagerModel; a record of another type is ignored.
  void setModel(std::shared_ptr<fnd::Record> model) override;
  const std::shared_ptr<ScheduleManagerModel>& model() const { return model_; }

  // The storyboard scene's fixed parts.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void updateViewConstraints() override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

  // Actions.
  void rightBarButtonClick();
  void chooseMusicORDevice(ui::Button* sender);
  void deletDeviceClicked(ui::Button* sender);
  void saveButtonClicked(ui::Button* sender);
  void speradTableSection(long section);
  void chooseTime();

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

  // The save's MsgData (the codes are written into the actions).
  fnd::Value getMsgDataWithActive(int64_t active);

  // Outlets and state, for the screen's own use and for tests.
  std::shared_ptr<ui::TextField> nameTF() const { return nameTF_.lock(); }
  std::shared_ptr<ui::Label> timeLabel() const { return timeLabel_.lock(); }
  std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
  std::shared_ptr<ui::Button> musicBtn() const { return musicBtn_.lock(); }
  std::shared_ptr<ui::Button> deviceBtn() const { return deviceBtn_.lock(); }
  std::shared_ptr<ui::Button> alarmBtn() const { return alarmBtn_.lock(); }
  std::shared_ptr<ui::Button> saveButton() const { return saveButton_.lock(); }
  const std::vector<std::shared_ptr<MyButton>>& weekdays() const { return weekdays_; }
  const std::vector<std::shared_ptr<ui::LayoutConstraint>>& gapConstraints() const { return weekdayRow_.gaps; }
  const std::shared_ptr<ui::LayoutConstraint>& buttonWidth() const { return weekdayRow_.width; }
  automation::EditorSections& dataSource() { return sections_; }
  const automation::Actions& deviceArr() const { return deviceArr_; }
  const automation::Actions& alarmArr() const { return alarmArr_; }
  const automation::Songs& musicList() const { return musicList_; }
  std::shared_ptr<ListView> openChooserView() const { return chooser_.lock(); }
  std::shared_ptr<TimePickView> openTimePickerView() const { return timePicker_.lock(); }

 private:
  void loadData();
  void searchMusicState();
  void closeOverlays();
  // The on/off state an edit keeps: the home's for this timer_id, else the listed record's.
  fnd::Value currentState() const;

  std::shared_ptr<ScheduleManagerModel> model_;
  std::weak_ptr<ui::TextField> nameTF_;
  std::weak_ptr<ui::Label> timeLabel_;
  std::weak_ptr<ui::TableView> tableView_;
  std::weak_ptr<ui::Button> musicBtn_, deviceBtn_, alarmBtn_, saveButton_;
  automation::WeekdayRow weekdayRow_;
  std::vector<std::shared_ptr<MyButton>> weekdays_;
  automation::EditorSections sections_;
  automation::Actions deviceArr_, alarmArr_;
  automation::Songs musicList_;
  std::weak_ptr<ListView> chooser_;
  std::weak_ptr<TimePickView> timePicker_;
};
