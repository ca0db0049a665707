#pragma once
// The schedule editor ("Schedule"): adds a schedule (opration 1, no model) or changes one (opration
// 0, the list's ScheduleManagerModel) and stores it on the host with one KeywordTimer request that
// carries the whole schedule: name, time of day, weekdays, songs, and the device and alarm-sensor
// actions, each with its item-by-item code.
//
// Three sections as in the scene editor: songs, device actions, alarm-sensor actions (a stored
// action goes among the device actions when the home has a device of its id and name, else among
// the sensor actions with type 400). The time label opens the time picker. An edit sends the
// schedule's current on/off state, as the home knows it, so saving never switches it off. The
// screen itself is automation::WeekdayEditorScreen.
#include <memory>
#include <vector>

#include "automation/AutomationEditorCommon.h"

class ScheduleViewController : public automation::WeekdayEditorScreen {
 public:
  static constexpr const char* kStoryboardIdentifier = "Schedule";
  static constexpr int64_t kWriteTag = 5;
  static constexpr const char* kNewTime = "00:00";
  enum Section : long { kSongs = 0, kDevices = 1, kAlarms = 2 };

  ScheduleViewController();

  // The schedule to change: a ScheduleManagerModel; a record of another type is ignored.
  void setModel(std::shared_ptr<fnd::Record> model) override;
  const std::shared_ptr<ScheduleManagerModel>& model() const { return model_; }

  // The storyboard scene's fixed parts.
  void loadView() override;
  void viewDidLoad() override;

  // Actions.
  void deletDeviceClicked(ui::Button* sender) { deleteRow(sender); }
  void saveButtonClicked(ui::Button* sender);
  void chooseTime();

  // The save's MsgData (the codes are written into the actions).
  fnd::Value getMsgDataWithActive(int64_t active) override;

  // Outlets and state, for the screen's own use and for tests.
  std::shared_ptr<ui::Label> timeLabel() const { return timeLabel_.lock(); }
  std::shared_ptr<ui::Button> musicBtn() const { return chooserButton(kSongs); }
  std::shared_ptr<ui::Button> deviceBtn() const { return chooserButton(kDevices); }
  std::shared_ptr<ui::Button> alarmBtn() const { return chooserButton(kAlarms); }
  automation::EditorSections& dataSource() { return sections(); }
  const automation::Actions& deviceArr() const { return loadedDevices(); }
  const automation::Actions& alarmArr() const { return loadedSensors(); }

 private:
  void loadData() override;
  // The on/off state an edit keeps: the home's for this timer_id, else the listed record's.
  fnd::Value currentState() const;

  std::shared_ptr<ScheduleManagerModel> model_;
  std::weak_ptr<ui::Label> timeLabel_;
};
