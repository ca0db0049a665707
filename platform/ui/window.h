#pragma once
// The window, the main screen, the device and the application object.
//
// - Screen::mainScreen() is a phone of 320 x 568 points in portrait, 568 x 320 in landscape.
// - Device::currentDevice().systemVersion() is "9.3": every branch a screen takes on the system
//   version takes its newer path (version 8 and 9 branches alike). setOrientation() turns the
//   interface: the main screen's bounds follow, and so does the key window's frame.
// - Application::sharedApplication() knows the key window, the status bar style and the alerts
//   that are up; it opens URLs (recorded, never leaving the process), moves between foreground
//   and background (posting the notifications below and telling its delegate), delivers
//   remote-control events, keeps the icon badge number and background tasks.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace ui {

class Alert;

class Screen {
 public:
  static Screen& mainScreen();
  Rect bounds() const;
  double scale() const { return 2; }
};

// Interface orientations, with the phone's values.
enum DeviceOrientation : int {
  DeviceOrientationPortrait = 1,
  DeviceOrientationLandscapeLeft = 3,
  DeviceOrientationLandscapeRight = 4,
};

class Device {
 public:
  static Device& currentDevice();
  // 1 portrait (the start), 3 or 4 landscape; other values are ignored. The key window takes the
  // main screen's new bounds.
  void setOrientation(int orientation);
  int orientation() const { return orientation_; }
  bool isLandscape() const {
    return orientation_ == DeviceOrientationLandscapeLeft ||
           orientation_ == DeviceOrientationLandscapeRight;
  }
  std::string systemVersion() const { return "9.3"; }
  // The version read as a number, as screens compare it.
  double systemVersionNumber() const { return 9.3; }
  std::string model() const { return "iPhone"; }

 private:
  int orientation_ = DeviceOrientationPortrait;
};

class Window : public View {
 public:
  explicit Window(const Rect& frame = Screen::mainScreen().bounds()) : View(frame) {}

  const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
  // The root screen's view fills the window below every other subview (overlays added later stay
  // above it). On a visible window the old root disappears and the new one appears.
  void setRootViewController(std::shared_ptr<ViewController> vc);
  // Makes this the application's key window and shows it; the root screen appears.
  void makeKeyAndVisible();
  bool isKeyWindow() const;

  // One finger (finger 0): a touch begins on the view hit at point (window coordinates) and every
  // later phase goes to that same view, up its responder chain. Returns the view hit when the touch
  // began (null when nothing took it).
  View* sendTouch(TouchPhase phase, Point point, int tapCount = 1);
  View* touchedView() const;

  // One event of several fingers, each named by a number of the caller's choosing. Gesture
  // recognisers of the hit view and its ancestors get each touch first (see gesture_recognizer.h),
  // then the views get the touches no recogniser has cancelled. Returns the views hit by the
  // fingers that began, in order (null for a finger that hit nothing).
  struct TouchInput {
    int finger = 0;
    TouchPhase phase = TouchPhase::Began;
    Point point;
  };
  std::vector<View*> sendTouches(const std::vector<TouchInput>& inputs, int tapCount = 1);
  std::size_t activeTouchCount() const { return touches_.size(); }

 private:
  void installRoot();
  std::shared_ptr<ViewController> root_;
  std::vector<std::pair<int, std::shared_ptr<Touch>>> touches_;
};

enum class StatusBarStyle { Default = 0, LightContent = 1 };
enum class ApplicationState { Active, Inactive, Background };

// Posted on the default notification centre (object: the application).
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackground";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForeground";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActive";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminate";

// Remote notifications: the user's notification settings with their action categories, the
// device token and received notifications. Nothing reaches the process from outside: tests and
// `make run` deliver notifications through Application::receiveRemoteNotification.
enum UserNotificationType : unsigned {
  UserNotificationTypeNone = 0,
  UserNotificationTypeBadge = 1 << 0,
  UserNotificationTypeSound = 1 << 1,
  UserNotificationTypeAlert = 1 << 2,
};

struct UserNotificationAction {
  enum class ActivationMode { Foreground, Background };
  std::string identifier;
  std::string title;
  ActivationMode activationMode = ActivationMode::Background;
  bool destructive = false;
  bool authenticationRequired = false;
};

// A category's actions for the default context (an alert) and the minimal one (a banner).
struct UserNotificationCategory {
  std::string identifier;
  std::vector<UserNotificationAction> defaultActions;
  std::vector<UserNotificationAction> minimalActions;
};

struct UserNotificationSettings {
  unsigned types = UserNotificationTypeNone;
  std::vector<UserNotificationCategory> categories;
};

class Application;

// The application delegate's lifecycle callbacks (the application holds it weakly).
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationWillResignActive(Application&) {}
  virtual void applicationDidEnterBackground(Application&) {}
  virtual void applicationWillEnterForeground(Application&) {}
  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationWillTerminate(Application&) {}
  // Launch and remote notifications.
  virtual bool didFinishLaunchingWithOptions(Application&, const fnd::Value& /*options*/) { return true; }
  virtual void didRegisterUserNotificationSettings(Application&, const UserNotificationSettings&) {}
  virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::vector<uint8_t>& /*token*/) {}
  virtual void didFailToRegisterForRemoteNotificationsWithError(Application&, const std::string& /*error*/) {}
  virtual void didReceiveRemoteNotification(Application&, const fnd::Value& /*notification*/) {}
  // The completion must be called once the action is handled.
  virtual void handleActionWithIdentifier(Application&, const std::string& /*identifier*/,
                                          const fnd::Value& /*notification*/, std::function<void()> completion) {
    if (completion) completion();
  }
};

