/*
 * Lays out one row for a motorised cover and fills its name and icon from the bound record,
 * leaving the button actions to whoever wires them.
 */
#include "home/CurtainTableViewCell.h"

#include "core/device_type.h"
#include "platform/foundation/text.h"

CurtainTableViewCell::CurtainTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  setFrame({0, 0, 320, 50});
  contentView()->setFrame({0, 0, 320, 50});
  headImageView_ = std::make_shared<ui::ImageView>(ui::Rect{15, 10, 30, 30});
  curtainName_ = std::make_shared<ui::Label>(ui::Rect{55, 0, 110, 50});
  curtainName_->setTextColor(ui::Color::whiteColor());
  // Adds each button to the content view and returns it for the member. The three are 40 wide and
  // 50 apart, so the last ends at 310 of the 320 points.
  auto button = [this](double x, long tag, const char* image) {
    auto b = std::make_shared<ui::Button>(ui::Rect{x, 10, 40, 30});
    b->setTag(tag);
    b->setImage(ui::Image::imageNamed(image), ui::ControlStateNormal);
    contentView()->addSubview(b);
    return b;
  };
  contentView()->addSubview(headImageView_);
  contentView()->addSubview(curtainName_);
  openBtn_ = button(170, kOpenTag, "curtain_open");
  pauseBtn_ = button(220, kPauseTag, "curtain_pause");
  closeBtn_ = button(270, kCloseTag, "curtain_close");
}

void CurtainTableViewCell::setModel(std::shared_ptr<DeviceModel> model) {
  // Records are compared by pointer, so an equal record in another object is bound afresh.
  if (model == model_) return;
  model_ = std::move(model);
  if (!model_) return;
  curtainName_->setText(fnd::percentDecoded(fnd::asString(model_->device_name())));
  const int64_t type = fnd::asInt64(model_->device_type());
  if (type == DeviceRollingScreen) {
    headImageView_->setImage(ui::Image::imageNamed("ic_rollingscreen"));
  } else if (type == DeviceCurtain) {
    headImageView_->setImage(ui::Image::imageNamed("ic_curtain"));
  }
}
