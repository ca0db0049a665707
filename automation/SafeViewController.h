#pragma once
// The sensor form ("Safe" in "MainStoryboard_iPhone"): adds an alarm sensor to the host. The user
// names it, marks one of seven kinds, picks how the host knows it (A: by a code the host learns in
// a pairing step, or typed; B: no code), may pair it, sets the siren and message flags and saves.
// Pairing is KeywordSecurity Active 34, the save Active 14; the form only adds.
//
// Pairing shows a busy HUD and starts a 10 s time-out (each tap replaces it); a successful pairing
// reply fills in the learnt code and stops it, otherwise it shows the time-out cross. The time-out
// holds the form weakly and is stopped when the form leaves the screen.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/parent_view_controller.h"
#include "core/save_confirmation.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/button.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

class SafeViewController : public SubOfParentViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public ui::TextFieldDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "Safe";
  static constexpr int64_t kWriteTag = 6;
  static constexpr int64_t kActivePairing = 34;
  static constexpr double kPairingTimeout = 10;  // seconds
  // viewToAdd's constant while type A is marked, and otherwise.
  static constexpr double kRoomForPairing = 62;
  static constexpr double kRoomWithoutPairing = 12;
  static constexpr long kKindCount = 7;
  // The kinds' title keys and the DeviceTypeCode each is saved with, by row.
  static const char* const kKindTitleKeys[kKindCount];
  static constexpr int64_t kKindTypes[kKindCount] = {402, 403, 404, 405, 407, 408, 499};

  ~SafeViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  // Actions.
  void seletCellClicked(ui::Button* sender);
  void deviceTypeChoose(ui::Button* sender);
  void alarmTypeChoose(ui::Button* sender);
  void connectAlarm(ui::Button* sender);
  void saveBtnClicked(ui::Button* sender);
  // The pairing time-out.
  void showStateView();

  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void saveAnswered(const fnd::Value& reply, bool covered) override;
  bool textFieldShouldReturn(ui::TextField& field) override;

  long numberOfRowsInSection(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override;
  void didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& p) override;

  // Outlets and state.
  std::shared_ptr<ui::TextField> nameTF() const { return nameTF_.lock(); }
  std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
  std::shared_ptr<ui::Button> ATypeButton() const { return ATypeButton_.lock(); }
  std::shared_ptr<ui::Button> BTypeButton() const { return BTypeButton_.lock(); }
  std::shared_ptr<ui::Button> connectAlarmBtn() const { return connectAlarmBtn_.lock(); }
  std::shared_ptr<ui::TextField> deviceSignTF() const { return deviceSignTF_.lock(); }
  std::shared_ptr<ui::Button> noticeBtn() const { return noticeBtn_.lock(); }
  std::shared_ptr<ui::Button> messageBtn() const { return messageBtn_.lock(); }
  std::shared_ptr<ui::Button> saveButton() const { return saveButton_.lock(); }
  std::shared_ptr<ui::LayoutConstraint> viewToAdd() const { return viewToAdd_.lock(); }
  const std::vector<int>& dataSource() const { return dataSource_; }
  // Whether the pairing time-out runs.
  bool pairingTimerRuns() const { return timer_.pending(); }

 private:
  void loadData();
  void stopTimer();
  void dismissHud();

  std::weak_ptr<ui::TextField> nameTF_, deviceSignTF_;
  std::weak_ptr<ui::TableView> tableView_;
  std::weak_ptr<ui::Button> ATypeButton_, BTypeButton_, connectAlarmBtn_, noticeBtn_, messageBtn_, saveButton_;
  std::weak_ptr<ui::LayoutConstraint> viewToAdd_;
  std::vector<int> dataSource_;
  std::vector<std::string> titleArr_;
  long lastIndex_ = 0;
  std::optional<std::string> lastStr_;
  std::weak_ptr<ui::Button> lastBtn_;
  fnd::TimerHandle timer_;
  // The add this form sent: only its own answer closes the form (a new sensor has no id yet, so the
  // first answer after the save is its own).
  SaveConfirmation save_{"alarm_id", "name", {}};  // adds only
};
