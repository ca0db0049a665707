#pragma once
// A radial bubble menu: round buttons ("bubbles") set on a circle about a centre, over a dimmed
// layer that covers the view the menu is shown in. Bubble i sits at angle 2πi/n clockwise from
// the top. Tapping a bubble tells the delegate which one (0 to n - 1) and closes the menu; a tap
// beside the bubbles closes it too. Showing and hiding fade over kAnimationDuration when
// animated; a hidden menu leaves its view when the fade has run and then tells the delegate.
// The delegate is held weakly. Main queue only.
#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/view.h"

namespace ui {

class BubbleMenu;
class TapGestureRecognizer;

class BubbleMenuDelegate {
 public:
  virtual ~BubbleMenuDelegate() = default;
  virtual void bubbleMenuTappedBubble(BubbleMenu&, int /*index*/) {}
  virtual void bubbleMenuDidHide(BubbleMenu&) {}
};

class BubbleMenu : public View {
 public:
  static constexpr double kAnimationDuration = 0.3;

  // centre is in the coordinates of the view the menu will be shown in.
  BubbleMenu(Point centre, double radius, double bubbleRadius, int bubbleCount);

  Point centre() const { return centre_; }
  double radius() const { return radius_; }
  double bubbleRadius() const { return bubbleRadius_; }
  int bubbleCount() const { return count_; }

  void setDelegate(std::weak_ptr<BubbleMenuDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<BubbleMenuDelegate> delegate() const { return delegate_.lock(); }

  // Covers view's bounds and puts the bubbles in place. A menu already showing moves there.
  void showInView(View* view, bool animated);
  void hide(bool animated);
  bool isShowing() const { return showing_; }

  // The bubbles in index order (empty until shown).
  const std::vector<std::shared_ptr<Button>>& bubbles() const { return bubbles_; }

 protected:
  void describeSelf(std::string& out) const override;

 private:
  void bubbleTapped(Object* sender);
  void backgroundTapped();
  void finishHiding();

  Point centre_;
  double radius_, bubbleRadius_;
  int count_;
  std::weak_ptr<BubbleMenuDelegate> delegate_;
  std::vector<std::shared_ptr<Button>> bubbles_;
  std::shared_ptr<TapGestureRecognizer> backgroundTap_;
  bool showing_ = false;
  unsigned long shows_ = 0;
};

}  // namespace ui
