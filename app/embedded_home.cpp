/*
 * Runs a home-host simulator inside the application and drives the sign-in screen against it. A
 * small state machine on the main queue looks at the top screen every 100 ms and moves from the
 * form to the home screen to the finished sync, at most one step a look. The simulator's own home
 * supplies both the account to type and the device and room counts that mark the sync as complete.
 * The second and third steps also report their stage to the smoke run.
 */
#include "app/embedded_home.h"

#include <chrono>
#include <stdexcept>

#include "app/screen_log.h"
#include "app/smoke.h"
#include "core/account_store.h"
#include "core/model_records.h"
#include "core/msg_manager.h"
#include "platform/ui/slide_navigation_controller.h"
#include "shell/LoginViewController.h"
#include "testkit/host/host_simulator.h"

using fnd::Value;

namespace {

constexpr std::chrono::milliseconds kLookInterval{100};

// The screen a person looks at.
std::shared_ptr<ui::ViewController> topScreen() {
  auto* slide = ui::SlideNavigationController::sharedInstance();
  return slide ? slide->topViewController() : nullptr;
}

// Types a text into a field as the keyboard does: focus, one character at a time, then the
// focus leaves (which ends the edit).
void typeInto(ui::TextField& field, const std::string& text) {
  field.becomeFirstResponder();
  // Steps by whole UTF-8 characters, taking the length from the lead byte, so the field is never
  // handed half a character. "é" is the bytes C3 A9: C3 is at least C0 but below E0, so both go in
  // as one insert.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    field.insertText(text.substr(i, n));
    i += n;
  }
  field.resignFirstResponder();
}

void tap(ui::Control& control) {
  // Sends the two events in the order a finger gives them, so handlers for either one run.
  control.sendActionsForControlEvents(ui::ControlEventTouchDown);
  control.sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

}  // namespace

std::unique_ptr<EmbeddedHome> EmbeddedHome::start(const SingelSocket::Server& server, Log log) {
  if (server.address.rfind("127.", 0) != 0) return nullptr;
  try {
    // The constructor's exception, for instance for a port in use, is turned into a log line and a
    // null result, so the application runs on without the home.
    auto host = std::make_unique<testkit::HostSimulator>(server.port);
    log("embedded home: home-host simulator on 127.0.0.1:" + std::to_string(host->port()) +
        " with " + testkit::HostSimulator::defaultFixturePath());
    return std::unique_ptr<EmbeddedHome>(new EmbeddedHome(std::move(host), std::move(log)));
  } catch (const std::exception& e) {
    log(std::string("embedded home: not started: ") + e.what());
    return nullptr;
  }
}

EmbeddedHome::EmbeddedHome(std::unique_ptr<testkit::HostSimulator> host, Log log)
    : host_(std::move(host)), log_(std::move(log)) {
  const Value home = host_->home();
  hostId_ = fnd::asString(home["host_id"]);
  // The first user in the list is the account used for signing in.
  const Value& user = fnd::lookup(fnd::lookup(home, "users"), std::size_t{0});
  userName_ = fnd::asString(fnd::lookup(user, "user_name"));
  password_ = fnd::asString(fnd::lookup(user, "user_pwd"));
  const Value& devices = fnd::lookup(home, "devices");
  const Value& rooms = fnd::lookup(home, "rooms");
  // These counts are what homeSynced waits for. A missing list counts as 0, so it never holds the
  // sync step back.
  homeDevices_ = devices.is_array() ? devices.size() : 0;
  homeRooms_ = rooms.is_array() ? rooms.size() : 0;
}

// The pending look captures this as a bare pointer, so it must not fire after destruction.
EmbeddedHome::~EmbeddedHome() { timer_.cancel(); }

void EmbeddedHome::signInThroughScreen() {
  // The first look happens inside this call; later ones come from the timer. Calling this again
  // starts over from the form.
  step_ = Step::WaitForForm;
  look();
}

void EmbeddedHome::look() {
  auto top = topScreen();
  const std::string name = top ? ScreenLog::screenName(*top) : "";
  switch (step_) {
    case Step::WaitForForm:
      // The step advances only once the button has been tapped, so the tap is not repeated while
      // the home screen is awaited.
      if (fillAndTap()) step_ = Step::WaitForHome;
      break;
    case Step::WaitForHome:
      if (name == "DetailViewController") {
        log_("embedded home: signed in; Mac " + ClientMac());
        logSavedAccounts();
        smokeReached("signed in");
        step_ = Step::WaitForSync;
      }
      break;
    case Step::WaitForSync:
      if (homeSynced()) {
        logStore();
        smokeReached("synced");
        // One more look is still posted after this; it finds Done and returns without posting
        // another.
        step_ = Step::Done;
      }
      break;
    case Step::Done:
      return;
  }
  timer_ = fnd::MainQueue::main().postAfter(kLookInterval, [this] { look(); });
}

bool EmbeddedHome::fillAndTap() {
  auto login = std::dynamic_pointer_cast<LoginViewController>(topScreen());
  // Until the sign-in screen is on top with its view loaded and its button present, this reports
  // false and the next look tries again.
  if (!login || !login->isViewLoaded() || !login->loginButton) return false;
  // One filled field is enough to count as a saved account; then nothing is typed and the form is
  // submitted as it stands.
  const bool empty = login->userIdTF->text().empty() && login->userNameTF->text().empty() &&
                     login->userPwdTF->text().empty();
  if (empty) {
    log_("embedded home: typing the home's first account (" + userName_ + " at " + hostId_ +
         ") into the sign-in form");
    typeInto(*login->userNameTF, userName_);
    typeInto(*login->userPwdTF, password_);
    typeInto(*login->userIdTF, hostId_);
  } else {
    log_("embedded home: the sign-in form shows the saved account " + login->userNameTF->text() +
         " at " + login->userIdTF->text());
  }
  log_("embedded home: tapping sign-in");
  tap(*login->loginButton);
  return true;
}

bool EmbeddedHome::homeSynced() const {
  const auto& s = MsgManager::sharedInstance();
  // At least, not exactly: a store holding more than the home's own lists still counts as synced.
  return s.deviceArray.size() >= homeDevices_ && s.roomArray.size() >= homeRooms_;
}

void EmbeddedHome::logSavedAccounts() {
  DataBase<UserInfoModel> accounts(UserInfoModel(), "user_name");
  auto rows = accounts.queryFromDataBaseWith(UserInfoModel(), std::nullopt);
  accounts.close();
  // No result and an empty result are reported alike.
  if (!rows || rows->empty()) {
    log_("embedded home: no account saved in Database.db");
    return;
  }
  for (const auto& row : *rows) {
    log_("embedded home: saved account " + fnd::asString(row->user_name()) + " at " +
         fnd::asString(row->user_id()));
  }
}

void EmbeddedHome::logStore() {
  auto& s = MsgManager::sharedInstance();
  log_("store: " + std::to_string(s.deviceArray.size()) + " devices, " +
       std::to_string(s.roomArray.size()) + " rooms, " + std::to_string(s.sceneArray.size()) +
       " scenes, " + std::to_string(s.timerArray.size()) + " timers, " +
       std::to_string(s.alarmArray.size()) + " alarm entries, " +
       std::to_string(s.ipcamerArray.size()) + " cameras");
}
