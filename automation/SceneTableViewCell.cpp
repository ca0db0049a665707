/*
 * Fills one row layout from either a scene or a door-access device. Both setters write the same
 * icon and label, so the one called last decides what shows, and each accepts null and then blanks
 * the name. Neither clears the other's record.
 */
#include "automation/SceneTableViewCell.h"

#include "platform/foundation/text.h"

namespace {

// The name as the row shows it: a text is percent-decoded (blank when damaged); anything else the
// host might put there shows as its plain text.
std::string decodedName(const fnd::Value& name) {
  // For example, "Front%20door" shows as "Front door". Only text is decoded; a number goes through
  // asString below.
  if (name.is_string()) return fnd::percentDecoded(name.get<std::string>());
  if (name.is_null()) return {};
  return fnd::asString(name);
}

}  // namespace

std::shared_ptr<ui::TableViewCell> SceneTableViewCell::makePrototype() {
  auto cell = std::make_shared<SceneTableViewCell>();
  cell->setFrame(ui::Rect(0, 0, 320, 50));
  auto icon = std::make_shared<ui::ImageView>(ui::Rect(15, 10, 30, 30));
  auto name = std::make_shared<ui::Label>(ui::Rect(55, 10, 180, 30));
  auto button = std::make_shared<ui::Button>(ui::Rect(250, 10, 55, 30));
  cell->contentView()->addSubview(icon);
  cell->contentView()->addSubview(name);
  cell->contentView()->addSubview(button);
  cell->setHeadImageView(icon);
  cell->setSceneName(name);
  cell->setSceneRightBtn(button);
  cell->awakeFromNib();
  return cell;
}

void SceneTableViewCell::setModel(std::shared_ptr<SceneModel> model) {
  model_ = std::move(model);
  if (auto icon = headImageView()) icon->setImage(ui::Image::imageNamed("ic_scene"));
  if (auto label = sceneName()) label->setText(model_ ? decodedName(model_->name()) : std::string());
}

void SceneTableViewCell::setDeviceModel(std::shared_ptr<DeviceModel> device) {
  deviceModel_ = std::move(device);
  // A null device counts as closed, so the row gets the gray icon; a state of 1, or any other
  // non-zero number, gives "ic_menjin".
  const bool open = deviceModel_ && fnd::asInt64(deviceModel_->device_state()) != 0;
  if (auto icon = headImageView()) icon->setImage(ui::Image::imageNamed(open ? "ic_menjin" : "ic_menjin_gray"));
  if (auto label = sceneName()) {
    label->setText(deviceModel_ ? decodedName(deviceModel_->device_name()) : std::string());
  }
}
