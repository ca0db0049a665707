#pragma once
// A progress indicator laid over a view while something loads: a spinner and an optional text on a
// small plate in the middle of the view. The indicator covers the whole view it is added to (it
// takes the touches that land on it, as the phone's would; recognisers of the view below still
// see them). The plate is black at the indicator's opacity and never smaller than its minimum
// size; the indicator's own background is the caller's.
//
// Showing and hiding fade the indicator in and out over kAnimationDuration when animated. A
// hidden indicator stops counting as showing at once and leaves its superview when the fade has
// run (at once without animation). Main queue only.
#include <memory>
#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace ui {

class ProgressIndicatorView : public View {
 public:
  static constexpr double kAnimationDuration = 0.3;
  static constexpr double kMargin = 20;
  static constexpr double kSpinnerToText = 4;

  explicit ProgressIndicatorView(const Rect& frame = {});

  // A new indicator covering view's bounds, added on top of view's subviews and shown. Null for a
  // null view.
  static std::shared_ptr<ProgressIndicatorView> showOnView(View* view, bool animated);
  // The front indicator of view's own subviews that is showing, or null.
  static ProgressIndicatorView* indicatorForView(View* view);
  // Hides indicatorForView(view); false when there is none.
  static bool hideForView(View* view, bool animated);

  // Adds nothing: the indicator must already be in a view (showOnView does both).
  void show(bool animated);
  void hide(bool animated);
  bool isShowing() const { return showing_; }

  const std::string& labelText() const { return label_->text(); }
  void setLabelText(std::string text);
  // The plate's opacity (0 to 1; 0.8 unless set).
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  Size minSize() const { return minSize_; }
  void setMinSize(Size size);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }

  // The plate (centred in the indicator), its spinner and its text.
  View& plate() const { return *plate_; }
  ActivityIndicatorView& spinner() const { return *spinner_; }
  Label& label() const { return *label_; }

  // Sizes the plate for the spinner and text (at least minSize) and centres it.
  void layoutPlate();

 protected:
  void describeSelf(std::string& out) const override;

 private:
  std::shared_ptr<View> plate_;
  std::shared_ptr<ActivityIndicatorView> spinner_;
  std::shared_ptr<Label> label_;
  double opacity_ = 0.8;
  Size minSize_;
  bool opaque_ = false;
  bool showing_ = false;
  // Counts shows, so that the end of an older fade-out never removes a shown indicator.
  unsigned long shows_ = 0;
};

}  // namespace ui
