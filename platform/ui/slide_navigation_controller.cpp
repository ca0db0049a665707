/*
 * Reveals a menu by shifting the front view's frame sideways over a menu view inserted beneath it
 * in the window. openMenu and the pan both go through prepareMenu, placeFront and finishOpen;
 * closing goes through closeMenuWithCompletion and finishClose. state_ changes at once, while
 * delayed blocks on the main queue complete the change kMenuAnimationDuration later, provided
 * generation_ shows that nothing newer has started. Pushes made while state_ is not Closed wait in
 * pendingPushes_ and go through when a close completes.
 */
#include "platform/ui/slide_navigation_controller.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <typeinfo>

#include "platform/foundation/main_queue.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

SlideNavigationController* instance = nullptr;

fnd::Duration toDuration(double s) { return std::chrono::round<fnd::Duration>(std::chrono::duration<double>(s)); }

// Screens of the same class, compared by their dynamic type.
bool sameClass(const ViewController& a, const ViewController& b) { return typeid(a) == typeid(b); }

}  // namespace

// The controller's pan: it asks the controller whether it may begin.
class SlideNavigationController::MenuPan : public PanGestureRecognizer {
 public:
  explicit MenuPan(SlideNavigationController* owner) : owner_(owner) {
    addTarget(nullptr, [this](Object*) { owner_->handlePan(*this); });
  }

 protected:
  bool canBegin() override { return owner_->panShouldBegin(*this); }

 private:
  SlideNavigationController* owner_;  // owns this recogniser
};

SlideNavigationController::SlideNavigationController(std::shared_ptr<ViewController> root)
    : NavigationController(std::move(root)), pan_(std::make_shared<MenuPan>(this)) {
  instance = this;
}

SlideNavigationController::~SlideNavigationController() {
  // An older controller going away must not clear the entry of one made after it.
  if (instance == this) instance = nullptr;
  // The pan's action refers to this controller: it must never run once the controller is gone.
  pan_->removeTarget(nullptr);
  if (auto* v = pan_->view()) v->removeGestureRecognizer(pan_.get());
  if (fade_) fade_->removeFromSuperview();
  // prepareMenu puts menu views directly into the window, so only those are taken out;
  // isViewLoaded comes first because view() would load one.
  for (auto& m : {left_, right_}) {
    if (m && m->isViewLoaded() && dynamic_cast<Window*>(m->view()->superview())) m->view()->removeFromSuperview();
  }
}

SlideNavigationController* SlideNavigationController::sharedInstance() { return instance; }

void SlideNavigationController::setLeftMenu(std::shared_ptr<ViewController> menu) { left_ = std::move(menu); }
void SlideNavigationController::setRightMenu(std::shared_ptr<ViewController> menu) { right_ = std::move(menu); }

void SlideNavigationController::setEnableSwipeGesture(bool s) {
  swipe_ = s;
  pan_->setEnabled(s);
}

void SlideNavigationController::loadView() {
  NavigationController::loadView();
  view()->addGestureRecognizer(pan_);
}

std::optional<MenuSide> SlideNavigationController::visibleMenuSide() const {
  if (state_ == MenuState::Closed) return std::nullopt;
  return side_;
}

// A 375-point screen with an offset of 60 gives 315; an offset wider than the screen gives 0, not
// a negative distance.
double SlideNavigationController::revealDistance() const {
  return std::max(0.0, Screen::mainScreen().bounds().width() - portraitOffset_);
}

double SlideNavigationController::frontOffset() { return view()->frame().minX(); }

bool SlideNavigationController::shouldDisplayMenu(MenuSide side) {
  if (!menu(side)) return false;
  auto* asks = dynamic_cast<SlideNavigationControllerDelegate*>(topViewController().get());
  if (!asks) return false;
  return side == MenuSide::Left ? asks->shouldDisplayLeftMenu() : asks->shouldDisplayRightMenu();
}

