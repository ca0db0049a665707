#pragma once
// SceneListTableViewCell (nib "SceneListTableViewCell"): a row of the item picker, the item's name
// as stored and a mark button. The mark is the item's own isSelected flag: a tap on the button
// flips the button and writes its new state into the item.
#include <memory>

#include "platform/foundation/record.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class SceneListTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "SceneListTableViewCell";

  SceneListTableViewCell() : ui::TableViewCell(ui::TableViewCellStyle::Default) {}
  // Registers the nib: a 50-point row with the name on the left and the mark on the right.
  static void registerNib();

  // The row's item (a DeviceModel, AlarmModel or MusicModel). The same object again changes
  // nothing; another one shows its name (songs and sensors "name", devices "device_name") and
  // its mark.
  void setDevice(std::shared_ptr<fnd::Record> device);
  const std::shared_ptr<fnd::Record>& device() const { return device_; }
  // The mark button's action, also what a tap on the row does.
  void selectClick(ui::Button* sender);

  std::shared_ptr<ui::Label> titleLable() const { return titleLable_.lock(); }
  void setTitleLable(const std::shared_ptr<ui::Label>& l) { titleLable_ = l; }
  std::shared_ptr<ui::Button> selectBtn() const { return selectBtn_.lock(); }
  void setSelectBtn(const std::shared_ptr<ui::Button>& b) { selectBtn_ = b; }

 private:
  std::weak_ptr<ui::Label> titleLable_;
  std::weak_ptr<ui::Button> selectBtn_;
  std::shared_ptr<fnd::Record> device_;
};

// The name a picker or action row shows for an item: "name" when the record declares it, else
// "device_name"; as stored, no decoding. Null shows nothing.
std::string itemName(const fnd::Record& item);
bool isItemSelected(const fnd::Record& item);
void setItemSelected(fnd::Record& item, bool selected);
