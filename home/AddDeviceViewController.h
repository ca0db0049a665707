// Adding a device to a room: the form ("AddDeviceViewController") takes a name, one of twelve
// kinds and optionally a relay device, chosen in the relay picker (RelayListView), and hands the
// choice to its delegate, the room device list, which sends the request.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

// Receives the finished form. The room's device list implements it and turns the call into a
// request; a null relayid means the device is added without a relay.
class DeviceAddProtocol {
 public:
  virtual ~DeviceAddProtocol() = default;
  virtual void startAddDeviceWithName(const std::string& name, int64_t type, const fnd::Value& relayid) = 0;
};

// Gets at most one answer from each picker, since the picker ignores further taps once it has
// begun to close.
class RelayListViewDelegate {
 public:
  virtual ~RelayListViewDelegate() = default;
  // The chosen relay's device_id, or null when the picker was dismissed.
  virtual void listViewDidChooseRelayDeviceid(const fnd::Value& deviceId) = 0;
};

// A full-screen overlay with a dimmed backdrop and a centred table of relays. Set the delegate,
// add the view to a window and then call setDataSource, which builds the contents. After a choice
// or a tap on the backdrop it slides out and removes itself.
class RelayListView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  explicit RelayListView(const ui::Rect& frame);
  void setDataSource(std::vector<std::shared_ptr<DeviceModel>> relays);
  const std::vector<std::shared_ptr<DeviceModel>>& dataSource() const { return dataSource_; }
  void setDelegate(std::weak_ptr<RelayListViewDelegate> d) { delegate_ = std::move(d); }
  // Null until setDataSource has run, as are the table and the panel.
  ui::Label* titleLabel() const { return titleLabel_.get(); }
  ui::TableView* listTableView() const { return listTableView_.get(); }
  ui::View* panel() const { return panel_.get(); }

  // The backdrop: no choice.
  void tapHandle();

  long numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(dataSource_.size()); }
  // The panel height in creatBgView counts on the same 50 per row.
  double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 50; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;
  void didSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override;

 private:
  void creatBgView();
  void slideOut();
  std::vector<std::shared_ptr<DeviceModel>> dataSource_;
  std::weak_ptr<RelayListViewDelegate> delegate_;
  std::shared_ptr<ui::View> panel_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::TableView> listTableView_;
  // built_ keeps the subviews from being created twice; closing_ is set once and never reset, so a
  // picker cannot be used again after it has slid out.
  bool built_ = false, closing_ = false;
};

// The form itself. It keeps the chosen kind as a button and the chosen relay as an id, and sends
// nothing to the server on its own: the result leaves through delegate.
class AddDeviceViewController : public ui::ViewController,
                                public RelayListViewDelegate,
                                public ui::TextFieldDelegate {
 public:
  // The kinds of the buttons tagged 600 to 611.
  static const std::vector<int64_t>& kinds();
  // Copied to bgViewHeight_ by updateViewConstraints; before the view has loaded, bgViewHeight()
  // gives 0.
  static constexpr double kBgViewHeight = 384;

  // Weak, so the form does not keep the list that opened it alive.
  std::weak_ptr<DeviceAddProtocol> delegate;
  fnd::Value relayid;  // null: none

  ui::TextField* nameTextFiled() const { return nameTextFiled_.get(); }
  ui::Button* addDeviceBtn() const { return addDeviceBtn_.get(); }
  ui::Button* relayBtn() const { return relayBtn_.get(); }
  ui::Button* lastButton() const { return lastButton_; }
  double bgViewHeight() const { return bgViewHeight_; }
  std::shared_ptr<RelayListView> relayList() const { return relayList_.lock(); }

  void viewDidLoad() override;
  void updateViewConstraints() override;
  void viewWillDisappear(bool animated) override;
  void deviceTypeClick(ui::Button* sender);
  void addByRelay(ui::Button* sender);
  void addDeviceClick(ui::Button* sender);
  void showAddDescription();
  void listViewDidChooseRelayDeviceid(const fnd::Value& deviceId) override;
  bool textFieldShouldReturn(ui::TextField& field) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;

 private:
  void showAlertWith(const std::string& title, const std::string& message);
  std::shared_ptr<ui::TextField> nameTextFiled_;
  std::shared_ptr<ui::Button> addDeviceBtn_, relayBtn_;
  // Not owned: it points at one of the kind buttons held by the view. Null means that no kind has
  // been chosen, and addDeviceClick then refuses to go on.
  ui::Button* lastButton_ = nullptr;
  double bgViewHeight_ = 0;
  // The window owns the picker. This expires once the picker has slid out, so viewWillDisappear
  // removes one only if it is still there.
  std::weak_ptr<RelayListView> relayList_;
};
