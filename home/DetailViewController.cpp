/*
 * Drives the home screen: a picture with weather labels and camera buttons on top, a table of one
 * category below, and for some categories an all-on/all-off bar. A chosen category or room arrives
 * as a notification, which refills dataSource_ from the shared MsgManager store and reloads the
 * table. Taps on row controls go out as messages over the shared socket link. An incoming message
 * goes to the store first, then settles waiting switches, and last updates the listed rows. The
 * table and the store share the same record objects, so a value written to a row's record changes
 * both.
 */
#include "home/DetailViewController.h"

#include "automation/SceneTableViewCell.h"
#include "automation/TimerTableViewCell.h"
#include "camera-client/camera_screen_input.h"
#include "core/account_records.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/device_type.h"
#include "core/msg_manager.h"
#include "core/screen_inputs.h"
#include "home/CurtainTableViewCell.h"
#include "home/LightTableViewCell.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/main_queue.h"
#include "platform/media/system_sound.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"
#include "shell/UIWindow+YzdHUD.h"

#ifndef SMARTHOME_TV_ASSISTANT_URL
// Both addresses can be set from the build. This one is a custom URL scheme, which
// jumpToTVAssistant tries before it falls back to the download page.
#define SMARTHOME_TV_ASSISTANT_URL "smarthome-tvassistant://"
#endif
#ifndef SMARTHOME_TV_ASSISTANT_DOWNLOAD_URL
#define SMARTHOME_TV_ASSISTANT_DOWNLOAD_URL "https://tv-assistant.invalid/download"
#endif

using fnd::Value;

namespace {

constexpr int64_t kDeviceIpcamIp = 0;

// The pointer is borrowed from the application, so it is fetched again for each HUD call and not
// kept.
ui::Window* hudWindow() { return ui::Application::sharedApplication().keyWindow().get(); }

// Decides both whether refreshView builds or removes the bar and how high the table footer is, so
// the two stay in step when a category is added here.
bool hasBar(int64_t category) {
  return category == HomeCategoryLight || category == HomeCategoryCurtain ||
         category == HomeCategorySecurity;
}

// Relies on the order of the enum: a category numbered between these two counts as a device
// category for room filtering, row taps and switch commands, so take care when inserting a new
// value.
bool isDeviceCategory(int64_t category) {
  return category >= HomeCategoryLight && category <= HomeCategoryAllDevice;
}

// Whether a device of that type is listed in the category, over all rooms.
bool listsType(int64_t category, int64_t type) {
  // A category with no case here matches no device, so refreshByShowIndex shows it as an empty
  // table.
  switch (category) {
    case HomeCategoryLight: return isLightType(type);
    case HomeCategoryCurtain: return isCurtainType(type);
    case HomeCategoryAppliance: return isApplianceType(type);
    case HomeCategoryAllDevice: return isInAllDevicesList(type);
    case HomeCategoryDoorAccess: return isDoorAccessType(type);
    default: return false;
  }
}

// The same, for a device in a chosen room: curtains list only the curtains, not rolling screens.
bool listsTypeInRoom(int64_t category, int64_t type) {
  if (category == HomeCategoryCurtain) return type == DeviceCurtain;
  return listsType(category, type);
}

// {device_id, room_id, device_ipcam_ip: 0, device_type}: the record's values as they are.
Value deviceKeys(const DeviceModel& d) {
  return Value{{"device_id", d.device_id()},
               {"room_id", d.room_id()},
               {"device_ipcam_ip", kDeviceIpcamIp},
               {"device_type", d.device_type()}};
}

// Gives null instead of throwing when the record is of another type. Otherwise the result shares
// ownership with the list.
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<fnd::Record>& r) {
  return std::dynamic_pointer_cast<T>(r);
}

// The cell a row control sits in: the control's superview is the content view, whose superview
// is the cell.
ui::TableViewCell* cellOf(ui::View* control) {
  // A control that is not yet in a cell gives null. A missing grandparent does too, because
  // dynamic_cast passes a null pointer through.
  if (!control || !control->superview()) return nullptr;
  return dynamic_cast<ui::TableViewCell*>(control->superview()->superview());
}

}  // namespace

DetailViewController::DetailViewController() = default;
DetailViewController::~DetailViewController() {
  releaseCameraOffItsThreads(m_pCamera_);
}

// --- Layout ----------------------------------------------------------------------------------

