/*
 * Keeps one process-wide keyboard state, a visible flag and a count of live handovers, and posts
 * notifications when show() or hide() changes the flag. The flag changes before the post, so an
 * observer that asks for the visibility or the frame already gets the new state. Repeated calls
 * post nothing.
 */
#include "platform/ui/keyboard.h"

#include "platform/ui/window.h"

namespace ui {
namespace {

bool visible = false;
int handovers = 0;

Rect frameFor(bool shown) {
  const Rect screen = Screen::mainScreen().bounds();
  // On a screen 480 high the shown keyboard starts at 480 - 216 = 264; hidden, it starts at 480,
  // just below the bottom edge.
  return {0, shown ? screen.height() - Keyboard::kHeight : screen.height(), screen.width(), Keyboard::kHeight};
}

void post(bool shown) {
  const Rect f = frameFor(shown);
  fnd::Value info = fnd::Value::object();
  info[kKeyboardFrameEndUserInfoKey] = {{"x", f.minX()}, {"y", f.minY()}, {"width", f.width()}, {"height", f.height()}};
  info[kKeyboardAnimationDurationUserInfoKey] = Keyboard::kAnimationDuration;
  auto& center = fnd::NotificationCenter::defaultCenter();
  center.post(kKeyboardWillChangeFrameNotification, nullptr, info);
  center.post(shown ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);
}

}  // namespace

Rect keyboardFrameEnd(const fnd::Notification& n) {
  const fnd::Value& f = fnd::lookup(n.userInfo, kKeyboardFrameEndUserInfoKey);
  return {fnd::asDouble(fnd::lookup(f, "x")), fnd::asDouble(fnd::lookup(f, "y")),
          fnd::asDouble(fnd::lookup(f, "width")), fnd::asDouble(fnd::lookup(f, "height"))};
}

double keyboardAnimationDuration(const fnd::Notification& n) {
  return fnd::asDouble(fnd::lookup(n.userInfo, kKeyboardAnimationDurationUserInfoKey));
}

bool Keyboard::isVisible() { return visible; }
Rect Keyboard::frame() { return frameFor(visible); }

void Keyboard::show() {
  if (visible) return;
  visible = true;
  post(true);
}

void Keyboard::hide() {
  // A hide during a handover is dropped, not postponed: the end of the handover does not hide the
  // keyboard.
  if (!visible || handovers > 0) return;
  visible = false;
  post(false);
}

void Keyboard::reset() {
  visible = false;
  handovers = 0;
}

// A count rather than a flag, so that nested handovers hold the keyboard up until the outermost
// one ends.
Keyboard::Handover::Handover() { ++handovers; }
Keyboard::Handover::~Handover() { --handovers; }
bool Keyboard::inHandover() { return handovers > 0; }

}  // namespace ui
