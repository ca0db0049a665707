/*
 * Shows the devices of one room and carries out adding and deleting. Rows are first taken from the
 * shared store; the add form calls back with its choice and a row's button asks for a delete, and
 * both become requests with the same keyword. Neither changes the list at once: dataFromServer
 * does that when the server reports success, which also covers changes made on another phone. The
 * flag showHUD carries the busy text across the moment when the form closes.
 */
#include "home/AreaDeViewController.h"

#include <algorithm>
#include <cstdio>

#include "core/cloud_message.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"
#include "shell/SettingDetailTableViewCell.h"
#include "shell/UITableView+line.h"
#include "shell/UIWindow+YzdHUD.h"

namespace {
// Marks device messages in both directions. The active value tells them apart: 14 is an add, 15 a
// delete.
constexpr int64_t kKeywordDevice = 8448;
}  // namespace

// Keeps the former room if the record is of another kind; a null record is passed over without a
// message.
void AreaDeViewController::setModel(std::shared_ptr<fnd::Record> record) {
  if (auto room = std::dynamic_pointer_cast<RoomModel>(record)) {
    model = std::move(room);
  } else if (record) {
    std::fprintf(stderr, "room device list: a record that is no room was not taken\n");
  }
}

// Without a room nothing matches, so the list stays empty.
bool AreaDeViewController::inThisRoom(const DeviceModel& device) const {
  // The server sends a device's room_id as a text and a room's as a number.
  return model && isSameRoomId(device.room_id(), model->room_id());
}

// The rows are loaded before the table that reads them is made, and the socket's delegate is set
// last, when tableView_ exists for dataFromServer to reload.
void AreaDeViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  loadData();
  loadUI();
  singelSocket = SingelSocket::sharedInstance();
  singelSocket->setDelegate(self<AreaDeViewController>());
  showHUD = false;
}

// Runs at each appearance, unlike viewDidLoad, so the link is taken again after another screen has
// been on top.
void AreaDeViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  takeCloudLink(singelSocket, self<AreaDeViewController>());
}

void AreaDeViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  if (!showHUD) return;
  // Lowered before use, so one add shows the busy text once and a later return to this screen does
  // not.
  showHUD = false;
  if (auto* window = view()->window()) showHUDWithText(window, fnd::localized("Adding_device"), 0, true);
}

void AreaDeViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  if (auto* w = view()->window()) showHUDWithText(w, "", 3, true);
}

void AreaDeViewController::loadData() {
  dataSource.clear();
  for (const auto& device : MsgManager::sharedInstance().deviceArray) {
    if (inThisRoom(*device)) dataSource.push_back(device);
  }
  // By type, a stable order for equal types; each type read once.
  std::vector<std::pair<int64_t, std::shared_ptr<DeviceModel>>> keyed;
  keyed.reserve(dataSource.size());
  // The type is read before the pointer is moved, as std::move alone moves nothing. This leaves
  // dataSource full of null pointers until the last loop refills it in sorted order.
  for (auto& d : dataSource) keyed.emplace_back(fnd::asInt64(d->device_type()), std::move(d));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) dataSource[i] = std::move(keyed[i].second);
}

void AreaDeViewController::loadUI() {
  // Without a room the conditional yields a temporary; binding it to a const reference keeps it
  // alive to the end of the function.
  const fnd::Value& name = model ? model->room_name() : fnd::Value();
  setTitle(name.is_string() ? name.get<std::string>() : "");
  std::weak_ptr<AreaDeViewController> weak = self<AreaDeViewController>();
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::initWithBarButtonSystemItem(
      ui::BarButtonItem::SystemItem::Add, [weak](ui::Object*) {
        if (auto s = weak.lock()) s->rightBarButtonClick();
      }));
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain, [weak](ui::Object*) {
        if (auto s = weak.lock()) s->backToFormerViewController();
      }));
  tableView_ = std::make_shared<ui::TableView>(view()->bounds());
  tableView_->setDataSource(self<AreaDeViewController>());
  tableView_->setDelegate(self<AreaDeViewController>());
  tableView_->setBounces(false);
  tableView_->setRowHeight(50);
  tableView_->registerClass([] { return std::make_shared<SettingDetailTableViewCell>(); }, "cell");
  setExtraCellLineHidden(*tableView_);
  view()->addSubview(tableView_);
}

std::shared_ptr<ui::TableViewCell> AreaDeViewController::cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  auto cell = std::dynamic_pointer_cast<SettingDetailTableViewCell>(tv.dequeueReusableCellWithIdentifier("cell", p));
  const auto i = static_cast<std::size_t>(p.row);
  if (!cell || i >= dataSource.size()) return cell;
  cell->setModel(dataSource[i]);
  cell->nameTF()->setTextColor(ui::Color::whiteColor());
  cell->setBackgroundColor(ui::Color::clearColor());
  // Cells are reused. Clearing the old targets first keeps a cell from gathering one more each
  // time it is shown, which could send a delete twice.
  cell->deletButton()->removeTarget(nullptr, ui::ControlEventTouchUpInside);
  cell->deletButton()->addTarget(self<AreaDeViewController>(), &AreaDeViewController::deletDeviceClick,
                                 ui::ControlEventTouchUpInside);
  return cell;
}

