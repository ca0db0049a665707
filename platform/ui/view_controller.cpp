/*
 * Provides tappable bar items and runs the life of a screen: making its view on first use, showing
 * it over another screen, and telling it when it appears or goes away. A presenter owns the screen
 * it shows through presented_, and presenting_ is the weak link back. Presenting and dismissing
 * begin the appearance changes at once and finish them in a callback on the main queue, later when
 * animated. The state in appearance_ keeps hooks from running twice when begin or end calls are
 * repeated.
 */
#include "platform/ui/view_controller.h"

#include <chrono>
#include <iostream>

#include "platform/foundation/main_queue.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace ui {

// kind_ records which factory made the item, and so which of the image, title, system item or
// custom view is filled in.
std::shared_ptr<BarButtonItem> BarButtonItem::initWithImage(ImagePtr image, Style style, ActionFn action) {
  auto i = std::make_shared<BarButtonItem>();
  i->kind_ = Kind::Image;
  i->image_ = std::move(image);
  i->style_ = style;
  i->action_ = std::move(action);
  return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::initWithTitle(std::string title, Style style, ActionFn action) {
  auto i = std::make_shared<BarButtonItem>();
  i->kind_ = Kind::Title;
  i->title_ = std::move(title);
  i->style_ = style;
  i->action_ = std::move(action);
  return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::initWithBarButtonSystemItem(SystemItem item, ActionFn action) {
  auto i = std::make_shared<BarButtonItem>();
  i->kind_ = Kind::System;
  i->systemItem_ = item;
  i->action_ = std::move(action);
  return i;
}

// Gets no action, and tap() refuses this kind in any case.
std::shared_ptr<BarButtonItem> BarButtonItem::initWithCustomView(std::shared_ptr<View> view) {
  auto i = std::make_shared<BarButtonItem>();
  i->kind_ = Kind::CustomView;
  i->customView_ = std::move(view);
  return i;
}

bool BarButtonItem::tap() {
  if (!enabled_ || !action_ || kind_ == Kind::CustomView) return false;
  // The action may release the item or replace action_, so the item and a copy of the function are
  // both held while it runs.
  auto keep = shared_from_this();
  auto action = action_;
  action(this);
  return true;
}

ViewController::~ViewController() {
  if (view_) view_->viewController_.reset();
}

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    // view_ is still null during loadView(), so an override must call setView() before it calls
    // view(), or it would recurse without end. By viewDidLoad() the view is set and view() can be
    // used freely.
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::mainScreen().bounds()));
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> v) {
  if (view_) view_->viewController_.reset();
  view_ = std::move(v);
  // shared_from_this() needs a controller already owned by a shared_ptr, so a view cannot be set
  // or loaded from a constructor.
  if (view_) view_->viewController_ = shared_from_this();
}

void ViewController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen().bounds());
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
}

void ViewController::setTitle(std::string t) {
  // Copied before the move in the next statement; the other order would store a moved-from string.
  title_ = t;
  navigationItem_.setTitle(std::move(t));
}

ViewController* ViewController::parentViewController() const {
  return dynamic_cast<ViewController*>(parent_.lock().get());
}

NavigationController* ViewController::navigationController() const {
  // Starts at the parent, so a navigation controller does not find itself, and the nearest one
  // wins.
  for (auto* p = parentViewController(); p; p = p->parentViewController()) {
    if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
  }
  return nullptr;
}

Responder* ViewController::nextResponder() const {
  // Reads view_ directly, because view() would load the view just to answer. It skips the view
  // itself, which has already passed the event to this controller.
  if (view_ && view_->superview()) return view_->superview();
  return parentViewController();
}

// Leaves presented_ untouched, so an alert does not take the place of a presented screen. The
// completion is queued, not called here.
void ViewController::presentViewController(const std::shared_ptr<AlertController>& alert, bool,
                                           std::function<void()> completion) {
  if (!alert) return;
  alert->show();
  if (completion) fnd::MainQueue::main().post(std::move(completion));
}

