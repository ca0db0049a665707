/*
 * Builds a ring of buttons once, places them on each show and fades the whole layer in or out.
 * Bubble and background taps both end in hide(), which clears showing_ at once but leaves removal
 * and the delegate call to finishHiding() after the fade. showing_ and shows_ together let a late
 * fade ending see whether the menu was shown again meanwhile.
 */
#include "platform/ui/bubble_menu.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/gesture_recognizer.h"

namespace ui {

BubbleMenu::BubbleMenu(Point centre, double radius, double bubbleRadius, int bubbleCount)
    : centre_(centre), radius_(radius), bubbleRadius_(bubbleRadius), count_(std::max(0, bubbleCount)) {
  setBackgroundColor(Color::colorWithWhite(0, 0.4));
  setAlpha(0);
}

void BubbleMenu::showInView(View* view, bool animated) {
  if (!view) return;
  setFrame(view->bounds());
  // Made on the first show and kept, so later shows do not add a second recognizer.
  if (!backgroundTap_) {
    backgroundTap_ = std::make_shared<TapGestureRecognizer>();
    backgroundTap_->addTarget(self<BubbleMenu>(), &BubbleMenu::backgroundTapped);
    addGestureRecognizer(backgroundTap_);
  }
  if (bubbles_.empty()) {
    const double side = 2 * bubbleRadius_;
    for (int i = 0; i < count_; ++i) {
      auto bubble = std::make_shared<Button>(Rect(0, 0, side, side));
      bubble->setBackgroundColor(Color::whiteColor());
      bubble->layer().cornerRadius = bubbleRadius_;
      bubble->layer().masksToBounds = true;
      bubble->addTarget(self<BubbleMenu>(), &BubbleMenu::bubbleTapped, ControlEventTouchUpInside);
      addSubview(bubble);
      bubbles_.push_back(std::move(bubble));
    }
  }
  for (int i = 0; i < count_; ++i) {
    // With centre (100, 100), radius 50 and four bubbles, bubble 0 lands at (100, 50) and bubble
    // 1, at a quarter turn, at (150, 100). The cosine is subtracted because y grows downwards.
    // With no bubbles the loop never divides by zero.
    const double angle = 2 * std::numbers::pi * i / count_;
    bubbles_[i]->setCenter({centre_.x + radius_ * std::sin(angle), centre_.y - radius_ * std::cos(angle)});
  }
  view->addSubview(self<View>());
  showing_ = true;
  ++shows_;
  if (!animated) {
    setAlpha(1);
    return;
  }
  setAlpha(0);
  animateWithDuration(kAnimationDuration, [this] { setAlpha(1); });
}

void BubbleMenu::hide(bool animated) {
  if (!showing_) return;
  showing_ = false;
  // If the menu is shown and hidden again during this fade, showing_ is false once more and only
  // the count differs, say 1 against 2. The older ending then does nothing and the newer one
  // finishes the job.
  const unsigned long shows = shows_;
  auto finish = [weak = std::weak_ptr<View>(self<View>()), shows](bool) {
    auto me = std::static_pointer_cast<BubbleMenu>(weak.lock());
    if (me && !me->showing_ && me->shows_ == shows) me->finishHiding();
  };
  if (!animated) {
    setAlpha(0);
    // Without animation the delegate is told before hide() returns.
    finish(true);
    return;
  }
  animateWithDuration(kAnimationDuration, [this] { setAlpha(0); }, finish);
}

void BubbleMenu::finishHiding() {
  // The superview may hold the last reference, and the delegate still needs the menu after
  // removal.
  auto keep = self<View>();
  removeFromSuperview();
  if (auto d = delegate()) d->bubbleMenuDidHide(*this);
}

void BubbleMenu::bubbleTapped(Object* sender) {
  auto it = std::find_if(bubbles_.begin(), bubbles_.end(), [sender](const auto& b) { return b.get() == sender; });
  // showing_ is already false during the fade out, so a second tap then reports nothing.
  if (it == bubbles_.end() || !showing_) return;
  auto keep = self<View>();
  if (auto d = delegate()) d->bubbleMenuTappedBubble(*this, static_cast<int>(it - bubbles_.begin()));
  // Returns at once if the delegate has already hidden the menu.
  hide(true);
}

void BubbleMenu::backgroundTapped() {
  if (backgroundTap_ && backgroundTap_->state() == GestureRecognizerState::Ended) hide(true);
}

void BubbleMenu::describeSelf(std::string& out) const {
  out += showing_ ? " showing" : " hiding";
}

}  // namespace ui
