/*
 * Lays out a camera row with an icon, a title and a selection mark once in the constructor;
 * setModel then changes only the title.
 */
#include "camera-client/AddMonTableViewCell.h"

#include "platform/ui/image.h"

AddMonTableViewCell::AddMonTableViewCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "") {
  headImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 10, 30, 30));
  titleLable_ = std::make_shared<ui::Label>(ui::Rect(50, 10, 200, 30));
  selectBtn_ = std::make_shared<ui::Button>(ui::Rect(270, 10, 30, 30), ui::ButtonType::Custom);
  selectBtn_->setImage(ui::Image::imageNamed("unselected"), ui::ControlStateNormal);
  selectBtn_->setImage(ui::Image::imageNamed("selected"), ui::ControlStateSelected);
  // The mark shows the row's state; the row takes the taps.
  selectBtn_->setUserInteractionEnabled(false);
  for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{headImageView_, titleLable_, selectBtn_}) {
    contentView()->addSubview(v);
  }
  awakeFromNib();
}

void AddMonTableViewCell::awakeFromNib() { headImageView_->setImage(ui::Image::imageNamed("ic_camera")); }

void AddMonTableViewCell::setModel(std::shared_ptr<IpcamerModel> model) {
  // Compares pointers, so setting the same object again does not pick up an alias changed inside
  // it.
  if (model == model_) return;
  model_ = std::move(model);
  // A null model gives an empty Value and so clears the title; the const reference keeps that
  // temporary alive.
  const fnd::Value& alias = model_ ? model_->alias() : fnd::Value();
  titleLable_->setText(alias.is_string() ? alias.get<std::string>() : "");
}
