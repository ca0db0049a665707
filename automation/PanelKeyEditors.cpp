/*
 * Lets the user bind the keys of wall panels, remotes and linked switches to scenes or devices and
 * save the result to the host. The base controller owns the name field, save button, choice list
 * and funArray, the working copy of the bindings, while the subclasses lay out the keys. Opening
 * the list stores the key in the table's tag, and a chosen row goes with listKey() to chose(),
 * which changes funArray. Where a device needs an on or off state, an action sheet comes in
 * between and its own tag carries the key. Saving sends the whole funArray, and the matching
 * answer either closes the screen or leaves it for another try.
 */
#include "automation/PanelKeyEditors.h"

#include <cstdio>

#include "core/cloud_message.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "shell/UITableView+line.h"
#include "shell/UIWindow+YzdHUD.h"

namespace {

constexpr int64_t kKeywordPanel = 6400;
ui::Size screenSize() { return ui::Screen::mainScreen().bounds().size; }
// Anything that is not a string reads as empty text, so a record without a proper name shows a
// blank instead of failing in get().
std::string textOf(const fnd::Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

// --- Bindings

namespace PanelKeyBinding {

// The key_type "-1" is what makes an entry unbound, since isBound() looks at nothing else. The
// zeros only fill the other two fields.
fnd::Value unbound() {
  fnd::Value b = fnd::Value::object();
  b["d_id"] = 0;
  b["d_state"] = 0;
  b["key_type"] = "-1";
  return b;
}

// A value that is no object, such as the null bindingOf() returns for an index out of range,
// counts as unbound.
bool isBound(const fnd::Value& binding) {
  return binding.is_object() && !fnd::isEqual(fnd::lookup(binding, "key_type"), fnd::Value("-1"));
}

fnd::Value bound(const fnd::Value& entry, const fnd::Value& id, int64_t state, const std::string& keyType) {
  // Starting from the old entry keeps whatever other fields it carries, and only the three below
  // are overwritten. An entry that is no object is replaced by a fresh one.
  fnd::Value b = entry.is_object() ? entry : unbound();
  b["d_id"] = id;
  b["d_state"] = state;
  b["key_type"] = keyType;
  return b;
}

}  // namespace PanelKeyBinding

// --- Shared

void PanelEditorViewController::setModel(std::shared_ptr<fnd::Record> record) {
  if (auto panel = std::dynamic_pointer_cast<RemoteManagerModel>(record)) {
    model = std::move(panel);
  } else if (record) {
    std::fprintf(stderr, "panel editor: a record that is no panel was not taken\n");
  }
}

void PanelEditorViewController::viewDidLoad() {
  // Subclasses call this viewDidLoad() first, because their own set-up uses the name field, save
  // button, list and the two arrays created here.
  SubOfParentViewController::viewDidLoad();
  const double w = screenSize().width;
  nameTF_ = std::make_shared<ui::TextField>(ui::Rect(20, 80, w - 40, 40));
  nameTF_->setDelegate(self<PanelEditorViewController>());
  view()->addSubview(nameTF_);
  saveButton_ = std::make_shared<ui::Button>(ui::Rect(20, screenSize().height - 60, w - 40, 40), ui::ButtonType::Custom);
  saveButton_->setTitle(fnd::localized("save"), ui::ControlStateNormal);
  saveButton_->addTarget(self<PanelEditorViewController>(), &PanelEditorViewController::saveButtonClick,
                         ui::ControlEventTouchUpInside);
  view()->addSubview(saveButton_);
  listView_ = std::make_shared<ui::TableView>(ui::Rect(20, 330, w - 40, 170));
  // The style is fixed when the cell class is registered. Subtitle cells have the second line in
  // which styleCell() shows whether a row is a scene or a device.
  const auto style = rowsShowKind() ? ui::TableViewCellStyle::Subtitle : ui::TableViewCellStyle::Default;
  listView_->registerClass([style] { return std::make_shared<ui::TableViewCell>(style); }, "cell");
  listView_->setDataSource(self<PanelEditorViewController>());
  listView_->setDelegate(self<PanelEditorViewController>());
  setExtraCellLineHidden(*listView_);
  view()->addSubview(listView_);
  // The store's scenes and devices as they are now: later changes add or remove no rows.
  const auto& store = MsgManager::sharedInstance();
  sceneArray = store.sceneArray;
  deviceArray = store.deviceArray;
  flag = 0;
}

void PanelEditorViewController::viewWillDisappear(bool animated) {
  SubOfParentViewController::viewWillDisappear(animated);
  // Takes down a busy text that may still be up. hud() needs the view's window, so this is done
  // before the view has gone.
  hud("", 3);
  // A sheet left up would sit over the next screen (the sign-in screen after a lost link).
  if (auto sheet = stateSheet_.lock()) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
  stateSheet_.reset();
}

// In this code type 0 goes with the busy text, 2 with a failure, and 3 with empty text to clear
// what is showing. Without a window the call does nothing.
void PanelEditorViewController::hud(const std::string& text, unsigned type) {
  if (auto* w = view()->window()) showHUDWithText(w, text, type, true);
}

bool PanelEditorViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void PanelEditorViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  SubOfParentViewController::touchesEnded(touches, event);
  if (listIsOpen()) closeList();
}

void PanelEditorViewController::closeList() {
  // The flag is cleared before the reload, because the row count is asked for again then and a
  // closed list has to answer 0.
  flag = 0;
  listView_->reloadData();
}

// For an existing panel the array gets as many entries as the record has, which may be fewer or
// more than the keys on screen. A new panel gets one unbound entry per key. bindingOf() and bind()
// cope with a short array.
void PanelEditorViewController::initFunArray() {
  funArray = fnd::Value::array();
  const fnd::Value& fun = model ? model->fun() : fnd::Value();
  if (model) {
    // Copies: the record's own entries never change. A "fun" that is no array loads as empty.
    if (fun.is_array()) {
      for (const auto& entry : fun) funArray.push_back(entry);
    }
    return;
  }
  for (std::size_t i = 0; i < keyCount(); ++i) funArray.push_back(PanelKeyBinding::unbound());
}

const fnd::Value& PanelEditorViewController::bindingOf(long key) const {
  // Static, so that the reference handed out for a bad index stays valid after the return.
  static const fnd::Value none;
  if (key < 0 || static_cast<std::size_t>(key) >= funArray.size()) return none;
  return funArray[static_cast<std::size_t>(key)];
}

// Pads a short array first: with 3 entries and key 5, unbound entries are added at 3, 4 and 5, and
// then 5 is filled. The reference to the entry is taken only after the padding, since growing the
// array could invalidate it.
void PanelEditorViewController::bind(long key, const fnd::Value& id, int64_t state, const std::string& keyType) {
  if (key < 0) return;
  while (funArray.size() <= static_cast<std::size_t>(key)) funArray.push_back(PanelKeyBinding::unbound());
  auto& entry = funArray[static_cast<std::size_t>(key)];
  entry = PanelKeyBinding::bound(entry, id, state, keyType);
}

// Gives nullopt when no scene in the copied list has the binding's d_id, for example because the
// scene no longer exists. Callers then show an empty text.
std::optional<std::string> PanelEditorViewController::sceneName(const fnd::Value& binding) const {
  if (!binding.is_object()) return std::nullopt;
  for (const auto& scene : sceneArray) {
    if (fnd::isEqual(scene->scene_id(), fnd::lookup(binding, "d_id"))) return textOf(scene->name());
  }
  return std::nullopt;
}

// Only key_type "scene" is looked up among the scenes, and every other kind is matched against the
// devices by d_id. A device called Lamp with d_state 1 gives "Lamp," followed by the localised
// word for on, and with 0 the word for off.
std::optional<std::string> PanelEditorViewController::sceneOrDeviceName(const fnd::Value& binding) const {
  if (!binding.is_object()) return std::nullopt;
  if (fnd::isEqual(fnd::lookup(binding, "key_type"), fnd::Value("scene"))) return sceneName(binding);
  for (const auto& device : deviceArray) {
    if (fnd::isEqual(device->device_id(), fnd::lookup(binding, "d_id"))) {
      const bool on = fnd::asInt64(fnd::lookup(binding, "d_state")) != 0;
      return textOf(device->device_name()) + "," + fnd::localized(on ? "on" : "off");
    }
  }
  return std::nullopt;
}

// Scenes come first, then the devices if wanted, and the cancel row is last. Each row has only the
// pointer that fits its kind, and the cancel row has neither, so the kind must be checked before
// scene or device is used.
void PanelEditorViewController::buildRows(bool withDevices) {
  dataSource.clear();
  for (const auto& s : sceneArray) dataSource.push_back({Row::Scene, s, nullptr});
  if (withDevices) {
    for (const auto& d : deviceArray) dataSource.push_back({Row::Device, nullptr, d});
  }
  dataSource.push_back({Row::Cancel, nullptr, nullptr});
}

// The list opens and closes through this count: the key handlers change their flag and reload, and
// a closed list has no rows.
long PanelEditorViewController::numberOfRowsInSection(ui::TableView&, long) {
  return listIsOpen() ? static_cast<long>(dataSource.size()) : 0;
}

void PanelEditorViewController::styleCell(ui::TableViewCell& cell, const Row& row) {
  if (!rowsShowKind()) {
    const std::string name = row.kind == Row::Scene    ? textOf(row.scene->name())
                             : row.kind == Row::Device ? textOf(row.device->device_name())
                                                       : fnd::localized("cancle");
    cell.textLabel()->setText(name);
    cell.textLabel()->setTextColor(ui::Color::whiteColor());
    cell.setBackgroundColor(ui::Color::clearColor());
    return;
  }
  // Cells are reused, so each case sets both texts. The cancel row blanks its second line, which
  // could otherwise still show the kind of an earlier row.
  switch (row.kind) {
    case Row::Scene:
      cell.textLabel()->setText(textOf(row.scene->name()));
      if (cell.detailTextLabel()) cell.detailTextLabel()->setText(fnd::localized("type_scene"));
      break;
    case Row::Device:
      cell.textLabel()->setText(textOf(row.device->device_name()));
      if (cell.detailTextLabel()) cell.detailTextLabel()->setText(fnd::localized("type_device"));
      break;
    case Row::Cancel:
      cell.textLabel()->setText(fnd::localized("cancle"));
      if (cell.detailTextLabel()) cell.detailTextLabel()->setText("");
      break;
  }
}

std::shared_ptr<ui::TableViewCell> PanelEditorViewController::cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  auto cell = tv.dequeueReusableCellWithIdentifier("cell", p);
  // A negative row turns into a huge unsigned number and fails the size check below, so one
  // comparison covers both ends.
  const auto i = static_cast<std::size_t>(p.row);
  if (cell && i < dataSource.size()) styleCell(*cell, dataSource[i]);
  return cell;
}

