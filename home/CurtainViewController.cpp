/*
 * Drives a curtain or a rolling screen over the shared socket and shows where it stands. Button
 * presses, slider releases and the chosen travel time all pass through send, which builds one
 * message about the current device. For a rolling screen, a one-second timer moves the slider as
 * an estimate, and reports arriving in dataFromServer correct it through applyPosition. The
 * percent label is also state: getTime reads it back to keep the position when the travel time
 * changes. The time picker lives in the window, not in this screen's view, so it has to be removed
 * when the screen goes.
 */
#include "home/CurtainViewController.h"

#include <cmath>
#include <cstdio>

#include "core/cloud_message.h"
#include "platform/foundation/localization.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

ui::Size screenSize() { return ui::Screen::mainScreen().bounds().size; }

// Used both for outgoing commands and to recognise their replies, while state pushes carry the
// second keyword and are only received.
constexpr int64_t kKeywordCurtain = 1280;
constexpr int64_t kKeywordStatePush = 12544;

}  // namespace

// --- Picker

CountTimePickView::CountTimePickView(const ui::Rect& frame) : ui::View(frame) {
  // The position in each list equals the number it shows, and titleForRow repeats the lists to
  // fill the wheel.
  leftArr = {"0", "1"};
  for (long s = 0; s < 60; ++s) rightArr.push_back(std::to_string(s));
}

void CountTimePickView::build() {
  const double w = screenSize().width, h = screenSize().height;
  auto dim = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
  dim->setBackgroundColor(ui::Color::blackColor());
  dim->setAlpha(0.4);
  // The picker owns the dimmed view, which owns the recognizer and its closure; a strong pointer
  // here would close that circle and keep the picker alive.
  std::weak_ptr<CountTimePickView> weak = self<CountTimePickView>();
  dim->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::Object*) {
    if (auto p = weak.lock()) p->tapHandle();
  }));
  // Added before the panel, so it lies beneath it and the panel covers its middle.
  addSubview(dim);

  // The panel is half the screen high and its parts add up to that: on a height of 600 the title
  // takes 50, the wheels 200 and the button 50, making 300.
  panel_ = std::make_shared<ui::View>(ui::Rect(10, h / 4, w - 20, h / 2));
  panel_->setBackgroundColor(ui::Color::whiteColor());
  panel_->layer().cornerRadius = 8;
  addSubview(panel_);

  auto title = std::make_shared<ui::Label>(ui::Rect(10, 0, (w - 20) / 3, h / 12));
  title->setText(fnd::localized("time_select"));
  title->setTextColor(ui::Color::grayColor());
  title->setFont(ui::Font::systemFontOfSize(20));
  panel_->addSubview(title);

  timePick_ = std::make_shared<ui::PickerView>(ui::Rect(0, h / 12, w - 20, h / 3));
  timePick_->setBackgroundColor(ui::Color::lightGrayColor());
  timePick_->setShowsSelectionIndicator(true);
  timePick_->setDataSource(self<CountTimePickView>());
  timePick_->setDelegate(self<CountTimePickView>());
  panel_->addSubview(timePick_);
  const char* units[] = {"min", "sec"};
  for (int i = 0; i < 2; ++i) {
    auto unit = std::make_shared<ui::Label>(ui::Rect(i * (w - 20) / 2, h / 12, (w - 20) / 2 - 10, h / 3));
    unit->setText(fnd::localized(units[i]));
    unit->setFont(ui::Font::systemFontOfSize(20));
    unit->setTextAlignment(ui::TextAlignment::Right);
    // The unit labels lie on top of the wheels, so they must let touches through or the wheels
    // could not be turned there.
    unit->setUserInteractionEnabled(false);
    panel_->addSubview(unit);
  }
  clearBtn_ = std::make_shared<ui::Button>(ui::Rect(0, 5 * h / 12, w - 20, h / 12), ui::ButtonType::Custom);
  clearBtn_->setTitle(fnd::localized("determine"), ui::ControlStateNormal);
  clearBtn_->setTitleColor(ui::Color::blackColor(), ui::ControlStateNormal);
  clearBtn_->titleLabel().setFont(ui::Font::systemFontOfSize(17));
  panel_->addSubview(clearBtn_);

  // Both rows show "0", since 2 % 2 and 60 % 60 are 0, and each leaves one full round of titles
  // above it to scroll back into.
  timePick_->selectRow(2, 0, true);
  timePick_->selectRow(60, 1, true);
}