void DetailViewController::loadView() {
  // The frames are worked out once from the screen's size. On a screen 480 points high the picture
  // takes 160, the camera buttons start at 116 and the table fills the remaining 320.
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  auto root = std::make_shared<ui::View>(screen);
  root->setBackgroundColor(ui::Color::blackColor());
  setView(root);

  const double pictureHeight = screen.size.height / 3;
  headImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, screen.size.width, pictureHeight});
  // The picture gestures are attached to this view, so it has to accept touches.
  headImageView_->setUserInteractionEnabled(true);
  headImageView_->setClipsToBounds(true);
  // Added first, so that the labels and buttons added after it lie above the picture.
  root->addSubview(headImageView_);

  // The weather header along the picture's top.
  auto label = [&](ui::Rect frame, double size) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setTextColor(ui::Color::whiteColor());
    l->setFont(ui::Font::systemFontOfSize(size));
    // Touches go through the header to the picture (its swipes and double tap).
    l->setUserInteractionEnabled(false);
    root->addSubview(l);
    return l;
  };
  cityLabel_ = label({10, 24, 120, 24}, 17);
  wenduLabel_ = label({10, 50, 80, 30}, 24);
  shiduLabel_ = label({140, 28, 80, 20}, 13);
  pmLabel_ = label({140, 50, 80, 20}, 13);
  tvAssistantBtn_ = std::make_shared<ui::Button>(ui::Rect{screen.size.width - 44, 24, 34, 34});
  tvAssistantBtn_->setImage(ui::Image::imageNamed("ic_tv_assistant"), ui::ControlStateNormal);
  root->addSubview(tvAssistantBtn_);

  // The camera buttons along the picture's bottom, hidden until a camera is online; the photo and
  // full-screen buttons in its corners.
  const double buttonY = pictureHeight - 44;
  // The order matters: the index of each image also gives the button its tag, counted up from
  // kTalkTag. Reordering the images alone would put a picture on the wrong button.
  const char* cameraImages[] = {"camera_talk", "camera_listen", "camera_snapshot", "camera_settings"};
  for (long i = 0; i < 4; ++i) {
    // The buttons are 40 wide in steps of 50, so they start at x = 70, 120, 170 and 220 and the
    // last ends at 260. On a 320-point screen the photo button starts at 270, which leaves a gap
    // of 10.
    auto b = std::make_shared<ui::Button>(ui::Rect{70.0 + 50 * i, buttonY, 40, 40});
    b->setTag(kTalkTag + i);
    b->setImage(ui::Image::imageNamed(cameraImages[i]), ui::ControlStateNormal);
    b->setHidden(true);
    root->addSubview(b);
  }
  photoGetBtn_ = std::make_shared<ui::Button>(ui::Rect{screen.size.width - 50, buttonY, 40, 40});
  photoGetBtn_->setImage(ui::Image::imageNamed("ic_photo"), ui::ControlStateNormal);
  root->addSubview(photoGetBtn_);
  fullScreenBtn_ = std::make_shared<ui::Button>(ui::Rect{0, pictureHeight - 47, 50, 47});
  fullScreenBtn_->setImage(ui::Image::imageNamed("ic_fullscreen"), ui::ControlStateNormal);
  root->addSubview(fullScreenBtn_);

  listTableView_ = std::make_shared<ui::TableView>(
      ui::Rect{0, pictureHeight, screen.size.width, screen.size.height - pictureHeight});
  listTableView_->setBackgroundColor(ui::Color::clearColor());
  root->addSubview(listTableView_);
}

// May be called again and again, as refreshView does for each category with a bar: the state label
// and the bar are each built only when absent. The label outlives the bar, since removeBottomView
// leaves it in place.
void DetailViewController::creatBottomView() {
  const ui::Rect screen = view()->bounds();
  if (!stateLabel_) {
    stateLabel_ = std::make_shared<ui::Label>();
    stateLabel_->setFont(ui::Font::systemFontOfSize(15));
    stateLabel_->setTextAlignment(ui::TextAlignment::Center);
    stateLabel_->setTextColor(ui::Color::whiteColor());
    stateLabel_->setBackgroundColor(ui::Color::blackColor());
    stateLabel_->setHidden(true);
    view()->addSubview(stateLabel_);
  }
  // Without this return, moving between two categories that have the bar would stack a second one
  // on the first.
  if (bottomView_) return;
  const double width = screen.size.width;
  bottomView_ = std::make_shared<ui::View>(
      ui::Rect{0, screen.size.height - kBarHeight, width, kBarHeight});
  bottomView_->setBackgroundColor(ui::Color::colorWithRed(0, 0.0235, 0.0353));
  // Both buttons run allOnOffClicked, which tells them apart by tag alone. Each takes half the
  // width.
  auto button = [&](double x, long tag, const char* key) {
    auto b = std::make_shared<ui::Button>(ui::Rect{x, 0, width / 2, kBarHeight});
    b->setTag(tag);
    b->setTitle(fnd::localized(key), ui::ControlStateNormal);
    b->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    b->addTarget(self<DetailViewController>(), &DetailViewController::allOnOffClicked,
                 ui::ControlEventTouchUpInside);
    bottomView_->addSubview(b);
  };
  button(0, kAllOnTag, "on_all");
  button(width / 2, kAllOffTag, "off_all");
  // The divider is one point wide and is added after the buttons, so it is drawn over the seam
  // between them.
  auto upright = std::make_shared<ui::View>(ui::Rect{width / 2, 0, 1, kBarHeight});
  upright->setBackgroundColor(ui::Color::colorWithWhite(0.36));
  bottomView_->addSubview(upright);
  auto top = std::make_shared<ui::View>(ui::Rect{0, 0, width, 1});
  top->setBackgroundColor(ui::Color::colorWithWhite(0.2889));
  bottomView_->addSubview(top);
  view()->addSubview(bottomView_);
}

void DetailViewController::removeBottomView() {
  if (!bottomView_) return;
  bottomView_->removeFromSuperview();
  // Clearing the pointer matters as much as removing the view: creatBottomView returns early while
  // it is set, and the bar would never come back.
  bottomView_.reset();
}