void PanelEditorViewController::didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  tv.deselectRowAtIndexPath(p, false);
  const auto i = static_cast<std::size_t>(p.row);
  const long key = listKey();
  // Drops a tap that arrives after the list was closed, a row beyond the data, and a table tag
  // that does not stand for a key.
  if (!listIsOpen() || i >= dataSource.size() || key < 0) return;
  // Copied, so the row and the model it points to stay valid whatever chose() does to dataSource.
  const Row row = dataSource[i];
  chose(key, row);
}

// The choice is finished later in clickedButtonAtIndex(), so the device waits in deviceModel and
// the key in the sheet's tag. The list's own tag would not do, because opening the list for
// another key changes it. The order of the titles matters too: index 0 is on and index 1 is off.
void PanelEditorViewController::askDeviceState(long sheetTag, std::shared_ptr<DeviceModel> device) {
  deviceModel = std::move(device);
  auto sheet = std::make_shared<ui::ActionSheet>(fnd::localized("select_devicestate"), self<PanelEditorViewController>(),
                                                 fnd::localized("cancle"), "",
                                                 std::vector<std::string>{fnd::localized("on"), fnd::localized("off")});
  sheet->setTag(sheetTag);
  sheet->showInView(view().get());
  stateSheet_ = sheet;
}

