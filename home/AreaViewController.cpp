/*
 * Turns a name and a choice of camera into one room request, and closes once the server confirms
 * it. viewDidLoad copies the camera list, builds selectArray to match it and creates the views.
 * Taps then move the single mark, and the save button reads the field and the mark to build the
 * request. Answers arrive in dataFromServer, are checked against save_, and a success handled in
 * saveAnswered pops the screen. dataArr and selectArray share one index, so they must always have
 * the same length and order.
 */
#include "home/AreaViewController.h"

#include <algorithm>
#include <cstdio>

#include "camera-client/AddMonTableViewCell.h"
#include "core/cloud_message.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "shell/UIWindow+YzdHUD.h"

namespace {
constexpr int64_t kKeywordRoom = 5120;
}  // namespace

// A null record, or one of another type, leaves the model as it was. Without a model the request
// goes out with room_id 0.
void AreaViewController::setModel(std::shared_ptr<fnd::Record> record) {
  if (auto room = std::dynamic_pointer_cast<RoomModel>(record)) {
    model = std::move(room);
  } else if (record) {
    std::fprintf(stderr, "room form: a record that is no room was not taken\n");
  }
}

// The order of steps matters: loadData writes into the text field, and loadUI sizes the table from
// dataArr, so each needs its input in place first.
void AreaViewController::viewDidLoad() {
  SubOfParentViewController::viewDidLoad();
  setTag(3);
  const double w = ui::Screen::mainScreen().bounds().size.width;
  areaNameTF_ = std::make_shared<ui::TextField>(ui::Rect(36, 90, w - 72, 40));
  areaNameTF_->setDelegate(self<AreaViewController>());
  view()->addSubview(areaNameTF_);
  setTitle(fnd::localized(opration() != 0 ? "add_room" : "modify_room"));
  loadData();
  // This copies the list, so later changes to the manager's own list do not shift the row indexes
  // used here.
  dataArr = MsgManager::sharedInstance().ipcamerArray;
  selectArray.assign(dataArr.size(), 0);
  // Editing a room shows the camera it is linked to already marked, so a rename keeps the link.
  if (model) {
    for (std::size_t i = 0; i < dataArr.size(); ++i) {
      const fnd::Value& camera = model->camer_id();
      // An id of 0 stands for no linked camera, the same value sendDataToServer writes when
      // nothing is marked, so it must not be matched against the list. Stopping at the first match
      // keeps the mark single.
      if (!fnd::isEqual(camera, fnd::Value(0)) && isSameRoomId(dataArr[i]->id(), camera)) {
        selectArray[i] = 1;
        break;
      }
    }
  }
  loadUI();
}

void AreaViewController::viewWillDisappear(bool animated) {
  SubOfParentViewController::viewWillDisappear(animated);
  if (auto* w = view()->window()) showHUDWithText(w, "", 3, true);
}

void AreaViewController::loadData() {
  if (model) {
    const fnd::Value& name = model->room_name();
    areaNameTF_->setText(name.is_string() ? name.get<std::string>() : "");
  }
}

void AreaViewController::loadUI() {
  const auto screen = ui::Screen::mainScreen().bounds().size;
  // Each camera adds one 50-point row, the height given by heightForRowAtIndexPath, to 250 points
  // for the rest. Three cameras give c = 400: the table spans y 170 to 320 and the button y 340 to
  // 380. Twelve on a screen 568 high are capped from 850 to 568, so the table is 318 high and its
  // rows scroll.
  const double c = std::min(50.0 * static_cast<double>(dataArr.size()) + 250, screen.height);
  cameraTableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 170, screen.width, c - 250));
  cameraTableView_->layer().borderColor = ui::Color::whiteColor();
  cameraTableView_->layer().borderWidth = 1;
  cameraTableView_->setBounces(false);
  cameraTableView_->setBackgroundColor(ui::Color::clearColor());
  cameraTableView_->registerNib("AddMonTableViewCell", "MonCell");
  cameraTableView_->setDataSource(self<AreaViewController>());
  cameraTableView_->setDelegate(self<AreaViewController>());
  view()->addSubview(cameraTableView_);

  saveButton_ = std::make_shared<ui::Button>(ui::Rect(36, c - 60, screen.width - 72, 40), ui::ButtonType::Custom);
  saveButton_->layer().cornerRadius = 5;
  saveButton_->layer().borderColor = ui::Color::whiteColor();
  saveButton_->layer().borderWidth = 1;
  saveButton_->setTitle(fnd::localized("save"), ui::ControlStateNormal);
  saveButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  saveButton_->addTarget(self<AreaViewController>(), &AreaViewController::saveButtonClick, ui::ControlEventTouchUpInside);
  view()->addSubview(saveButton_);
}

