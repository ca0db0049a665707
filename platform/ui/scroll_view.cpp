#include "platform/ui/scroll_view.h"

#include <algorithm>

namespace ui {

void ScrollView::setContentOffset(Point p, bool) {
  Rect b = bounds();
  if (b.origin == p) return;
  b.origin = p;
  setBounds(b);
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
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
  s = std::clamp(s, std::min(minZoom_, maxZoom_), std::max(minZoom_, maxZoom_));
  auto d = delegate();
  auto zoomed = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (zoomed) zoomed->setTransform(AffineTransform::scale(s, s));
  if (s == zoom_) return;
  zoom_ = s;
  if (d) d->scrollViewDidZoom(*this);
}

}  // namespace ui
