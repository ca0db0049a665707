// SettingTableViewController: the settings list a super user opens from the left menu. Ten fixed
// rows open the seven detail lists (users, rooms, cameras, panels and remotes, scenes, timers,
// security modes), the operation and alarm logs, and the about screen. It sends nothing and reads
// no store.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"

// The bar style of the settings screens (this list and the about screen): white tint, white
// 20-point titles, an opaque near-black red bar.
void applySettingsBarStyle(ui::NavigationController* navigation);

class SettingTableViewController : public ui::TableViewController {
 public:
  static constexpr const char* kIdentifier = "SettingTableViewController";
  static constexpr const char* kCellIdentifier = "cell";

  // Filled when the view loads: the localised row titles and the row images, by row.
  const std::vector<std::string>& titleArr() const { return titleArr_; }
  const std::vector<std::string>& pictureArr() const { return pictureArr_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void backToFormerViewController();

  long numberOfRowsInSection(ui::TableView&, long) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
  void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

 private:
  std::vector<std::string> titleArr_;
  std::vector<std::string> pictureArr_;
};
