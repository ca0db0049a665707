/*
 * Keeps the process-wide screen, device and application state and routes input through the key
 * window. Screen, Device and Application are function-local singletons; the screen size is worked
 * out from the device orientation at each call. The application holds its delegate and key window
 * weakly, so code here locks them when needed and copes with null. Lifecycle steps call the
 * delegate directly, while registration answers go through the main queue. A window installs and
 * shows its root screen, then turns finger input into Touch objects that live from Began to Ended
 * or Cancelled and go to recognisers before views.
 */
#include "platform/ui/window.h"

#include "platform/foundation/clock.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <random>

#include "platform/foundation/files.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/foundation/notification_center.h"

namespace ui {

Screen& Screen::mainScreen() {
  static Screen s;
  return s;
}

Device& Device::currentDevice() {
  static Device d;
  return d;
}

Rect Screen::bounds() const {
  if (Device::currentDevice().isLandscape()) return {0, 0, 568, 320};
  return {0, 0, 320, 568};
}

void Device::setOrientation(int orientation) {
  if (orientation != DeviceOrientationPortrait && orientation != DeviceOrientationLandscapeLeft &&
      orientation != DeviceOrientationLandscapeRight) {
    return;
  }
  // Stored before the window is resized, because bounds() reads it: with 3 the key window gets 568
  // x 320, with 1 it gets 320 x 568.
  orientation_ = orientation;
  if (auto window = Application::sharedApplication().keyWindow()) {
    window->setFrame(Screen::mainScreen().bounds());
  }
}

Application& Application::sharedApplication() {
  static Application a;
  return a;
}

// Fields are set directly, so no lifecycle callback or notification is sent. The orientation goes
// first, while the key window is still known, so that window is turned back to portrait too. The
// reset hooks and nextTask_ survive, so a task id from before the reset is not handed out again.
void Application::reset() {
  Device::currentDevice().setOrientation(DeviceOrientationPortrait);
  keyWindow_.reset();
  alerts_.clear();
  if (auto fr = Responder::currentFirstResponder()) fr->resignFirstResponder();
  Keyboard::reset();
  statusBarStyle_ = StatusBarStyle::Default;
  statusBarHidden_ = false;
  delegate_.reset();
  schemes_.clear();
  opened_.clear();
  state_ = ApplicationState::Active;
  remoteControl_ = false;
  badge_ = 0;
  tasks_.clear();
  settings_.reset();
  remoteRegistered_ = false;
  remoteTypes_ = 0;
  // Runs over a copy, since a hook that calls addResetHook would otherwise invalidate the
  // iteration; such a new hook first runs at the next reset.
  auto hooks = resetHooks_;
  for (auto& h : hooks) h();
}

namespace {

std::string schemeOf(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string s = url.substr(0, colon);
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool Application::canOpenURL(const std::string& url) const {
  const std::string scheme = schemeOf(url);
  if (scheme.empty()) return false;
  if (scheme == "http" || scheme == "https") return true;
  return std::any_of(schemes_.begin(), schemes_.end(), [&](const std::string& s) { return schemeOf(s + ":") == scheme; });
}

bool Application::openURL(const std::string& url) {
  if (!canOpenURL(url)) return false;
  opened_.push_back(url);
  return true;
}

// Passes through Inactive on the way: the resign-active callback and notification see Inactive,
// the later pair sees Background. The local d keeps the delegate alive across both steps.
void Application::enterBackground() {
  if (state_ == ApplicationState::Background) return;
  auto d = delegate();
  state_ = ApplicationState::Inactive;
  if (d) d->applicationWillResignActive(*this);
  fnd::NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification, this);
  state_ = ApplicationState::Background;
  if (d) d->applicationDidEnterBackground(*this);
  fnd::NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification, this);
}

// Only Background leads anywhere, so a call while Inactive is ignored too. The will-enter pair
// sees Inactive and the did-become-active pair sees Active.
void Application::enterForeground() {
  if (state_ != ApplicationState::Background) return;
  auto d = delegate();
  state_ = ApplicationState::Inactive;
  if (d) d->applicationWillEnterForeground(*this);
  fnd::NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification, this);
  state_ = ApplicationState::Active;
  if (d) d->applicationDidBecomeActive(*this);
  fnd::NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification, this);
}