void AreaDeViewController::rightBarButtonClick() {
  auto board = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  auto form = std::dynamic_pointer_cast<AddDeviceViewController>(
      board ? board->instantiateViewControllerWithIdentifier("AddDeviceViewController") : nullptr);
  if (!form || !navigationController()) return;
  // Set before the push, because the form reports its result through nothing else.
  form->delegate = self<AreaDeViewController>();
  navigationController()->pushViewController(form, true);
}

void AreaDeViewController::backToFormerViewController() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool AreaDeViewController::sendDataWithKeyword(const fnd::Value& keyword, const fnd::Value& active,
                                               const fnd::Value& direction, const fnd::Value& msgData) {
  // Allows sending before viewDidLoad has fetched the shared socket.
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  return builder_.send(*singelSocket, keyword, active, direction, msgData);
}

// Called by the form just before it pops itself. The new device has no id yet, so device_id goes
// out as 0, and the row appears only when the answer names the real one.
void AreaDeViewController::startAddDeviceWithName(const std::string& name, int64_t type, const fnd::Value& relayid) {
  fnd::Value d = fnd::Value::object();
  d["device_name"] = name;
  d["id"] = 0;
  d["device_type"] = type;
  d["light_light"] = 0;
  d["light_mode"] = 0;
  d["device_state"] = 0;
  d["light_rgb_angle"] = 0;
  d["light_warm"] = 0;
  d["device_id"] = 0;
  // The form says "no relay" with null, the message with 0.
  d["relayed_id"] = relayid.is_null() ? fnd::Value(0) : relayid;
  d["room_id"] = model ? model->room_id() : fnd::Value();
  d["bar"] = 0;
  sendDataWithKeyword(kKeywordDevice, 14, 0, d);
  // The form is still on top here; viewDidAppear shows the text once this screen is back.
  showHUD = true;
}

// Finds the device through the cell that holds the button, not through a stored row number, which
// earlier deletes would have shifted. The row stays until the server confirms.
void AreaDeViewController::deletDeviceClick(ui::Button* sender) {
  // The row holding the button, as the table knows it now.
  ui::View* v = sender;
  while (v && !dynamic_cast<SettingDetailTableViewCell*>(v)) v = v->superview();
  auto* cell = dynamic_cast<SettingDetailTableViewCell*>(v);
  if (!cell) return;
  auto device = std::dynamic_pointer_cast<DeviceModel>(cell->model());
  if (!device) return;
  fnd::Value d = fnd::Value::object();
  d["room_id"] = model ? model->room_id() : fnd::Value();
  d["device_name"] = device->device_name();
  d["device_type"] = device->device_type();
  d["device_id"] = device->device_id();
  d["relayed_id"] = 0;
  sendDataWithKeyword(kKeywordDevice, 15, 0, d);
}

// Every message that can be parsed goes to the store first, even if it does not concern devices;
// only then is it filtered for this list.
void AreaDeViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto message = parseCloudMessage(data);
  if (!message) return;
  handToStore(*message, StoreRule::EveryMessage);
  if (keywordOf(*message) != kKeywordDevice) return;
  const int64_t active = activeOf(*message);
  const fnd::Value& msg = fnd::lookup(*message, "MsgData");
  const fnd::Value& id = fnd::lookup(msg, "device_id");
  // Only a positive Result is a success: an offline host's -99 and a refusal stored nothing. An
  // add is one only when it names the new device: without its id there is no row to show.
  const bool ok = resultOf(*message) > 0 && (active != 14 || !id.is_null());
  // Null while the view is in no window; the HUD is then skipped, but the rows are still updated.
  auto* window = view()->window();
  // An add's outcome that comes while the form is still closing shows here and stays: the busy
  // text due when this screen is back on top is no longer wanted.
  if (active == 14) showHUD = false;
  if (ok && active == 15) {
    for (auto it = dataSource.begin(); it != dataSource.end(); ++it) {
      if (fnd::isEqual((*it)->device_id(), id)) {
        // Erasing invalidates the iterator, so the loop has to end here. A device of another room
        // matches no row and changes nothing.
        dataSource.erase(it);
        break;
      }
    }
    tableView_->reloadData();
  } else if (ok && active == 14) {
    if (window) showHUDWithText(window, fnd::localized("Add_success"), 1, true);
    bool listed = false;
    // The same add may be reported again; a device already listed gets no second row.
    for (const auto& d : dataSource) listed |= fnd::isEqual(d->device_id(), id);
    if (!listed && msg.is_object()) {
      auto device = std::make_shared<DeviceModel>();
      device->setValuesForKeysWithDictionary(msg);
      // Another room's new device (another phone's add) is not this room's row.
      if (inThisRoom(*device)) dataSource.push_back(device);
    }
    tableView_->reloadData();
  } else if (!ok && active == 14) {
    if (window) showHUDWithText(window, fnd::localized("Add_failure"), 2, true);
  }
}
