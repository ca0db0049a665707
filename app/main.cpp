// The application: plays the phone platform (strings, images, screen registrations, the key window
// with the slide navigation controller), launches AppDelegate, runs the main queue and keeps the
// cloud link to the build's cloud server, logging what the link does (connects, losses, frames
// received) and what a person sees (app/screen_log.h). SIGINT or SIGTERM ends it cleanly: the
// application is told it terminates and gets up to 2 s for the requests that starts, then the
// main queue stops, the link closes, and the process exits with 0.
#include <asio/signal_set.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "app/smoke.h"
#include "app/app_startup.h"
#include "app/screen_log.h"
#include "core/cloud_link.h"
#ifdef SMARTHOME_EMBEDDED_HOME
#include "app/embedded_home.h"
#endif
#ifdef SMARTHOME_EMBEDDED_CAMERAS
#include "app/embedded_cameras.h"
#endif
#include "platform/foundation/localization.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/image.h"
#include "automation/register_screens.h"
#include "home/register_screens.h"
#include "shell/register_screens.h"
#ifdef SMARTHOME_CAMERA_CLIENT
#include "camera-client/register_screens.h"
#endif

namespace {

void logLine(const std::string& line) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::printf("%02d:%02d:%02d.%03d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms),
              line.c_str());
  std::fflush(stdout);
}

// Until the first screen takes the link, the application itself receives what the server sends.
class FrameLog final : public singelSocketDelegate {
 public:
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override {
    constexpr std::size_t kShown = 160;
    std::string text;
    for (std::size_t i = 0; i < data.size() && i < kShown; ++i) {
      const char c = static_cast<char>(data[i]);
      text += (data[i] >= 0x20 && data[i] < 0x7f) ? c : '.';
    }
    if (data.size() > kShown) text += "...";
    logLine("frame received: " + std::to_string(data.size()) + " bytes, tag " +
            std::to_string(tag) + ": " + text);
  }
};

}  // namespace

int main() {
  auto& queue = fnd::MainQueue::main();
  if (!fnd::loadLocalizationTable(SMARTHOME_STRINGS_FILE)) {
    logLine(std::string("the strings table ") + SMARTHOME_STRINGS_FILE + " could not be read; texts show their keys");
  }
  ui::setResourcesFolder(SMARTHOME_RESOURCES_DIR);
  registerShellScreens();
  registerHomeScreens();
  registerAutomationScreens();
#ifdef SMARTHOME_CAMERA_CLIENT
  registerCameraClientScreens();
#endif

  asio::signal_set signals(queue.io(), SIGINT, SIGTERM);
  signals.async_wait([&queue](const std::error_code& ec, int sig) {
    if (ec) return;
    logLine(std::string("received ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + ", stopping");
    terminateApplication(logLine, [&queue] { queue.stop(); });
  });

  const auto server = SingelSocket::defaultServer();
  logLine("starting; cloud server " + server.address + ":" + std::to_string(server.port));
  smokeStart(logLine, [&queue](int) { queue.stop(); });
  SingelSocket::setLog([](const std::string& line) {
    logLine("cloud link: " + line);
    smokeLinkLog(line);
  });
  auto lossLog = fnd::NotificationCenter::defaultCenter().addObserver(
      kTcpConnectStatusNotification, [](const fnd::Notification& n) {
        logLine(std::string(kTcpConnectStatusNotification) + " " + n.userInfo.dump());
      });

  // The peers this machine plays listen before the cloud link is first made, so its first attempt
  // connects: the SMS and push services' peers, the home-host simulator while the cloud server is
  // this machine (embedded_home.h), and the home's cameras, which also start before the launch
  // initialises the camera SDK (embedded_cameras.h).
  auto servicePeers = startServicePeers(logLine);
#ifdef SMARTHOME_EMBEDDED_HOME
  auto home = EmbeddedHome::start(server, logLine);
#endif
#ifdef SMARTHOME_EMBEDDED_CAMERAS
  auto embeddedCameras = EmbeddedCameras::startForServer(server.address, logLine);
#endif
  // Until a screen takes the link, frames received are logged; the sign-in screen takes it as it
  // appears in the key window.
  auto frames = std::make_shared<FrameLog>();
  SingelSocket::sharedInstance()->setDelegate(frames);
  auto window = makeKeyWindow(logLine);
  auto screens = ScreenLog::start(window, logLine);
  auto appDelegate = launchApplication(logLine);
#ifdef SMARTHOME_EMBEDDED_HOME
  // The embedded home signs in through the form once the launch has shown it.
  if (home) home->signInThroughScreen();
#endif

  queue.run();

  SingelSocket::destroySharedInstance();
  screens.reset();
  appDelegate.reset();
  window.reset();
  servicePeers.reset();
#ifdef SMARTHOME_EMBEDDED_HOME
  home.reset();
#endif
  signals.cancel();
  logLine("stopped");
  return smokeExitStatus();
}
