// SettingDetailTableViewCell: a row of the settings detail lists, and the device row of the room
// device list. It shows a record's icon and name; its edit button opens the record's editor, by the
// list's editor identifier, on the stack it was given. The delete button is wired by the list that
// owns the row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/model_records.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"

class SettingDetailTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "cell";

  explicit SettingDetailTableViewCell(std::string reuseIdentifier = kReuseIdentifier);

  ui::ImageView* ImgView() const { return imgView_.get(); }
  ui::Label* nameTF() const { return nameTF_.get(); }
  // Hidden unless the timers list shows a time in it.
  ui::Label* timeLabel() const { return timeLabel_.get(); }
  ui::Button* editButton() const { return editButton_.get(); }
  ui::Button* deletButton() const { return deletButton_.get(); }

  const std::shared_ptr<fnd::Record>& model() const { return model_; }
  // Keeps the record; the object it already holds changes nothing. A DeviceModel (the room device
  // list) hides the edit button and shows the device; any other record shows the edit button.
  void setModel(std::shared_ptr<fnd::Record> model);
  // The device's name and the icon of its type (no icon for a type without one).
  void loadUIFromDevice(const DeviceModel& device);
  // The icon of a device type, or empty for a type without one.
  static std::string imageNameForDeviceType(int64_t deviceType);

  // The stack the editor is pushed onto.
  std::shared_ptr<ui::NavigationController> navController() const { return navController_.lock(); }
  void setNavController(const std::shared_ptr<ui::NavigationController>& nav) { navController_ = nav; }
  // The list's editor identifier ("User", "Area", "Monitoring", "Remote", "Sight", "Schedule",
  // "Safe", or "Contact").
  const std::string& Identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  // The row number; the cameras list sets it (the camera form's entry number).
  int64_t index() const { return index_; }
  void setIndex(int64_t index) { index_ = index; }

  // Opens the editor of the row's record: opration 0 and the record (the camera form also the row
  // number); a panel by its kind, a security mode in its own editor. A cell that no longer shows a
  // row of its table opens nothing.
  void editButtonClick(ui::Button* sender);

  // Whether the cell shows a row of the table it is in.
  bool showsRow() const;

 private:
  std::shared_ptr<ui::ImageView> imgView_;
  std::shared_ptr<ui::Label> nameTF_;
  std::shared_ptr<ui::Label> timeLabel_;
  std::shared_ptr<ui::Button> editButton_;
  std::shared_ptr<ui::Button> deletButton_;
  std::shared_ptr<fnd::Record> model_;
  std::weak_ptr<ui::NavigationController> navController_;
  std::string identifier_;
  int64_t index_ = 0;
  bool wired_ = false;
};
