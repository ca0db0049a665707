// AppDelegate: the application's start-up and the system's callbacks.
//
// didFinishLaunchingWithOptions sets up, once per launch and in this order (one log line each):
// the camera SDK (the initialiser injected by setCameraSDKInit; skipped when none), the SMS
// service registration, the push service start and its re-registration handler (registers for
// remote notifications unless the service says the device is unregistered), the icon badge (0),
// the launch options to the push service, the two slide menus and the "gear" button that toggles
// the right one, and the weather city list.
//
// Later it registers device tokens with the push service, shows the alert text of received
// notifications in the in-app banner (a tap opens an alert with it) and hands every notification to
// the push service, asks for background time on entering the background, and removes the user's
// push tag when the application terminates.
//
// Main queue only. main owns it; the application holds it weakly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/window.h"

class AppDelegate : public ui::ApplicationDelegate, public std::enable_shared_from_this<AppDelegate> {
 public:
  // The values the deployment gives the two services.
  static constexpr const char* kSmsAppKey = "7c1e95a0d3f8";
  static constexpr const char* kSmsAppSecret = "9b7e1c45aa30f6d28e4b71c09d5f3a6e";
  static constexpr uint32_t kPushAccessId = 3165047209u;
  static constexpr const char* kPushAccessKey = "QK3TW8RN2LUV";
  static constexpr unsigned kNotificationTypes = 7;  // badge, sound and alert

  // The camera SDK's initialiser (its version number comes back and is only logged).
  void setCameraSDKInit(std::function<int32_t()> init) { cameraSDKInit_ = std::move(init); }
  // Where the start-up steps and the callbacks say what they did (default: nowhere).
  void setLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

  std::shared_ptr<ui::Window> window;
  ui::BackgroundTaskIdentifier bgTask = ui::kBackgroundTaskInvalid;

  bool didFinishLaunchingWithOptions(ui::Application& app, const fnd::Value& options) override;
  void didRegisterUserNotificationSettings(ui::Application&, const ui::UserNotificationSettings&) override {}
  void didRegisterForRemoteNotificationsWithDeviceToken(ui::Application& app,
                                                        const std::vector<uint8_t>& token) override;
  void didFailToRegisterForRemoteNotificationsWithError(ui::Application&, const std::string&) override {}
  void didReceiveRemoteNotification(ui::Application& app, const fnd::Value& notification) override;
  void handleActionWithIdentifier(ui::Application& app, const std::string& identifier,
                                  const fnd::Value& notification, std::function<void()> completion) override;
  void applicationDidEnterBackground(ui::Application& app) override;
  void applicationWillTerminate(ui::Application& app) override;

  // Registration for remote notifications: with the invitation category (system version 8 and
  // later), or the older way with the types alone.
  void registerPushForIOS8();
  void registerPush();

 private:
  void log(const std::string& line) const {
    if (log_) log_(line);
  }
  std::function<int32_t()> cameraSDKInit_;
  std::function<void(const std::string&)> log_;
};