// x is positive for the left menu and negative for the right one, and side_ must already name the
// menu. With a reveal distance of 300 and x = 150, progress is 0.5: minScale 0.8 gives a scale of
// 0.9, and maxFadeAlpha 0.8 an alpha of 0.4. A distance of 0 counts as fully open, which avoids a
// division by zero.
void SlideNavigationController::placeFront(double x) {
  auto v = view();
  Rect f = v->frame();
  f.origin.x = x;
  v->setFrame(f);
  // The menu grows and brightens as the front moves away.
  const double progress = revealDistance() > 0 ? std::min(1.0, std::abs(x) / revealDistance()) : 1;
  auto m = menu(side_);
  const bool scale = animation_.kind == MenuRevealAnimation::Kind::Scale ||
                     animation_.kind == MenuRevealAnimation::Kind::ScaleAndFade;
  const bool fade = animation_.kind == MenuRevealAnimation::Kind::Fade ||
                    animation_.kind == MenuRevealAnimation::Kind::ScaleAndFade;
  if (m && m->isViewLoaded() && scale) {
    const double s = animation_.minScale + (1 - animation_.minScale) * progress;
    m->view()->setTransform(progress >= 1 ? AffineTransform::identity() : AffineTransform::scale(s, s));
  }
  if (fade_) fade_->setAlpha(fade ? animation_.maxFadeAlpha * (1 - progress) : 0);
}

// Needs a menu on that side, as m is used without a check; openMenu and panShouldBegin ask
// shouldDisplayMenu first.
void SlideNavigationController::prepareMenu(MenuSide side) {
  side_ = side;
  auto m = menu(side);
  auto other = menu(side == MenuSide::Left ? MenuSide::Right : MenuSide::Left);
  // openMenu can switch sides without going through finishClose, so the other menu's view may
  // still be in the window.
  if (other && other->isViewLoaded() && dynamic_cast<Window*>(other->view()->superview())) {
    other->view()->removeFromSuperview();
  }
  auto mv = m->view();  // loads on the first reveal
  if (auto* w = view()->window()) {
    mv->setTransform(AffineTransform::identity());
    mv->setFrame(w->bounds());
    auto self = view();
    w->insertSubviewBelowSubview(mv, self.get());
    if (!fade_) {
      fade_ = std::make_shared<View>();
      fade_->setUserInteractionEnabled(false);
    }
    fade_->setFrame(w->bounds());
    fade_->setBackgroundColor(animation_.fadeColor);
    // Inserted after the menu and also directly below the front, so the order from the bottom is
    // menu, fade, front; the fade ignores touches, which can therefore reach the menu.
    w->insertSubviewBelowSubview(fade_, self.get());
  }
  m->beginAppearanceTransition(true, true);
}

bool SlideNavigationController::openMenu(MenuSide side, std::function<void()> completion) {
  if (!shouldDisplayMenu(side)) return false;
  // A push waits for the menu to close: until it has gone through, no menu opens over the screen
  // that is about to be covered (reopening would hold the push back behind another close).
  if (!pendingPushes_.empty()) return false;
  if ((state_ == MenuState::Open || state_ == MenuState::Opening) && side_ == side) {
    if (completion) completion();
    return true;
  }
  if (state_ != MenuState::Closed) {
    // The other menu goes away at once.
    auto m = menu(side_);
    m->beginAppearanceTransition(false, false);
    m->endAppearanceTransition(false);
    state_ = MenuState::Closed;
  }
  prepareMenu(side);
  state_ = MenuState::Opening;
  placeFront(side == MenuSide::Left ? revealDistance() : -revealDistance());
  finishOpen(std::move(completion));
  return true;
}

void SlideNavigationController::finishOpen(std::function<void()> completion) {
  // The number ties the block to this opening: a close or another opening raises generation_, and
  // the stale block then leaves state_ and the menu alone. The completion runs in either case,
  // even if the controller is gone, as the weak pointer does not keep it alive.
  const unsigned gen = ++generation_;
  std::weak_ptr<Responder> weak = weak_from_this();
  fnd::MainQueue::main().postAfter(toDuration(kMenuAnimationDuration), [weak, gen, completion] {
    auto self = std::dynamic_pointer_cast<SlideNavigationController>(weak.lock());
    if (self && self->generation_ == gen && self->state_ == MenuState::Opening) {
      self->state_ = MenuState::Open;
      if (auto m = self->menu(self->side_)) m->endAppearanceTransition(true);
    }
    if (completion) completion();
  });
}

