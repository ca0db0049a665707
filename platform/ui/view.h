#pragma once
// Views: geometry (frame, bounds with its origin, center, transform), look (alpha, hidden,
// background colour, layer), tags, the view tree, hit-testing, point conversion and describe().
//
// Geometry follows the phone: a view is placed by its center (in the superview's bounds
// coordinates), its bounds and its transform, which turns and scales the view about its center.
// frame is derived from them (the smallest rectangle holding the transformed bounds).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/layer.h"
#include "platform/ui/responder.h"

namespace ui {

class ViewController;
class Window;
class GestureRecognizer;
class LayoutConstraint;

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

class View : public Responder {
 public:
  explicit View(const Rect& frame = {});
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The class name as written in the code ("ui::Label", "MyButton").
  std::string className() const;

  // Geometry.
  Rect frame() const;
  void setFrame(const Rect& frame);
  const Rect& bounds() const { return bounds_; }
  void setBounds(const Rect& bounds) { bounds_ = bounds; }
  Point center() const { return center_; }
  void setCenter(Point c) { center_ = c; }
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& t) { transform_ = t; }

  // Look.
  double alpha() const { return alpha_; }
  void setAlpha(double a);
  bool isHidden() const { return hidden_; }
  void setHidden(bool h) { hidden_ = h; }
  const Color& backgroundColor() const { return layer_->backgroundColor; }
  void setBackgroundColor(const Color& c) { layer_->backgroundColor = c; }
  const Color& tintColor() const { return tintColor_; }
  void setTintColor(const Color& c) { tintColor_ = c; }
  bool clipsToBounds() const { return layer_->masksToBounds; }
  void setClipsToBounds(bool c) { layer_->masksToBounds = c; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode m) { contentMode_ = m; }
  Layer& layer() const { return *layer_; }
  const std::shared_ptr<Layer>& layerPtr() const { return layer_; }

  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }

  // The tree. Adding a view that has a superview moves it.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
  void insertSubviewAboveSubview(const std::shared_ptr<View>& view, const View* sibling);
  void insertSubviewBelowSubview(const std::shared_ptr<View>& view, const View* sibling);
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void removeFromSuperview();
  bool isDescendantOfView(const View* view) const;
  // This view or the first descendant (depth first, in subview order) with that tag.
  View* viewWithTag(long tag);
  Window* window() const;
  // The screen whose root view this is, if any.
  ViewController* viewController() const;

  // Coordinates. A null view means the window's coordinates (the root of the tree).
  Point convertPoint(Point p, const View* toView) const;
  Point convertPointFrom(Point p, const View* fromView) const;
  Rect convertRect(const Rect& r, const View* toView) const;

  // Hit-testing, as the phone does it: hidden views, views that do not take touches and views
  // with alpha below 0.01 are skipped with their subviews; later subviews are in front.
  virtual View* hitTest(Point p, const Event* event);
  virtual bool pointInside(Point p, const Event* event) const;
  // Whether touches may land on this view (controls also need to be enabled).
  virtual bool receivesTouches() const;

  // Gesture recognisers attached to this view (a recogniser attached elsewhere moves here).
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  void removeGestureRecognizer(const GestureRecognizer* g);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  // Whether a touch that begins on this view (or below it) may go to g, a recogniser of one of its
  // ancestors. Controls refuse single taps (their own tap wins); see gesture_recognizer.h.
  virtual bool allowsAncestorRecognizer(const GestureRecognizer& g) const;

  // The constraints set on this view (by its screen's layout); see layout_constraint.h.
  void addConstraint(std::shared_ptr<LayoutConstraint> c) { constraints_.push_back(std::move(c)); }
  const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }

  // Ends editing of the first responder inside this view (the keyboard goes away).
  bool endEditing(bool force);

  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();

  // What the view shows, for tests and the probe: its text and its image (none by default).
  virtual std::string shownText() const { return {}; }
  virtual ImagePtr shownImage() const { return nullptr; }

  // A text tree of this view and its subviews, one line per view.
  std::string describe() const;

  Responder* nextResponder() const override;

  // Runs changes at once (the changed properties take their end values) and the completion after
  // the duration on the main queue, with finished = true.
  static void animateWithDuration(double seconds, const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = {});
  static void animateWithDuration(double seconds, double delay, const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion);

 protected:
  // One line of describe() after the class name and frame.
  virtual void describeSelf(std::string& out) const;
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}

 private:
  friend class ViewController;
  void notifyMovedToWindow();
  void describeInto(std::string& out, int depth) const;
  Point toSuperview(Point p) const;
  Point fromSuperview(Point p) const;

  Point center_;
  Rect bounds_;
  AffineTransform transform_;
  double alpha_ = 1;
  bool hidden_ = false;
  bool userInteractionEnabled_ = true;
  long tag_ = 0;
  Color tintColor_ = Color::colorWithRed(0, 122.0 / 255, 1);
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  std::shared_ptr<Layer> layer_;
  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  std::weak_ptr<Responder> viewController_;
};

template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace ui
