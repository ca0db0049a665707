/*
 * Builds a home-list row in code and fills it from a device, camera or alarm record. The
 * constructor places the four views once; after that a setter stores its record and sets the icon,
 * name and switch for its kind. Rows are reused, so a setter has to undo what another kind left
 * behind, such as a hidden switch. Records of the other kinds stay stored, so a reader must ask
 * for the one that fits the row.
 */
#include "home/LightTableViewCell.h"

#include "core/device_type.h"
#include "platform/foundation/text.h"

LightTableViewCell::LightTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
  setFrame({0, 0, 320, 50});
  contentView()->setFrame({0, 0, 320, 50});
  headImageView_ = std::make_shared<ui::ImageView>(ui::Rect{15, 10, 30, 30});
  lightName_ = std::make_shared<ui::Label>(ui::Rect{55, 0, 150, 50});
  lightName_->setTextColor(ui::Color::whiteColor());
  cameraMarker_ = std::make_shared<ui::Button>(ui::Rect{205, 10, 40, 30});
  cameraMarker_->setTag(kCameraMarkerTag);
  cameraMarker_->setImage(ui::Image::imageNamed("ic_camera_connected"), ui::ControlStateNormal);
  cameraMarker_->setHidden(true);
  switchButton_ = std::make_shared<ui::Button>(ui::Rect{255, 10, 55, 30});
  switchButton_->setImage(ui::Image::imageNamed("switch_off"), ui::ControlStateNormal);
  switchButton_->setImage(ui::Image::imageNamed("switch_on"), ui::ControlStateSelected);
  contentView()->addSubview(headImageView_);
  contentView()->addSubview(lightName_);
  contentView()->addSubview(cameraMarker_);
  contentView()->addSubview(switchButton_);
}

// Only the light types change with on; appliances have one icon for both states. The results are
// string literals, so a caller may keep the pointer.
const char* LightTableViewCell::iconFor(int64_t type, bool on) {
  switch (type) {
    case DeviceLight:
    case DeviceSingleLight: return on ? "single_light" : "light_off";
    case DeviceWarmWhiteLight: return on ? "warm_light" : "warm_light_off";
    case DeviceColourLight: return on ? "color_light" : "color_light_off";
    case DeviceOtherAppliance: return "ic_others_ele";
    case DeviceDvd: return "ic_dvd";
    case DeviceAmplifier: return "ic_audio";
    case DeviceProjector: return "ic_projector";
    case DeviceTelevision: return "ic_tv";
    case DeviceAirConditioner: return "ic_aircondition";
    case DeviceAlarmBell: return "ic_alarm_bell";
    default: return "";
  }
}

void LightTableViewCell::setModel(std::shared_ptr<DeviceModel> model) {
  model_ = std::move(model);
  // Done before the null test, so a reused row loses the marker even without a record; the icon,
  // name and switch then stay as they were.
  cameraMarker_->setHidden(true);
  if (!model_) return;
  lightName_->setText(fnd::percentDecoded(fnd::asString(model_->device_name())));
  const bool on = fnd::asInt64(model_->device_state()) != 0;
  switchButton_->setSelected(on);
  const int64_t type = fnd::asInt64(model_->device_type());
  const bool switchable = isLightType(type) || type == DeviceOtherAppliance;
  switchButton_->setHidden(!switchable);
  // Type 500 lies in the appliance range without being a kind, and a type without a row kind has
  // no icon either: both show the generic appliance icon.
  const char* icon = iconFor(type, on);
  headImageView_->setImage(ui::Image::imageNamed(*icon ? icon : "ic_others_ele"));
}

// The marker keeps what the row's last use gave it, so the home screen has to set it for each
// camera row.
void LightTableViewCell::setCamerModel(std::shared_ptr<IpcamerModel> model) {
  camerModel_ = std::move(model);
  switchButton_->setHidden(true);
  headImageView_->setImage(ui::Image::imageNamed("ic_camera"));
  lightName_->setText(camerModel_ ? fnd::asString(camerModel_->alias()) : std::string());
}

void LightTableViewCell::setAlarmModel(std::shared_ptr<AlarmModel> model) {
  alarmModel_ = std::move(model);
  headImageView_->setImage(ui::Image::imageNamed("ic_defend"));
  lightName_->setText(alarmModel_ ? fnd::asString(alarmModel_->name()) : std::string());
  // Shown again because a camera row, or a device that cannot be switched, hides it.
  switchButton_->setHidden(false);
  switchButton_->setSelected(alarmModel_ && fnd::asInt64(alarmModel_->state()) != 0);
  cameraMarker_->setHidden(true);
}