// --- Lifecycle -------------------------------------------------------------------------------

void DetailViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // The observers capture a weak pointer. A strong one would let the notification center's
  // callbacks, whose handles this screen holds, keep the screen alive. A notification that comes
  // after the screen is gone finds nothing to lock and does nothing.
  std::weak_ptr<DetailViewController> weak = self<DetailViewController>();
  auto& center = fnd::NotificationCenter::defaultCenter();
  changeObserver_ = center.addObserver(kChangeNotification, [weak](const fnd::Notification& n) {
    if (auto screen = weak.lock()) screen->refreshView(n.userInfo);
  });
  linkLostObserver_ =
      center.addObserver(kTcpConnectStatusNotification, [weak](const fnd::Notification&) {
        if (auto screen = weak.lock()) screen->jumpOutToLoginVC();
      });

  listTableView_->setRowHeight(kRowHeight);
  listTableView_->setBounces(false);
  // Each identifier is registered before the data source is set, because cellForRowAtIndexPath
  // dequeues by identifier and needs a factory to make the first cells.
  listTableView_->registerClass([] { return std::make_shared<LightTableViewCell>(); },
                                LightTableViewCell::kReuseIdentifier);
  listTableView_->registerClass([] { return std::make_shared<CurtainTableViewCell>(); },
                                CurtainTableViewCell::kReuseIdentifier);
  listTableView_->registerClass(&SceneTableViewCell::makePrototype, SceneTableViewCell::kReuseIdentifier);
  listTableView_->registerClass(&TimerTableViewCell::makePrototype, TimerTableViewCell::kReuseIdentifier);
  listTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(
      self<DetailViewController>()));
  listTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(
      self<DetailViewController>()));
  setAutomaticallyAdjustsScrollViewInsets(false);

  tvAssistantBtn_->addTarget(self<DetailViewController>(), &DetailViewController::jumpToTVAssistant,
                             ui::ControlEventTouchUpInside);
  photoGetBtn_->addTarget(self<DetailViewController>(), &DetailViewController::showHeadImageHandle,
                          ui::ControlEventTouchUpInside);

  // The starting state is lights in all rooms. It is set before the sync request, since the reply
  // is compared with showIndex_, and roomId_ stays 0 in the all-on/all-off command until a room is
  // chosen.
  showIndex_ = HomeCategoryLight;
  roomId_ = 0;
  flag_ = 0;

  headImageView_->setImage(getLocalImage());
  // The starting category is lights, which has the bar, so it is built here without waiting for a
  // category notification.
  creatBottomView();
  startLocating();
  installPictureGestures();
  synchronousDataByServer();
  // The text is replaced with an empty one when a sync message arrives in dataFromServer or when
  // the screen is left.
  showHUDWithText(hudWindow(), fnd::localized("detail_synchronizing"), 0, true);
  ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::LightContent, true);
}

void DetailViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  // Done on each appearance and not just at load, because a screen pushed on top may have taken
  // the link meanwhile, and replies go to whichever screen holds it.
  takeCloudLink(singelSocket, self<DetailViewController>());
  initTheData();
  // Rebuilds the rows from the store, which may have changed while another screen was in front.
  refreshByShowIndex(showIndex_);
  observeApplicationState();
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void DetailViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  stopVideo();
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  showHUDWithText(hudWindow(), std::string(), 3, true);
  // The photo-source sheet goes with the screen (after a lost link the sign-in screen comes next).
  if (auto sheet = photoSheet_.lock()) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
  photoSheet_.reset();
  // Replies from here on reach the screen that takes the link, not this one: a switch still
  // waiting would pair with the wrong answer later, and a refusal or an offline answer would never
  // put it back (the store rightly takes neither). So it goes back now to what the host last
  // reported; the host's later report, or a success the store takes, sets it again.
  for (const PendingSwitch& pending : pendingSwitches_) {
    pending.record->setValue(pending.confirmed, pending.stateKey);
    // Rows are matched by pointer, not by id. If another category is listed by now no row matches,
    // and just the record is put back.
    for (std::size_t row = 0; row < dataSource_.size(); ++row) {
      if (dataSource_[row] == pending.record) reloadRow(row);
    }
  }
  pendingSwitches_.clear();
}

// --- Lists -----------------------------------------------------------------------------------

std::string DetailViewController::syncCategoryOf(int64_t category) {
  switch (category) {
    case HomeCategoryCamera: return "ipcamer";
    case HomeCategoryLight:
    case HomeCategoryCurtain:
    case HomeCategoryAppliance:
    case HomeCategoryAllDevice:
    case HomeCategoryDoorAccess: return "device";  // the door's state lives in the devices
    case HomeCategoryScene: return "scene";
    case HomeCategoryTimer: return "timer";
    case HomeCategoryMusic: return "音乐";
    case HomeCategorySecurity: return "alarm";
    default: return {};
  }
}