std::string CountTimePickView::titleForRow(ui::PickerView&, long row, long component) {
  const auto& l = list(component);
  if (l.empty() || row < 0) return {};
  // The wheel has far more rows than titles, so the row wraps round: row 125 of the seconds shows
  // "5".
  return l[static_cast<std::size_t>(row) % l.size()];
}

void CountTimePickView::pickerViewLoaded(long) {
  for (long c = 0; c < 2; ++c) {
    const long count = static_cast<long>(list(c).size());
    const long selected = timePick_->selectedRowInComponent(c);
    if (count == 0 || selected < 0) continue;
    // Jumps to the row with the same title nearest the start of the middle round, so the wheel
    // does not run out. For seconds, 8192 / 60 is 136, so row 125 becomes 8160 + 5 = 8165, still
    // "5". The move is not animated, which keeps it from being seen as a turn.
    timePick_->selectRow(count * (8192 / count) + selected % count, c, false);
  }
}

void CountTimePickView::didSelectRow(ui::PickerView&, long row, long component) {
  // Re-centring first does no harm to the choice: row still holds the number passed in, and it
  // wraps to the same title as the new one.
  pickerViewLoaded(component);
  const auto& l = list(component);
  if (l.empty() || row < 0) return;
  const std::string& chosen = l[static_cast<std::size_t>(row) % l.size()];
  (component == 0 ? minStr : secStr) = chosen;
}

void CountTimePickView::tapHandle() { slideOut(); }

void CountTimePickView::slideOut() {
  // A second tap during the animation would start another slide, so only the first call goes on.
  if (leaving_) return;
  leaving_ = true;
  const double w = screenSize().width, h = screenSize().height;
  // The strong pointer keeps the picker alive until the completion has taken it out of its
  // superview.
  auto keep = self<CountTimePickView>();
  ui::View::animateWithDuration(0.3, [keep, w, h] { keep->setFrame(ui::Rect(w, 0, w, h)); },
                                [keep](bool) { keep->removeFromSuperview(); });
}

// --- Screen

void CurtainViewController::setModel(std::shared_ptr<fnd::Record> record) {
  if (auto device = std::dynamic_pointer_cast<DeviceModel>(record)) {
    model = std::move(device);
  } else if (record) {
    std::fprintf(stderr, "curtain screen: a record that is no device was not taken\n");
  }
}

bool CurtainViewController::isCurtain() const {
  // Without a model this is false, so the screen then takes the rolling-screen path.
  return model && fnd::isEqual(model->device_type(), fnd::Value(300));
}

std::optional<std::string> CurtainViewController::timerDirection() const {
  // A timer that has finished or been cancelled counts as no direction, whatever timerInfo_ still
  // holds.
  if (!timer_ || !timer_.pending()) return std::nullopt;
  return timerInfo_;
}

void CurtainViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  if (auto* nav = navigationController()) nav->setInteractivePopGestureEnabled(false);
  singelSocket = SingelSocket::sharedInstance();
  // Makes this screen the receiver of socket messages, which is how dataFromServer gets called.
  singelSocket->setDelegate(self<CurtainViewController>());
  setTitle(fnd::localized("curtain"));

  const double w = screenSize().width;
  auto addLabel = [&](ui::Rect frame) {
    auto l = std::make_shared<ui::Label>(frame);
    view()->addSubview(l);
    return l;
  };
  numLabel_ = addLabel(ui::Rect(w / 2 - 50, 100, 100, 30));
  numLabel_->setTextAlignment(ui::TextAlignment::Center);
  startLabel_ = addLabel(ui::Rect(10, 140, 40, 30));
  endLabel_ = addLabel(ui::Rect(w - 50, 140, 40, 30));
  curSlider_ = std::make_shared<ui::Slider>(ui::Rect(50, 140, w - 100, 30));
  curSlider_->setMinimumValue(0);
  curSlider_->setMaximumValue(100);
  view()->addSubview(curSlider_);
  const char* keys[] = {"close", "open", "stop", "reverse"};
  for (long i = 0; i < 4; ++i) {
    auto b = std::make_shared<ui::Button>(ui::Rect(10 + i * (w - 20) / 4, 200, (w - 20) / 4 - 10, 44),
                                          ui::ButtonType::Custom);
    // The tags follow the order of keys, and controlBtnHandle picks the command from them, so
    // reordering the titles would change what each button sends.
    b->setTag(500 + i);
    b->setTitle(fnd::localized(keys[i]), ui::ControlStateNormal);
    b->addTarget(self<CurtainViewController>(), &CurtainViewController::controlBtnHandle, ui::ControlEventTouchUpInside);
    view()->addSubview(b);
  }

  // The position from the stored state, whatever its kind: 0 -> 0, 1 -> 100, n -> n.
  const double state = model ? fnd::asDouble(model->device_state()) : 0;
  curSlider_->setValue(state == 1 ? 100 : state);
  showPercent(curSlider_->value());
  curSlider_->setThumbImage(ui::Image::imageNamed("slider_point"), ui::ControlStateNormal);
  curSlider_->addTarget(self<CurtainViewController>(), &CurtainViewController::sliderChange, ui::ControlEventTouchUpInside);

  std::weak_ptr<CurtainViewController> weak = self<CurtainViewController>();
  if (isCurtain()) {
    auto round = std::make_shared<ui::Button>(ui::Rect(0, 0, 27, 18), ui::ButtonType::Custom);
    round->setImage(ui::Image::imageNamed("curtain_round"), ui::ControlStateNormal);
    round->addTarget(self<CurtainViewController>(), &CurtainViewController::sendCurtainTurnRound,
                     ui::ControlEventTouchUpInside);
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(round));
  } else {
    // A rolling screen discards the stored position set above and starts at 0. Its range is 150
    // one-second steps until getTime sets another, and touch is off because only the timer, the
    // picker and reports may move it.
    startLabel_->setText("0%");
    endLabel_->setText("100%");
    numLabel_->setText("0%");
    curSlider_->setValue(0);
    curSlider_->setMaximumValue(150);
    curSlider_->setUserInteractionEnabled(false);
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::initWithTitle("+", ui::BarButtonItem::Style::Plain, [weak](ui::Object*) {
          if (auto s = weak.lock()) s->showCountTimeView();
        }));
  }
  if (auto* nav = navigationController()) {
    auto& bar = nav->navigationBar();
    bar.setTintColor(ui::Color::whiteColor());
    bar.setTitleColor(ui::Color::whiteColor());
    bar.setTitleFontSize(20);
    bar.setBarTintColor(ui::Color::colorWithRed(0, 0.0235, 0.0353));
  }
}

void CurtainViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  // Ends the position estimate with the screen; coming back does not resume it.
  stopTimer();
  // The picker would otherwise stay over the next screen (the sign-in screen after a lost link).
  if (auto picker = picker_.lock()) picker->removeFromSuperview();
  picker_.reset();
}

bool CurtainViewController::sendDataWithKeyword(const fnd::Value& keyword, const fnd::Value& active,
                                                const fnd::Value& direction, const fnd::Value& msgData) {
  // Fetched on demand, so a command can also be sent before viewDidLoad has run.
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  return builder_.send(*singelSocket, keyword, active, direction, msgData);
}

// The meaning of bar depends on active: with 35 it is a position, with 43 a travel time in
// seconds. Commands without a value leave the key out entirely and do not send 0.
void CurtainViewController::send(int64_t active, std::optional<int64_t> bar) {
  fnd::Value d = fnd::Value::object();
  d["device_id"] = model ? model->device_id() : fnd::Value();
  d["room_id"] = model ? model->room_id() : fnd::Value();
  d["device_ipcam_ip"] = 0;
  d["device_type"] = model ? model->device_type() : fnd::Value();
  if (bar) d["bar"] = *bar;
  sendDataWithKeyword(kKeywordCurtain, active, 0, d);
}

