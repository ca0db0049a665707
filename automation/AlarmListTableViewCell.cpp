/*
 * Builds the alarm list's prototype cell in code, with a label and a button in its content view.
 */
#include "automation/AlarmListTableViewCell.h"

std::shared_ptr<ui::TableViewCell> AlarmListTableViewCell::makePrototype() {
  auto cell = std::make_shared<AlarmListTableViewCell>();
  cell->setFrame(ui::Rect(0, 0, 320, 50));
  auto title = std::make_shared<ui::Label>(ui::Rect(15, 10, 230, 30));
  auto button = std::make_shared<ui::Button>(ui::Rect(265, 10, 40, 30));
  cell->contentView()->addSubview(title);
  cell->contentView()->addSubview(button);
  cell->setTitleLable(title);
  cell->setSelectBtn(button);
  // Runs last, when the label and button are already set on the cell.
  cell->awakeFromNib();
  return cell;
}