// Sorts in place by ascending type with a simple exchange sort, which takes quadratic time. It is
// not stable: with types 3a, 3b, 1 the first pass swaps 3a with 1 and leaves 1, 3b, 3a, so devices
// of one type may change their order.
void DetailViewController::sortByDeviceType(std::vector<std::shared_ptr<fnd::Record>>& records) {
  const std::size_t n = records.size();
  if (n < 2) return;
  // The types are read once into a side array, which saves a key lookup per comparison. Both
  // arrays must be swapped together, or the types would no longer belong to their records.
  std::vector<int64_t> types(n);
  for (std::size_t i = 0; i < n; ++i) {
    types[i] = fnd::asInt64(records[i]->valueForKey("device_type"));
  }
  // Written as i + 1 < n because n is unsigned: n - 1 would wrap round to a huge number for an
  // empty list.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (types[j] < types[i]) {
        std::swap(types[i], types[j]);
        std::swap(records[i], records[j]);
      }
    }
  }
}

// A notification may carry a category, a room or both. The category is handled first, since
// refreshByRoomID filters by showIndex_ and would otherwise use the old one.
void DetailViewController::refreshView(const Value& userInfo) {
  if (!userInfo.is_object()) return;
  if (userInfo.contains(kChangeLeftKey)) {
    const int64_t category = fnd::asInt64(userInfo[kChangeLeftKey]);
    if (category == HomeCategoryMusic) {
      // Music has a screen of its own, so showIndex_, the table and the bar stay as they were, and
      // a room in the same notification is ignored.
      pushScreen("NewMusic", nullptr);
      return;
    }
    // Set before the reload, because the cells, the footer height and the taps all read showIndex_
    // to decide what a row is.
    showIndex_ = category;
    if (hasBar(category)) {
      creatBottomView();
    } else {
      removeBottomView();
    }
    refreshByShowIndex(category);
  }
  if (userInfo.contains(kChangeRightKey)) {
    roomId_ = userInfo[kChangeRightKey];
    refreshByRoomID(roomId_);
    // Runs for any category, even one for which refreshByRoomID leaves the table alone.
    connectRoomCamera(roomId_);
  }
}

// Replaces the whole list with the category's records over all rooms. Device categories have no
// list of their own in the store, so they fall to the default case and are filtered from
// deviceArray.
void DetailViewController::refreshByShowIndex(int64_t category) {
  dataSource_.clear();
  auto& store = MsgManager::sharedInstance();
  // Generic because the store's lists hold different record types. Inserting converts each shared
  // pointer to the base record and does not copy the record itself.
  auto appendAll = [this](const auto& list) {
    dataSource_.insert(dataSource_.end(), list.begin(), list.end());
  };
  switch (category) {
    case HomeCategoryCamera: appendAll(store.ipcamerArray); break;
    case HomeCategoryScene: appendAll(store.sceneArray); break;
    case HomeCategoryTimer: appendAll(store.timerArray); break;
    case HomeCategorySecurity: appendAll(store.alarmArray); break;
    default:
      for (const auto& device : store.deviceArray) {
        if (listsType(category, fnd::asInt64(device->device_type()))) dataSource_.push_back(device);
      }
  }
  // These two lists mix device types, so they are grouped by type. Other categories keep the
  // store's order.
  if (category == HomeCategoryAppliance || category == HomeCategoryAllDevice) {
    sortByDeviceType(dataSource_);
  }
  // The table exists only after loadView, so an earlier call fills the list without a reload.
  if (listTableView_) listTableView_->reloadData();
}

void DetailViewController::refreshByRoomID(const Value& roomId) {
  // Cameras, scenes, timers and alarms are not filtered by room here. The present list stays, and
  // roomId_ is still remembered by the caller.
  if (!isDeviceCategory(showIndex_)) return;
  dataSource_.clear();
  for (const auto& device : MsgManager::sharedInstance().deviceArray) {
    // A device's room_id arrives as a text and a room's as a number: rooms match by isSameRoomId.
    if (listsTypeInRoom(showIndex_, fnd::asInt64(device->device_type())) &&
        isSameRoomId(device->room_id(), roomId)) {
      dataSource_.push_back(device);
    }
  }
  // The same grouping as in refreshByShowIndex, so choosing a room does not change how the rows
  // are ordered by type.
  if (showIndex_ == HomeCategoryAppliance || showIndex_ == HomeCategoryAllDevice) {
    sortByDeviceType(dataSource_);
  }
  listTableView_->reloadData();
}

void DetailViewController::synchronousDataByServer() {
  singelSocket = SingelSocket::sharedInstance();
  // The delegate is set before the request is sent, so that the reply comes to this screen. The
  // request itself carries 0 as its data.
  singelSocket->setDelegate(self<DetailViewController>());
  builder_.send(*singelSocket, KeywordSync, ActiveList, kDirectionRequest, 0);
}

// The result matters to the switches: they wait for a reply only when this returns true. The
// socket is fetched on demand, so a command does not depend on an earlier sync.
bool DetailViewController::sendDataWithKeyword(const Value& keyword, const Value& active,
                                               const Value& direction, const Value& msgData) {
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  return builder_.send(*singelSocket, keyword, active, direction, msgData);
}

