/*
 * Places the name label at a fixed frame whose 7 + 30 + 7 points fill the list's row height of 44.
 */
#include "camera-client/WifiListTableViewCell.h"

WifiListTableViewCell::WifiListTableViewCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  nameLabel_ = std::make_shared<ui::Label>(ui::Rect(15, 7, 290, 30));
  contentView()->addSubview(nameLabel_);
}

std::shared_ptr<ui::TableViewCell> WifiListTableViewCell::makePrototype() {
  return std::make_shared<WifiListTableViewCell>();
}
