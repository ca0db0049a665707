/*
 * Builds the key window, launches the application delegate, ends the application and starts the
 * service peers. The launch reads the application's key window, so makeKeyWindow has to run before
 * launchApplication. Ending is asynchronous: terminateApplication returns while a main-queue timer
 * still waits, so the queue must keep running until stop is called. The peers exist only in builds
 * that define SMARTHOME_SERVICE_PEERS, and each one starts independently of the other.
 */
#include "app/app_startup.h"

#include <chrono>
#include <optional>

#include "platform/foundation/main_queue.h"
#include "platform/services/push_service.h"
#include "platform/services/sms_code_service.h"
#include "platform/ui/slide_navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "shell/slide_menu_setup.h"
#if defined(SMARTHOME_CAMERA_CLIENT) && __has_include("camera-client/QVMCamera.h")
#include "camera-client/QVMCamera.h"
#define SMARTHOME_HAS_CAMERA_SDK_INIT 1
#endif
#ifdef SMARTHOME_SERVICE_PEERS
#include "testkit/services/push_service_peer.h"
#include "testkit/services/sms_service_peer.h"
#endif

std::shared_ptr<ui::Window> makeKeyWindow(const AppLog& log) {
  std::shared_ptr<ui::ViewController> root;
  // A missing storyboard and an unregistered screen both leave root null; the controller and
  // window are still built, so the launch goes on.
  if (auto storyboard = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)) {
    root = storyboard->instantiateViewControllerWithIdentifier("LoginViewController");
  }
  if (!root) log("no sign-in screen in this build: the navigation stack starts empty");
  auto slide = std::make_shared<ui::SlideNavigationController>(root);
  setUpSlideNavigationController(*slide);
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(slide);
  window->makeKeyAndVisible();
  return window;
}

std::shared_ptr<AppDelegate> launchApplication(const AppLog& log) {
  auto delegate = std::make_shared<AppDelegate>();
  // The log and the camera initialiser are set before finishLaunching, so both are in place when
  // the launch runs.
  delegate->setLog(log);
#ifdef SMARTHOME_HAS_CAMERA_SDK_INIT
  delegate->setCameraSDKInit([] { return static_cast<int32_t>(QVMCamera::initSDK()); });
#endif
  auto& app = ui::Application::sharedApplication();
  app.setDelegate(delegate);
  delegate->window = app.keyWindow();
  app.finishLaunching(fnd::Value::object());
  return delegate;
}

void terminateApplication(const AppLog& log, std::function<void()> stop) {
  ui::Application::sharedApplication().terminate();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The handle is shared because the callback is made before repeat returns the handle that the
  // callback has to cancel.
  auto timer = std::make_shared<fnd::TimerHandle>();
  auto check = [log, stop, deadline, timer] {
    const std::size_t left = svc::PushService::sharedInstance().requestsInFlight();
    // With requests left after 1.5 s this look just returns and the next comes 20 ms later; from 2
    // s on it logs and stops. With none left it stops without logging.
    if (left > 0 && std::chrono::steady_clock::now() < deadline) return;
    if (left > 0) log("push requests still unanswered after 2 s: not waiting longer");
    timer->cancel();
    stop();
  };
  *timer = fnd::MainQueue::main().repeat(std::chrono::milliseconds(20), check);
}

namespace {

// The port of an "http://127.x.y.z:port/..." URL; none for any other URL.
[[maybe_unused]] std::optional<uint16_t> loopbackPort(const std::string& url) {
  // Each test turns away one kind of URL: another scheme, no explicit port, a host not starting
  // with 127., or a host with characters other than digits and dots, such as a name.
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) return std::nullopt;
  const std::string rest = url.substr(scheme.size());
  const auto colon = rest.find(':');
  if (colon == std::string::npos || rest.rfind("127.", 0) != 0) return std::nullopt;
  const std::string host = rest.substr(0, colon);
  if (host.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  unsigned long port = 0;
  std::size_t i = colon + 1;
  // The bound on port ends the loop once the value passes 65535, so a long number cannot overflow:
  // "999999" stops at 99999 and is refused below. "8080/push" gives 8080, while "80a" is refused
  // because something other than a slash follows the digits.
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && port <= 65535; ++i) port = port * 10 + (rest[i] - '0');
  if (i == colon + 1 || port == 0 || port > 65535 || (i < rest.size() && rest[i] != '/')) return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace

std::shared_ptr<void> startServicePeers(const AppLog& log) {
#ifdef SMARTHOME_SERVICE_PEERS
  struct Peers {
    std::unique_ptr<testkit::SmsServicePeer> sms;
    std::unique_ptr<testkit::PushServicePeer> push;
  };
  auto peers = std::make_shared<Peers>();
  const std::string smsUrl = svc::SmsCodeService::defaultUrl(), pushUrl = svc::PushService::defaultUrl();
  if (auto port = loopbackPort(smsUrl)) {
    // A peer that throws is logged and left null, and the other is still tried.
    try {
      testkit::SmsServicePeer::Options o;
      o.port = *port;
      o.seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      o.log = log;
      peers->sms = std::make_unique<testkit::SmsServicePeer>(o);
      log("SMS service peer on " + peers->sms->url());
    } catch (const std::exception& e) {
      log(std::string("SMS service peer not started: ") + e.what());
    }
  } else {
    log("SMS service at " + smsUrl + " is not this machine: no peer started");
  }
  if (auto port = loopbackPort(pushUrl)) {
    try {
      testkit::PushServicePeer::Options o;
      o.port = *port;
      o.log = log;
      peers->push = std::make_unique<testkit::PushServicePeer>(o);
      log("push service peer on " + peers->push->url());
    } catch (const std::exception& e) {
      log(std::string("push service peer not started: ") + e.what());
    }
  } else {
    log("push service at " + pushUrl + " is not this machine: no peer started");
  }
  // The shared_ptr<void> keeps the deleter made for Peers, so dropping the last reference destroys
  // whichever peers started. The result is non-null even when neither did.
  return peers;
#else
  (void)log;
  return nullptr;
#endif
}
