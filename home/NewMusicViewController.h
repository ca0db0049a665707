// The music chooser the home screen opens for the music category: the music host (opens "ListM")
// and a music extension, which another application serves (a tap only says so).
#pragma once

#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

// The chooser's row (nib "RadioTableViewCell", reuse identifier "cell").
class RadioTableViewCell : public ui::TableViewCell {
 public:
  RadioTableViewCell();
  ui::Label* nameLabel() const { return nameLabel_.get(); }

 private:
  std::shared_ptr<ui::Label> nameLabel_;
};

class NewMusicViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  ui::TableView* tableView() const { return tableView_.get(); }

  void viewDidLoad() override;
  long numberOfRowsInSection(ui::TableView&, long) override { return 2; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;
  void didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;

 private:
  std::shared_ptr<ui::TableView> tableView_;
};
