/*
 * Keeps a tree of views and answers questions about it: where a point lies in another view, which
 * view a touch hits, and how the tree reads as text. Parents own their children through shared
 * pointers, while the link upward is a raw pointer that has to be kept in step with the lists
 * whenever a view is added, removed or destroyed. Position is stored as center, bounds and
 * transform; toSuperview() and fromSuperview() are inverse steps built on these, and point
 * conversion and hit-testing chain them from level to level.
 */
#include "platform/ui/view.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "platform/foundation/main_queue.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace ui {

View::View(const Rect& frame) : layer_(std::make_shared<Layer>()) {
  layer_->view_ = this;
  setFrame(frame);
}

View::~View() {
  // layerPtr() lets others hold the layer longer than the view, so its raw back pointer is
  // cleared.
  layer_->view_ = nullptr;
  // A recogniser that outlives its view lets go of its touches and hears no more of them.
  for (auto& g : recognizers_) {
    g->attach(nullptr);
    g->reset();
  }
  // Children that are owned elsewhere live on and would otherwise keep a dangling superview_.
  for (auto& s : subviews_) s->superview_ = nullptr;
}

std::string View::className() const {
  // typeid on *this gives the dynamic type, so subclasses get their own name without an override.
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // __cxa_demangle returns a malloc'ed string, or null on failure; then the raw name is used and
  // free(nullptr) does nothing.
  std::string name = status == 0 && d ? d : mangled;
  std::free(d);
  return name;
}

Rect View::frame() const {
  // The rectangle is laid around the origin because the transform works about the center. Bounds
  // of 100 x 50 turned by 90 degrees become (-25, -50, 50, 100); with center (200, 100) the frame
  // is (175, 50, 50, 100).
  const Rect local{-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height()};
  Rect r = transform_.isIdentity() ? local : transform_.apply(local);
  r.origin = r.origin + center_;
  return r;
}

// Keeps the bounds origin and the transform. The size goes to the untransformed bounds, so under a
// scale of 2 a 10 x 10 frame reads back as 20 x 20.
void View::setFrame(const Rect& frame) {
  center_ = frame.center();
  bounds_.size = frame.size;
}

void View::setAlpha(double a) { alpha_ = std::clamp(a, 0.0, 1.0); }

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
  // Refusing this view's own ancestors prevents a cycle, in which the walks up and down the tree
  // would never end.
  if (!view || view.get() == this || isDescendantOfView(view.get())) return;
  auto keep = view;  // the old superview may hold the last reference
  if (keep->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), keep);
    const auto old = static_cast<std::size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // Erasing moves later entries down by one. In [A, B, C], moving A to index 2 erases slot 0, so
    // the target becomes 1 and the result is [B, A, C].
    if (index > old) --index;
  } else if (keep->superview_) {
    // The full removal gives up any focus inside the view and runs its hooks for leaving the old
    // place before it arrives here.
    keep->removeFromSuperview();
  }
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  // A reorder under the same parent runs no hooks. For a real move superview_ is set first, so the
  // hooks see the new parent.
  const bool moved = keep->superview_ != this;
  keep->superview_ = this;
  if (moved) {
    keep->didMoveToSuperview();
    keep->notifyMovedToWindow();
  }
}

