// LightTableViewCell ("LightCell"): one row of the home list that shows a device with an on/off
// switch, a camera entry or an alarm sensor: an icon, a name and a switch button. The row also
// holds the connected-camera control (tag 199), shown only on the row of the camera being
// watched; the home screen decides when and wires it. The cell only displays its record; the
// home screen wires the switch and sends the commands.
#pragma once

#include <memory>

#include "core/model_records.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class LightTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "LightCell";
  static constexpr long kCameraMarkerTag = 199;

  LightTableViewCell();

  // Outlets of the row prototype (inside the content view).
  ui::ImageView* headImageView() const { return headImageView_.get(); }
  ui::Label* lightName() const { return lightName_.get(); }
  ui::Button* switchButton() const { return switchButton_.get(); }
  ui::Button* cameraMarker() const { return cameraMarker_.get(); }

  const std::shared_ptr<DeviceModel>& model() const { return model_; }
  const std::shared_ptr<IpcamerModel>& camerModel() const { return camerModel_; }
  const std::shared_ptr<AlarmModel>& alarmModel() const { return alarmModel_; }

  // A device row: name decoded from percent escapes, switch selected by the state, icon by type
  // and state. Appliances of 500-506 and types that have no row kind show no switch.
  void setModel(std::shared_ptr<DeviceModel> model);
  // A camera row: no switch, "ic_camera", the alias as it is. The marker is the screen's.
  void setCamerModel(std::shared_ptr<IpcamerModel> model);
  // A sensor row: "ic_defend", the name as it is, the switch selected by the state.
  void setAlarmModel(std::shared_ptr<AlarmModel> model);

  // The icon of a device row of that type and state ("" for a type that has none of its own).
  static const char* iconFor(int64_t type, bool on);

 private:
  std::shared_ptr<ui::ImageView> headImageView_;
  std::shared_ptr<ui::Label> lightName_;
  std::shared_ptr<ui::Button> switchButton_;
  std::shared_ptr<ui::Button> cameraMarker_;
  std::shared_ptr<DeviceModel> model_;
  std::shared_ptr<IpcamerModel> camerModel_;
  std::shared_ptr<AlarmModel> alarmModel_;
};