// Does nothing when the storyboard or the identifier yields no screen. The record is handed over
// before the push, so the new screen has it by the time it is shown.
void DetailViewController::pushScreen(const std::string& identifier,
                                      const std::shared_ptr<fnd::Record>& model) {
  auto board = storyboard();
  // A controller that was not made from a storyboard has none of its own, so the main one is used.
  if (!board) board = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  if (!board) return;
  auto screen = board->instantiateViewControllerWithIdentifier(identifier);
  if (!screen) return;
  if (model) {
    // A screen that does not implement ScreenInputs is still pushed, just without the record.
    if (auto* inputs = dynamic_cast<ScreenInputs*>(screen.get())) inputs->setModel(model);
  }
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

// --- Table -----------------------------------------------------------------------------------

long DetailViewController::numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(dataSource_.size());
}

// Gives a row button exactly one action, or none when the action is null, which leaves the button
// without effect.
void DetailViewController::wire(ui::Button* button,
                                void (DetailViewController::*action)(ui::Button*)) {
  if (!button) return;
  // Cells are reused. Without clearing all targets first, a recycled button would fire the action
  // of its former row too, or send the same command several times after a few reloads.
  button->removeTarget(nullptr, ui::ControlEventAllEvents);
  if (action) button->addTarget(self<DetailViewController>(), action, ui::ControlEventTouchUpInside);
}

std::shared_ptr<ui::TableViewCell> DetailViewController::cellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
  if (path.row < 0 || path.row >= static_cast<long>(dataSource_.size())) return nullptr;
  const auto& record = dataSource_[static_cast<std::size_t>(path.row)];
  std::shared_ptr<ui::TableViewCell> cell;

  // Cameras, lights, other non-curtain devices and alarms share LightTableViewCell, so a reused
  // cell may come from another category. Each branch therefore sets its own model and wires the
  // switch again.
  switch (showIndex_) {
    case HomeCategoryCamera: {
      auto light = std::dynamic_pointer_cast<LightTableViewCell>(
          table.dequeueReusableCellWithIdentifier(LightTableViewCell::kReuseIdentifier, path));
      if (!light) return nullptr;
      light->setCamerModel(as<IpcamerModel>(record));
      // The marker shows only on the camera being watched, and tapping it disconnects that camera.
      // The row's switch has no action for cameras.
      light->cameraMarker()->setHidden(!isWatchedCamera(as<IpcamerModel>(record)));
      wire(light->switchButton(), nullptr);
      wire(light->cameraMarker(), &DetailViewController::disConnectCamera);
      cell = light;
      break;
    }
    case HomeCategoryLight:
    case HomeCategoryCurtain:
    case HomeCategoryAppliance:
    case HomeCategoryAllDevice: {
      auto device = as<DeviceModel>(record);
      if (!device) return nullptr;
      const int64_t type = fnd::asInt64(device->device_type());
      // The row kind follows the device's type, not the category, because the all-devices list can
      // hold curtains beside lights.
      if (isCurtainType(type)) {
        auto curtain = std::dynamic_pointer_cast<CurtainTableViewCell>(
            table.dequeueReusableCellWithIdentifier(CurtainTableViewCell::kReuseIdentifier, path));
        if (!curtain) return nullptr;
        curtain->setModel(device);
        wire(curtain->openBtn(), &DetailViewController::curtainControlBtnClicked);
        wire(curtain->pauseBtn(), &DetailViewController::curtainControlBtnClicked);
        wire(curtain->closeBtn(), &DetailViewController::curtainControlBtnClicked);
        cell = curtain;
      } else {
        // Lights and other appliances switch; 500-506 and types without a row kind show no switch.
        auto light = std::dynamic_pointer_cast<LightTableViewCell>(
            table.dequeueReusableCellWithIdentifier(LightTableViewCell::kReuseIdentifier, path));
        if (!light) return nullptr;
        light->setModel(device);
        const bool switchable = isLightType(type) || type == DeviceOtherAppliance;
        wire(light->switchButton(), switchable ? &DetailViewController::switchOnOrOffButton : nullptr);
        cell = light;
      }
      break;
    }
    case HomeCategorySecurity: {
      auto light = std::dynamic_pointer_cast<LightTableViewCell>(
          table.dequeueReusableCellWithIdentifier(LightTableViewCell::kReuseIdentifier, path));
      if (!light) return nullptr;
      light->setAlarmModel(as<AlarmModel>(record));
      wire(light->switchButton(), &DetailViewController::switchOnOrOffButton);
      cell = light;
      break;
    }
    // Scenes, timers and door access are built by automationCell. A null cell from there is passed
    // on as it is.
    default:
      cell = automationCell(table, path, record);
      break;
  }
  if (cell) cell->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

// An empty clear view, so the space kept for the bar shows the background.
std::shared_ptr<ui::View> DetailViewController::viewForFooterInSection(ui::TableView&, long) {
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clearColor());
  return footer;
}

double DetailViewController::heightForFooterInSection(ui::TableView&, long) {
  // The bar covers the last rows of the categories that have it.
  return hasBar(showIndex_) ? kBarHeight : 1;
}

void DetailViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
  // Comes before the early returns, so a row that opens nothing does not stay highlighted.
  table.deselectRowAtIndexPath(path, false);
  if (path.row < 0 || path.row >= static_cast<long>(dataSource_.size())) return;
  // A copy of the shared pointer, not a reference into the list, so the record stays valid if
  // handling the tap refills dataSource_.
  const auto record = dataSource_[static_cast<std::size_t>(path.row)];
  if (showIndex_ == HomeCategoryCamera) {
    cameraRowTapped(as<IpcamerModel>(record));
    return;
  }
  // Scene, timer, alarm and door rows open nothing when tapped. They are worked through their
  // controls.
  if (!isDeviceCategory(showIndex_)) return;
  auto device = as<DeviceModel>(record);
  if (!device) return;
  const int64_t type = fnd::asInt64(device->device_type());
  // A rolling screen opens its page only for a user whose user_type reads as true. For others the
  // tap ends here.
  if (type == DeviceRollingScreen && !fnd::asBool(LoginUserModel::sharedInstance()->user_type())) {
    return;
  }
  // An empty identifier means the type has no screen of its own.
  const std::string identifier(deviceScreenIdentifier(type));
  if (!identifier.empty()) pushScreen(identifier, device);
}

// --- Controls --------------------------------------------------------------------------------

void DetailViewController::switchOnOrOffButton(ui::Button* sender) {
  if (!sender) return;
  // Outside security the switch flips at once and shows the wanted state. A security switch stays
  // as it is until a reply redraws the row, so there the button still shows the old state.
  if (showIndex_ != HomeCategorySecurity) sender->setSelected(!sender->isSelected());
  media::playSystemSound(media::kSystemSoundVibrate);
  ui::TableViewCell* cell = cellOf(sender);
  if (!cell) return;
  const bool on = sender->isSelected();
  const int64_t active = on ? 1 : 0;

  // Device rows are finished in this block. The switch below it handles the remaining categories.
  if (isDeviceCategory(showIndex_)) {
    auto* row = dynamic_cast<LightTableViewCell*>(cell);
    if (!row || !row->model()) return;
    DeviceModel& device = *row->model();
    const int64_t type = fnd::asInt64(device.device_type());
    if (isLightType(type)) {
      // The old state has to be noted before set_device_state overwrites it. For a light at 0, a
      // tap sends 1 and notes 0, so a refusal can bring back 0.
      if (sendDataWithKeyword(KeywordLight, active, kDirectionRequest, deviceKeys(device))) {
        awaitSwitchReply(KeywordLight, "device_id", "device_state", row->model(), active,
                         device.device_state());
      }
      device.set_device_state(active);
      // The icon is changed directly on the row, to match the switch that has just flipped,
      // without a reload.
      row->headImageView()->setImage(ui::Image::imageNamed(LightTableViewCell::iconFor(type, on)));
    } else if (isApplianceType(type)) {
      // The record keeps its state until the host reports the new one; a refusal puts the flipped
      // switch back.
      if (sendDataWithKeyword(KeywordAppliance, active, kDirectionRequest, deviceKeys(device))) {
        awaitSwitchReply(KeywordAppliance, "device_id", "device_state", row->model(), active,
                         device.device_state());
      }
    }
    return;
  }
  switch (showIndex_) {
    case HomeCategoryScene:
    case HomeCategoryTimer:
    case HomeCategoryDoorAccess:
      automationRowCommand(cell, on);
      break;
    // A sensor shown as on gives on = true and sends 0; one shown as off sends 1. Nothing is
    // recorded as waiting, since neither the switch nor the record has changed yet.
    case HomeCategorySecurity: {
      auto* row = dynamic_cast<LightTableViewCell*>(cell);
      if (!row || !row->alarmModel()) return;
      const AlarmModel& alarm = *row->alarmModel();
      // The wanted state is the opposite of what the switch shows; the reply redraws the row.
      sendDataWithKeyword(KeywordAlarmSwitch, on ? 0 : 1, kDirectionRequest,
                          Value{{"alarm_id", alarm.alarm_id()},
                                {"name", alarm.name()},
                                {"type", alarm.type()}});
      break;
    }
    default:
      break;
  }
}

void DetailViewController::curtainControlBtnClicked(ui::Button* sender) {
  if (!sender) return;
  media::playSystemSound(media::kSystemSoundVibrate);
  auto* row = dynamic_cast<CurtainTableViewCell*>(cellOf(sender));
  if (!row || !row->model()) return;
  // Tags 500, 501 and 502 give the commands 0, 1 and 2. Any other tag also gives 2.
  const long n = sender->tag() - 500;
  const int64_t active = n == 0 ? 0 : n == 1 ? 1 : 2;
  // No waiting entry is made, unlike for switches, because the row and its record are not changed
  // ahead of the reply.
  sendDataWithKeyword(KeywordCurtain, active, kDirectionRequest, deviceKeys(*row->model()));
}

void DetailViewController::allOnOffClicked(ui::Button* sender) {
  if (!sender) return;
  media::playSystemSound(media::kSystemSoundVibrate);
  // Categories other than curtains and security send the lights type, so that is what an unlisted
  // category would switch if it were given the bar.
  const int64_t type = showIndex_ == HomeCategoryCurtain    ? kAllSwitchCurtains
                       : showIndex_ == HomeCategorySecurity ? kAllSwitchSecurity
                                                            : kAllSwitchLights;
  // Any tag but kAllOffTag counts as on. The rows are not touched here; they change when state
  // messages arrive or the list is rebuilt.
  sendDataWithKeyword(KeywordAllSwitch, sender->tag() == kAllOffTag ? 0 : 1, kDirectionRequest,
                      Value{{"room_id", roomId_}, {"type", type}});
}

