/*
 * Builds a timer row in code and fills it from a TimerModel. The content view owns the subviews
 * and the cell holds them weakly, so each is added there before its outlet is set, and every use
 * checks that the outlet still exists.
 */
#include "automation/TimerTableViewCell.h"

namespace {

std::string plainText(const fnd::Value& v) { return v.is_null() ? std::string() : fnd::asString(v); }

}  // namespace

std::shared_ptr<ui::TableViewCell> TimerTableViewCell::makePrototype() {
  auto cell = std::make_shared<TimerTableViewCell>();
  cell->setFrame(ui::Rect(0, 0, 320, 50));
  auto icon = std::make_shared<ui::ImageView>(ui::Rect(15, 10, 30, 30));
  auto name = std::make_shared<ui::Label>(ui::Rect(55, 5, 160, 22));
  auto time = std::make_shared<ui::Label>(ui::Rect(55, 27, 160, 18));
  auto button = std::make_shared<ui::Button>(ui::Rect(255, 10, 50, 30));
  cell->contentView()->addSubview(icon);
  cell->contentView()->addSubview(name);
  cell->contentView()->addSubview(time);
  cell->contentView()->addSubview(button);
  cell->setHeadImageView(icon);
  cell->setTimerName(name);
  cell->setTimeLabel(time);
  cell->setSwitchBtn(button);
  // Comes after the outlets are set, since awakeFromNib() reaches the icon through its outlet.
  cell->awakeFromNib();
  return cell;
}

void TimerTableViewCell::awakeFromNib() {
  if (auto icon = headImageView()) icon->setImage(ui::Image::imageNamed("ic_clock"));
}

// A null model blanks both labels and turns the button off, so a reused row keeps nothing of its
// former timer.
void TimerTableViewCell::setModel(std::shared_ptr<TimerModel> model) {
  model_ = std::move(model);
  if (auto label = timerName()) label->setText(model_ ? plainText(model_->name()) : std::string());
  if (auto label = timeLabel()) label->setText(model_ ? plainText(model_->time()) : std::string());
  if (auto button = switchBtn()) button->setSelected(model_ && fnd::asInt64(model_->state()) != 0);
}
