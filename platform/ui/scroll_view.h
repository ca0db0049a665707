#pragma once
// Scroll views: the content offset is the bounds origin, so subviews move with it and point
// conversion follows; zoom scale kept within its limits.
#include <memory>

#include "platform/ui/view.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
  virtual void scrollViewDidZoom(ScrollView&) {}
};

class ScrollView : public View {
 public:
  using View::View;

  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point p, bool animated = false);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s) { contentSize_ = s; }
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets i) { contentInset_ = i; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e) { scrollEnabled_ = e; }
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool p) { paging_ = p; }

  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double s);
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double s);
  double zoomScale() const { return zoom_; }
  // Kept within the limits; the zooming view (from the delegate) is scaled by it.
  void setZoomScale(double s, bool animated = false);

  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

 private:
  Size contentSize_;
  EdgeInsets contentInset_;
  bool scrollEnabled_ = true, bounces_ = true, paging_ = false;
  double minZoom_ = 1, maxZoom_ = 1, zoom_ = 1;
  std::weak_ptr<ScrollViewDelegate> delegate_;
};

}  // namespace ui