std::string PanelEditorViewController::busyText() const { return fnd::localized("Adding_device"); }

void PanelEditorViewController::saveButtonClick(ui::Button*) {
  // A name is required, and without one nothing is sent and the editor stays as it was.
  if (nameTF_->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("enter_name"));
    return;
  }
  fnd::Value d = fnd::Value::object();
  // The full array is sent, not just the changed keys, including entries of the record beyond the
  // keys this screen shows.
  d["fun"] = funArray;
  d["name"] = nameTF_->text();
  d["type"] = panelType();
  d["remoteId"] = model ? model->remoteId() : fnd::Value(0);
  // 14 adds a panel and 16 modifies one. saveAnswered() reads the same number from the answer to
  // pick its texts.
  const int64_t active = opration() != 0 ? 14 : 16;
  // A request that cannot be written goes nowhere: no busy HUD waits for an answer that cannot come.
  if (!sendSaveRequest(save_, kKeywordPanel, active, 0, d)) return;
  hud(busyText(), 0);
}

void PanelEditorViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto message = parseCloudMessage(data);
  if (!message) return;
  // The store gets each readable message, whether or not it answers this editor's save, and gets
  // it before the answer is handled and the screen may close.
  handToStore(*message, StoreRule::EveryMessage);
  // Only the answer to this editor's own save: a late answer to a save made in another editor (the
  // panel list's own queries too) never closes this one.
  takeSaveAnswer(save_, *message);
}

