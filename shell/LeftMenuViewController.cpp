/*
 * Fills a table with the categories that fit the signed-in user's kind and turns a tap on a row
 * into a screen switch and a notification. buildForCurrentUser sets the titles, images and fold
 * state together, and the table callbacks read nothing else, so a change to these lists needs a
 * reloadData afterwards. Rows, images and categories are matched by index alone. The super user's
 * fold row is the exception: it is handled before the category lookup and just swaps the visible
 * titles.
 */
#include "shell/LeftMenuViewController.h"

#include "core/account_records.h"
#include "core/home_category.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/image.h"
#include "platform/ui/slide_navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "shell/UITableView+line.h"

namespace {

// Titles, images and the table in categoryForRow run in parallel: an entry added or moved in one
// must be added or moved in the others. The empty title at index 5 belongs to the fold row.
constexpr const char* kSuperTitles[] = {"Monitor", "Lighting", "Curtain", "Electric appliance", "Music", "",
                                        "Area",    "Scene",    "Timing",  "Security",           "Entrance guard"};
constexpr const char* kSuperImages[] = {"ipcamera", "bulb",  "curtain", "electrical", "music",           "120R",
                                        "zone",     "scene", "time",    "security",   "left_menu_menjin"};
constexpr const char* kUserTitles[] = {"Monitor", "Lighting", "Curtain", "Electric appliance", "Music", "Area", "Scene"};
constexpr const char* kUserImages[] = {"ipcamera", "bulb", "curtain", "electrical", "music", "zone", "scene"};
constexpr long kFoldRow = 5;

long currentUserKind() { return fnd::asInt64(LoginUserModel::sharedInstance()->user_type()); }

// A controller that was not created from a storyboard has none of its own, so the main one is
// looked up by name.
std::shared_ptr<ui::Storyboard> mainStoryboard(const ui::ViewController& vc) {
  if (auto s = vc.storyboard()) return s;
  return ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
}

}  // namespace

long LeftMenuViewController::categoryForRow(bool superUser, long row) {
  static constexpr long kSuper[] = {HomeCategoryCamera,    HomeCategoryLight, HomeCategoryCurtain,
                                    HomeCategoryAppliance, HomeCategoryMusic, -1,
                                    HomeCategoryAllDevice, HomeCategoryScene, HomeCategoryTimer,
                                    HomeCategorySecurity,  HomeCategoryDoorAccess};
  static constexpr long kUser[] = {HomeCategoryCamera, HomeCategoryLight,     HomeCategoryCurtain, HomeCategoryAppliance,
                                   HomeCategoryMusic,  HomeCategoryAllDevice, HomeCategoryScene};
  // Rows outside the table give -1, the same answer as the fold row, so the caller needs a single
  // check. Row 6 of a super user and row 5 of another user both give HomeCategoryAllDevice.
  if (row < 0) return -1;
  if (superUser) return row < 11 ? kSuper[row] : -1;
  return row < 7 ? kUser[row] : -1;
}

void LeftMenuViewController::viewDidLoad() {
  const ui::Rect bounds = view()->bounds();
  // Leaves 64 above the table and 60 below it for the button: in a view 568 high the table ends at
  // 64 + 444 = 508 and the button starts at 516.
  tableView = std::make_shared<ui::TableView>(ui::Rect{0, 64, bounds.width(), bounds.height() - 64 - 60});
  tableView->setBackgroundColor(ui::Color::clearColor());
  tableView->setSeparatorColor(ui::Color::lightGrayColor());
  setExtraCellLineHidden(*tableView);
  tableView->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
  tableView->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
  view()->addSubview(tableView);

  button_ = std::make_shared<ui::Button>(ui::Rect{20, bounds.height() - 52, 140, 40});
  buttonLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 140, 40});
  buttonLabel_->setTextColor(ui::Color::whiteColor());
  button_->addSubview(buttonLabel_);
  // The button is owned by this controller, so a strong capture in its action would form a cycle
  // and keep both alive.
  std::weak_ptr<LeftMenuViewController> weak =
      std::static_pointer_cast<LeftMenuViewController>(shared_from_this());
  button_->addTarget(
      this,
      [weak](ui::Object*) {
        if (auto self = weak.lock()) self->settingClick();
      },
      ui::ControlEventTouchUpInside);
  view()->addSubview(button_);
  settingBtn = button_;
  setBtnLabel = buttonLabel_;

  buildForCurrentUser();
}