void CurtainViewController::startTimer(const std::string& direction) {
  // Callers make sure no timer is running before they start one. The direction is set first
  // because each tick reads it.
  timerInfo_ = direction;
  std::weak_ptr<CurtainViewController> weak = self<CurtainViewController>();
  timer_ = fnd::MainQueue::main().repeat(std::chrono::seconds(1), [weak] {
    // The weak pointer lets the screen be destroyed while the timer is still scheduled; a late
    // tick then does nothing.
    if (auto s = weak.lock()) s->changeSliderValueByTimer();
  });
}

void CurtainViewController::stopTimer() {
  if (timer_) timer_.cancel();
  // An empty handle and a cleared direction make timerDirection report nothing, which
  // controlBtnHandle relies on when it reverses.
  timer_ = fnd::TimerHandle();
  timerInfo_.clear();
}

void CurtainViewController::controlBtnHandle(ui::Button* sender) {
  if (!sender) return;
  const long t = sender->tag();
  const int64_t active = t == 500 ? 0 : t == 501 ? 1 : t == 503 ? 42 : 2;
  if (isCurtain()) {
    // A curtain needs no estimate, so the command goes out alone, without the end checks below.
    send(active);
    return;
  }
  const double value = curSlider_->value();
  switch (t) {
    case 502: stopTimer(); break;
    case 501:
      // Already fully open, so neither the timer nor the command is started; the close case does
      // the same at 0.
      if (value >= curSlider_->maximumValue()) return;
      // Pressing open while closing stops the timer, which clears the direction, and the next line
      // then starts it the other way. Pressing open while opening leaves the running timer alone,
      // so the slider does not speed up, and only the command is repeated.
      if (timerDirection() == std::optional<std::string>("close")) stopTimer();
      if (!timerDirection()) startTimer("open");
      break;
    case 500:
      if (value == 0) return;
      if (timerDirection() == std::optional<std::string>("open")) stopTimer();
      if (!timerDirection()) startTimer("close");
      break;
    default: break;
  }
  send(active);
}

void CurtainViewController::changeSliderValueByTimer() {
  double value = curSlider_->value();
  if (timerInfo_ == "open") {
    // The end is tested before the step, so the tick that reaches 150 of 150 still updates the
    // label and the following one stops the timer.
    if (value >= curSlider_->maximumValue()) {
      stopTimer();
      return;
    }
    value += 1;
  } else {
    if (value <= 0) {
      stopTimer();
      return;
    }
    value -= 1;
  }
  curSlider_->setValue(value);
  const float max = static_cast<float>(curSlider_->maximumValue());
  // The label shows the share of the travel time, cut to a whole number: 50 of 150 seconds gives
  // 33%. A maximum of 0, possible when the picker is confirmed at 0:00, would divide by zero and
  // so shows 0.
  showPercent(max > 0 ? std::trunc(static_cast<float>(curSlider_->value()) * 100.0f / max) : 0);
}

void CurtainViewController::showPercent(double percent) {
  // Keep the form of a whole number followed by one character, since getTime strips the last
  // character and parses the rest.
  numLabel_->setText(std::to_string(static_cast<long long>(std::trunc(percent))) + "%");
}

void CurtainViewController::sliderChange(ui::Slider* sender) {
  if (!sender) return;
  const float value = static_cast<float>(sender->value());
  const auto v = static_cast<int64_t>(std::trunc(value));
  showPercent(static_cast<double>(v));
  // Only a release at least 1 away from the previous one is sent: after 40.2, a release at 40.9
  // sends nothing, while 41.3 sends 41. The label follows the slider either way.
  if (value - flagSliderValue >= 1 || value - flagSliderValue <= -1) send(35, v);
  flagSliderValue = value;
}

void CurtainViewController::sendCurtainTurnRound(ui::Button*) {
  if (isCurtain()) send(42);
}