using BackgroundTaskIdentifier = uint64_t;
inline constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

class Application {
 public:
  static Application& sharedApplication();

  void setDelegate(std::weak_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

  // URLs. canOpenURL answers from the schemes registered as installed (web pages always open);
  // openURL records the URL and answers whether it could be opened. Nothing leaves the process.
  bool canOpenURL(const std::string& url) const;
  bool openURL(const std::string& url);
  void registerURLScheme(const std::string& scheme) { schemes_.push_back(scheme); }
  const std::vector<std::string>& openedURLs() const { return opened_; }

  // Foreground and background: the state changes, the delegate hears it, then the notification is
  // posted. Entering the background from the background (or the foreground from the foreground)
  // does nothing.
  ApplicationState applicationState() const { return state_; }
  void enterBackground();
  void enterForeground();
  void terminate();

  // Remote-control events go, while they are being received, to the first responder, else to the
  // key window's front screen; returns whether one was delivered.
  void beginReceivingRemoteControlEvents() { remoteControl_ = true; }
  void endReceivingRemoteControlEvents() { remoteControl_ = false; }
  bool isReceivingRemoteControlEvents() const { return remoteControl_; }
  bool sendRemoteControlEvent(RemoteControlEvent e);

  // Launch: the delegate's didFinishLaunchingWithOptions, and its answer (false without a delegate).
  bool finishLaunching(const fnd::Value& options);

  // Remote notifications. The settings are answered by the delegate's
  // didRegisterUserNotificationSettings on the next main-queue turn. Registering for remote
  // notifications hands the device token (32 bytes, made once and kept in the Library folder) to
  // didRegisterForRemoteNotificationsWithDeviceToken on the next main-queue turn.
  void registerUserNotificationSettings(unsigned types, std::vector<UserNotificationCategory> categories);
  const std::optional<UserNotificationSettings>& currentUserNotificationSettings() const { return settings_; }
  void registerForRemoteNotifications();
  // The older registration, by types alone; the token arrives the same way.
  void registerForRemoteNotificationTypes(unsigned types);
  bool isRegisteredForRemoteNotifications() const { return remoteRegistered_; }
  unsigned remoteNotificationTypes() const { return remoteTypes_; }
  static std::vector<uint8_t> remoteNotificationDeviceToken();
  // A notification arriving while the application runs, and an action the user chose on one
  // (tests and tools call these): handed to the delegate at once.
  void receiveRemoteNotification(const fnd::Value& notification);
  void handleActionWithIdentifier(const std::string& identifier, const fnd::Value& notification,
                                  std::function<void()> completion);

  long applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(long n) { badge_ = n; }
  // Background time: a task runs until ended; expireBackgroundTasks() (tests) runs the expiry
  // handlers of those still running, as the system does when the allowance runs out;
  // expireBackgroundTask(id) runs the handler of that one task only.
  BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  void endBackgroundTask(BackgroundTaskIdentifier id);
  std::size_t backgroundTaskCount() const { return tasks_.size(); }
  void expireBackgroundTasks();
  void expireBackgroundTask(BackgroundTaskIdentifier id);

  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const std::shared_ptr<Window>& w) { keyWindow_ = w; }

  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle s, bool animated = false) {
    (void)animated;
    statusBarStyle_ = s;
  }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool h, bool animated = false) {
    (void)animated;
    statusBarHidden_ = h;
  }

  // Alerts and action sheets that are up, oldest first. They stay up until a button is tapped,
  // whatever happens to the screen that showed them.
  const std::vector<std::shared_ptr<Alert>>& visibleAlerts() const { return alerts_; }
  std::shared_ptr<Alert> topAlert() const { return alerts_.empty() ? nullptr : alerts_.back(); }

  // Back to a fresh start (tests): portrait, no key window, no alerts, no first responder, keyboard down,
  // default status bar, active, no delegate, no URLs, badge 0, no background tasks, no remote
  // control, no notification settings or remote registration; then the reset hooks run
  // (process-wide views such as the HUD forget the window they were placed in).
  void reset();
  void addResetHook(std::function<void()> hook) { resetHooks_.push_back(std::move(hook)); }

 private:
  friend class Alert;
  std::weak_ptr<Window> keyWindow_;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  bool statusBarHidden_ = false;
  std::vector<std::shared_ptr<Alert>> alerts_;
  std::vector<std::function<void()>> resetHooks_;
  std::weak_ptr<ApplicationDelegate> delegate_;
  std::vector<std::string> schemes_, opened_;
  ApplicationState state_ = ApplicationState::Active;
  bool remoteControl_ = false;
  long badge_ = 0;
  std::optional<UserNotificationSettings> settings_;
  bool remoteRegistered_ = false;
  unsigned remoteTypes_ = 0;
  BackgroundTaskIdentifier nextTask_ = 1;
  std::vector<std::pair<BackgroundTaskIdentifier, std::function<void()>>> tasks_;
};

}  // namespace ui