void LeftMenuViewController::viewWillAppear(bool) {
  // A user of the other kind has signed in since the rows were built.
  if ((currentUserKind() != 0) != (isSuperUser != 0)) {
    // Rebuilding only swaps the lists; the reload makes the table ask for its row count and cells
    // again.
    buildForCurrentUser();
    tableView->reloadData();
  }
}

void LeftMenuViewController::buildForCurrentUser() {
  // Set before the lists, since the branch below and later the table callbacks depend on it.
  isSuperUser = currentUserKind();
  dataArr.clear();
  dataSource.clear();
  imgDataArr.clear();
  if (isSuperUser) {
    buttonLabel_->setText(fnd::localized("set"));
    for (const char* t : kSuperTitles) dataArr.push_back(fnd::localized(t));
    // Takes titles 0 to 5, so the fold row is the last one visible. The images are stored for all
    // eleven rows at once, because the rows keep their index when unfolded.
    dataSource.assign(dataArr.begin(), dataArr.begin() + kFoldRow + 1);
    for (const char* i : kSuperImages) imgDataArr.push_back(i);
    stateStr = "0";
  } else {
    buttonLabel_->setText(fnd::localized("about_us"));
    for (const char* t : kUserTitles) dataSource.push_back(fnd::localized(t));
    for (const char* i : kUserImages) imgDataArr.push_back(i);
    stateStr.clear();
  }
}

std::shared_ptr<ui::TableViewCell> LeftMenuViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier("leftMenuCell");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "leftMenuCell");
  // A negative row becomes a huge unsigned number here and fails the size checks below, giving an
  // empty title instead of a bad read.
  const auto row = static_cast<std::size_t>(path.row);
  cell->textLabel()->setText("    " + (row < dataSource.size() ? dataSource[row] : std::string()));
  cell->textLabel()->setTextColor(ui::Color::whiteColor());
  cell->textLabel()->setFont(ui::Font::boldSystemFontOfSize(18));
  cell->setBackgroundColor(ui::Color::clearColor());
  // The kind has to be checked too: for other users row 5 is an ordinary category. Cells are
  // reused, so each branch sets accessory, image and content mode afresh.
  if (isSuperUser && path.row == kFoldRow) {
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->imageView()->setImage(ui::Image::imageNamed(fnd::asInt64(fnd::Value(stateStr)) ? "120D" : "120R"));
    cell->imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
  } else {
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    const std::string name = row < imgDataArr.size() ? imgDataArr[row] : std::string();
    cell->imageView()->setImage(ui::Image::imageNamed(name)->drawnInSize({30, 30}));
    cell->imageView()->setContentMode(ui::ContentMode::ScaleToFill);
  }
  return cell;
}

void LeftMenuViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  if (isSuperUser && path.row == kFoldRow) {
    if (fnd::asInt64(fnd::Value(stateStr)) != 0) {
      // Folding cuts the titles back to the first six; unfolding copies the full list. The shown
      // row count follows from dataSource's size.
      stateStr = "0";
      dataSource.assign(dataArr.begin(), dataArr.begin() + kFoldRow + 1);
      imgDataArr[kFoldRow] = "120R";
    } else {
      stateStr = "1";
      dataSource = dataArr;
      imgDataArr[kFoldRow] = "120D";
    }
    table.reloadData();
    return;
  }
  const long category = categoryForRow(isSuperUser != 0, path.row);
  // Stops before any switch or notification when the row stands for no category.
  if (category < 0) return;
  if (auto* slide = ui::SlideNavigationController::sharedInstance()) {
    auto storyboard = mainStoryboard(*this);
    if (auto home = storyboard ? storyboard->instantiateViewControllerWithIdentifier("DetailViewController") : nullptr) {
      slide->popToRootAndSwitchToViewController(home, slideOutAnimationEnabled);
    }
  }
  // Posted after the switch, and also when no slide controller or home screen was found.
  fnd::NotificationCenter::defaultCenter().post(kChangeNotification, this, fnd::Value{{kChangeLeftKey, category}});
}

void LeftMenuViewController::settingClick() {
  auto storyboard = mainStoryboard(*this);
  // The identifier follows the kind stored at the last build, the same one that chose the button's
  // caption, so caption and target agree.
  auto screen = storyboard ? storyboard->instantiateViewControllerWithIdentifier(isSuperUser ? "SettingTableViewController"
                                                                                            : "About")
                           : nullptr;
  auto* slide = ui::SlideNavigationController::sharedInstance();
  if (screen && slide) slide->pushViewController(screen, false);
}
