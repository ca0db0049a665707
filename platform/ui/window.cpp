#include "platform/ui/window.h"

#include "platform/foundation/clock.h"
#include "platform/ui/alert.h"
#include "platform/ui/keyboard.h"

namespace ui {

Screen& Screen::mainScreen() {
  static Screen s;
  return s;
}

Device& Device::currentDevice() {
  static Device d;
  return d;
}

Application& Application::sharedApplication() {
  static Application a;
  return a;
}

void Application::reset() {
  keyWindow_.reset();
  alerts_.clear();
  if (auto fr = Responder::currentFirstResponder()) fr->resignFirstResponder();
  Keyboard::reset();
  statusBarStyle_ = StatusBarStyle::Default;
  statusBarHidden_ = false;
  auto hooks = resetHooks_;
  for (auto& h : hooks) h();
}

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow().get() == this; }

void Window::installRoot() {
  if (!root_) return;
  auto v = root_->view();
  v->setFrame(bounds());
  if (v->superview() != this) insertSubview(v, 0);
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
  if (vc == root_) return;
  auto old = root_;
  const bool visible = isKeyWindow() && !isHidden();
  if (old) {
    if (visible) old->beginAppearanceTransition(false, false);
    if (old->isViewLoaded() && old->view()->superview() == this) old->view()->removeFromSuperview();
    if (visible) old->endAppearanceTransition(false);
    old->parent_.reset();
  }
  root_ = std::move(vc);
  if (!root_) return;
  installRoot();
  if (visible) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition(false);
  }
}

void Window::makeKeyAndVisible() {
  Application::sharedApplication().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
  setHidden(false);
  if (root_ && root_->appearanceState() == AppearanceState::Disappeared) {
    installRoot();
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition(false);
  }
}

View* Window::touchedView() const {
  if (!touch_) return nullptr;
  return touch_->view.lock().get();
}

View* Window::sendTouch(TouchPhase phase, Point point, int tapCount) {
  auto keep = shared_from_this();
  const double now = std::chrono::duration<double>(fnd::now().time_since_epoch()).count();
  if (phase == TouchPhase::Began) {
    View* hit = hitTest(point, nullptr);
    touch_ = std::make_shared<Touch>();
    touch_->locationInWindow = touch_->previousLocationInWindow = point;
    touch_->phase = phase;
    touch_->tapCount = tapCount;
    touch_->timestamp = now;
    touch_->window = std::static_pointer_cast<Window>(keep);
    if (!hit) {
      touch_.reset();
      return nullptr;
    }
    touch_->view = std::static_pointer_cast<View>(hit->shared_from_this());
    Event e{now, {touch_}};
    hit->touchesBegan({touch_}, e);
    return hit;
  }
  if (!touch_) return nullptr;
  auto touch = touch_;
  touch->previousLocationInWindow = touch->locationInWindow;
  touch->locationInWindow = point;
  touch->phase = phase;
  touch->timestamp = now;
  auto view = touch->view.lock();
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) touch_.reset();
  if (!view) return nullptr;
  Event e{now, {touch}};
  switch (phase) {
    case TouchPhase::Moved:
    case TouchPhase::Stationary: view->touchesMoved({touch}, e); break;
    case TouchPhase::Ended: view->touchesEnded({touch}, e); break;
    case TouchPhase::Cancelled: view->touchesCancelled({touch}, e); break;
    case TouchPhase::Began: break;
  }
  return view.get();
}

}  // namespace ui
