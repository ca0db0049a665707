/*
 * Turns the touches of a control into control events and calls the actions registered for them. A
 * touch runs from touchesBegan() through any moves to an end or a cancel, with tracking_ and
 * wasInside_ carrying its state between the calls. Subclasses follow it through the tracking
 * hooks, which run before the matching event is sent.
 */
#include "platform/ui/control.h"

#include <algorithm>

#include "platform/ui/gesture_recognizer.h"

namespace ui {

uint32_t Control::state() const {
  uint32_t s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

void Control::addTarget(const void* target, ActionFn action, ControlEvents events) {
  if (!action || !events) return;
  actions_.push_back({target, std::move(action), events});
}

// Clears only the given bits, so an entry for touch-down and touch-up-inside (0x41) stays at 0x01
// when 0x40 is removed. Entries left without events are erased.
void Control::removeTarget(const void* target, ControlEvents events) {
  for (auto& e : actions_) {
    if (!target || e.target == target) e.events &= ~events;
  }
  std::erase_if(actions_, [](const Entry& e) { return e.events == 0; });
}

std::size_t Control::actionCount(ControlEvents events) const {
  return static_cast<std::size_t>(
      std::count_if(actions_.begin(), actions_.end(), [&](const Entry& e) { return (e.events & events) != 0; }));
}

void Control::sendActionsForControlEvents(ControlEvents events) {
  // An action may add or remove actions, or release this control's screen: work on a copy and keep
  // the control alive meanwhile.
  auto keep = shared_from_this();
  std::vector<ActionFn> due;
  for (auto& e : actions_) {
    if (e.events & events) due.push_back(e.action);
  }
  for (auto& a : due) a(this);
}

bool Control::allowsAncestorRecognizer(const GestureRecognizer& g) const {
  auto* tap = dynamic_cast<const TapGestureRecognizer*>(&g);
  // Refuses only a one-finger single tap; double taps and other recognizers of ancestors are let
  // through.
  return !(tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
}

bool Control::insideWithSlop(const Touch& t) const {
  const Point p = t.locationInView(this);
  const double s = trackingSlop();
  const Rect b = bounds();
  // With a slop of 70, a 100 by 44 control accepts points in a 240 by 184 area starting at (-70,
  // -70).
  return Rect(b.minX() - s, b.minY() - s, b.width() + 2 * s, b.height() + 2 * s).contains(p);
}

void Control::touchesBegan(const TouchSet& touches, const Event&) {
  if (touches.empty() || !enabled_) return;
  auto keep = shared_from_this();
  const Touch& t = *touches.front();
  tracking_ = beginTrackingWithTouch(t);
  // The touch counts as inside from the start, so a first move inside sends no drag-enter.
  wasInside_ = true;
  setHighlighted(true);
  sendActionsForControlEvents(ControlEventTouchDown | (t.tapCount > 1 ? ControlEvents(ControlEventTouchDownRepeat) : ControlEvents(0)));
}

void Control::touchesMoved(const TouchSet& touches, const Event&) {
  if (touches.empty() || !enabled_) return;
  auto keep = shared_from_this();
  const Touch& t = *touches.front();
  const bool inside = insideWithSlop(t);
  setHighlighted(inside);
  // Once the hook returns false it is not asked again for this touch, while highlight and drag
  // events go on.
  if (tracking_) tracking_ = continueTrackingWithTouch(t);
  ControlEvents ev = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
  if (inside != wasInside_) ev |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
  wasInside_ = inside;
  sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const TouchSet& touches, const Event&) {
  if (touches.empty()) return;
  auto keep = shared_from_this();
  const Touch& t = *touches.front();
  const bool inside = insideWithSlop(t);
  const bool wasTracking = tracking_;
  tracking_ = false;
  setHighlighted(false);
  // A control disabled during the touch loses its tracking and highlight but sends nothing.
  if (!enabled_) return;
  if (wasTracking) endTrackingWithTouch(t, inside);
  sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Unlike the other touch handlers, sends its event even when the control is disabled.
void Control::touchesCancelled(const TouchSet&, const Event&) {
  auto keep = shared_from_this();
  if (tracking_) cancelTracking();
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(ControlEventTouchCancel);
}

void Control::describeSelf(std::string& out) const {
  View::describeSelf(out);
  if (selected_) out += " selected";
  if (!enabled_) out += " disabled";
}

}  // namespace ui