void DetailViewController::jumpToTVAssistant() {
  auto& app = ui::Application::sharedApplication();
  // canOpenURL tells whether an installed app handles the custom scheme. If none does, the
  // download page opens instead.
  if (app.canOpenURL(SMARTHOME_TV_ASSISTANT_URL)) {
    app.openURL(SMARTHOME_TV_ASSISTANT_URL);
  } else {
    app.openURL(SMARTHOME_TV_ASSISTANT_DOWNLOAD_URL);
  }
}

// --- Replies ---------------------------------------------------------------------------------

void DetailViewController::reloadRow(std::size_t index) {
  listTableView_->reloadRowsAtIndexPaths({ui::IndexPath::indexPathForRow(long(index), 0)},
                                         ui::TableViewRowAnimation::None);
}

// The first listed record whose `key` equals the value under the same key in data; the number of
// rows when none does.
std::size_t DetailViewController::firstRowWith(const char* key, const Value& data) const {
  // Callers make sure that data holds the key, because this lookup does not check for it.
  const Value& id = data[key];
  for (std::size_t i = 0; i < dataSource_.size(); ++i) {
    if (fnd::isEqual(dataSource_[i]->valueForKey(key), id)) return i;
  }
  return dataSource_.size();
}

// The first listed device named by data's "device_id" takes the state the message carries: its
// "device_state", or for a curtain position push its "bar". A message that carries neither (a
// reply echoing the request) leaves the row as it is.
void DetailViewController::applyDeviceState(const Value& message, const Value& data) {
  if (!data.is_object() || !data.contains("device_id")) return;
  const Value* state = nullptr;
  // A "device_state" in the message wins over "bar", even in a curtain position push.
  if (data.contains("device_state")) {
    state = &data["device_state"];
  } else if (keywordOf(message) == KeywordStatePush && activeOf(message) == kActiveCurtainPosition &&
             data.contains("bar")) {
    state = &data["bar"];
  }
  if (!state) return;
  const std::size_t row = firstRowWith("device_id", data);
  if (row == dataSource_.size()) return;
  // A bar value is stored under "device_state" as well, so a push with bar 40 leaves 40 as the
  // device's state, where the row reads it.
  dataSource_[row]->setValue(*state, "device_state");
  reloadRow(row);
}

void DetailViewController::applyAlarmState(const Value& data) {
  // Both the id and the new state are needed. A reply without a state leaves the row alone.
  if (!data.is_object() || !data.contains("alarm_id") || !data.contains("state")) return;
  const std::size_t row = firstRowWith("alarm_id", data);
  if (row == dataSource_.size()) return;
  dataSource_[row]->setValue(data["state"], "state");
  reloadRow(row);
}

void DetailViewController::showAlert(const std::string& title, const std::string& message) {
  // The alert has no delegate: it only informs, and closing it triggers nothing here.
  auto alert = std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(),
                                               fnd::localized("determine"));
  alert->show();
}

// Door replies reach every phone: each shows whether the door opened, whoever opened it. Only a
// positive Result opened it: an offline host (-99) or a refusal did not.
void DetailViewController::doorReply(const Value& message) {
  if (resultOf(message) > 0) {
    // The row is updated only while the door list is shown, as other lists may hold different
    // records. The alert appears in either case.
    if (showIndex_ == HomeCategoryDoorAccess) {
      applyDeviceState(message, fnd::lookup(message, "MsgData"));
    }
    showAlert(fnd::localized("tips"), fnd::localized("menjin_success"));
  } else {
    showAlert(fnd::localized("tips"), fnd::localized("menjin_failure"));
  }
}

// Keeps one entry per keyword and record, with the unanswered requests in the order they were sent
// and the last state known from the host.
void DetailViewController::awaitSwitchReply(int64_t keyword, const char* idKey, const char* stateKey,
                                            const std::shared_ptr<fnd::Record>& record,
                                            const Value& requested, const Value& before) {
  if (!record) return;
  const Value& id = record->valueForKey(idKey);
  for (auto& pending : pendingSwitches_) {
    if (pending.keyword == keyword && fnd::isEqual(pending.id, id)) {
      // A second tap adds its request but not its before value, which may be just the unconfirmed
      // state of the first tap. A light at 0 tapped on and then off waits with requests 1, 0 and
      // still 0 as its confirmed state.
      pending.requested.push_back(requested);
      return;
    }
  }
  pendingSwitches_.push_back(
      {keyword, idKey, stateKey, id, record, before, {requested}});
}

