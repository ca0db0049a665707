// The devices of one room ("AreaDeViewController"): add one through the add-device form, delete
// one; the outcomes of any phone's adds and deletes reach the list while it is shown. Opened by
// the rooms list with the room's RoomModel.
#pragma once

#include <memory>
#include <vector>

#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "core/model_records.h"
#include "core/screen_inputs.h"
#include "home/AddDeviceViewController.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

// The screen for one room. It is the table's data source, the socket's delegate and the add form's
// delegate at once, so a request and its outcome meet in the same object.
class AreaDeViewController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public singelSocketDelegate,
                             public DeviceAddProtocol,
                             public ScreenInputs {
 public:
  // Set through setModel before the view loads, since the title and the rows are read from it
  // then.
  std::shared_ptr<RoomModel> model;
  std::shared_ptr<SingelSocket> singelSocket;
  // The rows in display order, sharing their records with the store. Sorted by type on loading; a
  // device added later goes to the end.
  std::vector<std::shared_ptr<DeviceModel>> dataSource;
  // True from the sending of an add until the busy text is shown or the outcome arrives, whichever
  // is first.
  bool showHUD = false;

  void setModel(std::shared_ptr<fnd::Record> record) override;
  ui::TableView* tableView() const { return tableView_.get(); }
  int64_t tag() const { return builder_.tag(); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Rebuilds the rows from the store but does not reload the table.
  void loadData();
  void loadUI();
  void rightBarButtonClick();
  void backToFormerViewController();
  void deletDeviceClick(ui::Button* sender);
  void startAddDeviceWithName(const std::string& name, int64_t type, const fnd::Value& relayid) override;
  bool sendDataWithKeyword(const fnd::Value& keyword, const fnd::Value& active, const fnd::Value& direction,
                           const fnd::Value& msgData);
  // The tag is ignored: messages are told apart by keyword and active value, so answers to other
  // phones' requests count too.
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;

  long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(dataSource.size()); }
  double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 50; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;

 private:
  bool inThisRoom(const DeviceModel& device) const;
  CloudRequestBuilder builder_{13};
  std::shared_ptr<ui::TableView> tableView_;
};
