#pragma once
// The navigation controller: a stack of screens and one shared navigation bar that screens hide,
// show and style in their appearance callbacks.
//
// Appearance order on push, pop, pop to root and setting the stack: the arriving screen's view
// loads first (when not loaded yet), then the leaving screen's viewWillDisappear, then the arriving
// screen's viewWillAppear; after the transition (kTransitionDuration when animated, the next turn
// of the main queue otherwise) the leaving screen's viewDidDisappear, then the arriving screen's
// viewDidAppear. Screens taken off the stack are released after their viewDidDisappear, when
// nobody else holds them. Screens between the top and the arriving one hear nothing.
#include <memory>
#include <vector>

#include "platform/ui/view_controller.h"

namespace ui {

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

class NavigationBar : public View {
 public:
  explicit NavigationBar(const Rect& frame = {}) : View(frame) {}

  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle s) { barStyle_ = s; }
  const Color& barTintColor() const { return barTint_; }
  void setBarTintColor(const Color& c) { barTint_ = c; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }
  // Title text attributes: the title's colour and font size (0: the platform's default).
  const Color& titleColor() const { return titleColor_; }
  void setTitleColor(const Color& c) { titleColor_ = c; }
  double titleFontSize() const { return titleFontSize_; }
  void setTitleFontSize(double s) { titleFontSize_ = s; }
  const ImagePtr& backgroundImage() const { return background_; }
  void setBackgroundImage(ImagePtr img) { background_ = std::move(img); }
  const ImagePtr& shadowImage() const { return shadow_; }
  void setShadowImage(ImagePtr img) { shadow_ = std::move(img); }

 private:
  BarStyle barStyle_ = BarStyle::Default;
  Color barTint_ = Color::clearColor();
  bool translucent_ = true;
  Color titleColor_ = Color::blackColor();
  double titleFontSize_ = 0;
  ImagePtr background_, shadow_;
};

class NavigationController : public ViewController {
 public:
  static constexpr double kTransitionDuration = 0.35;
  static constexpr double kBarHeight = 44;
  static constexpr double kStatusBarHeight = 20;

  explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);

  // A null screen is refused (with a message on standard error): a screen that could not be made
  // never breaks the stack.
  virtual void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
  std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* vc, bool animated);
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  std::shared_ptr<ViewController> topViewController() const;

  NavigationBar& navigationBar() { return *bar_; }
  const std::shared_ptr<NavigationBar>& navigationBarPtr() const { return bar_; }
  bool isNavigationBarHidden() const { return bar_->isHidden(); }
  void setNavigationBarHidden(bool hidden, bool animated = false);

  bool isInteractivePopGestureEnabled() const { return interactivePop_; }
  void setInteractivePopGestureEnabled(bool e) { interactivePop_ = e; }

  // The left item the bar shows for the top screen: its own, else a back button that pops (when a
  // screen lies below it and it does not hide the back button), else none.
  virtual std::shared_ptr<BarButtonItem> visibleLeftBarButtonItem();
  virtual std::shared_ptr<BarButtonItem> visibleRightBarButtonItem();
  // Transitions whose did-callbacks have not run yet.
  int transitionsInFlight() const { return inFlight_; }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  void adopt(const std::shared_ptr<ViewController>& vc);
  void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated,
                  std::vector<std::shared_ptr<ViewController>> removed);
  void installTopView();
  void adjustInsets(ViewController& vc);
  bool onScreen() const;

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<BarButtonItem> backItem_;
  bool interactivePop_ = true;
  int inFlight_ = 0;
};

}  // namespace ui
