/*
 * Keeps a stack of screens and shows the top one's view under a shared bar. Pushes, pops and stack
 * replacements first change stack_ and then go through transition(), which swaps the views, sends
 * the will-callbacks at once and queues the did-callbacks on the main queue. While the controller
 * is off screen the views are swapped without callbacks; its own appearance methods pass
 * appearance on to the top screen later.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "platform/foundation/main_queue.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

namespace ui {

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : bar_(std::make_shared<NavigationBar>(Rect(0, kStatusBarHeight, Screen::mainScreen().bounds().width(), kBarHeight))) {
  if (root) stack_.push_back(std::move(root));
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

// Needs a shared_ptr to already own this controller, so it cannot run from the constructor.
void NavigationController::adopt(const std::shared_ptr<ViewController>& vc) { vc->parent_ = shared_from_this(); }

void NavigationController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen().bounds());
  setView(v);
  v->addSubview(bar_);
  // The root given to the constructor gets its parent here, as shared_from_this() is not usable
  // during construction.
  for (auto& vc : stack_) adopt(vc);
  installTopView();
}

bool NavigationController::onScreen() const {
  return appearanceState() == AppearanceState::Appeared || appearanceState() == AppearanceState::Appearing;
}

void NavigationController::installTopView() {
  if (!isViewLoaded()) return;
  auto top = topViewController();
  auto container = view();
  // Only the top screen's view is in the tree, under the bar.
  auto children = container->subviews();
  // Walks a copy of the list, because removing a child changes the container's own.
  for (auto& child : children) {
    if (child != bar_ && (!top || child != top->view())) child->removeFromSuperview();
  }
  if (top) {
    auto v = top->view();
    v->setFrame(container->bounds());
    // A view already in place is left there, so repeated calls do not disturb the tree.
    if (v->superview() != container.get()) container->insertSubviewBelowSubview(v, bar_.get());
    adjustInsets(*top);
  }
}

void NavigationController::adjustInsets(ViewController& vc) {
  if (!vc.automaticallyAdjustsScrollViewInsets() || !vc.isViewLoaded()) return;
  // The screen's scroll view (its root view or the root's first subview) starts below the status
  // bar and a shown navigation bar, as on the phone.
  auto root = vc.view();
  auto* sv = dynamic_cast<ScrollView*>(root.get());
  if (!sv && !root->subviews().empty()) sv = dynamic_cast<ScrollView*>(root->subviews().front().get());
  if (!sv) return;
  // 20 + 44 = 64 with the bar shown, 20 with it hidden.
  sv->setSystemTopInset(kStatusBarHeight + (bar_->isHidden() ? 0 : kBarHeight));
}

void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      bool animated, std::vector<std::shared_ptr<ViewController>> removed) {
  if (to) to->view();  // loads first, as on the phone
  // Off screen, or with the same screen still on top, nobody appears or disappears: the views are
  // brought up to date and no callbacks are sent.
  if (!isViewLoaded() || !onScreen() || from == to) {
    installTopView();
    return;
  }
  if (from) from->beginAppearanceTransition(false, animated);
  if (to) to->beginAppearanceTransition(true, animated);
  installTopView();
  ++inFlight_;
  const auto delay = animated ? std::chrono::round<fnd::Duration>(std::chrono::duration<double>(kTransitionDuration))
                              : fnd::Duration::zero();
  // The queued block must not keep the controller alive, but it does hold both screens, so they
  // get their did-callbacks even if the controller has gone by then.
  std::weak_ptr<Responder> weakSelf = shared_from_this();
  fnd::MainQueue::main().postAfter(delay, [weakSelf, from, to, animated, removed = std::move(removed)]() mutable {
    if (auto self = std::dynamic_pointer_cast<NavigationController>(weakSelf.lock())) --self->inFlight_;
    if (from) from->endAppearanceTransition(animated);
    if (to) to->endAppearanceTransition(animated);
    removed.clear();  // the last owner of a popped screen may let go here
  });
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
  if (!vc) {
    std::cerr << "navigation: refused to push a missing screen\n";
    return;
  }
  // A screen has one view and one parent link, so it may stand in the stack only once.
  if (std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) {
    std::cerr << "navigation: refused to push a screen that is already in the stack\n";
    return;
  }
  auto from = topViewController();
  stack_.push_back(vc);
  // The parent is set before transition() loads the view, so the screen can already find its
  // controller while loading.
  adopt(vc);
  transition(from, vc, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
  if (stack_.size() < 2) return nullptr;
  auto from = stack_.back();
  stack_.pop_back();
  transition(from, topViewController(), animated, {from});
  // Cleared after transition(), so the leaving screen can still reach this controller in its
  // viewWillDisappear.
  from->parent_.reset();
  return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* target,
                                                                                       bool animated) {
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& v) { return v.get() == target; });
  // A target that is not in the stack, or is already on top, pops nothing.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  // With stack A, B, C, D and target B this takes C and D; D is the leaving screen and C goes
  // without callbacks.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  for (auto& p : popped) {
    // The isViewLoaded() check keeps view() from loading a screen that is about to go. The old
    // top's view is left to installTopView().
    if (p->isViewLoaded() && p != from) p->view()->removeFromSuperview();
    p->parent_.reset();
  }
  transition(from, topViewController(), animated, popped);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
  if (stack_.empty()) return {};
  return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
  // Null entries are dropped first, so the rest of the code can rely on the stack holding real
  // screens.
  std::erase(vcs, nullptr);
  auto from = topViewController();
  std::vector<std::shared_ptr<ViewController>> removed;
  for (auto& old : stack_) {
    // Going from A, B, C to A, C removes only B; the top is still C, so transition() sends no
    // callbacks.
    if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) {
      removed.push_back(old);
      old->parent_.reset();
    }
  }
  stack_ = std::move(vcs);
  for (auto& vc : stack_) adopt(vc);
  transition(from, topViewController(), animated, std::move(removed));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  bar_->setHidden(hidden);
  // The top inset depends on whether the bar shows. Screens further down get theirs when they come
  // to the top.
  if (auto top = topViewController()) adjustInsets(*top);
}

std::shared_ptr<BarButtonItem> NavigationController::visibleLeftBarButtonItem() {
  auto top = topViewController();
  if (!top) return nullptr;
  if (auto left = top->navigationItem().leftBarButtonItem()) return left;
  if (stack_.size() < 2 || top->navigationItem().hidesBackButton()) return nullptr;
  // Made once and reused for all screens. Its action holds the controller weakly, since the
  // controller owns the item and a strong reference would form a cycle.
  if (!backItem_) {
    std::weak_ptr<Responder> weakSelf = shared_from_this();
    backItem_ = BarButtonItem::initWithTitle("Back", BarButtonItem::Style::Plain, [weakSelf](Object*) {
      if (auto self = std::dynamic_pointer_cast<NavigationController>(weakSelf.lock())) self->popViewControllerAnimated(true);
    });
  }
  return backItem_;
}

std::shared_ptr<BarButtonItem> NavigationController::visibleRightBarButtonItem() {
  auto top = topViewController();
  return top ? top->navigationItem().rightBarButtonItem() : nullptr;
}

void NavigationController::viewWillAppear(bool animated) {
  installTopView();
  // Appearance of the controller itself is passed to the top screen, with each will-callback here
  // paired with the did-callback below it.
  if (auto top = topViewController()) top->beginAppearanceTransition(true, animated);
}
void NavigationController::viewDidAppear(bool animated) {
  if (auto top = topViewController()) top->endAppearanceTransition(animated);
}
void NavigationController::viewWillDisappear(bool animated) {
  if (auto top = topViewController()) top->beginAppearanceTransition(false, animated);
}
void NavigationController::viewDidDisappear(bool animated) {
  if (auto top = topViewController()) top->endAppearanceTransition(animated);
}

}  // namespace ui
