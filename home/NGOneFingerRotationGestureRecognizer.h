// One finger going round the centre of a view, as a continuous angle. `rotation` is the angle from
// the reference point to the finger, seen from the centre (window coordinates: y grows downward,
// so angles grow clockwise on screen); it is not wrapped and stays within (-2*pi, 2*pi). The
// gesture begins once the finger has swept 0.02 rad since touch-down, changes with every move after
// that and ends when the finger lifts; a lift before any change fails it, as do two fingers at
// touch-down. A second finger put down later is ignored.
#pragma once

#include <memory>

#include "platform/ui/gesture_recognizer.h"

class NGOneFingerRotationGestureRecognizer : public ui::GestureRecognizer {
 public:
  static constexpr float kThreshold = 0.02f;

  using ui::GestureRecognizer::GestureRecognizer;

  double rotation() const { return rotation_; }
  // Stores the value and moves the reference point so the next move continues from it.
  void setRotation(double rotation);
  double velocity() const { return velocity_; }
  const std::shared_ptr<ui::Touch>& trackedTouch() const { return trackedTouch_; }
  ui::Point initialTouchLocation() const { return initialTouchLocation_; }
  ui::Point currentTouchLocation() const { return currentTouchLocation_; }
  double previousTimeStamp() const { return previousTimeStamp_; }

  void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
  void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
  void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
  void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
  void reset() override;

  // The attached view's bounds midpoint in window coordinates.
  ui::Point centerOfRotationInReferenceView() const;
  // The direction of end seen from start, in [0, 2*pi), computed in single precision.
  static float angleForVectorWithStartPoint(ui::Point start, ui::Point end);

 private:
  void adjustInitialTouchLocationToMatchRotation(double rotation);
  bool inWindow() const;

  double rotation_ = 0;
  double velocity_ = 0;
  std::shared_ptr<ui::Touch> trackedTouch_;
  ui::Point initialTouchLocation_;
  ui::Point currentTouchLocation_;
  double previousTimeStamp_ = 0;
};
