/*
 * Supplies the picker's row and the helpers that read and write an item's name and mark. The mark
 * lives in the item rather than in the row, so it survives when the row is given another item:
 * setDevice copies it to the button, and selectClick copies the button's new state back.
 */
#include "automation/SceneListTableViewCell.h"

#include "platform/ui/storyboard.h"

std::string itemName(const fnd::Record& item) {
  const fnd::Value& name = item.declares("name") ? item.valueForKey("name") : item.valueForKey("device_name");
  return name.is_null() ? std::string() : fnd::asString(name);
}

bool isItemSelected(const fnd::Record& item) { return fnd::asBool(item.valueForKey("isSelected")); }

void setItemSelected(fnd::Record& item, bool selected) { item.setValue(fnd::Value(selected), "isSelected"); }

void SceneListTableViewCell::registerNib() {
  ui::Nib::registerNib(kNibName, [] {
    auto cell = std::make_shared<SceneListTableViewCell>();
    cell->setFrame(ui::Rect(0, 0, 280, 50));
    auto title = std::make_shared<ui::Label>(ui::Rect(15, 10, 200, 30));
    auto button = std::make_shared<ui::Button>(ui::Rect(230, 10, 40, 30));
    button->setImage(ui::Image::imageNamed("ic_unselected"), ui::ControlStateNormal);
    button->setImage(ui::Image::imageNamed("ic_selected"), ui::ControlStateSelected);
    cell->contentView()->addSubview(title);
    cell->contentView()->addSubview(button);
    cell->setTitleLable(title);
    cell->setSelectBtn(button);
    button->addTarget(cell, &SceneListTableViewCell::selectClick, ui::ControlEventTouchUpInside);
    cell->awakeFromNib();
    return std::static_pointer_cast<ui::View>(cell);
  });
}

void SceneListTableViewCell::setDevice(std::shared_ptr<fnd::Record> device) {
  // Compared by pointer, so a mark changed elsewhere in the same record is not repainted by
  // setting it again; selectClick therefore updates the button itself.
  if (device == device_) return;
  device_ = std::move(device);
  if (!device_) return;
  if (auto label = titleLable()) label->setText(itemName(*device_));
  if (auto button = selectBtn()) button->setSelected(isItemSelected(*device_));
}

void SceneListTableViewCell::selectClick(ui::Button*) {
  auto button = selectBtn();
  if (!button) return;
  // The button's state is flipped first and then stored, so it decides the item's flag. The sender
  // is not read.
  button->setSelected(!button->isSelected());
  if (device_) setItemSelected(*device_, button->isSelected());
}
