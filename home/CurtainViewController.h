// The curtain (300) and rolling-screen (other types) screen. A curtain's slider sets its position
// and its release sends it; a rolling screen's slider is a progress bar of its travel time in
// seconds, advanced or rewound once a second while it travels, the label showing the elapsed share.
// Four command buttons by tag: 500 close, 501 open, 502 stop, 503 reverse. The bar holds a reverse
// button (curtain) or "+" (rolling screen), which opens the travel-time picker.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "core/model_records.h"
#include "core/screen_inputs.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/slider.h"
#include "platform/ui/view_controller.h"

// The travel-time picker: minutes 0-1 and seconds 0-59 on two endless wheels over a dimmed screen.
class CountTimePickView : public ui::View, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
 public:
  static constexpr long kWheelRows = 16384;

  explicit CountTimePickView(const ui::Rect& frame);
  // Builds the views; called once the picker is owned by a shared_ptr.
  void build();

  std::vector<std::string> leftArr;   // "0", "1"
  std::vector<std::string> rightArr;  // "0" ... "59"
  std::string minStr, secStr;         // the titles last chosen, empty until a wheel turns

  ui::PickerView* timePick() const { return timePick_.get(); }
  ui::Button* clearBtn() const { return clearBtn_.get(); }
  ui::View* panel() const { return panel_.get(); }

  long numberOfComponentsInPickerView(ui::PickerView&) override { return 2; }
  long numberOfRowsInComponent(ui::PickerView&, long) override { return kWheelRows; }
  std::string titleForRow(ui::PickerView&, long row, long component) override;
  double rowHeightForComponent(ui::PickerView&, long) override { return 50; }
  void didSelectRow(ui::PickerView& picker, long row, long component) override;
  // Re-centres both wheels with the same titles under the indicator.
  void pickerViewLoaded(long component);
  // The dimmed background: slides out and goes, nothing sent.
  void tapHandle();
  // Slides out over 0.3 s and leaves the window.
  void slideOut();

 private:
  const std::vector<std::string>& list(long component) const { return component == 0 ? leftArr : rightArr; }
  std::shared_ptr<ui::PickerView> timePick_;
  std::shared_ptr<ui::Button> clearBtn_;
  std::shared_ptr<ui::View> panel_;
  bool leaving_ = false;
};

class CurtainViewController : public ui::ViewController, public singelSocketDelegate, public ScreenInputs {
 public:
  std::shared_ptr<DeviceModel> model;
  std::shared_ptr<SingelSocket> singelSocket;
  float flagSliderValue = 0;

  void setModel(std::shared_ptr<fnd::Record> record) override;

  int64_t tag() const { return builder_.tag(); }
  ui::Slider* curSlider() const { return curSlider_.get(); }
  ui::Label* numLabel() const { return numLabel_.get(); }
  ui::Label* startLabel() const { return startLabel_.get(); }
  ui::Label* endLabel() const { return endLabel_.get(); }
  // "open", "close", or nothing while no progress timer runs.
  std::optional<std::string> timerDirection() const;
  std::shared_ptr<CountTimePickView> countTimePickView() const { return picker_.lock(); }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void controlBtnHandle(ui::Button* sender);
  void sliderChange(ui::Slider* sender);
  void sendCurtainTurnRound(ui::Button* sender);
  void showCountTimeView();
  void getTime(ui::Button* sender);
  void changeSliderValueByTimer();
  bool sendDataWithKeyword(const fnd::Value& keyword, const fnd::Value& active, const fnd::Value& direction,
                           const fnd::Value& msgData);
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;

 private:
  bool isCurtain() const;
  void send(int64_t active, std::optional<int64_t> bar = std::nullopt);
  void startTimer(const std::string& direction);
  void stopTimer();
  void showPercent(double percent);
  // A position report for this device: a curtain's slider takes the position; a rolling screen's
  // takes it as a share of its travel time.
  void applyPosition(const fnd::Value& bar);

  CloudRequestBuilder builder_{kCurtainScreenWriteTag};
  std::shared_ptr<ui::Slider> curSlider_;
  std::shared_ptr<ui::Label> numLabel_, startLabel_, endLabel_;
  fnd::TimerHandle timer_;
  std::string timerInfo_;
  std::weak_ptr<CountTimePickView> picker_;
};
