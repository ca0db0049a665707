#pragma once
// Screens (view controllers): a lazily loaded root view, a title and navigation item, and the
// appearance callbacks, called by the navigation controller and the window in the phone's order.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace ui {

class AlertController;
class NavigationController;
class Storyboard;

class BarButtonItem : public Object, public std::enable_shared_from_this<BarButtonItem> {
 public:
  enum class Style { Plain, Bordered, Done };
  enum class SystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply,
                          Action, Organize, Bookmarks, Search, Refresh, Stop, Camera, Trash, Play,
                          Pause, Rewind, FastForward, Undo, Redo };
  enum class Kind { Image, Title, System, CustomView };

  static std::shared_ptr<BarButtonItem> initWithImage(ImagePtr image, Style style, ActionFn action);
  static std::shared_ptr<BarButtonItem> initWithTitle(std::string title, Style style, ActionFn action);
  static std::shared_ptr<BarButtonItem> initWithBarButtonSystemItem(SystemItem item, ActionFn action);
  static std::shared_ptr<BarButtonItem> initWithCustomView(std::shared_ptr<View> view);

  Kind kind() const { return kind_; }
  Style style() const { return style_; }
  SystemItem systemItem() const { return systemItem_; }
  const ImagePtr& image() const { return image_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const std::shared_ptr<View>& customView() const { return customView_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  const Color& tintColor() const { return tint_; }
  void setTintColor(const Color& c) { tint_ = c; }
  long tag() const { return tag_; }
  void setTag(long t) { tag_ = t; }
  // A tap on the item in the bar: runs its action when enabled (a custom view takes its own
  // touches instead). Returns whether an action ran.
  bool tap();
  void setAction(ActionFn action) { action_ = std::move(action); }

 private:
  Kind kind_ = Kind::Title;
  Style style_ = Style::Plain;
  SystemItem systemItem_ = SystemItem::Done;
  ImagePtr image_;
  std::string title_;
  std::shared_ptr<View> customView_;
  bool enabled_ = true;
  Color tint_ = Color::clearColor();
  long tag_ = 0;
  ActionFn action_;
};

class NavigationItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); }
  const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> i, bool animated = false) {
    (void)animated;
    left_ = std::move(i);
  }
  const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> i, bool animated = false) {
    (void)animated;
    right_ = std::move(i);
  }
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool h) { hidesBack_ = h; }

 private:
  std::string title_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<BarButtonItem> left_, right_;
  bool hidesBack_ = false;
};

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

class ViewController : public Responder {
 public:
  ViewController() = default;
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The root view, loaded on first access: loadView, then viewDidLoad. The screen must be owned by
  // a shared_ptr by then.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> v);

  // Makes the root view: a plain view of the main screen's size unless a subclass builds its own.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void didReceiveMemoryWarning() {}

  // The title also names the navigation item, as on the phone.
  const std::string& title() const { return title_; }
  void setTitle(std::string t);
  NavigationItem& navigationItem() { return navigationItem_; }

  // The navigation controller this screen is in (itself excluded), if any.
  NavigationController* navigationController() const;
  ViewController* parentViewController() const;
  // The storyboard the screen came from (null for screens made in code), and its identifier there.
  std::shared_ptr<Storyboard> storyboard() const { return storyboard_.lock(); }
  const std::string& storyboardIdentifier() const { return storyboardIdentifier_; }

  bool automaticallyAdjustsScrollViewInsets() const { return adjustsInsets_; }
  void setAutomaticallyAdjustsScrollViewInsets(bool a) { adjustsInsets_ = a; }

  AppearanceState appearanceState() const { return appearance_; }

  // Presents an alert controller. Alerts run no appearance callbacks of any screen.
  void presentViewController(const std::shared_ptr<AlertController>& alert, bool animated,
                             std::function<void()> completion = {});
  // Presents a screen modally over the whole window, from the screen at the root of this one's
  // containers (or the screen it presents already, if any). The covered screen gets
  // viewWillDisappear and the presented one viewWillAppear at once, their did-callbacks and then
  // the completion after kPresentationDuration (animated) or on the next turn of the main queue.
  // A null screen, or one that is shown already, is refused with a message on standard error.
  void presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                             std::function<void()> completion = {});
  // Takes down the screen this one presents (or, for a presented screen, itself), with the
  // callbacks in the opposite direction; the completion runs when it is gone.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  ViewController* presentingViewController() const;
  static constexpr double kPresentationDuration = 0.4;

  // Called after viewWillAppear on every appearance, for screens that set constraint constants.
  virtual void updateViewConstraints() {}

  Responder* nextResponder() const override;

  // Appearance transitions, for containers (navigation controller, window): they run the callbacks
  // and keep appearanceState, so no screen hears the same step twice.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition(bool animated);

 protected:
  friend class NavigationController;
  friend class Storyboard;
  friend class Window;
  std::weak_ptr<Responder> parent_;

 private:
  std::shared_ptr<View> view_;
  std::string title_;
  NavigationItem navigationItem_;
  std::weak_ptr<Storyboard> storyboard_;
  std::string storyboardIdentifier_;
  bool adjustsInsets_ = true;
  AppearanceState appearance_ = AppearanceState::Disappeared;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<Responder> presenting_;
};

}  // namespace ui
