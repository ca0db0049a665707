/*
 * Keeps a value within [min_, max_] and maps it to and from a position along the view's width.
 * Touches set the value from the finger's x; a continuous slider sends ValueChanged at each
 * change, any other sends it once, when the finger lifts inside. changedWhileTracking_ carries
 * that need from the moves to the lift and is cleared when tracking begins.
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/gesture_recognizer.h"

namespace ui {

bool Slider::allowsAncestorRecognizer(const GestureRecognizer& g) const {
  // Pans and swipes of enclosing views would compete for the drag that moves the thumb.
  if (dynamic_cast<const PanGestureRecognizer*>(&g) || dynamic_cast<const SwipeGestureRecognizer*>(&g)) return false;
  return Control::allowsAncestorRecognizer(g);
}

void Slider::setValue(double v, bool) {
  // std::clamp would let NaN through, as its comparisons with it are false.
  if (std::isnan(v)) return;
  value_ = std::clamp(v, min_, max_);
}

void Slider::setMinimumValue(double v) {
  if (std::isnan(v)) return;
  min_ = v;
  // The other limit gives way: minimum 5 on [0, 1] makes [5, 5] and the value 5, keeping min_ <=
  // max_ for std::clamp.
  max_ = std::max(max_, min_);
  value_ = std::clamp(value_, min_, max_);
}

void Slider::setMaximumValue(double v) {
  if (std::isnan(v)) return;
  max_ = v;
  min_ = std::min(min_, max_);
  value_ = std::clamp(value_, min_, max_);
}

ImagePtr Slider::thumbImageForState(uint32_t state) const {
  auto it = thumbs_.find(state);
  if (it == thumbs_.end()) it = thumbs_.find(ControlStateNormal);
  return it == thumbs_.end() ? nullptr : it->second;
}

double Slider::positionForValue(double v) const {
  const double w = bounds().width();
  // An empty range would divide by zero below.
  if (max_ <= min_ || w <= 0) return 0;
  return (std::clamp(v, min_, max_) - min_) / (max_ - min_) * w;
}

double Slider::valueForPosition(double x) const {
  const double w = bounds().width();
  if (w <= 0) return min_;
  return min_ + std::clamp(x / w, 0.0, 1.0) * (max_ - min_);
}

bool Slider::beginTrackingWithTouch(const Touch&) {
  changedWhileTracking_ = false;
  return true;
}

bool Slider::continueTrackingWithTouch(const Touch& t) {
  const double v = valueForPosition(t.locationInView(this).x);
  if (v != value_) {
    value_ = v;
    changedWhileTracking_ = true;
    if (continuous_) sendActionsForControlEvents(ControlEventValueChanged);
  }
  return true;
}

void Slider::touchesEnded(const TouchSet& touches, const Event& event) {
  if (touches.empty()) return;
  const bool inside = bounds().contains(touches.front()->locationInView(this));
  if (!inside || !isEnabled()) {
    // A lift outside: the finger left the slider, nothing is sent.
    changedWhileTracking_ = false;
    stopTrackingSilently();
    return;
  }
  // Sent ahead of the base class's handling of the lift.
  if (!continuous_ && changedWhileTracking_) sendActionsForControlEvents(ControlEventValueChanged);
  changedWhileTracking_ = false;
  Control::touchesEnded(touches, event);
}

void Slider::describeSelf(std::string& out) const {
  char buf[96];
  std::snprintf(buf, sizeof buf, " value=%g [%g, %g]", value_, min_, max_);
  out += buf;
  Control::describeSelf(out);
}

}  // namespace ui
