#include "platform/ui/window.h"

#include "platform/foundation/clock.h"

#include <algorithm>
#include "platform/ui/alert.h"
#include "platform/ui/gesture_recognizer.h"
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
  for (auto& [finger, t] : touches_) {
    if (finger == 0) return t->view.lock().get();
  }
  return nullptr;
}

View* Window::sendTouch(TouchPhase phase, Point point, int tapCount) {
  auto hits = sendTouches({{0, phase, point}}, tapCount);
  if (phase == TouchPhase::Began) return hits.empty() ? nullptr : hits.front();
  return nullptr;
}

std::vector<View*> Window::sendTouches(const std::vector<TouchInput>& inputs, int tapCount) {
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
          if (!g->isEnabled()) continue;
          const auto st = g->state();
          if (st == GestureRecognizerState::Ended || st == GestureRecognizerState::Cancelled ||
              st == GestureRecognizerState::Failed) {
            continue;
          }
          bool allowed = true;
          for (View* w = hit; w && w != v && allowed; w = w->superview()) allowed = w->allowsAncestorRecognizer(*g);
          if (!allowed) continue;
          if (auto d = g->delegate(); d && !d->shouldReceiveTouch(*g, *t)) continue;
          t->gestureRecognizers.push_back(g);
        }
      }
      touches_.emplace_back(in.finger, t);
      changed.emplace_back(TouchPhase::Began, t);
      continue;
    }
    auto t = find(in.finger);
    if (!t) continue;
    t->previousLocationInWindow = t->locationInWindow;
    t->locationInWindow = in.point;
    t->phase = in.phase;
    t->timestamp = now;
    changed.emplace_back(in.phase, t);
  }
  if (changed.empty()) return hits;

  Event event{now, {}};
  for (auto& [f, t] : touches_) event.allTouches.push_back(t);

  static constexpr TouchPhase kOrder[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Stationary,
                                          TouchPhase::Ended, TouchPhase::Cancelled};
  for (TouchPhase phase : kOrder) {
    TouchSet set;
    for (auto& [p, t] : changed) {
      if (p == phase) set.push_back(t);
    }
    if (set.empty()) continue;
    // Recognisers first, each with the touches of this phase that it follows.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    for (auto& t : set) {
      for (auto& w : t->gestureRecognizers) {
        auto g = w.lock();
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
      if (!mine.empty() && g->isEnabled() && g->view()) g->deliver(phase, mine, event);
    }
    // Then the views, with the touches no recogniser has taken from them.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> perView;
    for (auto& t : set) {
      if (!t->deliveredToView) continue;
      auto v = t->view.lock();
      if (!v) continue;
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
  std::erase_if(touches_, [](auto& e) {
    return e.second->phase == TouchPhase::Ended || e.second->phase == TouchPhase::Cancelled;
  });
  GestureRecognizer::resetFinished();
  return hits;
}

}  // namespace ui
