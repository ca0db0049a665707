// The room form ("Area"): adds a room or edits one, with its name and at most one of the home's
// cameras linked to it. Opened by the rooms list with opration 1, or opration 0 and the RoomModel.
#pragma once

#include <memory>
#include <vector>

#include "core/model_records.h"
#include "core/parent_view_controller.h"
#include "core/save_confirmation.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

class AreaViewController : public SubOfParentViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public ui::TextFieldDelegate {
 public:
  std::shared_ptr<RoomModel> model;
  std::vector<std::shared_ptr<IpcamerModel>> dataArr;
  std::vector<int> selectArray;

  void setModel(std::shared_ptr<fnd::Record> record) override;

  ui::TextField* areaNameTF() const { return areaNameTF_.get(); }
  ui::TableView* cameraTableView() const { return cameraTableView_.get(); }
  ui::Button* saveButton() const { return saveButton_.get(); }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void loadData();
  void loadUI();
  void saveButtonClick(ui::Button* sender);
  // False when the request could not be written.
  bool sendDataToServer();
  bool textFieldShouldReturn(ui::TextField& field) override;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void saveAnswered(const fnd::Value& reply, bool covered) override;

  long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(dataArr.size()); }
  double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 50; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;
  void didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;

 private:
  std::shared_ptr<ui::TextField> areaNameTF_;
  std::shared_ptr<ui::TableView> cameraTableView_;
  std::shared_ptr<ui::Button> saveButton_;
  SaveConfirmation save_{"room_id", "room_name", {"room_name"}};
};
