/*
 * Lays out a settings row, shows a record in it and opens the editor that suits the record.
 * setModel stores the record and decides whether the edit button shows; for a device it also fills
 * in the name and picture. A tap on edit reaches editButtonClick, which picks a storyboard screen
 * from identifier_ and, for remotes, from the record itself, then passes model_ on before pushing
 * the screen.
 */
#include "shell/SettingDetailTableViewCell.h"

#include <cstdio>

#include "core/screen_inputs.h"
#include "platform/ui/image.h"
#include "platform/ui/storyboard.h"

namespace {

// The editor a panel row opens: scene panels by their number of keys, remotes their own editor,
// linked switches none.
std::string panelEditorFor(const fnd::Record& panel) {
  const std::string type = fnd::asString(panel.valueForKey("type"));
  if (type == "scene") {
    const fnd::Value& fun = panel.valueForKey("fun");
    // A "fun" that is not an array counts as 0 keys, so such a scene panel opens
    // RemConViewController, as one with 3 keys does.
    const std::size_t keys = fun.is_array() ? fun.size() : 0;
    if (keys == 4) return "Four";
    if (keys == 2) return "Two";
    return "RemConViewController";
  }
  if (type == "device") return "RemoterViewController";
  // Empty means no editor; editButtonClick returns on it.
  return {};
}

}  // namespace

SettingDetailTableViewCell::SettingDetailTableViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  // The positions are fixed for a 320-point row: picture to x = 40, name 50 to 180, time 180 to
  // 230, edit 236 to 272, delete 278 to 314. Widening one part means moving those to its right.
  setFrame(ui::Rect(0, 0, 320, 44));
  const auto& content = contentView();
  imgView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 7, 30, 30));
  imgView_->setContentMode(ui::ContentMode::ScaleAspectFit);
  nameTF_ = std::make_shared<ui::Label>(ui::Rect(50, 0, 130, 44));
  nameTF_->setTextColor(ui::Color::whiteColor());
  timeLabel_ = std::make_shared<ui::Label>(ui::Rect(180, 0, 50, 44));
  timeLabel_->setTextColor(ui::Color::whiteColor());
  timeLabel_->setHidden(true);
  editButton_ = std::make_shared<ui::Button>(ui::Rect(236, 7, 36, 30));
  editButton_->setImage(ui::Image::imageNamed("setList_edit"), ui::ControlStateNormal);
  deletButton_ = std::make_shared<ui::Button>(ui::Rect(278, 7, 36, 30));
  deletButton_->setImage(ui::Image::imageNamed("setList_delete"), ui::ControlStateNormal);
  // The list's element type is spelled out because the five pointers have different types and
  // share only the ui::View base.
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           imgView_, nameTF_, timeLabel_, editButton_, deletButton_}) {
    content->addSubview(v);
  }
}

void SettingDetailTableViewCell::setModel(std::shared_ptr<fnd::Record> model) {
  if (!wired_) {
    // The cell is owned by a shared_ptr by the time a list hands it a record.
    wired_ = true;
    editButton_->addTarget(self<SettingDetailTableViewCell>(),
                           &SettingDetailTableViewCell::editButtonClick, ui::ControlEventTouchUpInside);
  }
  // Compares pointers, not contents: a record changed in place and set again does not redraw the
  // row.
  if (model == model_) return;
  model_ = std::move(model);
  if (auto device = recordAs<DeviceModel>(model_)) {
    editButton_->setHidden(true);
    loadUIFromDevice(*device);
  } else {
    // A reused cell may have shown a device before, which hid the button, so it has to be shown
    // again here.
    editButton_->setHidden(false);
  }
}

// Types not listed give an empty name, which loadUIFromDevice turns into no picture: 504 gives
// "ic_tv", 600 gives none.
std::string SettingDetailTableViewCell::imageNameForDeviceType(int64_t deviceType) {
  switch (deviceType) {
    case 100: return "light_off";
    case 200: return "ic_menjin_gray";
    case 300: return "ic_curtain";
    case 301: return "ic_rollingscreen";
    case 501: return "ic_dvd";
    case 502: return "ic_audio";
    case 503: return "ic_projector";
    case 504: return "ic_tv";
    case 505: return "ic_aircondition";
    case 506: return "ic_alarm_bell";
    case 604: return "ic_infrared";
    case 700: return "light_off";
    case 701: return "warm_light_off";
    case 702: return "color_light_off";
    case 999: return "ic_others_ele";
    default: return {};
  }
}

void SettingDetailTableViewCell::loadUIFromDevice(const DeviceModel& device) {
  nameTF_->setText(fnd::asString(device.device_name()));
  const fnd::Value& type = device.device_type();
  const std::string image = type.is_number() || type.is_string()
                                ? imageNameForDeviceType(fnd::asInt64(type))
                                : std::string();
  // Setting null for an unknown type removes the picture left by the device this cell showed
  // earlier.
  imgView_->setImage(image.empty() ? nullptr : ui::Image::imageNamed(image));
}

// Climbs to the nearest enclosing table and asks whether this cell still has an index path there.
// A cell outside any table, or one its table no longer places, gives false, and editButtonClick
// then ignores the tap.
bool SettingDetailTableViewCell::showsRow() const {
  for (ui::View* v = superview(); v; v = v->superview()) {
    if (auto* table = dynamic_cast<ui::TableView*>(v)) {
      return table->indexPathForCell(this).has_value();
    }
  }
  return false;
}

void SettingDetailTableViewCell::editButtonClick(ui::Button*) {
  if (!model_ || !showsRow()) return;
  auto nav = navController();
  if (!nav) return;
  std::string identifier;
  if (identifier_ == "Safe") {
    identifier = "SafeModViewController";
  } else if (identifier_ == "Remote") {
    identifier = panelEditorFor(*model_);
  } else {
    // Every other identifier_ is used as the storyboard identifier itself.
    identifier = identifier_;
  }
  if (identifier.empty()) return;
  auto storyboard = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  if (!storyboard) return;
  auto editor = storyboard->instantiateViewControllerWithIdentifier(identifier);
  if (!editor) return;  // an editor this build does not have opens nothing
  // The inputs are set before the push, so the editor has its record by the time it goes on the
  // stack. A screen without ScreenInputs is logged but still pushed.
  if (auto* inputs = dynamic_cast<ScreenInputs*>(editor.get())) {
    inputs->setOpration(0);
    inputs->setModel(model_);
    if (identifier_ == "Monitoring") inputs->setIndex(index_);
  } else {
    std::fprintf(stderr, "settings: \"%s\" takes no inputs\n", identifier.c_str());
  }
  nav->pushViewController(editor, true);
}
