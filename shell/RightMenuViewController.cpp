/*
 * Shows the rooms as table rows, working from a copy of MsgManager's roomArray. viewDidLoad builds
 * the table once and leaves it empty; viewWillAppear calls loadRoomData, which takes a new copy
 * and reloads, and the cell and tap methods then index that copy by row. The copy holds shared
 * pointers, so a row reads its room's fields at the moment it is drawn. The infrared check reads
 * MsgManager's deviceArray directly, not a copy.
 */
#include "shell/RightMenuViewController.h"

#include "core/home_category.h"
#include "core/msg_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/text.h"
#include "platform/ui/image.h"
#include "platform/ui/slide_navigation_controller.h"

namespace {
constexpr long kInfraredUnit = 604;
}

RightMenuTableViewCell::RightMenuTableViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  head_ = std::make_shared<ui::ImageView>(ui::Rect{15, 10, 30, 30});
  label_ = std::make_shared<ui::Label>(ui::Rect{60, 10, 200, 30});
  label_->setTextColor(ui::Color::whiteColor());
  contentView()->addSubview(head_);
  contentView()->addSubview(label_);
  // The private shared pointers own the two subviews; these public ones are weak, so a user has to
  // lock them and handle null.
  headImageView = head_;
  roomLabel = label_;
}

void RightMenuViewController::viewDidLoad() {
  const ui::Rect bounds = view()->bounds();
  // The height gives up the same 64 points the top does, so the table ends at the view's bottom
  // edge: in a 568-point view, 64 + 504 = 568.
  tableView = std::make_shared<ui::TableView>(ui::Rect{0, 64, bounds.width(), bounds.height() - 64});
  tableView->setBackgroundColor(ui::Color::clearColor());
  tableView->setSeparatorColor(ui::Color::lightGrayColor());
  tableView->setBounces(false);
  tableView->setRowHeight(50);
  auto footer = std::make_shared<ui::View>(ui::Rect{});
  footer->setBackgroundColor(ui::Color::clearColor());
  tableView->setTableFooterView(footer);
  tableView->registerClass([] { return std::make_shared<RightMenuTableViewCell>(); }, "MenuCell");
  // shared_from_this needs the controller to be owned by a shared_ptr already, so this wiring
  // cannot move into a constructor.
  tableView->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
  tableView->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
  view()->addSubview(tableView);
  dataSource.clear();
}

void RightMenuViewController::viewWillAppear(bool) { loadRoomData(); }

void RightMenuViewController::loadRoomData() {
  dataSource = MsgManager::sharedInstance().roomArray;
  // There is no table before viewDidLoad; rooms loaded that early are dropped again when
  // viewDidLoad clears dataSource.
  if (tableView) tableView->reloadData();
}

bool RightMenuViewController::didHaveRemoteDeviceWithRoomId(const fnd::Value& roomId) {
  for (const auto& device : MsgManager::sharedInstance().deviceArray) {
    if (device && isSameRoomId(device->room_id(), roomId) && fnd::asInt64(device->device_type()) == kInfraredUnit) {
      return true;
    }
  }
  return false;
}

std::shared_ptr<ui::TableViewCell> RightMenuViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                  const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<RightMenuTableViewCell>(table.dequeueReusableCellWithIdentifier("MenuCell", path));
  if (!cell) cell = std::make_shared<RightMenuTableViewCell>();
  const auto row = static_cast<std::size_t>(path.row);
  // A negative row wraps to a huge size_t, so one comparison covers both ends: with 3 rooms, rows
  // -1 and 3 both stop here.
  if (row >= dataSource.size() || !dataSource[row]) return cell;
  const auto& room = *dataSource[row];
  if (auto head = cell->headImageView.lock()) {
    head->setImage(ui::Image::imageNamed(didHaveRemoteDeviceWithRoomId(room.room_id()) ? "ic_room_1" : "area"));
  }
  if (auto label = cell->roomLabel.lock()) {
    label->setText(fnd::percentDecoded(fnd::asString(room.room_name())));
  }
  cell->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

void RightMenuViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  const auto row = static_cast<std::size_t>(path.row);
  if (row >= dataSource.size() || !dataSource[row]) return;
  fnd::NotificationCenter::defaultCenter().post(kChangeNotification, this,
                                                fnd::Value{{kChangeRightKey, dataSource[row]->room_id()}});
  if (auto* slide = ui::SlideNavigationController::sharedInstance()) slide->closeMenuWithCompletion();
}
