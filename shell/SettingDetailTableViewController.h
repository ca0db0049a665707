// SettingDetailTableViewController: one list of the home, chosen by the settings row that opened it
// (selectedRow 0-6): users, rooms, cameras, panels and remotes, scenes, timers, security modes.
//
// Rooms and cameras are the store's own records; the other lists are asked of the host each time
// the screen appears (scenes, timers and security modes arrive one record per reply, users and
// panels as one array). Rows delete at once, without confirmation, and leave when the host's reply
// to this phone's delete comes back. The add button and each row's edit button open the list's
// editors by identifier; the panels list adds through a bar of five panel kinds instead. Users and
// cameras show a detail card when tapped, rooms open their device list.
//
// Replies: a failed reply (Result 0) is dropped whole; any other goes to the store first, whichever
// phone caused it, and changes the list only when this phone made the request and it belongs to
// the list's own family.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cloud_link.h"
#include "core/cloud_request.h"
#include "core/model_records.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/table_view.h"
#include "shell/UserDetailView.h"

class SettingDetailTableViewController : public ui::TableViewController, public singelSocketDelegate {
 public:
  static constexpr const char* kIdentifier = "SettingDetailTableViewController";
  // The write tags, which also name the list kind.
  static constexpr int64_t kUsersTag = 2, kRoomsTag = 3, kCamerasTag = 4, kTimersTag = 5,
                           kSecurityTag = 6, kScenesTag = 8, kPanelsTag = 9;
  static constexpr long kBarFirstTag = 1000;
  static constexpr int kBarButtons = 5;

  // Set by the settings list before the push.
  int64_t selectedRow = 0;
  ui::ImagePtr picture;

  const std::vector<std::string>& viewCtlArr() const { return viewCtlArr_; }
  // The list's records in display order (users as UserMsgData).
  const std::vector<std::shared_ptr<fnd::Record>>& dataArr() const { return dataArr_; }
  int64_t tag() const { return builder_.tag(); }
  // 1 while the panel-kind bar shows.
  int flag() const { return flag_; }
  // Null until the first tap on a user or a camera.
  const std::shared_ptr<UserDetailView>& userView() const { return userView_; }
  std::shared_ptr<SingelSocket> singelSocket;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  // Applies this phone's reply to the list.
  void loadDataSourceWith(int64_t tag, const fnd::Value& reply);

  void deleButtonClick(ui::Button* sender);
  void rightBarButtonClick();
  void creatButtonView();
  void removeButtonView();
  void jumpToRemoteControlVC(ui::Button* sender);
  void backToFormerViewController();

  long numberOfRowsInSection(ui::TableView&, long) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
  void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

  // The list kind (write tag) of a settings row 0-6; 0 for any other.
  static int64_t tagForRow(int64_t selectedRow);
  // The reply family of a list kind.
  static int64_t keywordForTag(int64_t tag);

 private:
  void refill();
  void reload();
  void pushEditor(const std::string& identifier, bool cameraIndex);
  std::shared_ptr<UserDetailView> shownCard();

  std::vector<std::string> viewCtlArr_;
  std::vector<std::shared_ptr<fnd::Record>> dataArr_;
  CloudRequestBuilder builder_;
  int flag_ = 0;
  std::shared_ptr<UserDetailView> userView_;
};
