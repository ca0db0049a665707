// The left slide menu: the home screen's categories, and one button that opens the settings list
// (super user) or the about screen (anyone else).
//
// A super user sees eleven rows, of which rows 6-10 fold away under row 5 (untitled, its arrow
// "120R" folded, "120D" unfolded; folded at first); anyone else sees seven rows. Choosing a
// category switches the front screen to the home screen (the navigation controller only closes
// the menu when the home screen is in front already) and posts "change" with {"Left": category}
// at once.
//
// The rows and the button follow the signed-in user's kind (LoginUserModel's user_type as an
// integer, non-zero: super user): built when the view loads, and built again (folded) when the
// menu is about to appear for a user of the other kind.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class LeftMenuViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
 public:
  long isSuperUser = 0;
  std::vector<std::string> dataArr;     // the super user's eleven titles (empty for others)
  std::vector<std::string> imgDataArr;  // the image of each row
  std::vector<std::string> dataSource;  // the titles shown now
  std::string stateStr;                 // super user: "0" folded, "1" unfolded
  bool slideOutAnimationEnabled = true;
  std::shared_ptr<ui::TableView> tableView;
  std::weak_ptr<ui::Button> settingBtn;
  std::weak_ptr<ui::Label> setBtnLabel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void settingClick();

  // The category a row stands for, by user kind (none for the super user's row 5).
  static long categoryForRow(bool superUser, long row);

  long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(dataSource.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
  void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

 private:
  void buildForCurrentUser();
  std::shared_ptr<ui::Button> button_;
  std::shared_ptr<ui::Label> buttonLabel_;
};
