#pragma once
// The on-screen keyboard. It comes up when a text field or text view becomes first responder and
// goes away when that one resigns (and no other text input takes over). Each change posts, on the
// default notification centre, "UIKeyboardWillChangeFrameNotification" and then
// "UIKeyboardWillShowNotification" or "UIKeyboardWillHideNotification", whose userInfo carries the
// end frame and the animation duration (read them with keyboardFrameEnd() and
// keyboardAnimationDuration()).
#include "platform/foundation/notification_center.h"
#include "platform/ui/geometry.h"

namespace ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

Rect keyboardFrameEnd(const fnd::Notification& n);
double keyboardAnimationDuration(const fnd::Notification& n);

class Keyboard {
 public:
  static constexpr double kHeight = 216;
  static constexpr double kAnimationDuration = 0.25;

  static bool isVisible();
  // The keyboard's frame in screen coordinates: below the screen while hidden.
  static Rect frame();
  static void show();
  static void hide();
  // Forgets the keyboard (tests start each case with it hidden, posting nothing).
  static void reset();

  // While a text input hands the focus to another, the keyboard stays up.
  class Handover {
   public:
    Handover();
    ~Handover();
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;
  };
  static bool inHandover();
};

}  // namespace ui