std::shared_ptr<ui::TableViewCell> AreaViewController::cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  auto cell = tv.dequeueReusableCellWithIdentifier("MonCell", p);
  auto* row = dynamic_cast<AddMonTableViewCell*>(cell.get());
  const auto i = static_cast<std::size_t>(p.row);
  if (row && i < dataArr.size()) {
    row->setModel(dataArr[i]);
    row->titleLable()->setTextColor(ui::Color::whiteColor());
    // Cells are reused, so the mark is painted from selectArray each time and not left as the
    // previous row had it.
    row->selectBtn()->setSelected(selectArray[i] != 0);
    row->setBackgroundColor(ui::Color::clearColor());
  }
  return cell;
}

void AreaViewController::didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  tv.deselectRowAtIndexPath(p, true);
  const auto i = static_cast<std::size_t>(p.row);
  if (i >= selectArray.size()) return;
  auto* row = dynamic_cast<AddMonTableViewCell*>(tv.cellForRowAtIndexPath(p).get());
  // The tap reverses what the row shows; if the table returns no such cell, selectArray decides
  // instead.
  const bool selected = row ? !row->selectBtn()->isSelected() : selectArray[i] == 0;
  if (row) row->selectBtn()->setSelected(selected);
  if (selected) {
    // Clearing everything first keeps the choice single: with row 0 marked, a tap on row 2 turns
    // {1, 0, 0} into {0, 0, 1}. Tapping a marked row takes the other branch and leaves no camera
    // chosen.
    std::fill(selectArray.begin(), selectArray.end(), 0);
    selectArray[i] = 1;
  } else {
    selectArray[i] = 0;
  }
  // The row that lost its mark was changed only in selectArray, so the table is reloaded to
  // repaint it.
  tv.reloadData();
}

bool AreaViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void AreaViewController::saveButtonClick(ui::Button*) {
  if (areaNameTF_->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("area_name_empty"));
    return;
  }
  // A request that cannot be written goes nowhere: no busy HUD waits for an answer that cannot come.
  if (!sendDataToServer()) return;
  if (auto* w = view()->window()) showHUDWithText(w, fnd::localized("Saveing"), 0, true);
}

bool AreaViewController::sendDataToServer() {
  fnd::Value d = fnd::Value::object();
  d["room_id"] = model ? model->room_id() : fnd::Value(0);
  d["room_name"] = areaNameTF_->text();
  fnd::Value camera = 0;
  for (std::size_t i = 0; i < selectArray.size(); ++i) {
    // With no mark set, camera stays 0 and the room is saved without a link.
    if (selectArray[i] == 1) camera = dataArr[i]->id();
  }
  d["camer_id"] = camera;
  // 14 adds and 16 edits; saveAnswered tests for the same numbers. This choice follows opration
  // while room_id follows model, so the opener has to set the two in agreement.
  const int64_t active = opration() != 0 ? 14 : 16;
  return sendSaveRequest(save_, kKeywordRoom, active, 0, d);
}

void AreaViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto message = parseCloudMessage(data);
  if (!message) return;
  // The store is offered the message before the save check, so it gets answers that do not belong
  // to this form too.
  handToStore(*message, StoreRule::OkOnly);
  // Only the answer to this form's own save closes it: a late answer to a save made in a form
  // already left behind would close this one over what was typed.
  takeSaveAnswer(save_, *message);
}

void AreaViewController::saveAnswered(const fnd::Value& message, bool) {
  // Any other result keeps the form open with the typed name and the mark intact, ready for
  // another try.
  if (resultOf(message) != 1) return;
  if (auto* w = view()->window()) showHUDWithText(w, "", 3, true);
  const int64_t active = activeOf(message);
  if (opration() == 0 && active == 16) {
    showAlertWith(fnd::localized("tips"), fnd::localized("Modify_success"));
  } else if (active == 14 && opration() == 1) {
    showAlertWith(fnd::localized("tips"), fnd::localized("Add_success"));
  }
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