void SlideNavigationController::closeMenuWithCompletion(std::function<void()> completion) {
  // Queued before the state is looked at, so each path below finds it, including the close that a
  // cancelled drag starts in handlePan.
  if (completion) closeCompletions_.push_back(std::move(completion));
  if (state_ == MenuState::Closing) return;  // runs with the close under way
  if (state_ == MenuState::Dragging) {
    // A finger drags the front: the drag is cancelled, and a cancelled drag closes the menu.
    pan_->setEnabled(false);
    pan_->setEnabled(swipe_);
    return;
  }
  if (state_ == MenuState::Closed) {
    // Moved out first: a completion may call closeMenuWithCompletion again and append to the
    // member while this loop runs.
    auto due = std::move(closeCompletions_);
    closeCompletions_.clear();
    for (auto& c : due) c();
    return;
  }
  // Set before the calls below, so a close requested from one of them joins this one. Closing from
  // Opening works too: finishClose raises generation_, which disables the state change in
  // finishOpen's block.
  state_ = MenuState::Closing;
  if (auto m = menu(side_)) m->beginAppearanceTransition(false, true);
  placeFront(0);
  finishClose(nullptr);
}

void SlideNavigationController::finishClose(std::function<void()>) {
  const unsigned gen = ++generation_;
  std::weak_ptr<Responder> weak = weak_from_this();
  fnd::MainQueue::main().postAfter(toDuration(kMenuAnimationDuration), [weak, gen] {
    auto self = std::dynamic_pointer_cast<SlideNavigationController>(weak.lock());
    if (!self || self->generation_ != gen || self->state_ != MenuState::Closing) return;
    // Closed before the completions run, so a push made from one goes straight to the base class.
    self->state_ = MenuState::Closed;
    if (auto m = self->menu(self->side_)) {
      m->endAppearanceTransition(true);
      if (m->isViewLoaded() && dynamic_cast<Window*>(m->view()->superview())) m->view()->removeFromSuperview();
    }
    if (self->fade_) self->fade_->removeFromSuperview();
    auto due = std::move(self->closeCompletions_);
    self->closeCompletions_.clear();
    for (auto& c : due) c();
  });
}

void SlideNavigationController::toggleLeftMenu() {
  if (state_ != MenuState::Closed && side_ == MenuSide::Left) {
    closeMenuWithCompletion();
  } else {
    openMenu(MenuSide::Left);
  }
}

void SlideNavigationController::toggleRightMenu() {
  if (state_ != MenuState::Closed && side_ == MenuSide::Right) {
    closeMenuWithCompletion();
  } else {
    openMenu(MenuSide::Right);
  }
}

void SlideNavigationController::popToRootAndSwitchToViewController(const std::shared_ptr<ViewController>& vc, bool,
                                                                   std::function<void()> completion) {
  if (!vc) {
    std::cerr << "slide navigation: refused to switch to a missing screen\n";
    return;
  }
  auto top = topViewController();
  if (avoidSameClass_ && top && sameClass(*top, *vc)) {
    closeMenuWithCompletion(std::move(completion));
    return;
  }
  // From [root, a], switching to b gives [root, b] and switching to root gives [root]; an empty
  // stack becomes just the given screen. The stack is replaced before the close is requested.
  std::vector<std::shared_ptr<ViewController>> stack;
  if (!viewControllers().empty()) stack.push_back(viewControllers().front());
  if (stack.empty() || stack.front() != vc) stack.push_back(vc);
  setViewControllers(std::move(stack), false);
  closeMenuWithCompletion(std::move(completion));
}

void SlideNavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
  if (state_ == MenuState::Closed) {
    NavigationController::pushViewController(vc, animated);
    return;
  }
  pendingPushes_.emplace_back(vc, animated);
  if (state_ == MenuState::Dragging) return;  // pushed when the finger lets go and the menu settles
  std::weak_ptr<Responder> weak = weak_from_this();
  // Each waiting push queues a flush, but the first one to run takes the whole list and the rest
  // find it empty.
  closeMenuWithCompletion([weak] {
    if (auto self = std::dynamic_pointer_cast<SlideNavigationController>(weak.lock())) self->flushPendingPushes();
  });
}

