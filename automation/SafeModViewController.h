#pragma once
// The security-mode editor ("SafeModViewController"): changes one security mode of the home, handed
// over by the settings list with opration 0, and stores it on the host with one KeywordSecurity
// modify that carries the whole mode: name, daily period, weekdays, siren and message flags, songs
// and every device action with its item-by-item code. Nothing adds a mode here: without a mode the
// save sends nothing.
//
// Unlike the scene and schedule editors it has two sections (songs, device actions), and every
// stored action is a device action typed by the first device of equal id (names are not compared);
// an action whose device has left the home keeps the type the host stored with it. Any own
// confirmation of its family closes it, but only a modify shows its success text. The start and
// end labels each open the time picker, which writes back into the label it was opened from. The
// screen itself is automation::WeekdayEditorScreen.
#include <memory>
#include <vector>

#include "automation/AutomationEditorCommon.h"

class SafeModViewController : public automation::WeekdayEditorScreen {
 public:
  static constexpr const char* kStoryboardIdentifier = "SafeModViewController";
  static constexpr const char* kCellIdentifier = "cell";
  static constexpr int64_t kWriteTag = 6;
  static constexpr long kStartLabelTag = 1000;
  enum Section : long { kSongs = 0, kDevices = 1 };

  SafeModViewController();

  // The mode to change: a SafeManagerModel; a record of another type is ignored.
  void setModel(std::shared_ptr<fnd::Record> model) override;
  const std::shared_ptr<SafeManagerModel>& model() const { return model_; }

  // The storyboard scene's fixed parts.
  void loadView() override;
  void viewDidLoad() override;

  // Actions.
  void deletButtonClick(ui::Button* sender) { deleteRow(sender); }
  void saveBtnClick(ui::Button* sender);
  void outputBtnClick(ui::Button* sender);
  void chooseTime(ui::Label* label);

  // The save's MsgData (the codes are written into the actions); null without a mode.
  fnd::Value getMsgDataWithActive(int64_t active) override;

  // Outlets and state, for the screen's own use and for tests.
  std::shared_ptr<ui::Label> startLabel() const { return startLabel_.lock(); }
  std::shared_ptr<ui::Label> endLabel() const { return endLabel_.lock(); }
  std::shared_ptr<MyButton> noticeBtn() const { return noticeBtn_.lock(); }
  std::shared_ptr<MyButton> messageBtn() const { return messageBtn_.lock(); }
  std::shared_ptr<ui::Button> musicBtn() const { return chooserButton(kSongs); }
  std::shared_ptr<ui::Button> deviceBtn() const { return chooserButton(kDevices); }
  automation::EditorSections& dataSource() { return sections(); }
  const automation::Actions& deviceArr() const { return loadedDevices(); }

 private:
  void loadData() override;
  void getTime(long tag, const std::string& time);

  std::shared_ptr<SafeManagerModel> model_;
  std::weak_ptr<ui::Label> startLabel_, endLabel_;
  std::weak_ptr<MyButton> noticeBtn_, messageBtn_;
};