void Application::terminate() {
  if (auto d = delegate()) d->applicationWillTerminate(*this);
  fnd::NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification, this);
}

bool Application::sendRemoteControlEvent(RemoteControlEvent e) {
  if (!remoteControl_) return false;
  std::shared_ptr<Responder> target = Responder::currentFirstResponder();
  // Without a first responder, follows the chain of presented screens from the root to its end
  // and, if that is a navigation controller, takes its top screen. A modal screen thus wins over
  // the stack it covers, and a null result at any point makes the call return false.
  if (!target) {
    auto w = keyWindow();
    auto root = w ? w->rootViewController() : nullptr;
    while (root && root->presentedViewController()) root = root->presentedViewController();
    if (auto* nav = dynamic_cast<NavigationController*>(root.get())) root = nav->topViewController();
    target = root;
  }
  if (!target) return false;
  target->remoteControlReceivedWithEvent(e);
  return true;
}

BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
  // Ids count up from 1, which leaves 0 free for kBackgroundTaskInvalid.
  const BackgroundTaskIdentifier id = nextTask_++;
  tasks_.emplace_back(id, std::move(handler));
  return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier id) {
  std::erase_if(tasks_, [&](auto& t) { return t.first == id; });
}

void Application::expireBackgroundTasks() {
  // Works on a copy because a handler may call endBackgroundTask, which erases from tasks_. A task
  // ended by an earlier handler in this pass still has its own handler run. Expiry itself removes
  // nothing: a task counts until it is ended.
  auto due = tasks_;
  for (auto& [id, handler] : due) {
    if (handler) handler();
  }
}

void Application::expireBackgroundTask(BackgroundTaskIdentifier id) {
  auto due = tasks_;
  for (auto& [task, handler] : due) {
    if (task == id && handler) handler();
  }
}

bool Application::finishLaunching(const fnd::Value& options) {
  auto d = delegate();
  return d ? d->didFinishLaunchingWithOptions(*this, options) : false;
}

void Application::registerUserNotificationSettings(unsigned types, std::vector<UserNotificationCategory> categories) {
  settings_ = UserNotificationSettings{types, std::move(categories)};
  // The posted block carries its own copy, so a later registration does not alter this answer. The
  // delegate is looked up when the block runs, so one set in the meantime receives it.
  auto settings = *settings_;
  fnd::MainQueue::main().post([this, settings] {
    if (auto d = delegate()) d->didRegisterUserNotificationSettings(*this, settings);
  });
}

// The lock covers both the load and the creation, so concurrent first calls agree on one token.
// Later calls answer from memory without touching the file.
std::vector<uint8_t> Application::remoteNotificationDeviceToken() {
  static std::mutex mutex;
  static std::vector<uint8_t> token;
  std::lock_guard lock(mutex);
  if (!token.empty()) return token;
  constexpr std::size_t kSize = 32;
  const auto path = fnd::libraryDirectory() / "remote-notification-token";
  {
    std::ifstream in(path, std::ios::binary);
    // Asks for one byte more than a token holds, to tell an exact file from a longer one: 32 bytes
    // read is accepted, 33 means too long, and a missing file reads 0.
    std::vector<uint8_t> kept(kSize + 1);
    in.read(reinterpret_cast<char*>(kept.data()), static_cast<std::streamsize>(kept.size()));
    if (in.gcount() == static_cast<std::streamsize>(kSize)) {
      kept.resize(kSize);
      token = kept;
      return token;
    }
  }
  // Missing or damaged (not exactly 32 bytes): a new token, kept for later launches when the
  // folder can be written, else for this process only.
  std::random_device random;
  token.resize(kSize);
  for (auto& b : token) b = static_cast<uint8_t>(random());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(token.data()), static_cast<std::streamsize>(token.size()));
  return token;
}

void Application::registerForRemoteNotifications() {
  remoteRegistered_ = true;
  // Fetched before posting, so any file access happens in the caller's turn and only the delegate
  // call is deferred.
  auto token = remoteNotificationDeviceToken();
  fnd::MainQueue::main().post([this, token] {
    if (auto d = delegate()) d->didRegisterForRemoteNotificationsWithDeviceToken(*this, token);
  });
}

