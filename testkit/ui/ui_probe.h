#pragma once
// The UI probe: a key window on virtual time, and the hands and eyes of screen tests. It finds views
// by tag, text, image name and class inside a screen or the window, and taps, types, ends editing
// and slides through the same paths a finger and the keyboard take. It reads alerts and taps their
// buttons, the navigation stack, and the window HUD (by the class names of its views).
//
// Each action runs the main queue until idle afterwards (virtual time stands still; advance() moves
// it). Failed actions (a view that is hidden, covered or disabled, a tap on the screen while an
// alert is up, an alert button that does not exist) report a test failure with the window's
// description and return false. tapAt(), drag() and touchSequence() are raw touches on the window.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/ui/alert.h"
#include "platform/ui/bubble_menu.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/slide_navigation_controller.h"
#include "platform/ui/slider.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace testkit {

struct HudState {
  bool installed = false;  // the HUD's views are in the window
  bool showing = false;    // its plate is not fully transparent
  bool busy = false;       // the spinner runs
  std::string text;
  std::string imageName;   // "HUD_YES", "HUD_NO" or empty
};

class UiProbe {
 public:
  UiProbe();
  ~UiProbe();
  UiProbe(const UiProbe&) = delete;
  UiProbe& operator=(const UiProbe&) = delete;

  ui::Window& window() { return *window_; }
  const std::shared_ptr<ui::Window>& windowPtr() const { return window_; }
  fnd::VirtualTime& time() { return time_; }

  // Time.
  void advance(double seconds);
  void runUntilIdle();
  // Runs the main queue (work posted by other threads, sockets, timers due) in real time until done()
  // holds; after realTimeout it reports a test failure describing the window and returns false.
  // Virtual time stands still meanwhile.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds realTimeout = std::chrono::seconds(5));

  // Screens. show() puts a navigation controller with root as its root screen into the window.
  // topScreen() is the front screen: that of a screen presented modally when there is one, else
  // the top of the window's navigation stack, else the window's root.
  std::shared_ptr<ui::NavigationController> show(std::shared_ptr<ui::ViewController> root);
  void setRoot(std::shared_ptr<ui::ViewController> root);
  ui::NavigationController* navigation() const;
  std::shared_ptr<ui::ViewController> topScreen() const;
  template <class T>
  std::shared_ptr<T> top() const {
    return std::dynamic_pointer_cast<T>(topScreen());
  }
  // The screen presented modally over the window's root (the last of a chain), if any.
  std::shared_ptr<ui::ViewController> presentedScreen() const;
  // The image picker that is up: the user picks a photo or cancels.
  bool pickImage(ui::ImagePtr image);
  bool cancelImagePicker();
  // The application goes to the background or comes back (the queue runs idle afterwards).
  void enterBackground();
  void enterForeground();

  // The class names of the stack's screens, bottom first.
  std::vector<std::string> stackClassNames() const;
  std::size_t stackDepth() const;

  // Finding. root null: the whole window. The search is depth first, in subview order.
  ui::View* findByTag(long tag, ui::View* root = nullptr) const;
  ui::View* findByText(const std::string& text, ui::View* root = nullptr) const;
  ui::View* findByImage(const std::string& imageName, ui::View* root = nullptr) const;
  ui::View* findByClassName(const std::string& className, ui::View* root = nullptr) const;
  template <class T>
  std::vector<T*> findAll(ui::View* root = nullptr) const {
    std::vector<T*> out;
    walk(root, [&](ui::View* v) {
      if (auto* t = dynamic_cast<T*>(v)) out.push_back(t);
      return false;
    });
    return out;
  }
  template <class T>
  T* find(ui::View* root = nullptr) const {
    auto all = findAll<T>(root);
    return all.empty() ? nullptr : all.front();
  }
  template <class T>
  T* byTag(long tag, ui::View* root = nullptr) const {
    return dynamic_cast<T*>(findByTag(tag, root));
  }
  // Whether a tap at the view's centre would reach it (or one of its subviews, or, for a view that
  // takes no touches itself such as a label, the view below it). Never while an alert is up: an
  // alert takes every touch until one of its buttons is tapped.
  bool isTappable(ui::View* v) const;