// A positive Result shows the success text and pops the editor for both kinds of save. With Result
// -99 a modify (16) clears the busy text and stays, while an add stays and shows the failure text
// unless the editor was covered.
void PanelEditorViewController::saveAnswered(const fnd::Value& message, bool covered) {
  const int64_t active = activeOf(message);
  if (dismissesAtOnce()) hud("", 3);
  // Only a positive Result is the host's confirmation; -99 (host offline) stored nothing either.
  const bool ok = resultOf(message) > 0;
  if (active == 16) {
    // A refusal takes the busy text down too: the editor stays for another try.
    hud("", 3);
    if (!ok) return;
    showAlertWith(fnd::localized("tips"), fnd::localized("Modify_success"));
  } else {
    if (!ok) {
      // Answered while covered: the busy text went then, and a refusal shows nothing.
      if (!covered) hud(fnd::localized("Add_failure"), 2);
      return;
    }
    showAlertWith(fnd::localized("tips"), fnd::localized("Add_success"));
  }
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// --- Seven keys

void RemConViewController::viewDidLoad() {
  PanelEditorViewController::viewDidLoad();
  setTag(9);
  // Must run before the loop, which reads the two key widths it works out.
  updateViewConstraints();
  const double w = screenSize().width;
  // Four keys to a row. Key 5 goes to column 1 of the second row, so on a screen 375 wide its x is
  // 10 + 88.75 = 98.75 and its y is 230. The first two keys use the larger width.
  for (long i = 0; i < 7; ++i) {
    const double side = i < 2 ? btnWidth2_ : btnWidth_;
    const double x = 10 + (w - 20) / 4 * static_cast<double>(i % 4);
    const double y = 130 + 100 * static_cast<double>(i / 4);
    auto key = std::make_shared<ui::Button>(ui::Rect(x, y, side, side), ui::ButtonType::Custom);
    // The tags carry the key number through the whole choice. For key 3 the button is 903, the
    // label 803, the list 703 while open for it, and the device state sheet 603. Changing one base
    // means changing each place that adds or subtracts from it.
    key->setTag(900 + i);
    key->addTarget(self<RemConViewController>(), &RemConViewController::panelButtonSelect, ui::ControlEventTouchUpInside);
    view()->addSubview(key);
    auto label = std::make_shared<ui::Label>(ui::Rect(x, y + side, (w - 20) / 4, 20));
    label->setTag(800 + i);
    view()->addSubview(label);
  }
  listView_->setRowHeight(50);
  buildRows(true);
  initFunArray();
  // Comes last, because it finds the labels by tag and they have to be in the view by then.
  loadData();
}

void RemConViewController::updateViewConstraints() {
  // A screen 375 wide gives 51 for the normal keys and 76.5 for the two large ones.
  const double side = (screenSize().width - 120) / 5;
  btnWidth_ = side;
  btnWidth2_ = 1.5 * side;
}

void RemConViewController::loadData() {
  setTitle(fnd::localized("add_senceboard"));
  if (!model) return;
  nameTF_->setText(textOf(model->name()));
  setTitle(fnd::localized("modify_senceboard"));
  saveButton_->setTitle(fnd::localized("modify_sure"), ui::ControlStateNormal);
  const fnd::Value& fun = model->fun();
  if (!fun.is_array()) return;
  // Stops at 7, the number of labels, even if the record has more entries. A bound key whose scene
  // or device is not found gets an empty label.
  for (std::size_t i = 0; i < fun.size() && i < 7; ++i) {
    if (!PanelKeyBinding::isBound(fun[i])) continue;
    if (auto* label = dynamic_cast<ui::Label*>(view()->viewWithTag(800 + static_cast<long>(i)))) {
      label->setText(getNameWithDictory(fun[i]).value_or(""));
    }
  }
}

void RemConViewController::panelButtonSelect(ui::Button* sender) {
  if (!sender) return;
  // With the list open, a tap on any key only closes it, and choosing for another key takes a
  // second tap. The list's tag is changed only on opening, so it keeps naming the key it was
  // opened for.
  if (flag == 1) {
    flag = 0;
  } else {
    flag = 1;
    listView_->setTag(sender->tag() - 200);
  }
  listView_->reloadData();
}

long RemConViewController::listKey() const { return listView_->tag() - 700; }

void RemConViewController::chose(long key, const Row& row) {
  auto* label = dynamic_cast<ui::Label*>(view()->viewWithTag(800 + key));
  switch (row.kind) {
    case Row::Device:
      // Nothing is bound yet. The key keeps its old binding and label until on or off is picked,
      // and cancelling the sheet leaves both unchanged.
      askDeviceState(listView_->tag() - 100, row.device);
      break;
    case Row::Cancel:
      unbind(key);
      if (label) label->setText("");
      break;
    case Row::Scene:
      // Scenes are bound with state 1 here, while SceneKeysViewController::chose() uses 0.
      bind(key, row.scene->scene_id(), 1, "scene");
      if (label) label->setText(textOf(row.scene->name()));
      break;
  }
  closeList();
}

void RemConViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, long index) {
  // Other indexes, such as that of the cancel button, change nothing.
  if ((index != 0 && index != 1) || !deviceModel) return;
  const long key = sheet.tag() - 600;
  const int64_t state = index == 0 ? 1 : 0;
  bind(key, deviceModel->device_id(), state, "device");
  // Sheet tag 603 stands for key 3, and adding 200 gives 803, the label under that key.
  if (auto* label = dynamic_cast<ui::Label*>(view()->viewWithTag(sheet.tag() + 200))) {
    label->setText(textOf(deviceModel->device_name()) + "," + fnd::localized(state ? "on" : "off"));
  }
}