void Application::registerForRemoteNotificationTypes(unsigned types) {
  remoteTypes_ = types;
  registerForRemoteNotifications();
}

void Application::receiveRemoteNotification(const fnd::Value& notification) {
  if (auto d = delegate()) d->didReceiveRemoteNotification(*this, notification);
}

void Application::handleActionWithIdentifier(const std::string& identifier, const fnd::Value& notification,
                                             std::function<void()> completion) {
  // The delegate takes over the duty to call the completion; without a delegate it is called here,
  // so the caller is not left waiting.
  if (auto d = delegate()) {
    d->handleActionWithIdentifier(*this, identifier, notification, std::move(completion));
  } else if (completion) {
    completion();
  }
}

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow().get() == this; }

// Asking for the view loads it if needed. The frame is refreshed even when the view is already in
// place, but it is inserted only when it is not, at index 0 so that overlays stay above it.
void Window::installRoot() {
  if (!root_) return;
  auto v = root_->view();
  v->setFrame(bounds());
  if (v->superview() != this) insertSubview(v, 0);
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
  if (vc == root_) return;
  // Holds the outgoing screen until the function returns, after root_ has let go of it.
  auto old = root_;
  const bool visible = isKeyWindow() && !isHidden();
  if (old) {
    if (visible) old->beginAppearanceTransition(false, false);
    // Checks isViewLoaded first, since view() would build a view merely to remove it. A view that
    // has since moved to another parent is left there.
    if (old->isViewLoaded() && old->view()->superview() == this) old->view()->removeFromSuperview();
    if (visible) old->endAppearanceTransition(false);
    old->parent_.reset();
  }
  root_ = std::move(vc);
  if (!root_) return;
  // Happens on a window that is not visible as well; the appearance callbacks then wait for
  // makeKeyAndVisible.
  installRoot();
  if (visible) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition(false);
  }
}

void Window::makeKeyAndVisible() {
  Application::sharedApplication().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
  setHidden(false);
  // A root that has already appeared is skipped, so repeated calls do not run its callbacks again.
  if (root_ && root_->appearanceState() == AppearanceState::Disappeared) {
    installRoot();
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition(false);
  }
}

View* Window::touchedView() const {
  for (auto& [finger, t] : touches_) {
    if (finger == 0) return t->view.lock().get();
  }
  return nullptr;
}

View* Window::sendTouch(TouchPhase phase, Point point, int tapCount) {
  auto hits = sendTouches({{0, phase, point}}, tapCount);
  // Null also covers a Began for finger 0 while it is already down, since that adds no hit.
  if (phase == TouchPhase::Began) return hits.empty() ? nullptr : hits.front();
  return nullptr;
}

