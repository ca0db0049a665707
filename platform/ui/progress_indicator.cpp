/*
 * Builds a dark plate with a spinner and text, and manages its fading in and out over another
 * view. The static helpers find or create an indicator among a view's subviews and pass on to show
 * and hide. A flag and a counter of shows let the end of a fade decide whether it still applies.
 * Changes to the text or minimum size lay the plate out again.
 */
#include "platform/ui/progress_indicator.h"

#include <algorithm>

#include "platform/ui/font.h"

namespace ui {

ProgressIndicatorView::ProgressIndicatorView(const Rect& frame) : View(frame) {
  plate_ = std::make_shared<View>();
  plate_->setUserInteractionEnabled(false);
  spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
  label_ = std::make_shared<Label>();
  label_->setTextColor(Color::whiteColor());
  label_->setFont(Font::boldSystemFontOfSize(16));
  label_->setTextAlignment(TextAlignment::Center);
  plate_->addSubview(spinner_);
  plate_->addSubview(label_);
  addSubview(plate_);
  // Pushes the default opacity into the plate's background. Alpha 0 then keeps the whole indicator
  // unseen until show.
  setOpacity(opacity_);
  setAlpha(0);
  layoutPlate();
}

std::shared_ptr<ProgressIndicatorView> ProgressIndicatorView::showOnView(View* view, bool animated) {
  if (!view) return nullptr;
  auto indicator = std::make_shared<ProgressIndicatorView>(view->bounds());
  view->addSubview(indicator);
  indicator->show(animated);
  return indicator;
}

ProgressIndicatorView* ProgressIndicatorView::indicatorForView(View* view) {
  if (!view) return nullptr;
  const auto& subviews = view->subviews();
  // Later subviews lie in front, hence the reverse walk. An indicator that is fading out is
  // skipped, as hide has already cleared its flag.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    auto* indicator = dynamic_cast<ProgressIndicatorView*>(it->get());
    if (indicator && indicator->isShowing()) return indicator;
  }
  return nullptr;
}

bool ProgressIndicatorView::hideForView(View* view, bool animated) {
  auto* indicator = indicatorForView(view);
  if (!indicator) return false;
  indicator->hide(animated);
  return true;
}

void ProgressIndicatorView::show(bool animated) {
  showing_ = true;
  ++shows_;
  layoutPlate();
  spinner_->startAnimating();
  if (!animated) {
    setAlpha(1);
    return;
  }
  setAlpha(0);
  animateWithDuration(kAnimationDuration, [this] { setAlpha(1); });
}

void ProgressIndicatorView::hide(bool animated) {
  if (!showing_) return;
  showing_ = false;
  const unsigned long shows = shows_;
  // The weak reference lets the indicator be released during the fade. If it is hidden, shown and
  // hidden again within one fade, the first finish finds count 2 instead of its own 1 and leaves
  // removal to the second.
  auto finish = [weak = std::weak_ptr<View>(self<View>()), shows](bool) {
    auto me = std::static_pointer_cast<ProgressIndicatorView>(weak.lock());
    if (!me || me->showing_ || me->shows_ != shows) return;
    me->spinner_->stopAnimating();
    me->removeFromSuperview();
  };
  if (!animated) {
    setAlpha(0);
    finish(true);
    return;
  }
  animateWithDuration(kAnimationDuration, [this] { setAlpha(0); }, finish);
}

void ProgressIndicatorView::setLabelText(std::string text) {
  label_->setText(std::move(text));
  layoutPlate();
}

void ProgressIndicatorView::setOpacity(double opacity) {
  opacity_ = std::clamp(opacity, 0.0, 1.0);
  plate_->setBackgroundColor(Color::colorWithWhite(0, opacity_));
}

void ProgressIndicatorView::setMinSize(Size size) {
  minSize_ = size;
  layoutPlate();
}

void ProgressIndicatorView::layoutPlate() {
  const Size spin = spinner_->bounds().size;
  // A 320-point indicator offers the text 240 points; with its margins the plate is then 280 wide,
  // leaving 20 clear on each side. An empty text takes no room and no gap.
  Size text = label_->text().empty() ? Size{} : label_->sizeThatFits({bounds().size.width - 4 * kMargin, 0});
  double width = std::max(spin.width, text.width) + 2 * kMargin;
  double height = spin.height + (text.height > 0 ? kSpinnerToText + text.height : 0) + 2 * kMargin;
  width = std::max(width, minSize_.width);
  height = std::max(height, minSize_.height);
  const Point middle = bounds().center();
  plate_->setFrame(Rect(middle.x - width / 2, middle.y - height / 2, width, height));
  const double contentHeight = spin.height + (text.height > 0 ? kSpinnerToText + text.height : 0);
  // The content is centred again because minSize_ may have enlarged the plate. With a spinner 36
  // high and text 20 high, the content is 60; in a plate 140 high it starts at 40 and the text at
  // 80.
  const double top = (height - contentHeight) / 2;
  spinner_->setFrame(Rect((width - spin.width) / 2, top, spin.width, spin.height));
  label_->setFrame(Rect((width - text.width) / 2, top + spin.height + kSpinnerToText, text.width, text.height));
  label_->setHidden(text.height <= 0);
}

void ProgressIndicatorView::describeSelf(std::string& out) const {
  out += showing_ ? " showing" : " hiding";
}

}  // namespace ui