// --- Four and two keys

void SceneKeysViewController::viewDidLoad() {
  PanelEditorViewController::viewDidLoad();
  const double w = screenSize().width;
  const double side = (w - 60) / 2;
  // Two columns, with as many keys as keyCount() says. On a screen 375 wide the side is 157.5, so
  // key 3 sits at x 197.5 and y 220.
  for (long i = 0; i < static_cast<long>(keyCount()); ++i) {
    auto key = std::make_shared<ui::Button>(ui::Rect(20 + (side + 20) * static_cast<double>(i % 2),
                                                     130 + 90 * static_cast<double>(i / 2), side, 80),
                                            ui::ButtonType::Custom);
    key->setTag(100 + i);
    key->addTarget(self<SceneKeysViewController>(), &SceneKeysViewController::keyTapped, ui::ControlEventTouchUpInside);
    view()->addSubview(key);
  }
  // Scenes and the cancel row only, which chose() below counts on.
  buildRows(false);
  initFunArray();
  loadData();
}

void SceneKeysViewController::loadData() {
  setTitle(fnd::localized("add_senceboard"));
  if (!model) return;
  nameTF_->setText(textOf(model->name()));
  setTitle(fnd::localized("modify_senceboard"));
  saveButton_->setTitle(fnd::localized("modify_sure"), ui::ControlStateNormal);
  const fnd::Value& fun = model->fun();
  if (!fun.is_array()) return;
  // Limited by both the record's entries and the keys on screen. Here the key itself shows the
  // name as its title, as there are no separate labels.
  for (std::size_t i = 0; i < fun.size() && i < keyCount(); ++i) {
    if (!PanelKeyBinding::isBound(fun[i])) continue;
    if (auto* key = dynamic_cast<ui::Button*>(view()->viewWithTag(100 + static_cast<long>(i)))) {
      key->setTitle(getNameWithDictory(fun[i]).value_or(""), ui::ControlStateNormal);
    }
  }
}

