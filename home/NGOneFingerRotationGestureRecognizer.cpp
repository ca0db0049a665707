/*
 * Turns the path of one tracked finger into an angle about the view's centre. touchesBegan picks
 * the finger and puts the reference point under it; touchesMoved then compares the directions of
 * the two points and updates rotation, speed and state. Centre, reference and finger are all kept
 * in window coordinates, and setRotation moves the reference rather than storing an offset. The
 * tracked touch marks a gesture in progress until reset() releases it.
 */
#include "home/NGOneFingerRotationGestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}  // namespace

bool NGOneFingerRotationGestureRecognizer::inWindow() const { return view() && view()->window(); }

ui::Point NGOneFingerRotationGestureRecognizer::centerOfRotationInReferenceView() const {
  // Without a view the result is the origin, so callers that need a real centre check inWindow()
  // first.
  if (!view()) return {};
  const ui::Rect b = view()->bounds();
  return view()->convertPoint({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
}

float NGOneFingerRotationGestureRecognizer::angleForVectorWithStartPoint(ui::Point start, ui::Point end) {
  float a = ::atan2f(static_cast<float>(end.y - start.y), static_cast<float>(end.x - start.x));
  // atan2f yields negative angles for the upper half of the screen, so a full turn is added. A
  // point straight above the start gives -pi/2, which becomes 3*pi/2, about 4.71.
  if (a < 0) a = static_cast<float>(a + kTwoPi);
  return a;
}

void NGOneFingerRotationGestureRecognizer::setRotation(double rotation) {
  rotation_ = rotation;
  adjustInitialTouchLocationToMatchRotation(rotation);
}

void NGOneFingerRotationGestureRecognizer::adjustInitialTouchLocationToMatchRotation(double rotation) {
  const ui::Point c = centerOfRotationInReferenceView();
  // Shifts the centre to the origin, turns back by the rotation and shifts again, so the reference
  // lands that far behind the finger. With the finger at 1.0 rad and a rotation of 0.5, it lands
  // at 0.5.
  const ui::AffineTransform t = ui::AffineTransform::translation(-c.x, -c.y)
                                    .concat(ui::AffineTransform::rotation(-rotation))
                                    .concat(ui::AffineTransform::translation(c.x, c.y));
  initialTouchLocation_ = t.apply(currentTouchLocation_);
}

void NGOneFingerRotationGestureRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
  if (touches.empty()) return;
  if (trackedTouch_) {
    for (const auto& t : touches) {
      if (t != trackedTouch_) ignoreTouch(t, event);
    }
    return;
  }
  // The event's touches that this recogniser follows.
  std::size_t mine = 0;
  for (const auto& t : event.allTouches) {
    for (const auto& g : t->gestureRecognizers) {
      if (g.lock().get() == this) {
        ++mine;
        break;
      }
    }
  }
  // A touch counts once however many recognisers it lists. Taking the larger count catches two
  // fingers landing together as well as one joining a finger that already follows this recogniser.
  if (std::max(mine, touches.size()) >= 2) {
    setState(State::Failed);
    return;
  }
  // With no window there is no centre to measure from; the touch stays untracked and later moves
  // are ignored.
  if (!inWindow()) return;
  trackedTouch_ = touches.front();
  previousTimeStamp_ = trackedTouch_->timestamp;
  currentTouchLocation_ = trackedTouch_->locationInWindow;
  setRotation(0);
}

void NGOneFingerRotationGestureRecognizer::touchesMoved(const ui::TouchSet&, const ui::Event&) {
  // Nothing to follow, or nowhere to measure from: nothing changes.
  if (!trackedTouch_ || !inWindow()) return;
  currentTouchLocation_ = trackedTouch_->locationInWindow;
  const ui::Point c = centerOfRotationInReferenceView();
  const double ai = angleForVectorWithStartPoint(c, initialTouchLocation_);
  const double ac = angleForVectorWithStartPoint(c, currentTouchLocation_);
  const double r = ac - ai;
  double delta = r - rotation_;
  // Takes the short way round when the finger crosses angle zero. From a reference at 6.2, moving
  // from 6.25 to 0.02 makes r go from 0.05 to -6.18; the raw delta of -6.23 becomes about +0.05.
  if (delta > std::numbers::pi) {
    delta -= kTwoPi;
  } else if (delta < -std::numbers::pi) {
    delta += kTwoPi;
  }
  const double dt = trackedTouch_->timestamp - previousTimeStamp_;
  previousTimeStamp_ = trackedTouch_->timestamp;

  State next = State::Changed;
  if (state() == State::Possible) {
    // rotation_ is left alone here, so small moves add up: 0.012 followed by 0.011 gives 0.023 and
    // begins the gesture.
    if (std::fabs(static_cast<float>(delta)) < kThreshold) return;
    next = State::Began;
  }
  rotation_ = r;
  // Two moves at one timestamp keep the last speed rather than dividing by zero.
  if (dt > 0) velocity_ = delta / dt;
  setState(next);
}

void NGOneFingerRotationGestureRecognizer::touchesEnded(const ui::TouchSet& touches, const ui::Event&) {
  if (!trackedTouch_) return;
  // Only the tracked finger's lift ends the gesture.
  if (std::find(touches.begin(), touches.end(), trackedTouch_) == touches.end()) return;
  // A gesture still in Began has had only one recognised move, and fails just like one still in
  // Possible.
  setState(state() == State::Changed ? State::Ended : State::Failed);
}

void NGOneFingerRotationGestureRecognizer::touchesCancelled(const ui::TouchSet&, const ui::Event&) {
  if (!trackedTouch_) return;
  setState(State::Cancelled);
}

void NGOneFingerRotationGestureRecognizer::reset() {
  ui::GestureRecognizer::reset();
  // While a touch is held, touchesBegan only turns other fingers away, so releasing it is what
  // allows the next gesture to start.
  trackedTouch_.reset();
}