  // Acting.
  bool tap(ui::View* v);
  bool tapText(const std::string& text, ui::View* root = nullptr);
  bool tapTag(long tag, ui::View* root = nullptr);
  // A touch at a window point: began then ended, or a whole gesture of points.
  ui::View* tapAt(ui::Point windowPoint);
  ui::View* drag(const std::vector<ui::Point>& windowPoints);
  // Typing goes through the keyboard path; the field is tapped first when it is not editing.
  bool type(ui::TextField* field, const std::string& text);
  bool type(ui::TextView* view, const std::string& text);
  bool deleteBackward(ui::TextField* field, int count = 1);
  bool pressReturn(ui::TextField* field);
  // Ends editing in the window (the keyboard goes away).
  void endEditing();
  // Drags the slider's thumb to value and lifts inside the slider (or outside when liftInside is
  // false).
  bool slide(ui::Slider* slider, double value, bool liftInside = true);
  // Touch sequences in virtual time: each step happens `at` seconds after the first (time moves
  // between steps, so timers such as a long press's or a double tap's fire on the way); the queue
  // runs idle after each step. Returns the views hit by fingers that began.
  struct TouchStep {
    double at = 0;
    std::vector<ui::Window::TouchInput> fingers;
  };
  std::vector<ui::View*> touchSequence(const std::vector<TouchStep>& steps);
  // Gestures on a view, starting at its centre. The view must be touchable there.
  bool longPress(ui::View* v, double seconds = 2.5);
  bool doubleTap(ui::View* v);
  // A quick one-finger swipe (0.2 s) of distance points in one ui::SwipeGestureRecognizerDirection.
  bool swipe(ui::View* v, unsigned direction, double distance = 120);
  // Two fingers 100 points apart, moved to 100 * scale apart.
  bool pinch(ui::View* v, double scale);
  // A slow one-finger drag by (dx, dy) in window points, in steps.
  bool pan(ui::View* v, double dx, double dy, int steps = 5);

  // Lists. tapRow scrolls the row into view as a finger would, then taps the cell where no control
  // of its own takes the touch. pullToRefresh drags the content down far enough and lets go.
  bool tapRow(ui::TableView* table, ui::IndexPath path);
  bool pullToRefresh(ui::ScrollView* scrollView);
  bool tapItem(ui::CollectionView* collection, ui::IndexPath path);
  // The texts the visible rows show in their text labels (or first label), top down.
  std::vector<std::string> rowTexts(ui::TableView* table) const;

  // Pickers: turns a wheel by dragging it until row sits under the indicator (the picker's
  // delegate hears didSelectRow as from a finger); pickTime turns a date picker's hour, then its
  // minute wheel.
  bool pickRow(ui::PickerView* picker, long row, long component);
  bool pickTime(ui::DatePicker* picker, int hour, int minute);

  // The slide-out menus: the window's root when it is a slide navigation controller. revealMenu
  // drags the front screen sideways as a finger would (from its left part to reveal the left menu,
  // from its right part for the right one) and lets the reveal animation finish; it returns
  // whether that menu is open afterwards.
  ui::SlideNavigationController* slideNavigation() const;
  bool revealMenu(ui::MenuSide side);

  bool tapLeftBarButton();
  bool tapRightBarButton();

  // Alerts.
  std::shared_ptr<ui::Alert> alert() const;
  std::size_t alertCount() const;
  std::string alertTitle() const;
  std::string alertMessage() const;
  bool tapAlertButton(const std::string& title);
  bool tapAlertButtonAtIndex(std::size_t index);

  HudState hud() const;

  // The progress indicator showing in root (the whole window when null; the front one when
  // several show), or null.
  ui::ProgressIndicatorView* progressIndicator(ui::View* root = nullptr) const;
  // The bubble menu showing in root, or null; tapBubble taps its bubble `index` as a finger would.
  ui::BubbleMenu* bubbleMenu(ui::View* root = nullptr) const;
  bool tapBubble(std::size_t index, ui::View* root = nullptr);

  std::string describe() const { return window_->describe(); }

 private:
  void walk(ui::View* root, const std::function<bool(ui::View*)>& visit) const;
  ui::View* first(ui::View* root, const std::function<bool(ui::View*)>& match) const;
  bool tapBarItem(const std::shared_ptr<ui::BarButtonItem>& item, const char* which);
  ui::Point windowCenterOf(ui::View* v) const;
  bool reaches(ui::View* hit, ui::View* v) const;
  // Reports a failure of the action when an alert is up.
  bool blockedByAlert(const char* action) const;

  fnd::VirtualTime time_;
  std::shared_ptr<ui::Window> window_;
};

}  // namespace testkit
