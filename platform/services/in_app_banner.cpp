/*
 * Shows one banner at a time and keeps it in a single shared slot, showing(). show() dismisses the
 * previous banner, adds the new one to the key window and starts a hide timer; the timer ends in
 * dismiss(), while a tap cancels it and runs the action.
 */
#include "platform/services/in_app_banner.h"

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/window.h"

namespace svc {

namespace {
std::shared_ptr<InAppBanner>& showing() {
  static std::shared_ptr<InAppBanner> b;
  // The static initialiser registers the reset hook once, on the first use of the slot by
  // whichever method comes first.
  static const bool hooked = [] {
    ui::Application::sharedApplication().addResetHook(InAppBanner::resetForTesting);
    return true;
  }();
  (void)hooked;
  return b;
}
}  // namespace

InAppBanner::InAppBanner(const ui::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::colorWithWhite(0.1, 0.9));
  // With a window 375 wide, the label is 351 wide and 40 high.
  label_ = std::make_shared<ui::Label>(ui::Rect{12, 20, frame.width() - 24, frame.height() - 24});
  label_->setTextColor(ui::Color::whiteColor());
  label_->setFont(ui::Font::systemFontOfSize(14));
  label_->setNumberOfLines(2);
}

std::shared_ptr<InAppBanner> InAppBanner::show(const std::string& text, TapAction tapAction) {
  if (auto old = showing()) old->dismiss();
  auto window = ui::Application::sharedApplication().keyWindow();
  if (!window) return nullptr;
  auto banner = std::make_shared<InAppBanner>(ui::Rect{0, 0, window->bounds().width(), kHeight});
  banner->addSubview(banner->label_);
  banner->label_->setText(text);
  banner->action_ = std::move(tapAction);
  // The tap handler and the timer hold the banner weakly, so neither keeps it alive after it is
  // dismissed.
  std::weak_ptr<InAppBanner> weak = banner;
  auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::Object*) {
    if (auto b = weak.lock()) b->tapped();
  });
  banner->addGestureRecognizer(tap);
  window->addSubview(banner);
  showing() = banner;
  banner->hide_ = fnd::MainQueue::main().postAfter(
      std::chrono::duration_cast<fnd::Duration>(std::chrono::duration<double>(kShowSeconds)), [weak] {
        if (auto b = weak.lock()) b->dismiss();
      });
  return banner;
}

std::shared_ptr<InAppBanner> InAppBanner::current() { return showing(); }

void InAppBanner::resetForTesting() {
  auto& b = showing();
  if (b) {
    b->hide_.cancel();
    b->removeFromSuperview();
  }
  b.reset();
}

void InAppBanner::dismiss() {
  hide_.cancel();
  // Keeps the banner alive while the window and the slot let go of it.
  auto self = std::static_pointer_cast<InAppBanner>(shared_from_this());
  removeFromSuperview();
  // Dismissing an older banner must not clear a newer one from the slot.
  if (showing() == self) showing().reset();
}

void InAppBanner::tapped() {
  hide_.cancel();
  // The action may dismiss the banner; this reference keeps the object valid until the action
  // returns.
  auto self = std::static_pointer_cast<InAppBanner>(shared_from_this());
  if (action_) action_(*this);
}

}  // namespace svc