void SlideNavigationController::flushPendingPushes() {
  auto due = std::move(pendingPushes_);
  pendingPushes_.clear();
  // Calls the base class by name, since the override would test state_ and could queue the push
  // again.
  for (auto& [vc, animated] : due) NavigationController::pushViewController(vc, animated);
}

std::shared_ptr<BarButtonItem> SlideNavigationController::visibleLeftBarButtonItem() {
  auto top = topViewController();
  if (top && !top->navigationItem().leftBarButtonItem() && leftItem_ && shouldDisplayMenu(MenuSide::Left)) return leftItem_;
  return NavigationController::visibleLeftBarButtonItem();
}

std::shared_ptr<BarButtonItem> SlideNavigationController::visibleRightBarButtonItem() {
  auto top = topViewController();
  if (top && !top->navigationItem().rightBarButtonItem() && rightItem_ && shouldDisplayMenu(MenuSide::Right)) {
    return rightItem_;
  }
  return NavigationController::visibleRightBarButtonItem();
}

bool SlideNavigationController::panShouldBegin(PanGestureRecognizer& pan) {
  if (!swipe_) return false;
  // With a menu open a drag in any direction begins; the direction and edge-band tests below apply
  // only to opening. Opening, Closing and Dragging refuse.
  if (state_ == MenuState::Open) return true;
  if (state_ != MenuState::Closed) return false;
  const Point t = pan.translationInView(nullptr);
  if (std::abs(t.x) <= std::abs(t.y)) return false;  // up and down belongs to what lies below
  if (sideOffset_ > 0) {
    // Where the finger came down: at x = 70 after travelling 50 it started at 20, inside a band of
    // 30. On a 375-point screen with that band, starts between 30 and 345 are refused.
    const double startX = pan.locationInView(nullptr).x - t.x;
    const double w = Screen::mainScreen().bounds().width();
    if (startX > sideOffset_ && startX < w - sideOffset_) return false;
  }
  return shouldDisplayMenu(t.x > 0 ? MenuSide::Left : MenuSide::Right);
}

void SlideNavigationController::handlePan(PanGestureRecognizer& pan) {
  auto keep = shared_from_this();
  const double dx = pan.translationInView(nullptr).x;
  const double reveal = revealDistance();
  switch (pan.state()) {
    case GestureRecognizerState::Began:
      dragStartedOpen_ = state_ == MenuState::Open;
      if (!dragStartedOpen_) prepareMenu(dx > 0 ? MenuSide::Left : MenuSide::Right);
      state_ = MenuState::Dragging;
      [[fallthrough]];
    case GestureRecognizerState::Changed: {
      // An open left menu with a reveal of 315 starts from base 315, so dx = -100 puts the front
      // at 215. The clamp keeps the front on its menu's side of 0, so one drag cannot cross over
      // to the other menu.
      const double base = dragStartedOpen_ ? (side_ == MenuSide::Left ? reveal : -reveal) : 0;
      const double x = side_ == MenuSide::Left ? std::clamp(base + dx, 0.0, reveal) : std::clamp(base + dx, -reveal, 0.0);
      placeFront(x);
      break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled: {
      // Strictly more than half: with a reveal of 300, 150 closes and 151 opens. A cancelled drag
      // closes wherever it stands.
      const bool open = pan.state() == GestureRecognizerState::Ended && std::abs(frontOffset()) > reveal / 2;
      if (open) {
        placeFront(side_ == MenuSide::Left ? reveal : -reveal);
        // A menu that was open at the start has already had its appearance transition ended, so it
        // skips finishOpen.
        state_ = dragStartedOpen_ ? MenuState::Open : MenuState::Opening;
        if (!dragStartedOpen_) finishOpen(nullptr);
        if (!pendingPushes_.empty()) closeMenuWithCompletion([this] { flushPendingPushes(); });
      } else {
        // Leaving Dragging also lets the call below start a real close; in that state it would
        // only reset the pan and return.
        state_ = MenuState::Open;  // close from where the finger left it
        closeMenuWithCompletion([this] { flushPendingPushes(); });
      }
      break;
    }
    default: break;
  }
}

}  // namespace ui
