/*
 * Runs two exchanges with the camera: a scan that fills the list, and a join started by tapping a
 * row. Requests go out from the screen's own methods; replies come in through the delegate
 * overrides, which copy what they need and pass it to onMain, so the list and the counters change
 * on the main queue. A tap stores the row's radio settings, the prompt adds name and password, and
 * joinNetwork sends them together. searching_ tells whether a scan is still open, and joins_ how
 * many accepted joins await an answer.
 */
#include "camera-client/WiFiListViewController.h"

#include "camera-client/WifiListTableViewCell.h"
#include "camera-client/camera_prompt.h"
#include "camera-client/camera_screen_post.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/text.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "shell/UITableView+line.h"
#include "shell/UIWindow+YzdHUD.h"

namespace {
// A raw pointer that owns nothing, so it is fetched anew for each HUD call and not kept.
ui::Window* hudWindow() { return ui::Application::sharedApplication().keyWindow().get(); }
}  // namespace

// Off the main queue this leaves m_pCamera empty, its reference moved into a posted block; on the
// main queue the member's own destruction lets the camera go.
WiFiListViewController::~WiFiListViewController() { releaseCameraOffItsThreads(m_pCamera); }

void WiFiListViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle(fnd::localized("msg_title"));
  auto me = self<WiFiListViewController>();
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain,
      ui::bindAction(me, &WiFiListViewController::backToFormerViewController)));
  // The scene: the current network and the scan button over the list.
  const ui::Size screen = ui::Screen::mainScreen().bounds().size;
  // On a screen 320 wide the label runs from 15 to 215 and the button from 225 to 305, which
  // leaves a gap of 10 and a right margin of 15.
  nameLabel_ = std::make_shared<ui::Label>(ui::Rect(15, 74, screen.width - 120, 30));
  view()->addSubview(nameLabel_);
  scanButton_ = std::make_shared<ui::Button>(ui::Rect(screen.width - 95, 74, 80, 30), ui::ButtonType::System);
  scanButton_->setTitle(fnd::localized("wifi_rescan"), ui::ControlStateNormal);
  scanButton_->addTarget(me, &WiFiListViewController::scanWiFiList, ui::ControlEventTouchUpInside);
  view()->addSubview(scanButton_);
  tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, 114, screen.width, screen.height - 114));
  tableView_->registerClass(&WifiListTableViewCell::makePrototype, WifiListTableViewCell::kReuseIdentifier);
  tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
  view()->addSubview(tableView_);
  tableView_->setRowHeight(44);
  setExtraCellLineHidden(*tableView_);
  // Comes last because the replies write to nameLabel_ and tableView_ without checking them, so
  // both must exist before a query goes out.
  loadData();
}

// The delegate is set before the queries so that their replies find a receiver. setM_pCamera only
// stores the pointer, so the camera has to be handed over before the view loads.
void WiFiListViewController::loadData() {
  if (!m_pCamera) return;
  m_pCamera->setDelegate(std::static_pointer_cast<QVMCameraProtocol>(self<WiFiListViewController>()));
  m_pCamera->getCameraWifi();
  m_pCamera->getCameraWifiList();
}

// Also brings the HUD back when the screen reappears in mid-scan, since viewWillDisappear takes it
// down but leaves searching_ alone.
void WiFiListViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  // A scan that ended while the screen was still sliding in leaves nothing to wait for.
  if (searching_) showBusy();
}

// The HUD hangs on the key window and not on this view, so it would stay over the next screen if
// it were not dismissed here.
void WiFiListViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  dismissHUD();
  // The prompt lies over the window: left up it would ask for a password over the next screen (the
  // sign-in screen after a lost link).
  if (auto prompt = passwordPrompt_.lock()) prompt->dismissViewControllerAnimated(false);
  passwordPrompt_.reset();
}

void WiFiListViewController::showBusy() { showHUDWithText(hudWindow(), fnd::localized("msg_search"), 0, true); }

void WiFiListViewController::dismissHUD() { showHUDWithText(hudWindow(), std::string(), 3, true); }

void WiFiListViewController::backToFormerViewController() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The old rows go first, or the new results would be appended to them. Replies are applied in
// later main-queue turns, so even an end mark that arrives during the query takes the HUD down
// after showBusy has put it up.
void WiFiListViewController::scanWiFiList(ui::Button*) {
  searching_ = true;
  dataSource_.clear();
  tableView_->reloadData();
  if (m_pCamera) m_pCamera->getCameraWifiList();
  dismissHUD();
  showBusy();
}

// ---- the list ----

long WiFiListViewController::numberOfRowsInSection(ui::TableView&, long) {
  // During a scan this can exceed the rows on show, because addNetwork reloads the table only at
  // the end mark.
  return static_cast<long>(dataSource_.size());
}

std::shared_ptr<ui::TableViewCell> WiFiListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<WifiListTableViewCell>(
      table.dequeueReusableCellWithIdentifier(WifiListTableViewCell::kReuseIdentifier, path));
  if (!cell) return std::make_shared<ui::TableViewCell>();
  const auto row = static_cast<size_t>(path.row);
  // A reused cell still carries its former name, so a row beyond the list is given an empty text
  // instead of being skipped.
  cell->nameLabel()->setText(row < dataSource_.size() ? dataSource_[row].ssid : std::string());
  return cell;
}

void WiFiListViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  const auto row = static_cast<size_t>(path.row);
  if (row >= dataSource_.size()) return;
  const Network network = dataSource_[row];
  // Kept in members because the prompt hands back only the two texts. A row with channel 6, mode 0
  // and security 4 makes joinNetwork send 6, 0, 4 in that order.
  channel_ = network.channel;
  mode_ = network.mode;
  authtype_ = network.security;
  if (!m_pCamera) return;
  // Held weakly, so an open prompt does not keep a screen alive that has been left.
  std::weak_ptr<WiFiListViewController> weak = self<WiFiListViewController>();
  auto prompt = camera_prompt::twoFieldPrompt(
      fnd::localized("msg_pop_title"), {"SSID：", network.ssid, false}, {fnd::localized("ip_pwd"), "", true},
      [weak](const std::string& ssid, const std::string& password) {
        if (auto screen = weak.lock()) screen->joinNetwork(ssid, password);
      });
  passwordPrompt_ = prompt;
  presentViewController(prompt, true);
}

// An empty name or password sends nothing, shows nothing and leaves joins_ as it is.
void WiFiListViewController::joinNetwork(const std::string& ssid, const std::string& password) {
  if (!m_pCamera || ssid.empty() || password.empty()) return;
  const int result = m_pCamera->setTheCameraWifi(m_pCamera->m_sDID(), ssid, password, 1, static_cast<int>(channel_),
                                                 static_cast<int>(mode_), static_cast<int>(authtype_), 0, 0, 0, "", "",
                                                 "", "", 0, 0, 0, 0);
  // Handed over is not joined: the text waits for the camera's answer (didSetWifiFinish).
  if (result == 0) {
    // Counting after the call is early enough: the answer is handled in a later main-queue turn,
    // so it cannot find the old count.
    ++joins_;
  } else {
    showTips("wifi_fail");
  }
}

void WiFiListViewController::showTips(const char* messageKey) {
  auto alert = std::make_shared<ui::AlertView>(fnd::localized("tips"), fnd::localized(messageKey),
                                               std::weak_ptr<ui::AlertViewDelegate>(), fnd::localized("determine"));
  alert->show();
}

// ---- camera replies ----

void WiFiListViewController::onMain(std::function<void(WiFiListViewController&)> work) {
  // The work runs after the callback has returned, so it must own copies of the arguments and
  // never capture the callback's references.
  camera_screen::postToMain(*this, std::move(work));
}

// camera_delegate::call skips a method for which this returns false, so a newly overridden
// callback has to be listed here too.
bool WiFiListViewController::answers(QVMCameraProtocol::Method method) const {
  return method == QVMCameraProtocol::Method::didReceiveGetWifiParams ||
         method == QVMCameraProtocol::Method::didSucceedGetOneWifiScanResult ||
         method == QVMCameraProtocol::Method::didSetWifiFinish ||
         method == QVMCameraProtocol::Method::didReceiveCameraStatus;
}

// Each answer uses up one accepted join: after two joins the first answer leaves 1, the second 0,
// and a third shows nothing.
void WiFiListViewController::didSetWifiFinish(const std::string&, int result, const std::string&, QVMCamera*) {
  onMain([result](WiFiListViewController& screen) {
    if (screen.joins_ == 0) return;
    --screen.joins_;
    screen.showTips(result == 0 ? "wifi_success" : "wifi_fail");
  });
}

// The link went before the camera answered: no answer comes on this session, and nothing is
// shown for a join whose outcome nobody knows.
void WiFiListViewController::didReceiveCameraStatus(const std::string&, int status, const std::string&, QVMCamera*) {
  if (status == CONNECT_STATUS_ONLINE) return;
  onMain([](WiFiListViewController& screen) { screen.joins_ = 0; });
}

void WiFiListViewController::didReceiveGetWifiParams(const std::string&, int64_t, const std::string& ssid, int64_t,
                                                     int64_t, int64_t, int64_t, int64_t, int64_t, const std::string&,
                                                     const std::string&, const std::string&, const std::string&,
                                                     int64_t, int64_t, int64_t, int64_t, const std::string&,
                                                     QVMCamera*) {
  onMain([ssid](WiFiListViewController& screen) {
    screen.nameLabel_->setText(ssid + fnd::localized("msg_connected"));
  });
}

void WiFiListViewController::didSucceedGetOneWifiScanResult(const std::string&, const std::string& ssid,
                                                            const std::string&, int64_t security, const std::string&,
                                                            const std::string&, int64_t mode, int64_t channel,
                                                            int64_t bEnd, QVMCamera*) {
  // A name that is not valid text names no network the user could choose.
  std::optional<Network> network;
  // The braces fill by position, and Network's order (mode, security, channel) differs from the
  // callback's (security, mode, channel). All three are int64_t, so a swap would still compile.
  if (fnd::isValidUtf8(ssid)) network = Network{ssid, mode, security, channel};
  const bool end = bEnd == 1;
  onMain([network, end](WiFiListViewController& screen) { screen.addNetwork(network, end); });
}

// The network that carries the end mark is added before the reload, so it shows as well. Of three
// results the first two only grow the list; the third reloads the table with three rows, or with
// two if its name was rejected.
void WiFiListViewController::addNetwork(std::optional<Network> network, bool end) {
  if (network) dataSource_.push_back(std::move(*network));
  if (!end) return;
  searching_ = false;
  dismissHUD();
  tableView_->reloadData();
}