void View::insertSubviewAboveSubview(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
  // When sibling is not a child of this view, the new view goes in front of all others.
  if (it == subviews_.end()) return addSubview(view);
  insertSubview(view, static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelowSubview(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
  if (it == subviews_.end()) return addSubview(view);
  // Insertion happens before the given index, so the sibling's own index puts the view just behind
  // it.
  insertSubview(view, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  // Holds a reference across the erase, which may drop the last other one.
  auto keep = *it;
  subviews_.erase(it);
  subviews_.push_back(keep);
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), keep);
}

void View::removeFromSuperview() {
  if (!superview_) return;
  // A first responder that leaves the window gives up the keyboard.
  if (auto fr = currentFirstResponder()) {
    // The focus may be on this view or deep below it. A first responder that is not a View is left
    // alone.
    if (auto* v = dynamic_cast<View*>(fr.get()); v && (v == this || v->isDescendantOfView(this))) {
      v->resignFirstResponder();
    }
  }
  // The superview's list may hold the last reference, and the hooks below still need a live
  // object.
  auto keep = std::static_pointer_cast<View>(shared_from_this());
  auto& s = superview_->subviews_;
  s.erase(std::remove(s.begin(), s.end(), keep), s.end());
  superview_ = nullptr;
  didMoveToSuperview();
  notifyMovedToWindow();
}

void View::notifyMovedToWindow() {
  // The parent is told before its children. This hook may change its own view's subviews, as the
  // loop has not begun, but a child's hook must not change the list being walked here.
  didMoveToWindow();
  for (auto& s : subviews_) s->notifyMovedToWindow();
}

// A view counts as a descendant of itself; insertSubview() and endEditing() rely on that.
bool View::isDescendantOfView(const View* view) const {
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

View* View::viewWithTag(long tag) {
  if (tag_ == tag) return this;
  for (auto& s : subviews_) {
    if (auto* v = s->viewWithTag(tag)) return v;
  }
  return nullptr;
}

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  // Only the root can be the window, so a detached tree gives null.
  return dynamic_cast<Window*>(const_cast<View*>(v));
}

ViewController* View::viewController() const {
  return dynamic_cast<ViewController*>(viewController_.lock().get());
}

Point View::toSuperview(Point p) const {
  // Measures from the middle of the bounds. With bounds (0, 20, 100, 50) and center (50, 25), the
  // point (0, 20) becomes (-50, -25) and then (0, 0): a bounds origin of 20 shifts the content up
  // by 20.
  const Point q{p.x - bounds_.midX(), p.y - bounds_.midY()};
  return transform_.apply(q) + center_;
}

Point View::fromSuperview(Point p) const {
  const Point q = transform_.inverted().apply(p - center_);
  return {q.x + bounds_.midX(), q.y + bounds_.midY()};
}

Point View::convertPoint(Point p, const View* toView) const {
  // The loop stops at the root without applying the root's own center or transform, so the root's
  // bounds coordinates are the common ground. Both views must share that root for the result to
  // mean anything.
  for (const View* v = this; v->superview_; v = v->superview_) p = v->toSuperview(p);
  return toView ? toView->convertPointFrom(p, nullptr) : p;
}

Point View::convertPointFrom(Point p, const View* fromView) const {
  if (fromView) p = fromView->convertPoint(p, nullptr);
  // Conversion must run from the root downwards while the links lead upwards, so the path is
  // collected first and then walked in reverse.
  std::vector<const View*> chain;
  for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
  return p;
}

Rect View::convertRect(const Rect& r, const View* toView) const {
  // Under a rotation any corner can become the outermost, so all four are converted and the
  // upright rectangle around them is returned.
  const Point c[4] = {convertPoint(r.origin, toView), convertPoint({r.maxX(), r.minY()}, toView),
                      convertPoint({r.minX(), r.maxY()}, toView), convertPoint({r.maxX(), r.maxY()}, toView)};
  double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& q : c) {
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

bool View::receivesTouches() const { return userInteractionEnabled_ && !hidden_ && alpha_ >= 0.01; }

bool View::pointInside(Point p, const Event*) const { return bounds_.contains(p); }

View* View::hitTest(Point p, const Event* event) {
  // A point outside this view ends the search here, even if a subview sticks out beyond the bounds
  // and would contain it.
  if (!receivesTouches() || !pointInside(p, event)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    if (auto* v = (*it)->hitTest((*it)->fromSuperview(p), event)) return v;
  }
  return this;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  if (!g || g->view() == this) return;
  // Leaving the old view also resets the recogniser, so it arrives here without touches in
  // progress.
  if (auto* old = g->view()) old->removeGestureRecognizer(g.get());
  recognizers_.push_back(g);
  g->attach(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& r) { return r.get() == g; });
  if (it == recognizers_.end()) return;
  auto keep = *it;
  recognizers_.erase(it);
  keep->attach(nullptr);
  keep->reset();
}

bool View::allowsAncestorRecognizer(const GestureRecognizer&) const { return true; }

bool View::endEditing(bool) {
  auto fr = currentFirstResponder();
  auto* v = dynamic_cast<View*>(fr.get());
  // Having no focus inside this view counts as success; the bool argument has no effect.
  if (!v || !v->isDescendantOfView(this)) return true;
  return v->resignFirstResponder();
}

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  const Size s = sizeThatFits(bounds_.size);
  // The frame's origin is kept, so without a transform the top left corner stays put and the
  // center moves.
  Rect f = frame();
  f.size = s;
  setFrame(f);
}

Responder* View::nextResponder() const {
  // A screen's root view passes events to its controller, whose own nextResponder() then continues
  // at the view's superview.
  if (auto vc = viewController_.lock()) return vc.get();
  return superview_;
}

void View::describeSelf(std::string& out) const {
  const std::string text = shownText();
  if (!text.empty()) out += " text=\"" + text + "\"";
  if (auto img = shownImage()) out += " image=\"" + img->name() + "\"";
}

void View::describeInto(std::string& out, int depth) const {
  out.append(std::size_t(depth) * 2, ' ');
  out += className() + " " + ui::describe(frame());
  if (tag_) out += " tag=" + std::to_string(tag_);
  if (hidden_) out += " hidden";
  if (alpha_ != 1) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " alpha=%g", alpha_);
    out += buf;
  }
  if (!transform_.isIdentity()) out += " transformed";
  describeSelf(out);
  out += "\n";
  for (auto& s : subviews_) s->describeInto(out, depth + 1);
}

std::string View::describe() const {
  std::string out;
  describeInto(out, 0);
  return out;
}

void View::animateWithDuration(double seconds, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
  animateWithDuration(seconds, 0, animations, std::move(completion));
}

void View::animateWithDuration(double seconds, double delay, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
  if (animations) animations();
  if (!completion) return;
  // Negative times count as zero. A duration of 0.3 with a delay of 0.2 runs the completion after
  // 0.5 seconds, though the changes were made at once.
  const auto after = std::chrono::round<fnd::Duration>(
      std::chrono::duration<double>(std::max(0.0, seconds) + std::max(0.0, delay)));
  fnd::MainQueue::main().postAfter(after, [c = std::move(completion)] { c(true); });
}

}  // namespace ui
