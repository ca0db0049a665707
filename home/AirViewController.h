// The air conditioner's remote: on and off switches (accepted in any power state), a temperature
// wheel that turns without end, and three pickers (temperature, mode, fan speed) opened by option
// buttons while the appliance is on. Each accepted control goes through the key step.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "home/ParentCtlViewController.h"
#include "platform/ui/picker_view.h"

class AirViewController : public ParentCtlViewController,
                          public ui::PickerViewDataSource,
                          public ui::PickerViewDelegate {
 public:
  static constexpr long kWheelRows = 16384;
  static constexpr long kOffSwitchTag = 900;
  static constexpr long kOnSwitchTag = 901;

  // "18", "20", "22", "24", "26", "27", "28", "29", "30": built at load.
  const std::vector<std::string>& pickArr() const { return pickArr_; }
  ui::PickerView* tempPickView() const { return tempPickView_.get(); }
  ui::Label* tempLabel() const { return tempLabel_.get(); }

  void viewDidLoad() override;

  void switchBtnHandle(ui::Button* sender);
  void controlBtnHandle(ui::Button* sender);
  void numPickViewDidClickButtonTitle(const std::string& title, long tag) override;

  long numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
  long numberOfRowsInComponent(ui::PickerView&, long) override { return kWheelRows; }
  std::string titleForRow(ui::PickerView&, long row, long component) override;
  double rowHeightForComponent(ui::PickerView&, long) override { return 50; }
  void didSelectRow(ui::PickerView& picker, long row, long component) override;
  // Keeps the wheel near its middle with the same temperature under the indicator.
  void pickerViewLoaded(long row);

 private:
  std::vector<std::string> pickArr_;
  std::shared_ptr<ui::PickerView> tempPickView_;
  std::shared_ptr<ui::Label> tempLabel_;
};
