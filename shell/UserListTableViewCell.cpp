/*
 * Builds an account row from a label and a button and registers a factory for it under the nib
 * name. The frames set at construction are starting values, as layoutSubviews derives both from
 * the current bounds.
 */
#include "shell/UserListTableViewCell.h"

#include "platform/ui/image.h"
#include "platform/ui/storyboard.h"

UserListTableViewCell::UserListTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  setFrame(ui::Rect(0, 0, 260, 30));
  name_ = std::make_shared<ui::Label>(ui::Rect(10, 0, 200, 30));
  delete_ = std::make_shared<ui::Button>(ui::Rect(220, 0, 30, 30));
  delete_->setImage(ui::Image::imageNamed("delete_user"), ui::ControlStateNormal);
  contentView()->addSubview(name_);
  contentView()->addSubview(delete_);
  // Borrowed pointers, valid as long as the cell lives.
  nameLabel = name_.get();
  deletBtn = delete_.get();
}

void UserListTableViewCell::registerNib() {
  ui::Nib::registerNib(kNibName, [] { return std::make_shared<UserListTableViewCell>(); });
}

void UserListTableViewCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect b = bounds();
  // At width 260 the name spans 10 to 220 and the button 225 to 255.
  name_->setFrame(ui::Rect(10, 0, std::max(0.0, b.size.width - 50), b.size.height));
  delete_->setFrame(ui::Rect(std::max(0.0, b.size.width - 35), 0, 30, b.size.height));
}
