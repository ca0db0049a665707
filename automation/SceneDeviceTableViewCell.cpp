/*
 * Builds the row, picks its icon and moves the on/off state between button and record. The outlets
 * are weak pointers, so each is checked before use, while the record is held strongly. setModel
 * paints the button from the action's d_state and switchBtn writes back into that same record, so
 * whoever else holds the action sees the change without asking the row.
 */
#include "automation/SceneDeviceTableViewCell.h"

#include "core/model_records.h"
#include "platform/foundation/localization.h"

std::shared_ptr<SceneDeviceTableViewCell> SceneDeviceTableViewCell::makePrototype(std::string reuseIdentifier) {
  auto cell = std::make_shared<SceneDeviceTableViewCell>(std::move(reuseIdentifier));
  cell->setFrame(ui::Rect(0, 0, 320, 50));
  auto icon = std::make_shared<ui::ImageView>(ui::Rect(15, 10, 30, 30));
  auto name = std::make_shared<ui::Label>(ui::Rect(55, 10, 150, 30));
  auto onOff = std::make_shared<ui::Button>(ui::Rect(210, 10, 45, 30));
  onOff->setImage(ui::Image::imageNamed("btn_off"), ui::ControlStateNormal);
  onOff->setImage(ui::Image::imageNamed("btn_on"), ui::ControlStateSelected);
  auto remove = std::make_shared<ui::Button>(ui::Rect(265, 10, 45, 30));
  remove->setTitle(fnd::localized("delete"), ui::ControlStateNormal);
  cell->contentView()->addSubview(icon);
  cell->contentView()->addSubview(name);
  cell->contentView()->addSubview(onOff);
  cell->contentView()->addSubview(remove);
  // The setters keep only weak pointers, so the content view has to own these views before the
  // locals go out of scope.
  cell->setHeadImageView(icon);
  cell->setNameLabel(name);
  cell->setSelectBtn(onOff);
  cell->setDeleteBtn(remove);
  onOff->addTarget(cell, &SceneDeviceTableViewCell::switchBtn, ui::ControlEventTouchUpInside);
  cell->awakeFromNib();
  return cell;
}

ui::ImagePtr SceneDeviceTableViewCell::chooseImageByType(int64_t type) {
  const char* name = nullptr;
  // Tested before the switch so that a whole range shares one icon: the sensor form's 402 to 499
  // land here, as does the 400 given to stored sensor actions.
  if (type >= 400 && type <= 499) {
    name = "ic_defend";
  } else {
    switch (type) {
      case 100: name = "single_light"; break;
      case 200: name = "ic_menjin"; break;
      case 300: name = "ic_curtain"; break;
      case 301: name = "ic_rollingscreen"; break;
      case 501: name = "ic_dvd"; break;
      case 502: name = "ic_audio"; break;
      case 503: name = "ic_projector"; break;
      case 504: name = "ic_tv"; break;
      case 505: name = "ic_aircondition"; break;
      case 506: name = "ic_alarm_bell"; break;
      case 604: name = "ic_infrared"; break;
      case 700: name = "single_light"; break;
      case 701: name = "warm_light"; break;
      case 702: name = "color_light"; break;
      case 999: name = "ic_others_ele"; break;
      default: return nullptr;
    }
  }
  return ui::Image::imageNamed(name);
}

void SceneDeviceTableViewCell::setModel(std::shared_ptr<fnd::Record> model) {
  model_ = std::move(model);
  auto label = nameLabel();
  auto button = selectBtn();
  auto icon = headImageView();
  if (auto song = recordAs<MusicModel>(model_)) {
    if (label) label->setText(song->name().is_null() ? std::string() : fnd::asString(song->name()));
    if (button) button->setHidden(true);
    if (icon) icon->setHidden(true);
    return;
  }
  auto action = recordAs<SceneDeviceModel>(model_);
  if (label) label->setText(!action || action->d_name().is_null() ? std::string() : fnd::asString(action->d_name()));
  if (button) {
    // A reused row may last have shown a song, which hid the button and the icon, so both are
    // shown again here.
    button->setHidden(false);
    // Any non-zero state counts as on. A stored 2 shows as on and stays 2 until a tap writes 0;
    // the next tap writes 1.
    button->setSelected(action && fnd::asInt64(action->d_state()) != 0);
  }
  if (icon) {
    icon->setHidden(false);
    icon->setImage(action ? chooseImageByType(fnd::asInt64(action->d_type())) : nullptr);
  }
}

void SceneDeviceTableViewCell::switchBtn(ui::Button* sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  // For a song or an empty row the cast gives null, so nothing is written.
  if (auto action = recordAs<SceneDeviceModel>(model_)) {
    action->set_d_state(fnd::Value(sender->isSelected() ? 1 : 0));
  }
}
