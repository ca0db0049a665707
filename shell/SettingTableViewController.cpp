/*
 * Builds the settings menu from one fixed table and opens the screen behind a tapped row.
 * viewDidLoad copies the table into two parallel lists, titles and image names, and the row count
 * and the cells are read from those. A tap reads title and picture back from the cell, chooses a
 * storyboard screen by row position, fills it in and pushes it. Row order therefore carries
 * meaning: moving an entry of the table also changes which screen it opens.
 */
#include "shell/SettingTableViewController.h"

#include "core/screen_inputs.h"
#include "platform/foundation/localization.h"
#include "platform/ui/image.h"
#include "platform/ui/storyboard.h"
#include "shell/SettingDetailTableViewController.h"
#include "shell/UITableView+line.h"

namespace {

struct SettingRow {
  const char* titleKey;
  const char* image;
};

// The position is the row number, and the tap handler branches on it: 0 to 6, 7, 8 and the last,
// 9. A new detail row placed before the log rows also needs kFirstLogRow raised by one.
constexpr SettingRow kRows[] = {
    {"User management", "setList_user"},      {"Regional management", "setList_area"},
    {"Monitor management", "setList_camera"}, {"Remote Scene", "setList_remote"},
    {"Situational management", "setList_scene"}, {"Time management", "setList_clock"},
    {"Security management", "setList_defend"}, {"Log query", "setList_record"},
    {"Alarm query", "setList_record"},         {"Strive for perfection", "setList_about"},
};

// Rows 0-6 open a detail list; 7 and 8 the log screen.
constexpr long kFirstLogRow = 7;

}  // namespace

// Does nothing without a navigation controller, so a caller can pass navigationController()
// unchecked.
void applySettingsBarStyle(ui::NavigationController* navigation) {
  if (!navigation) return;
  ui::NavigationBar& bar = navigation->navigationBar();
  bar.setTintColor(ui::Color::whiteColor());
  bar.setTitleColor(ui::Color::whiteColor());
  bar.setTitleFontSize(20);
  bar.setBarTintColor(ui::Color::colorWithRed(0, 0.0235, 0.0353));
  bar.setTranslucent(false);
}

void SettingTableViewController::viewDidLoad() {
  ui::TableViewController::viewDidLoad();
  setTitle(fnd::localized("system_set"));
  // Cleared first so that a second load does not leave twenty rows; both lists must keep the same
  // length.
  titleArr_.clear();
  pictureArr_.clear();
  for (const SettingRow& row : kRows) {
    titleArr_.push_back(fnd::localized(row.titleKey));
    pictureArr_.push_back(row.image);
  }
  auto table = tableView();
  setExtraCellLineHidden(*table);
  // The factory makes the cells that cellForRowAtIndexPath dequeues, so both must use
  // kCellIdentifier.
  table->registerClass(
      [] {
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
      },
      kCellIdentifier);
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain,
      ui::bindAction(self<SettingTableViewController>(),
                     &SettingTableViewController::backToFormerViewController)));
  applySettingsBarStyle(navigationController());
}

void SettingTableViewController::viewWillAppear(bool animated) {
  ui::TableViewController::viewWillAppear(animated);
  // The navigation controller is known only once the screen is on a stack.
  applySettingsBarStyle(navigationController());
}

void SettingTableViewController::backToFormerViewController() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

long SettingTableViewController::numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(titleArr_.size());
}

std::shared_ptr<ui::TableViewCell> SettingTableViewController::cellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
  if (!cell) return nullptr;
  const auto row = static_cast<std::size_t>(path.row);
  // A negative row turns into a huge unsigned value, so this one test covers both ends of the
  // lists.
  if (row >= titleArr_.size()) return cell;
  cell->textLabel()->setText(titleArr_[row]);
  cell->textLabel()->setTextColor(ui::Color::whiteColor());
  cell->imageView()->setImage(ui::Image::imageNamed(pictureArr_[row]));
  cell->imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
  cell->setBackgroundColor(ui::Color::clearColor());
  return cell;
}

void SettingTableViewController::didSelectRowAtIndexPath(ui::TableView& table,
                                                         const ui::IndexPath& path) {
  table.deselectRowAtIndexPath(path, false);
  auto cell = table.cellForRowAtIndexPath(path);
  if (!cell) return;
  // What the row shows is what the opened screen takes.
  const std::string text = cell->textLabel()->text();
  const ui::ImagePtr picture = cell->imageView()->image();
  auto storyboard = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  if (!storyboard) return;

  std::shared_ptr<ui::ViewController> next;
  // Tested before the log branch: the about row is 9, which is not below kFirstLogRow either and
  // would otherwise open the log screen.
  if (path.row + 1 == static_cast<long>(titleArr_.size())) {
    next = storyboard->instantiateViewControllerWithIdentifier("About");
    if (next) next->setTitle(text);
  } else if (path.row < kFirstLogRow) {
    // The cast gives null when the storyboard holds another class under this identifier; next then
    // stays null and nothing is pushed.
    auto detail = std::dynamic_pointer_cast<SettingDetailTableViewController>(
        storyboard->instantiateViewControllerWithIdentifier(
            SettingDetailTableViewController::kIdentifier));
    if (detail) {
      detail->picture = picture;
      detail->selectedRow = path.row;
      detail->setTitle(text);
    }
    next = detail;
  } else {
    next = storyboard->instantiateViewControllerWithIdentifier("Remote");
    if (next) {
      // The log screen picks its log by this title: the operation log for "log_query", the alarm
      // log for "defand_log_query".
      next->setTitle(path.row == kFirstLogRow ? text : fnd::localized("defand_log_query"));
      // The button title keeps the row's own text, even for row 8, where the screen title is a
      // different one.
      if (auto* inputs = dynamic_cast<ScreenInputs*>(next.get())) inputs->setButtonTitle(text);
    }
  }
  if (!next) return;
  if (auto* nav = navigationController()) nav->pushViewController(next, true);
}