// After the store has taken the message: this phone's reply to a row switch settles its oldest
// request (the host answers in order); once none is left the record shows what the host holds, so
// a refused or offline answer puts back the state from before the tap. A state report for the
// record in between is the host's word and ends the waiting: the record keeps what it reported.
void DetailViewController::settleSwitchReplies(const Value& message) {
  if (pendingSwitches_.empty()) return;
  const int64_t k = keywordOf(message);
  const Value& data = fnd::lookup(message, "MsgData");
  if (!data.is_object()) return;
  // A command's reply may come from another phone's tap, so only replies to this phone count
  // against its requests.
  const bool own = isFromThisPhone(message, builder_.mac());
  const int64_t result = resultOf(message);
  for (auto it = pendingSwitches_.begin(); it != pendingSwitches_.end(); ++it) {
    PendingSwitch& pending = *it;
    if (!data.contains(pending.idKey) || !fnd::isEqual(data[pending.idKey], pending.id)) continue;
    const bool carriesState = data.contains(pending.stateKey);
    if (own && k == pending.keyword) {
      if (result > 0) {
        // A success moves the fallback forward. With a light at 0 and requests 1, 0, a success for
        // the first makes 1 the confirmed state; if the second is then refused, the record goes
        // back to 1, not to 0.
        pending.confirmed = carriesState ? data[pending.stateKey] : pending.requested.front();
      }
      // The oldest request is removed on failure too, since each reply answers one request.
      // Leaving it would pair the next reply with the wrong one.
      pending.requested.erase(pending.requested.begin());
      // While newer requests wait, the record keeps showing the latest tap and is not put back too
      // early.
      if (!pending.requested.empty()) return;
      // These copies are needed because erasing the entry makes pending a dangling reference.
      const auto record = pending.record;
      const Value confirmed = pending.confirmed;
      const char* stateKey = pending.stateKey;
      pendingSwitches_.erase(it);
      // After a last success there is nothing to put back, so the record is left as it stands.
      if (result > 0) return;
      record->setValue(confirmed, stateKey);
      for (std::size_t row = 0; row < dataSource_.size(); ++row) {
        if (dataSource_[row] == record) reloadRow(row);
      }
      return;
    }
    // A push with a state counts, and so does a successful command from another phone that carries
    // one. A refusal sent to another phone says nothing new about the device.
    const bool report = carriesState && (k == KeywordStatePush || (k == pending.keyword && result > 0));
    if (report) {
      pendingSwitches_.erase(it);
      // Returning at once also keeps the loop from using the iterator that was just erased.
      return;
    }
  }
}

void DetailViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  // Data that does not parse as a message is dropped before it can reach the store.
  auto parsed = parseCloudMessage(data);
  if (!parsed) return;
  const Value& message = *parsed;
  auto& store = MsgManager::sharedInstance();
  // The store comes before the settling, so that settleSwitchReplies has the last word on a record
  // whose switch was refused.
  handToStore(message, StoreRule::EveryMessage, store);
  settleSwitchReplies(message);

  const Value& keyword = fnd::lookup(message, "Keyword");
  // Messages without a numeric keyword have been offered to the store by now, but have no handling
  // of their own below.
  if (!keyword.is_number()) return;
  const int64_t k = keywordOf(message);
  const Value& msgData = fnd::lookup(message, "MsgData");

  if (k == KeywordSync) {
    if (isFromThisPhone(message, builder_.mac())) {
      // Only this phone's sync replies fill the store here. It must happen before the refresh,
      // which reads its rows back from the store.
      store.getMsgDataFromDict(message);
      // MsgData1 names the list that the reply brought. The table is rebuilt only if that list
      // feeds the shown category, so a scene reply does not disturb a table of lights.
      const Value& category = fnd::lookup(message, "MsgData1");
      const std::string wanted = syncCategoryOf(showIndex_);
      if (resultOf(message) != ResultFailed && category.is_string() && !wanted.empty() &&
          category.get<std::string>() == wanted) {
        refreshByShowIndex(showIndex_);
      }
    }
    // Clears the synchronizing text for any sync message, including a failed one or one meant for
    // another phone.
    showHUDWithText(hudWindow(), std::string(), 3, true);
    return;
  }
  if (k == KeywordStatePush) {
    // Devices are found by device_id and alarms by alarm_id, so the shown category decides which
    // of the two is looked for.
    switch (showIndex_) {
      case HomeCategoryLight:
      case HomeCategoryAppliance:
      case HomeCategoryAllDevice:
      case HomeCategoryDoorAccess:
        applyDeviceState(message, msgData);
        break;
      case HomeCategorySecurity:
        applyAlarmState(msgData);
        break;
      default:
        break;
    }
    return;
  }
  // Only Active values up to 1 raise the door alert. Door messages with a higher value have gone
  // to the store and end without one.
  if (k == KeywordDoorAccess && activeOf(message) <= 1) {
    doorReply(message);
    return;
  }
  // Only a positive Result switched the sensor: a refusal or an offline host's echo did not.
  if (k == KeywordAlarmSwitch && activeOf(message) <= 1 && resultOf(message) > 0 &&
      showIndex_ == HomeCategorySecurity) {
    applyAlarmState(msgData);
  }
}

void DetailViewController::jumpOutToLoginVC() {
  // The photo picker is presented over the whole window, not pushed: the pop alone would leave it
  // over the sign-in screen.
  if (auto picker = photoPicker_.lock(); picker && picker->presentingViewController()) {
    picker->dismissViewControllerAnimated(false);
  }
  photoPicker_.reset();
  // Leaving through the pop also runs viewWillDisappear when this screen is in front, which stops
  // the video, closes the photo sheet and puts unanswered switches back.
  if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}
