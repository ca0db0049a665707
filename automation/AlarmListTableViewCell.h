#pragma once
// AlarmListTableViewCell ("ListCell"): a plain selectable row with a title and a select button. The
// owning screen writes the title and the mark and wires the button; makePrototype() builds the
// storyboard prototype with its outlets.
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class AlarmListTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "ListCell";

  explicit AlarmListTableViewCell(std::string reuseIdentifier = kReuseIdentifier)
      : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}
  static std::shared_ptr<ui::TableViewCell> makePrototype();

  std::shared_ptr<ui::Button> selectBtn() const { return selectBtn_.lock(); }
  void setSelectBtn(const std::shared_ptr<ui::Button>& b) { selectBtn_ = b; }
  std::shared_ptr<ui::Label> titleLable() const { return titleLable_.lock(); }
  void setTitleLable(const std::shared_ptr<ui::Label>& l) { titleLable_ = l; }

 private:
  std::weak_ptr<ui::Button> selectBtn_;
  std::weak_ptr<ui::Label> titleLable_;
};
