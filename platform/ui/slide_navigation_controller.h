#pragma once
// The slide-out menu navigation controller: the application's navigation controller, with a left
// and a right menu screen that it reveals beside the front screen.
//
// - A menu is revealed only when the front screen (the top of the stack) asks for that side
//   (SlideNavigationControllerDelegate); open, toggle and the pan refuse otherwise.
// - Revealing moves the front (bar and screen) aside so that slideOffset points of it stay in view
//   (the menu shows in the rest), over kMenuAnimationDuration. A menu's view loads on its first
//   reveal; the menu gets viewWillAppear when it starts to show and viewDidAppear when it is open,
//   viewWillDisappear and viewDidDisappear when it closes. The front screen hears none of this.
// - The pan recogniser sits on the controller's view and is listed among its recognisers (screens
//   disable and enable it). It begins only for a mostly sideways drag towards a menu the front
//   screen asks for (or, with a menu open, to close it), so drags on wheels, sliders, pickers and
//   lists go to them. Let go past half the way, the menu opens; otherwise it closes.
// - A push while a menu is open or closing waits: the menu closes, then the screens pushed in the
//   meantime are pushed in the order they came. A push made while the menu is already closing joins
//   that close (it does not start another); while pushes wait, no menu opens (openMenu and the
//   toggles refuse, the pan does not begin).
// - popToRootAndSwitchToViewController: when a screen of the same class is already in front (and
//   avoidSwitchingToSameClassViewController), it only closes the menu and drops the given screen;
//   otherwise the stack becomes the root and the given screen (the root alone when it is the
//   root), the menu closes, then the completion runs.
// - The bar items set on the controller go on screens that ask for that side's menu and have no
//   item of their own on that side.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/navigation_controller.h"

namespace ui {

enum class MenuSide { Left, Right };

class SlideNavigationControllerDelegate {
 public:
  virtual ~SlideNavigationControllerDelegate() = default;
  virtual bool shouldDisplayLeftMenu() { return false; }
  virtual bool shouldDisplayRightMenu() { return false; }
};

struct MenuRevealAnimation {
  enum class Kind { None, Slide, Fade, Scale, ScaleAndFade };
  Kind kind = Kind::Slide;
  Color fadeColor = Color::blackColor();
  double maxFadeAlpha = 0.8;
  double minScale = 0.8;
};

class SlideNavigationController : public NavigationController {
 public:
  static constexpr double kMenuAnimationDuration = 0.3;

  explicit SlideNavigationController(std::shared_ptr<ViewController> root = nullptr);
  ~SlideNavigationController() override;

  // The controller made last that is still alive (null when none).
  static SlideNavigationController* sharedInstance();

  const std::shared_ptr<ViewController>& leftMenu() const { return left_; }
  void setLeftMenu(std::shared_ptr<ViewController> menu);
  const std::shared_ptr<ViewController>& rightMenu() const { return right_; }
  void setRightMenu(std::shared_ptr<ViewController> menu);
  const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return leftItem_; }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { leftItem_ = std::move(item); }
  const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return rightItem_; }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { rightItem_ = std::move(item); }

  // How much of the front stays in view beside an open menu (points).
  double portraitSlideOffset() const { return portraitOffset_; }
  void setPortraitSlideOffset(double o) { portraitOffset_ = o; }
  double landscapeSlideOffset() const { return landscapeOffset_; }
  void setLandscapeSlideOffset(double o) { landscapeOffset_ = o; }
  const MenuRevealAnimation& menuRevealAnimation() const { return animation_; }
  void setMenuRevealAnimation(const MenuRevealAnimation& a) { animation_ = a; }
  // Width of the bands along the screen's edges where a drag may open a menu; 0: anywhere.
  double panGestureSideOffset() const { return sideOffset_; }
  void setPanGestureSideOffset(double o) { sideOffset_ = o; }
  bool avoidSwitchingToSameClassViewController() const { return avoidSameClass_; }
  void setAvoidSwitchingToSameClassViewController(bool a) { avoidSameClass_ = a; }
  bool enableShadow() const { return shadow_; }
  void setEnableShadow(bool s) { shadow_ = s; }
  bool enableSwipeGesture() const { return swipe_; }
  void setEnableSwipeGesture(bool s);
  const std::shared_ptr<PanGestureRecognizer>& panRecognizer() const { return pan_; }

  bool isMenuOpen() const { return state_ == MenuState::Open || state_ == MenuState::Opening; }
  // The side shown or being shown, if any.
  std::optional<MenuSide> visibleMenuSide() const;
  // The front's horizontal displacement now (0 when closed).
  double frontOffset();
  // Whether the front screen asks for that side's menu (and the menu is set).
  bool shouldDisplayMenu(MenuSide side);

  // False (and no completion) when the front screen does not ask for that side, or while a push
  // waits for the menu to close.
  bool openMenu(MenuSide side, std::function<void()> completion = {});
  // Runs the completion once the menu has closed (at once when none is open). A finger dragging the
  // front loses its drag.
  void closeMenuWithCompletion(std::function<void()> completion = {});
  void toggleLeftMenu();
  void toggleRightMenu();
  void popToRootAndSwitchToViewController(const std::shared_ptr<ViewController>& vc, bool withSlideOutAnimation,
                                          std::function<void()> completion = {});

  void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) override;
  std::shared_ptr<BarButtonItem> visibleLeftBarButtonItem() override;
  std::shared_ptr<BarButtonItem> visibleRightBarButtonItem() override;
  void loadView() override;

 private:
  enum class MenuState { Closed, Opening, Open, Closing, Dragging };
  class MenuPan;
  double revealDistance() const;
  std::shared_ptr<ViewController> menu(MenuSide side) const { return side == MenuSide::Left ? left_ : right_; }
  void prepareMenu(MenuSide side);
  void placeFront(double x);
  void finishOpen(std::function<void()> completion);
  void finishClose(std::function<void()> completion);
  bool panShouldBegin(PanGestureRecognizer& pan);
  void handlePan(PanGestureRecognizer& pan);
  void flushPendingPushes();

  std::shared_ptr<ViewController> left_, right_;
  std::shared_ptr<BarButtonItem> leftItem_, rightItem_;
  double portraitOffset_ = 60, landscapeOffset_ = 60, sideOffset_ = 0;
  MenuRevealAnimation animation_;
  bool avoidSameClass_ = false, shadow_ = true, swipe_ = true;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<View> fade_;
  MenuState state_ = MenuState::Closed;
  MenuSide side_ = MenuSide::Left;
  unsigned generation_ = 0;
  bool dragStartedOpen_ = false;
  std::vector<std::function<void()>> closeCompletions_;
  std::vector<std::pair<std::shared_ptr<ViewController>, bool>> pendingPushes_;
};

}  // namespace ui
