#include "platform/ui/view_controller.h"

#include "platform/foundation/main_queue.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace ui {

std::shared_ptr<BarButtonItem> BarButtonItem::initWithImage(ImagePtr image, Style style, ActionFn action) {
  auto i = std::make_shared<BarButtonItem>();
  i->kind_ = Kind::Image;
  i->image_ = std::move(image);
  i->style_ = style;
  i->action_ = std::move(action);
  return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::initWithTitle(std::string title, Style style, ActionFn action) {
  auto i = std::make_shared<BarButtonItem>();
  i->kind_ = Kind::Title;
  i->title_ = std::move(title);
  i->style_ = style;
  i->action_ = std::move(action);
  return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::initWithBarButtonSystemItem(SystemItem item, ActionFn action) {
  auto i = std::make_shared<BarButtonItem>();
  i->kind_ = Kind::System;
  i->systemItem_ = item;
  i->action_ = std::move(action);
  return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::initWithCustomView(std::shared_ptr<View> view) {
  auto i = std::make_shared<BarButtonItem>();
  i->kind_ = Kind::CustomView;
  i->customView_ = std::move(view);
  return i;
}

bool BarButtonItem::tap() {
  if (!enabled_ || !action_ || kind_ == Kind::CustomView) return false;
  auto keep = shared_from_this();
  auto action = action_;
  action(this);
  return true;
}

ViewController::~ViewController() {
  if (view_) view_->viewController_.reset();
}

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::mainScreen().bounds()));
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> v) {
  if (view_) view_->viewController_.reset();
  view_ = std::move(v);
  if (view_) view_->viewController_ = shared_from_this();
}

void ViewController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen().bounds());
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
}

void ViewController::setTitle(std::string t) {
  title_ = t;
  navigationItem_.setTitle(std::move(t));
}

ViewController* ViewController::parentViewController() const {
  return dynamic_cast<ViewController*>(parent_.lock().get());
}

NavigationController* ViewController::navigationController() const {
  for (auto* p = parentViewController(); p; p = p->parentViewController()) {
    if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
  }
  return nullptr;
}

Responder* ViewController::nextResponder() const {
  if (view_ && view_->superview()) return view_->superview();
  return parentViewController();
}

void ViewController::presentViewController(const std::shared_ptr<AlertController>& alert, bool,
                                           std::function<void()> completion) {
  if (!alert) return;
  alert->show();
  if (completion) fnd::MainQueue::main().post(std::move(completion));
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared) return;
    view();
    appearance_ = AppearanceState::Appearing;
    viewWillAppear(animated);
  } else {
    if (appearance_ == AppearanceState::Disappearing || appearance_ == AppearanceState::Disappeared) return;
    appearance_ = AppearanceState::Disappearing;
    viewWillDisappear(animated);
  }
}

void ViewController::endAppearanceTransition(bool animated) {
  if (appearance_ == AppearanceState::Appearing) {
    appearance_ = AppearanceState::Appeared;
    viewDidAppear(animated);
  } else if (appearance_ == AppearanceState::Disappearing) {
    appearance_ = AppearanceState::Disappeared;
    viewDidDisappear(animated);
  }
}

}  // namespace ui
