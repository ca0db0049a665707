#pragma once
// Scroll views: the content offset is the bounds origin, so subviews move with it and point
// conversion follows; zoom scale kept within its limits.
//
// A drag scrolls: every scroll view carries a pan recogniser that begins only along an axis it can
// scroll (content larger than the view, or alwaysBounce on that axis), so a sideways drag over a
// list is left to recognisers above it. While dragging, the offset follows the finger (past the
// edges when the view bounces); on release the offset settles back within the content at once.
#include <memory>

#include "platform/ui/view.h"

namespace ui {

class ScrollView;
class PanGestureRecognizer;
class RefreshControl;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool /*decelerate*/) {}
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
  virtual void scrollViewDidZoom(ScrollView&) {}
};

class ScrollView : public View {
 public:
  explicit ScrollView(const Rect& frame = {});
  ~ScrollView() override;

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
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool p) { paging_ = p; }
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool s) { showsVertical_ = s; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool s) { showsHorizontal_ = s; }
  bool isDragging() const { return dragging_; }
  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

  // The part of the top inset that the navigation controller keeps for its bars (screens that
  // adjust scroll view insets automatically); the rest of the inset stays the screen's.
  double systemTopInset() const { return systemTopInset_; }
  void setSystemTopInset(double top);

  // The offsets the content settles within after a drag.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  bool canScrollVertically() const;
  bool canScrollHorizontally() const;

  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double s);
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double s);
  double zoomScale() const { return zoom_; }
  // Kept within the limits; the zooming view (from the delegate) is scaled by it.
  void setZoomScale(double s, bool animated = false);

  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

  // The pull-to-refresh control above the content, if any. Setting one replaces (and removes) the
  // one before.
  void setRefreshControl(std::shared_ptr<RefreshControl> control);
  const std::shared_ptr<RefreshControl>& refreshControl() const { return refresh_; }

 protected:
  // After every change of the content offset (subclasses lay out what became visible).
  virtual void contentOffsetDidChange() {}
  void describeSelf(std::string& out) const override;

 private:
  friend class ScrollPanGestureRecognizer;
  void handlePan(PanGestureRecognizer& pan);

  Size contentSize_;
  EdgeInsets contentInset_;
  bool scrollEnabled_ = true, bounces_ = true, paging_ = false;
  bool alwaysBounceVertical_ = false, alwaysBounceHorizontal_ = false;
  bool showsVertical_ = true, showsHorizontal_ = true;
  bool dragging_ = false;
  double systemTopInset_ = 0;
  Point dragStartOffset_;
  double minZoom_ = 1, maxZoom_ = 1, zoom_ = 1;
  std::weak_ptr<ScrollViewDelegate> delegate_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<RefreshControl> refresh_;
};

}  // namespace ui
