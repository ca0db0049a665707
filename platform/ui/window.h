#pragma once
// The window, the main screen, the device and the application object.
//
// - Screen::mainScreen() is a phone of 320 x 568 points.
// - Device::currentDevice().systemVersion() is "9.3": every branch a screen takes on the system
//   version takes its newer path (version 8 and 9 branches alike).
// - Application::sharedApplication() knows the key window, the status bar style and the alerts
//   that are up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace ui {

class Alert;

class Screen {
 public:
  static Screen& mainScreen();
  Rect bounds() const { return {0, 0, 320, 568}; }
  double scale() const { return 2; }
};

class Device {
 public:
  static Device& currentDevice();
  std::string systemVersion() const { return "9.3"; }
  // The version read as a number, as screens compare it.
  double systemVersionNumber() const { return 9.3; }
  std::string model() const { return "iPhone"; }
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

class Application {
 public:
  static Application& sharedApplication();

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

  // Back to a fresh start (tests): no key window, no alerts, no first responder, keyboard down,
  // default status bar; then the reset hooks run (process-wide views such as the HUD forget the
  // window they were placed in).
  void reset();
  void addResetHook(std::function<void()> hook) { resetHooks_.push_back(std::move(hook)); }

 private:
  friend class Alert;
  std::weak_ptr<Window> keyWindow_;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  bool statusBarHidden_ = false;
  std::vector<std::shared_ptr<Alert>> alerts_;
  std::vector<std::function<void()>> resetHooks_;
};

}  // namespace ui