std::string SceneKeysViewController::busyText() const {
  return fnd::localized(opration() != 0 ? "Adding_device" : "modifying_device");
}

void SceneKeysViewController::keyTapped(ui::Button* sender) {
  if (!sender) return;
  if (flag == 1) {
    flag = 0;
  } else {
    flag = 1;
    // Key 2 has tag 102 and makes the list's tag 202, from which listKey() takes 200 to get 2
    // again.
    listView_->setTag(sender->tag() + 100);
  }
  listView_->reloadData();
}

long SceneKeysViewController::listKey() const { return listView_->tag() - 200; }

void SceneKeysViewController::chose(long key, const Row& row) {
  auto* button = dynamic_cast<ui::Button*>(view()->viewWithTag(100 + key));
  if (row.kind == Row::Scene) {
    bind(key, row.scene->scene_id(), 0, "scene");
    if (button) button->setTitle(textOf(row.scene->name()), ui::ControlStateNormal);
  } else {
    unbind(key);
    if (button) button->setTitle("", ui::ControlStateNormal);
  }
  closeList();
}

// --- Remote

void RemoterViewController::viewDidLoad() {
  PanelEditorViewController::viewDidLoad();
  flag = 0;
  setTag(9);
  const double w = screenSize().width;
  const double side = (w - 50) / 4;
  for (long i = 0; i < 14; ++i) {
    auto key = std::make_shared<ui::Button>(ui::Rect(10 + (side + 10) * static_cast<double>(i % 4),
                                                     130 + 48 * static_cast<double>(i / 4), side, 40),
                                            ui::ButtonType::Custom);
    key->setTag(500 + i);
    key->addTarget(self<RemoterViewController>(), &RemoterViewController::panelButtonClicked,
                   ui::ControlEventTouchUpInside);
    // The key holds the recognizer and the recognizer holds this closure. A strong pointer to the
    // controller would close a circle through its view and keep it alive after the screen is gone.
    std::weak_ptr<RemoterViewController> weak = self<RemoterViewController>();
    key->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::Object* sender) {
      if (auto s = weak.lock()) s->panelBtnLongPress(dynamic_cast<ui::LongPressGestureRecognizer*>(sender));
    }));
    view()->addSubview(key);
  }
  nameLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 340, w - 120, 30));
  cancelBtn_ = std::make_shared<ui::Button>(ui::Rect(w - 90, 340, 70, 30), ui::ButtonType::Custom);
  cancelBtn_->setTitle(fnd::localized("cancle"), ui::ControlStateNormal);
  cancelBtn_->addTarget(self<RemoterViewController>(), &RemoterViewController::cancelButtonClick,
                        ui::ControlEventTouchUpInside);
  view()->addSubview(nameLabel_);
  view()->addSubview(cancelBtn_);
  // Needs the label and the button made just above, since it hides both.
  hiddenPanelList();
  buildRows(true);
  listFlag = 0;
  listView_->setRowHeight(50);
  listView_->setHidden(true);
  setTitle(fnd::localized("add_remote"));
  if (model) {
    nameTF_->setText(textOf(model->name()));
    setTitle(fnd::localized("modify_remote"));
    saveButton_->setTitle(fnd::localized("modify_sure"), ui::ControlStateNormal);
  }
  // The keys show no names of their own, so nothing is filled in from the bindings here. They are
  // looked up when a key is tapped.
  initFunArray();
}

