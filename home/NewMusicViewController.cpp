/*
 * Shows a fixed two-row table and routes a tap by row number: row 0 pushes a screen from the main
 * storyboard, row 1 raises an alert. Labels and actions both depend on that row order, so they
 * must change together.
 */
#include "home/NewMusicViewController.h"

#include "platform/foundation/localization.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"
#include "shell/UITableView+line.h"

RadioTableViewCell::RadioTableViewCell() {
  // The label is created in code, so it exists as soon as the cell is constructed.
  nameLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 0, 280, 44));
  contentView()->addSubview(nameLabel_);
}

void NewMusicViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  if (auto* nav = navigationController()) {
    auto& bar = nav->navigationBar();
    bar.setTintColor(ui::Color::whiteColor());
    bar.setTitleColor(ui::Color::whiteColor());
    bar.setTitleFontSize(20);
    bar.setBarTintColor(ui::Color::colorWithRed(0, 0.0235, 0.0353, 1));
  }
  tableView_ = std::make_shared<ui::TableView>(view()->bounds());
  tableView_->setDataSource(self<NewMusicViewController>());
  tableView_->setDelegate(self<NewMusicViewController>());
  setExtraCellLineHidden(*tableView_);
  // cellForRowAtIndexPath dequeues under this same identifier, so the two strings must match.
  tableView_->registerNib("RadioTableViewCell", "cell");
  view()->addSubview(tableView_);
}

std::shared_ptr<ui::TableViewCell> NewMusicViewController::cellForRowAtIndexPath(ui::TableView& tv,
                                                                                 const ui::IndexPath& p) {
  auto cell = tv.dequeueReusableCellWithIdentifier("cell", p);
  cell->setBackgroundColor(ui::Color::clearColor());
  // A cell of another class keeps the clear background but gets no text.
  if (auto* radio = dynamic_cast<RadioTableViewCell*>(cell.get())) {
    radio->nameLabel()->setText(p.row == 0 ? "音乐主机" : "音乐分机");
  }
  return cell;
}

void NewMusicViewController::didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) {
  // Done before the branch, so the highlight clears for both rows.
  tv.deselectRowAtIndexPath(p, true);
  if (p.row == 1) {
    auto alert = std::make_shared<ui::AlertView>("", "请先安装分机控制系统APP", std::weak_ptr<ui::AlertViewDelegate>(),
                                                 fnd::localized("determine"));
    alert->show();
    return;
  }
  auto board = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  auto list = board ? board->instantiateViewControllerWithIdentifier("ListM") : nullptr;
  // A missing storyboard, screen or navigation controller leaves the tap without effect.
  if (list && navigationController()) navigationController()->pushViewController(list, true);
}