std::vector<View*> Window::sendTouches(const std::vector<TouchInput>& inputs, int tapCount) {
  // A touch handler may drop the last outside reference to this window, and touches_ is still used
  // after the handlers return.
  auto keep = shared_from_this();
  const double now = std::chrono::duration<double>(fnd::now().time_since_epoch()).count();
  std::vector<View*> hits;
  auto find = [&](int finger) -> std::shared_ptr<Touch> {
    for (auto& [f, t] : touches_) {
      if (f == finger) return t;
    }
    return nullptr;
  };
  // The touches of this event, per phase.
  std::vector<std::pair<TouchPhase, std::shared_ptr<Touch>>> changed;
  for (auto& in : inputs) {
    if (in.phase == TouchPhase::Began) {
      if (find(in.finger)) continue;  // that finger is already down
      View* hit = hitTest(in.point, nullptr);
      // A miss is recorded as null to keep results aligned: finger 1 missing and finger 2 hitting
      // V gives {null, V}. A finger already down adds no entry.
      hits.push_back(hit);
      if (!hit) continue;
      auto t = std::make_shared<Touch>();
      t->locationInWindow = t->previousLocationInWindow = in.point;
      t->phase = TouchPhase::Began;
      t->tapCount = tapCount;
      t->timestamp = now;
      t->window = std::static_pointer_cast<Window>(keep);
      t->view = std::static_pointer_cast<View>(hit->shared_from_this());
      // The recognisers of the hit view and its ancestors, deepest first.
      for (View* v = hit; v; v = v->superview()) {
        for (auto& g : v->gestureRecognizers()) {
          if (!g->isEnabled() || g->isWaitingToRecognize()) continue;
          const auto st = g->state();
          if (st == GestureRecognizerState::Ended || st == GestureRecognizerState::Cancelled ||
              st == GestureRecognizerState::Failed) {
            continue;
          }
          bool allowed = true;
          // Each view from the hit one up to, but not including, the recogniser's own view may
          // refuse. With C inside B inside A, a recogniser on A asks C, then B; one on C asks
          // nobody.
          for (View* w = hit; w && w != v && allowed; w = w->superview()) allowed = w->allowsAncestorRecognizer(*g);
          if (!allowed) continue;
          // The delegate is asked last, when the touch already has its position, window and view
          // filled in.
          if (auto d = g->delegate(); d && !d->shouldReceiveTouch(*g, *t)) continue;
          t->gestureRecognizers.push_back(g);
        }
      }
      touches_.emplace_back(in.finger, t);
      changed.emplace_back(TouchPhase::Began, t);
      continue;
    }
    auto t = find(in.finger);
    // A finger whose Began hit nothing, or was never seen, has no touch, so its later phases are
    // dropped.
    if (!t) continue;
    t->previousLocationInWindow = t->locationInWindow;
    t->locationInWindow = in.point;
    t->phase = in.phase;
    t->timestamp = now;
    changed.emplace_back(in.phase, t);
  }
  if (changed.empty()) return hits;

  // Lists every finger that is down, including those unchanged in this call and those ending now,
  // which are erased only after delivery.
  Event event{now, {}};
  for (auto& [f, t] : touches_) event.allTouches.push_back(t);

  static constexpr TouchPhase kOrder[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Stationary,
                                          TouchPhase::Ended, TouchPhase::Cancelled};
  // Phases go out in this fixed order, whatever the order of the inputs.
  for (TouchPhase phase : kOrder) {
    TouchSet set;
    for (auto& [p, t] : changed) {
      // Compares the recorded phase, not t->phase: a finger that begins and ends in one call has a
      // single Touch, whose phase already reads Ended.
      if (p == phase) set.push_back(t);
    }
    if (set.empty()) continue;
    // Recognisers first, each with the touches of this phase that it follows.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    for (auto& t : set) {
      for (auto& w : t->gestureRecognizers) {
        auto g = w.lock();
        // Each recogniser is listed once, so a two-finger gesture gets one deliver call with both
        // touches.
        if (g && std::find(recognizers.begin(), recognizers.end(), g) == recognizers.end()) recognizers.push_back(g);
      }
    }
    for (auto& g : recognizers) {
      TouchSet mine;
      for (auto& t : set) {
        for (auto& w : t->gestureRecognizers) {
          if (w.lock() == g) mine.push_back(t);
        }
      }
      // Checked again here because a recogniser delivered to earlier may have disabled this one or
      // detached it from its view.
      if (!mine.empty() && g->isEnabled() && g->view()) g->deliver(phase, mine, event);
    }
    // Then the views, with the touches no recogniser has taken from them.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> perView;
    for (auto& t : set) {
      // Read after the recognisers have run, so a change they make to the flag in this phase
      // already counts for the views.
      if (!t->deliveredToView) continue;
      auto v = t->view.lock();
      if (!v) continue;
      // Groups touches by view, so two fingers on one view arrive in one call. The shared_ptr
      // keeps the view alive through its callback.
      auto it = std::find_if(perView.begin(), perView.end(), [&](auto& e) { return e.first == v; });
      if (it == perView.end()) {
        perView.emplace_back(v, TouchSet{t});
      } else {
        it->second.push_back(t);
      }
    }
    for (auto& [v, touches] : perView) {
      switch (phase) {
        case TouchPhase::Began: v->touchesBegan(touches, event); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: v->touchesMoved(touches, event); break;
        case TouchPhase::Ended: v->touchesEnded(touches, event); break;
        case TouchPhase::Cancelled: v->touchesCancelled(touches, event); break;
      }
    }
  }
  // Finished touches go only after all phases are delivered; from then on the finger number can
  // begin a new touch.
  std::erase_if(touches_, [](auto& e) {
    return e.second->phase == TouchPhase::Ended || e.second->phase == TouchPhase::Cancelled;
  });
  GestureRecognizer::resetFinished();
  return hits;
}

}  // namespace ui