std::string RemoterViewController::busyText() const { return fnd::localized("Adding_device"); }

void RemoterViewController::showPanelList() {
  nameLabel_->setHidden(false);
  cancelBtn_->setHidden(false);
  flag = 1;
}

void RemoterViewController::hiddenPanelList() {
  nameLabel_->setHidden(true);
  cancelBtn_->setHidden(true);
  flag = 0;
}

// Hides the table as well as emptying it, because touchesEnded() below tells an open list by its
// visibility.
void RemoterViewController::closeList() {
  listFlag = 0;
  listView_->reloadData();
  listView_->setHidden(true);
}

void RemoterViewController::panelButtonClicked(ui::Button* sender) {
  if (!sender) return;
  const long key = sender->tag() - 500;
  // If the strip is up, a tap on any key just takes it down. Otherwise it appears only for a bound
  // key, and the cancel button's tag remembers which: key 4 gives 604.
  if (flag == 1) {
    hiddenPanelList();
  } else if (PanelKeyBinding::isBound(bindingOf(key))) {
    nameLabel_->setText(getNameWithDictory(bindingOf(key)).value_or(""));
    cancelBtn_->setTag(600 + key);
    showPanelList();
  }
  if (listFlag == 1) closeList();
}

void RemoterViewController::panelBtnLongPress(ui::LongPressGestureRecognizer* g) {
  if (!g || !g->view()) return;
  // The start of the press clears the strip and any open list, and lifting the finger opens the
  // list for the pressed key. A press that ends in another state opens nothing.
  if (g->state() == ui::GestureRecognizerState::Began) {
    if (flag == 1) hiddenPanelList();
    if (listFlag == 1) closeList();
  } else if (g->state() == ui::GestureRecognizerState::Ended) {
    if (listFlag == 1) {
      closeList();
      return;
    }
    listFlag = 1;
    // Key 4 has tag 504 and gives the list 704. chose() adds 100 for the sheet, and
    // clickedButtonAtIndex() takes 800 from that 804 to get back to 4.
    listView_->setTag(g->view()->tag() + 200);
    listView_->reloadData();
    listView_->setHidden(false);
  }
}

void RemoterViewController::cancelButtonClick(ui::Button* sender) {
  if (!sender) return;
  unbind(sender->tag() - 600);
  hiddenPanelList();
}

long RemoterViewController::listKey() const { return listView_->tag() - 700; }

// Scenes and the cancel row take effect at once, while a device waits for the state sheet. The
// list closes in each case.
void RemoterViewController::chose(long key, const Row& row) {
  switch (row.kind) {
    case Row::Device: askDeviceState(listView_->tag() + 100, row.device); break;
    case Row::Cancel: unbind(key); break;
    case Row::Scene: bind(key, row.scene->scene_id(), 1, "scene"); break;
  }
  closeList();
}

void RemoterViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, long index) {
  if ((index != 0 && index != 1) || !deviceModel) return;
  bind(sheet.tag() - 800, deviceModel->device_id(), index == 0 ? 1 : 0, "device");
}

void RemoterViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  // Goes past PanelEditorViewController's version on purpose of the two separate states: the strip
  // and the list are each checked and closed here.
  SubOfParentViewController::touchesEnded(touches, event);
  if (flag == 1) hiddenPanelList();
  if (!listView_->isHidden()) closeList();
}

// --- Linked switch

