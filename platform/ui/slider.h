#pragma once
// Sliders. The value always stays within [minimum, maximum], also when the range changes. A touch
// drags the value along the slider's width: value-changed on each move when continuous (else once
// at the lift), touch-up-inside at a lift inside; a lift outside the slider sends nothing.
#include <map>

#include "platform/ui/control.h"

namespace ui {

class Slider : public Control {
 public:
  explicit Slider(const Rect& frame = {}) : Control(frame) {}

  double value() const { return value_; }
  void setValue(double v, bool animated = false);
  double minimumValue() const { return min_; }
  // Raising the minimum above the maximum raises the maximum with it.
  void setMinimumValue(double v);
  double maximumValue() const { return max_; }
  // Lowering the maximum below the minimum lowers the minimum with it.
  void setMaximumValue(double v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }
  void setThumbImage(ImagePtr image, uint32_t state) { thumbs_[state] = std::move(image); }
  ImagePtr thumbImageForState(uint32_t state) const;

  // The x position (in the slider's coordinates) that stands for value v, and back.
  double positionForValue(double v) const;
  double valueForPosition(double x) const;

  void touchesEnded(const TouchSet& touches, const Event& event) override;
  // A drag on the thumb stays the slider's: pans and swipes above it do not take it.
  bool allowsAncestorRecognizer(const GestureRecognizer& g) const override;

 protected:
  bool beginTrackingWithTouch(const Touch& t) override;
  bool continueTrackingWithTouch(const Touch& t) override;
  double trackingSlop() const override { return 0; }
  void describeSelf(std::string& out) const override;

 private:
  double value_ = 0, min_ = 0, max_ = 1;
  bool continuous_ = true;
  bool changedWhileTracking_ = false;
  std::map<uint32_t, ImagePtr> thumbs_;
};

}  // namespace ui
