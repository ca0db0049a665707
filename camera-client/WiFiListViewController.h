// The camera's Wi-Fi set-up ("WiFiVC"): the network the camera is on, the networks it can see
// (in the order the camera reports them, a network seen twice listed twice), and moving the camera
// to the network the user taps, with the password the user types. Works through the camera
// connection only.
//
// The camera delegate role is taken and both queries go out once, when the screen loads. The busy
// HUD shows from the screen's appearance until the last network of a scan arrived (not at all when
// that came while the screen was sliding in). A network whose
// name is not valid text is left out of the list; its end mark still ends the scan, so the
// networks received before it show. Camera callbacks arrive on the SDK's threads and post their
// work to the main queue holding the screen weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMCameraProtocol.h"
#include "camera-client/camera_screen_input.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class WiFiListViewController : public ui::ViewController,
                               public CameraScreenInput,
                               public QVMCameraProtocol,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
 public:
  ~WiFiListViewController() override;
  static constexpr const char* kIdentifier = "WiFiVC";

  // One network of the scan, as the camera reported it.
  struct Network {
    std::string ssid;
    int64_t mode = 0;
    int64_t security = 0;
    int64_t channel = 0;
  };

  void setM_pCamera(std::shared_ptr<QVMCamera> camera) override { m_pCamera = std::move(camera); }

  ui::Label* nameLabel() const { return nameLabel_.get(); }
  ui::TableView* tableView() const { return tableView_.get(); }
  ui::Button* scanButton() const { return scanButton_.get(); }
  const std::vector<Network>& dataSource() const { return dataSource_; }
  // What the last tapped row carried, for the join request.
  int64_t channel() const { return channel_; }
  int64_t mode() const { return mode_; }
  int64_t authtype() const { return authtype_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void loadData();
  void backToFormerViewController();
  void scanWiFiList(ui::Button* sender);

  long numberOfRowsInSection(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
  void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

  // QVMCameraProtocol (SDK threads).
  bool answers(QVMCameraProtocol::Method method) const override;
  void didReceiveGetWifiParams(const std::string& did, int64_t enable, const std::string& ssid, int64_t channel,
                               int64_t mode, int64_t authtype, int64_t encryp, int64_t keyformat, int64_t defkey,
                               const std::string& strKey1, const std::string& strKey2, const std::string& strKey3,
                               const std::string& strKey4, int64_t key1_bits, int64_t key2_bits, int64_t key3_bits,
                               int64_t key4_bits, const std::string& wpa_psk, QVMCamera* user) override;
  void didSucceedGetOneWifiScanResult(const std::string& did, const std::string& ssid, const std::string& mac,
                                      int64_t security, const std::string& db0, const std::string& db1, int64_t mode,
                                      int64_t channel, int64_t bEnd, QVMCamera* user) override;
  // The camera's answer to a join: "wifi_success" only for its success (0).
  void didSetWifiFinish(const std::string& did, int result, const std::string& reserver, QVMCamera* user) override;
  void didReceiveCameraStatus(const std::string& did, int status, const std::string& reserve,
                              QVMCamera* user) override;

 private:
  void showTips(const char* messageKey);
  void showBusy();
  void dismissHUD();
  void addNetwork(std::optional<Network> network, bool end);
  void joinNetwork(const std::string& ssid, const std::string& password);
  void onMain(std::function<void(WiFiListViewController&)> work);

  std::shared_ptr<QVMCamera> m_pCamera;
  std::shared_ptr<ui::Label> nameLabel_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<ui::Button> scanButton_;
  std::vector<Network> dataSource_;
  int64_t channel_ = 0, mode_ = 0, authtype_ = 0;
  // Until a scan's end mark came (also without a camera, and while the camera reports nothing).
  bool searching_ = true;
  // Joins handed to the camera whose answer has not come.
  int joins_ = 0;
  // The password prompt while it is up: it goes with the screen.
  std::weak_ptr<ui::AlertController> passwordPrompt_;
};
