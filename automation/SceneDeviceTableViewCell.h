#pragma once
// SceneDeviceTableViewCell ("sceneDeviceCell"): the row of one song or one action in the
// automation editors. A song shows its name only; an action shows its device's icon (by type), its
// name and an on/off button that writes the number 1 or 0 into the action's d_state (sent at the
// next save). The delete button's action is added by the editor that lists the row.
#include <memory>

#include "platform/foundation/record.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class SceneDeviceTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "sceneDeviceCell";

  explicit SceneDeviceTableViewCell(std::string reuseIdentifier = kReuseIdentifier)
      : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}
  // The prototype with its outlets and delete button (no action on it yet).
  static std::shared_ptr<SceneDeviceTableViewCell> makePrototype(std::string reuseIdentifier = kReuseIdentifier);

  // A MusicModel (a song) or a SceneDeviceModel (an action).
  void setModel(std::shared_ptr<fnd::Record> model);
  const std::shared_ptr<fnd::Record>& model() const { return model_; }
  void switchBtn(ui::Button* sender);
  // The icon of a device type, or null for a type without one.
  static ui::ImagePtr chooseImageByType(int64_t type);

  std::shared_ptr<ui::ImageView> headImageView() const { return headImageView_.lock(); }
  void setHeadImageView(const std::shared_ptr<ui::ImageView>& v) { headImageView_ = v; }
  std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
  void setNameLabel(const std::shared_ptr<ui::Label>& l) { nameLabel_ = l; }
  std::shared_ptr<ui::Button> selectBtn() const { return selectBtn_.lock(); }
  void setSelectBtn(const std::shared_ptr<ui::Button>& b) { selectBtn_ = b; }
  std::shared_ptr<ui::Button> deleteBtn() const { return deleteBtn_.lock(); }
  void setDeleteBtn(const std::shared_ptr<ui::Button>& b) { deleteBtn_ = b; }

 private:
  std::weak_ptr<ui::ImageView> headImageView_;
  std::weak_ptr<ui::Label> nameLabel_;
  std::weak_ptr<ui::Button> selectBtn_, deleteBtn_;
  std::shared_ptr<fnd::Record> model_;
};
