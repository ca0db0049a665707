/*
 * Scrolls by moving the bounds origin. The pan's action calls handlePan, which turns the finger's
 * travel since the drag began into an offset for setContentOffset; that stores it and then tells
 * the subclass hook, the refresh control and the delegate, in that order. On release the offset is
 * clamped between minimumContentOffset and maximumContentOffset. Zooming is separate: the scale is
 * clamped and applied as a transform to the view the delegate names.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/refresh_control.h"

namespace ui {

// The pan that scrolls: it begins only along an axis its scroll view can scroll.
class ScrollPanGestureRecognizer : public PanGestureRecognizer {
 public:
  ScrollPanGestureRecognizer() {
    addTarget(nullptr, [this](Object*) {
      if (auto* sv = dynamic_cast<ScrollView*>(view())) sv->handlePan(*this);
    });
  }

 protected:
  bool canBegin() override {
    auto* sv = dynamic_cast<ScrollView*>(view());
    if (!sv || !sv->isScrollEnabled()) return false;
    const Point t = translationInView(nullptr);
    return std::abs(t.y) >= std::abs(t.x) ? sv->canScrollVertically() : sv->canScrollHorizontally();
  }
};

ScrollView::ScrollView(const Rect& frame) : View(frame), pan_(std::make_shared<ScrollPanGestureRecognizer>()) {
  addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() = default;

void ScrollView::setContentOffset(Point p, bool) {
  Rect b = bounds();
  // An unchanged offset notifies nobody, which also ends the recursion when a callback sets the
  // offset it was just told of.
  if (b.origin == p) return;
  b.origin = p;
  setBounds(b);
  contentOffsetDidChange();
  if (refresh_) refresh_->scrollViewDidScroll(*this);
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setSystemTopInset(double top) {
  if (top == systemTopInset_) return;
  // Read before the inset changes. With the inset at 10 and the offset at -10, a system inset
  // going from 0 to 64 gives 74 and -74; a scrolled offset stays put.
  const bool atTop = contentOffset().y == -contentInset_.top;
  contentInset_.top += top - systemTopInset_;
  systemTopInset_ = top;
  if (atTop) setContentOffset({contentOffset().x, -contentInset_.top});
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
  // Content that fits gets the minimum as its maximum too, which keeps lo <= hi for std::clamp:
  // without insets, height 300 in a view of 500 gives max(0, -200) = 0.
  const Point lo = minimumContentOffset();
  return {std::max(lo.x, contentSize_.width + contentInset_.right - bounds().width()),
          std::max(lo.y, contentSize_.height + contentInset_.bottom - bounds().height())};
}

bool ScrollView::canScrollVertically() const {
  return alwaysBounceVertical_ || contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height();
}

bool ScrollView::canScrollHorizontally() const {
  return alwaysBounceHorizontal_ || contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
  // A callback may drop the last other reference to this view.
  auto keep = shared_from_this();
  const auto state = pan.state();
  if (state == GestureRecognizerState::Began) {
    dragging_ = true;
    dragStartOffset_ = contentOffset();
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
  }
  if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed) {
    const Point t = pan.translationInView(nullptr);
    // Counted from the start offset, not the latest one: from y = 100, a finger 30 points up (t.y
    // = -30) gives 130.
    Point p = dragStartOffset_;
    if (canScrollHorizontally()) p.x -= t.x;
    if (canScrollVertically()) p.y -= t.y;
    if (!bounces_) {
      const Point lo = minimumContentOffset(), hi = maximumContentOffset();
      p = {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
    }
    setContentOffset(p);
    return;
  }
  if (state != GestureRecognizerState::Ended && state != GestureRecognizerState::Cancelled) return;
  dragging_ = false;
  // Runs before the clamp below, so the refresh control still sees how far the content was pulled.
  if (refresh_) refresh_->scrollViewDidEndDragging(*this);
  if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
  const Point lo = minimumContentOffset(), hi = maximumContentOffset();
  const Point p = contentOffset();
  setContentOffset({std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)});
}

void ScrollView::setRefreshControl(std::shared_ptr<RefreshControl> control) {
  if (refresh_ == control) return;
  if (refresh_) {
    refresh_->detach(*this);
    refresh_->removeFromSuperview();
  }
  refresh_ = std::move(control);
  if (refresh_) refresh_->attach(*this);
}

void ScrollView::setMinimumZoomScale(double s) {
  minZoom_ = s;
  if (zoom_ < minZoom_) setZoomScale(minZoom_);
}

void ScrollView::setMaximumZoomScale(double s) {
  maxZoom_ = s;
  if (zoom_ > maxZoom_) setZoomScale(maxZoom_);
}

void ScrollView::setZoomScale(double s, bool) {
  // Limits set one at a time may cross for a while, and std::clamp is undefined when its low bound
  // exceeds the high one.
  s = std::clamp(s, std::min(minZoom_, maxZoom_), std::max(minZoom_, maxZoom_));
  auto d = delegate();
  auto zoomed = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  // Applied even when the scale is unchanged, so a newly supplied view gets it too.
  if (zoomed) zoomed->setTransform(AffineTransform::scale(s, s));
  if (s == zoom_) return;
  zoom_ = s;
  if (d) d->scrollViewDidZoom(*this);
}

void ScrollView::describeSelf(std::string& out) const {
  View::describeSelf(out);
  const Point o = contentOffset();
  if (o.x != 0 || o.y != 0) out += " offset=(" + std::to_string(int(o.x)) + "," + std::to_string(int(o.y)) + ")";
}

}  // namespace ui
