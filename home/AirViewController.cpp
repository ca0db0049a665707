/*
 * Lays out the air conditioner's remote and turns its controls into key codes. Temperature can be
 * set on the wheel or in a picker, mode and fan speed in pickers, and these paths end in keyStep,
 * while the two switches go to pressPower. Tags link the views: option button 500 + i opens picker
 * 100 + i, whose answer fills label 600 + i and, for mode and speed, icon 700 + i. The nine
 * temperatures in pickArr_ repeat endlessly along the wheel, so a row's meaning is its remainder
 * by nine.
 */
#include "home/AirViewController.h"

#include <array>

#include "core/appliance_key_code.h"
#include "platform/foundation/localization.h"
#include "platform/ui/image.h"
#include "platform/ui/window.h"

namespace {

// The text is both what the picker shows and the key by which its answer is found again, so the
// texts must differ from one another.
struct Option {
  const char* text;
  const char* icon;
};
// Fan speeds (0-3), then modes (4-7); the code is 156 + index.
constexpr std::array<Option, 8> kOptions = {{{"风速一", "air_speed1"},
                                             {"风速二", "air_speed2"},
                                             {"风速三", "air_speed3"},
                                             {"高速", "air_speed4"},
                                             {"制冷", "air_mode_zl_lg"},
                                             {"制热", "air_mode_zr_lg"},
                                             {"干燥", "air_mode_gz_lg"},
                                             {"通风", "air_mode_tf_lg"}}};

constexpr const char* kDegreeSign = "\u2103";

// The first n UTF-8 characters of text (fewer when it is shorter).
std::string firstCharacters(const std::string& text, int n) {
  // Steps over one lead byte and then its continuation bytes (10xxxxxx), so no character is cut in
  // half. With n = 2, the five bytes of "26" plus the degree sign give "26".
  std::size_t i = 0;
  for (int c = 0; c < n && i < text.size(); ++c) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

}  // namespace

void AirViewController::viewDidLoad() {
  ParentCtlViewController::viewDidLoad();
  setTag(16);
  setPower(flag != 0);

  // Emptied first so that a repeated load cannot double the entries: the wheel arithmetic counts
  // on exactly nine.
  pickArr_.clear();
  for (unsigned long t = 18; t <= 30; ++t) {
    // Even degrees up to 26, then each degree to 30.
    if (t > 26 || t % 2 == 0) pickArr_.push_back(std::to_string(t));
  }

  const double w = ui::Screen::mainScreen().bounds().size.width;
  auto addButton = [&](long tag, const std::string& title, ui::Rect frame, void (AirViewController::*action)(ui::Button*)) {
    auto b = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    b->setTag(tag);
    b->setTitle(title, ui::ControlStateNormal);
    b->addTarget(self<AirViewController>(), action, ui::ControlEventTouchUpInside);
    view()->addSubview(b);
  };
  addButton(kOffSwitchTag, "关", ui::Rect(20, 80, 60, 44), &AirViewController::switchBtnHandle);
  addButton(kOnSwitchTag, "开", ui::Rect(w - 80, 80, 60, 44), &AirViewController::switchBtnHandle);

  tempLabel_ = std::make_shared<ui::Label>(ui::Rect(100, 80, w - 200, 44));
  tempLabel_->setTextAlignment(ui::TextAlignment::Center);
  view()->addSubview(tempLabel_);

  tempPickView_ = std::make_shared<ui::PickerView>(ui::Rect(w / 2 - 60, 130, 120, 150));
  tempPickView_->setDataSource(self<AirViewController>());
  tempPickView_->setDelegate(self<AirViewController>());
  tempPickView_->setShowsSelectionIndicator(true);
  view()->addSubview(tempPickView_);
  // Row 9 is the second round's first entry, "18", so there are rows to turn to on both sides.
  tempPickView_->selectRow(9, 0, true);

  // Option buttons 500-502 with their labels 600-602; the mode and fan-speed icons 701 and 702.
  const char* titles[] = {"air_dia_tem", "air_dia_mode", "air_dia_speed"};
  const double col = (w - 40) / 3;
  for (long i = 0; i < 3; ++i) {
    const double x = 20 + col * static_cast<double>(i);
    addButton(500 + i, fnd::localized(titles[i]), ui::Rect(x, 300, col - 10, 44), &AirViewController::controlBtnHandle);
    auto label = std::make_shared<ui::Label>(ui::Rect(x, 350, col - 10, 30));
    label->setTag(600 + i);
    label->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(label);
    // The temperature has no icon, so tag 700 is not used.
    if (i > 0) {
      auto icon = std::make_shared<ui::ImageView>(ui::Rect(x + (col - 50) / 2, 390, 40, 40));
      icon->setTag(700 + i);
      view()->addSubview(icon);
    }
  }
}

void AirViewController::switchBtnHandle(ui::Button* sender) {
  if (!sender) return;
  const bool off = sender->tag() == kOffSwitchTag;
  pressPower(!off, off ? ApplianceKeyCode::kOff : ApplianceKeyCode::kOn);
}

void AirViewController::controlBtnHandle(ui::Button* sender) {
  // The options do nothing while the appliance is off; the switches have no such test.
  if (!sender || flag == 0) return;
  // Button tags 500 to 502 become picker tags 100 to 102, which come back with the answer in
  // numPickViewDidClickButtonTitle.
  const long pickerTag = sender->tag() - 400;
  std::vector<std::string> keys;
  std::string title;
  switch (pickerTag) {
    case 100:
      title = fnd::localized("air_dia_tem");
      for (const auto& t : pickArr_) keys.push_back(t + kDegreeSign);
      break;
    case 101:
      title = fnd::localized("air_dia_mode");
      for (std::size_t k = 4; k < 8; ++k) keys.push_back(kOptions[k].text);
      break;
    case 102:
      title = fnd::localized("air_dia_speed");
      for (std::size_t k = 0; k < 4; ++k) keys.push_back(kOptions[k].text);
      break;
    default: return;
  }
  openPicker(title, std::move(keys), pickerTag);
}

// Takes the picker's answer: shows it in the label, then finds the value behind the text and sends
// its key. A text that matches no entry sends nothing.
void AirViewController::numPickViewDidClickButtonTitle(const std::string& title, long tag) {
  if (auto* label = dynamic_cast<ui::Label*>(view()->viewWithTag(tag + 500))) label->setText(title);
  if (tag == 100) {
    // All temperatures have two digits, so this strips the degree sign that controlBtnHandle
    // added.
    const std::string degrees = firstCharacters(title, 2);
    for (std::size_t k = 0; k < pickArr_.size(); ++k) {
      if (pickArr_[k] != degrees) continue;
      // Turned by the program: not a settle of the user's, so nothing else follows from it.
      tempPickView_->selectRow(static_cast<long>(k) + 9, 0, true);
      keyStep(ApplianceKeyCode::temperature(std::stol(degrees)));
      return;
    }
    return;
  }
  for (std::size_t k = 0; k < kOptions.size(); ++k) {
    if (title != kOptions[k].text) continue;
    if (auto* icon = dynamic_cast<ui::ImageView*>(view()->viewWithTag(tag + 600))) {
      icon->setImage(ui::Image::imageNamed(kOptions[k].icon));
    }
    // The table's order is the code order: index 4, the first mode, gives kFanSpeed1 + 4.
    keyStep(ApplianceKeyCode::kFanSpeed1 + static_cast<int64_t>(k));
    return;
  }
}

std::string AirViewController::titleForRow(ui::PickerView&, long row, long) {
  if (pickArr_.empty() || row < 0) return {};
  // Row 13 gives 13 % 9 = 4, which is "26"; the last row, 16383, gives 3, which is "24".
  return pickArr_[static_cast<std::size_t>(row) % pickArr_.size()];
}

void AirViewController::didSelectRow(ui::PickerView&, long row, long) {
  if (row < 0 || pickArr_.empty()) return;
  // Recentred even when the appliance is off, so the wheel never runs out of rows; the label and
  // the key follow only when it is on.
  pickerViewLoaded(row);
  if (flag == 0) return;
  const std::string& t = pickArr_[static_cast<std::size_t>(row) % pickArr_.size()];
  tempLabel_->setText(t + kDegreeSign);
  keyStep(ApplianceKeyCode::temperature(std::stol(t)));
}

void AirViewController::pickerViewLoaded(long row) {
  // 8190 is 910 * 9, close to the middle of the 16384 rows, so adding it keeps the remainder: row
  // 13 becomes 8194, still "26". The jump is not animated, so the wheel seems to stand still. Both
  // numbers depend on pickArr_ having nine entries.
  tempPickView_->selectRow(row % 9 + 8190, 0, false);
}