void CurtainViewController::showCountTimeView() {
  auto window = ui::Application::sharedApplication().keyWindow();
  if (!window) return;
  // Removes a picker that is still up, so two never lie on top of each other.
  if (auto old = picker_.lock()) old->removeFromSuperview();
  const double w = screenSize().width, h = screenSize().height;
  // Placed one screen width to the right, so the animation below can slide it in.
  auto picker = std::make_shared<CountTimePickView>(ui::Rect(w, 0, w, h));
  picker->build();
  picker->clearBtn()->addTarget(self<CurtainViewController>(), &CurtainViewController::getTime,
                                ui::ControlEventTouchUpInside);
  window->addSubview(picker);
  // Only a weak pointer is kept: the window owns the picker, and once it leaves, picker_ locks to
  // null.
  picker_ = picker;
  std::weak_ptr<CountTimePickView> weak = picker;
  ui::View::animateWithDuration(0.3, [weak, w, h] {
    if (auto p = weak.lock()) p->setFrame(ui::Rect(0, 0, w, h));
  });
}

void CurtainViewController::getTime(ui::Button*) {
  auto picker = picker_.lock();
  if (!picker) return;
  // A wheel that was never turned leaves its string empty, which counts as 0. Minutes "1" and
  // seconds "30" give 90.
  auto number = [](const std::string& s) { return s.empty() ? 0 : fnd::asInt64(fnd::Value(s)); };
  const int64_t seconds = number(picker->minStr) * 60 + number(picker->secStr);
  // The new range goes in before the value, which is worked out for that range.
  curSlider_->setMaximumValue(static_cast<double>(seconds));
  std::string label = numLabel_->text();
  if (!label.empty()) label.pop_back();
  const int64_t percent = label.empty() ? 0 : fnd::asInt64(fnd::Value(label));
  // The share already travelled is kept and rescaled: a label of "40%" with 90 seconds puts the
  // slider at 36.
  curSlider_->setValue(static_cast<float>(percent) * static_cast<float>(seconds) / 100.0f);
  send(43, seconds);
  picker->slideOut();
}

void CurtainViewController::applyPosition(const fnd::Value& bar) {
  // A report without a position leaves the slider where it is.
  if (!bar.is_number()) return;
  const double position = fnd::asDouble(bar);
  if (isCurtain()) {
    curSlider_->setValue(position);
    showPercent(curSlider_->value());
    return;
  }
  // A rolling screen's position is a percentage of its travel.
  curSlider_->setValue(position * curSlider_->maximumValue() / 100);
  showPercent(position);
}

void CurtainViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto message = parseCloudMessage(data);
  if (!message) return;
  // The store receives the message before any filter, so news of other devices is kept even though
  // this screen ignores it.
  handToStore(*message, StoreRule::EveryMessage);
  if (!model || resultOf(*message) == 0) return;
  const fnd::Value& msg = fnd::lookup(*message, "MsgData");
  // The socket also delivers messages about other devices; without this test they would move this
  // slider.
  if (!msg.is_object() || !fnd::isEqual(fnd::lookup(msg, "device_id"), model->device_id())) return;
  const int64_t keyword = keywordOf(*message);
  const int64_t active = activeOf(*message);
  // A curtain reply counts only when the host did it: an offline host (-99) or a refusal neither
  // reversed nor moved the curtain.
  if (keyword == kKeywordCurtain && resultOf(*message) < 0) return;
  if (keyword == kKeywordStatePush && active == 35) {
    // Setting the slider from code does not run sliderChange, which is bound to the touch release,
    // so a report is not sent back as a command.
    applyPosition(fnd::lookup(msg, "bar"));
  } else if (keyword == kKeywordCurtain && active == 35 && msg.contains("bar")) {
    applyPosition(fnd::lookup(msg, "bar"));
  } else if (keyword == kKeywordCurtain && active == 42) {
    // Tells the user that the reversal was carried out; the slider and label stay as they are.
    auto alert = std::make_shared<ui::AlertView>(fnd::localized("tips"), fnd::localized("curtain_reversal"),
                                                 std::weak_ptr<ui::AlertViewDelegate>(), fnd::localized("determine"));
    alert->show();
  }
}