void HKSwitchViewController::viewDidLoad() {
  PanelEditorViewController::viewDidLoad();
  flag = 0;
  // Only lights of type exactly 100 can be linked.
  std::vector<std::shared_ptr<DeviceModel>> lights;
  for (const auto& d : deviceArray) {
    // Read as the home screen reads types: a text "100" from the host is a light too.
    if (fnd::asInt64(d->device_type()) == 100) lights.push_back(d);
  }
  // Replaces the copied device list, so the names and rows built later in this editor are looked
  // up among the lights only.
  deviceArray = std::move(lights);
  const double w = screenSize().width;
  for (long i = 0; i < 3; ++i) {
    // Three keys share the width less the margins: on a screen 375 wide they start about 111.7
    // apart and are about 101.7 wide, which leaves a gap of 10.
    auto key = std::make_shared<ui::Button>(ui::Rect(20 + (w - 40) / 3 * static_cast<double>(i), 140, (w - 40) / 3 - 10, 80),
                                            ui::ButtonType::Custom);
    key->setTag(100 + i);
    key->addTarget(self<HKSwitchViewController>(), &HKSwitchViewController::switchRelative, ui::ControlEventTouchUpInside);
    view()->addSubview(key);
  }
  initFunArray();
  setTitle(fnd::localized("add_senceboard"));
  if (model) {
    nameTF_->setText(textOf(model->name()));
    setTitle(fnd::localized("modify_senceboard"));
    saveButton_->setTitle(fnd::localized("modify_sure"), ui::ControlStateNormal);
    const fnd::Value& fun = model->fun();
    for (std::size_t i = 0; fun.is_array() && i < fun.size() && i < 3; ++i) {
      if (!PanelKeyBinding::isBound(fun[i])) continue;
      if (auto* key = dynamic_cast<ui::Button*>(view()->viewWithTag(100 + static_cast<long>(i)))) {
        key->setTitle(getNameWithDictory(fun[i]).value_or(""), ui::ControlStateNormal);
      }
    }
  }
}

std::string HKSwitchViewController::busyText() const {
  return fnd::localized(opration() != 0 ? "Adding_device" : "modifying_device");
}

// Gives the light's name alone, without on or off. A bound device that is not among the filtered
// lights gives nullopt, and its key gets an empty title.
std::optional<std::string> HKSwitchViewController::getNameWithDictory(const fnd::Value& binding) const {
  if (!binding.is_object()) return std::nullopt;
  for (const auto& light : deviceArray) {
    if (fnd::isEqual(light->device_id(), fnd::lookup(binding, "d_id"))) return textOf(light->device_name());
  }
  return std::nullopt;
}

void HKSwitchViewController::switchRelative(ui::Button* sender) {
  if (!sender) return;
  if (flag == 1) {
    flag = 0;
    listView_->reloadData();
    return;
  }
  flag = 1;
  listView_->setTag(sender->tag() + 100);
  const long key = sender->tag() - 100;
  // Offered while adding too: a new switch could not be linked otherwise.
  dataSource.clear();
  const fnd::Value& held = bindingOf(key);
  // Starts as true for an unbound key, so that the d_id left in an unbound entry never hides a
  // light from the list.
  bool skipped = !PanelKeyBinding::isBound(held);
  // Rows are built anew on each opening, leaving out the light this key already holds. With lights
  // A, B and C and B on this key, the list shows A, C and cancel. Lights held by other keys are
  // still offered, and chose() moves them.
  for (const auto& light : deviceArray) {
    if (!skipped && fnd::isEqual(light->device_id(), fnd::lookup(held, "d_id"))) {
      skipped = true;
      continue;
    }
    dataSource.push_back({Row::Device, nullptr, light});
  }
  dataSource.push_back({Row::Cancel, nullptr, nullptr});
  listView_->reloadData();
}

long HKSwitchViewController::listKey() const { return listView_->tag() - 200; }

void HKSwitchViewController::chose(long key, const Row& row) {
  auto title = [&](long k, const std::string& text) {
    if (auto* b = dynamic_cast<ui::Button*>(view()->viewWithTag(100 + k))) b->setTitle(text, ui::ControlStateNormal);
  };
  if (row.kind == Row::Cancel) {
    unbind(key);
    title(key, "");
  } else {
    // A light is linked to one key: the key that held it lets it go.
    for (std::size_t j = 0; j < funArray.size(); ++j) {
      if (fnd::isEqual(fnd::lookup(funArray[j], "d_id"), row.device->device_id()) &&
          PanelKeyBinding::isBound(funArray[j])) {
        unbind(static_cast<long>(j));
        title(static_cast<long>(j), "");
        break;
      }
    }
    bind(key, row.device->device_id(), 0, "105");
    title(key, textOf(row.device->device_name()));
  }
  // Closes the list after either choice. No state sheet is used here, as a light is bound with a
  // fixed state of 0.
  flag = 0;
  listView_->reloadData();
}
