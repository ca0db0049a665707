// The right slide menu: the home's rooms, read again from the store each time the menu is about to
// appear. A room's icon is "ic_room_1" when an infrared unit (device type 604) is in it, else
// "area"; its name is shown percent-decoded (a damaged name shows blank). Choosing a room posts
// "change" with {"Right": room_id} (the id as the store holds it), then closes the menu.
#pragma once

#include <memory>
#include <vector>

#include "core/model_records.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

// The menu's room row ("MenuCell").
class RightMenuTableViewCell : public ui::TableViewCell {
 public:
  explicit RightMenuTableViewCell(std::string reuseIdentifier = "MenuCell");
  std::weak_ptr<ui::ImageView> headImageView;
  std::weak_ptr<ui::Label> roomLabel;

 private:
  std::shared_ptr<ui::ImageView> head_;
  std::shared_ptr<ui::Label> label_;
};

class RightMenuViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
 public:
  std::shared_ptr<ui::TableView> tableView;
  std::vector<std::shared_ptr<RoomModel>> dataSource;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void loadRoomData();
  // Whether an infrared unit stands in the room with that id.
  static bool didHaveRemoteDeviceWithRoomId(const fnd::Value& roomId);

  long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(dataSource.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
  void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
};