ViewController* ViewController::presentingViewController() const {
  return dynamic_cast<ViewController*>(presenting_.lock().get());
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
  // A set presenting_ or parent_ means the screen is in use elsewhere. On refusal the completion
  // is not called.
  if (!vc || vc.get() == this || vc->presentingViewController() || vc->parentViewController()) {
    std::cerr << "ui: refused to present a missing screen or one that is shown already\n";
    return;
  }
  // The screen at the root of the containers presents, or the one it presents already.
  ViewController* from = this;
  while (from->parentViewController()) from = from->parentViewController();
  while (from->presented_) from = from->presented_.get();
  // The presenter may differ from this. If R presents A and a child of R asks for B, the walk goes
  // up to R and on to A, giving the chain R, A, B.
  auto presenter = std::static_pointer_cast<ViewController>(from->shared_from_this());
  // The isViewLoaded() test avoids loading a view just to look for its window; the key window is
  // the fallback.
  Window* window = presenter->isViewLoaded() ? presenter->view()->window() : nullptr;
  if (!window) window = Application::sharedApplication().keyWindow().get();
  // Both links are set before vc->view(), so viewDidLoad() can already ask who presents the
  // screen.
  presenter->presented_ = vc;
  vc->presenting_ = presenter;
  auto v = vc->view();
  // Without a window the view is not placed anywhere, yet the appearance calls and the completion
  // still follow.
  if (window) {
    v->setFrame(window->bounds());
    window->addSubview(v);
  }
  presenter->beginAppearanceTransition(false, animated);
  vc->beginAppearanceTransition(true, animated);
  const auto delay = animated ? std::chrono::round<fnd::Duration>(std::chrono::duration<double>(kPresentationDuration))
                              : fnd::Duration::zero();
  // The callback owns both screens, so they stay alive until their transition has ended.
  fnd::MainQueue::main().postAfter(delay, [presenter, vc, animated, completion = std::move(completion)] {
    presenter->endAppearanceTransition(animated);
    vc->endAppearanceTransition(animated);
    if (completion) completion();
  });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  std::shared_ptr<ViewController> presenter, shown;
  // A screen's own presented_ comes first: in the chain R, A, B a call on A closes B, and a call
  // on B closes B too.
  if (presented_) {
    presenter = std::static_pointer_cast<ViewController>(shared_from_this());
  } else if (auto* p = presentingViewController()) {
    presenter = std::static_pointer_cast<ViewController>(p->shared_from_this());
  } else {
    // A screen inside a presented container (a picker's own screens) dismisses the container.
    for (auto* up = parentViewController(); up; up = up->parentViewController()) {
      if (auto* p = up->presentingViewController()) {
        presenter = std::static_pointer_cast<ViewController>(p->shared_from_this());
        break;
      }
    }
  }
  if (!presenter || !presenter->presented_) {
    // The completion still runs when there is nothing to dismiss, so callers can wait for it in
    // either case.
    if (completion) fnd::MainQueue::main().post(std::move(completion));
    return;
  }
  shown = presenter->presented_;
  // Whatever the shown screen presents goes with it.
  if (shown->presented_) shown->dismissViewControllerAnimated(false);
  // Cleared at once, so the presenter can show another screen during the transition. The dismissed
  // one keeps presenting_ until the callback and cannot be presented again before then.
  presenter->presented_.reset();
  shown->beginAppearanceTransition(false, animated);
  presenter->beginAppearanceTransition(true, animated);
  const auto delay = animated ? std::chrono::round<fnd::Duration>(std::chrono::duration<double>(kPresentationDuration))
                              : fnd::Duration::zero();
  fnd::MainQueue::main().postAfter(delay, [presenter, shown, animated, completion = std::move(completion)] {
    // The view stays in the tree until the delay is over, and one that was never loaded is not
    // loaded just to be removed.
    if (shown->isViewLoaded()) shown->view()->removeFromSuperview();
    shown->presenting_.reset();
    shown->endAppearanceTransition(animated);
    presenter->endAppearanceTransition(animated);
    if (completion) completion();
  });
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    // Only the same direction is ignored; a turn midway is allowed. If a screen is dismissed while
    // Appearing, it goes to Disappearing, the first end call reports viewDidDisappear() and the
    // second finds nothing to do, so viewDidAppear() is skipped.
    if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared) return;
    // Loads the view now, so viewDidLoad() comes before viewWillAppear().
    view();
    // Set before the hook, so a nested call in the same direction from inside it returns early.
    appearance_ = AppearanceState::Appearing;
    viewWillAppear(animated);
    updateViewConstraints();
  } else {
    if (appearance_ == AppearanceState::Disappearing || appearance_ == AppearanceState::Disappeared) return;
    appearance_ = AppearanceState::Disappearing;
    viewWillDisappear(animated);
  }
}

void ViewController::endAppearanceTransition(bool animated) {
  // An end call without a matching begin matches neither state and runs no hook.
  if (appearance_ == AppearanceState::Appearing) {
    appearance_ = AppearanceState::Appeared;
    viewDidAppear(animated);
  } else if (appearance_ == AppearanceState::Disappearing) {
    appearance_ = AppearanceState::Disappeared;
    viewDidDisappear(animated);
  }
}

}  // namespace ui
