// The small pick row of the room editor and the relay picker: an icon, a title and a selection
// mark (nib "AddMonTableViewCell"). The owner restyles it and sets the mark.
#pragma once

#include <memory>

#include "core/model_records.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class AddMonTableViewCell : public ui::TableViewCell {
 public:
  AddMonTableViewCell();
  void awakeFromNib() override;

  ui::ImageView* headImageView() const { return headImageView_.get(); }
  ui::Label* titleLable() const { return titleLable_.get(); }
  ui::Button* selectBtn() const { return selectBtn_.get(); }

  const std::shared_ptr<IpcamerModel>& model() const { return model_; }
  // A camera other than the one shown: kept, and its alias becomes the title.
  void setModel(std::shared_ptr<IpcamerModel> model);

 private:
  std::shared_ptr<ui::ImageView> headImageView_;
  std::shared_ptr<ui::Label> titleLable_;
  std::shared_ptr<ui::Button> selectBtn_;
  std::shared_ptr<IpcamerModel> model_;
};
