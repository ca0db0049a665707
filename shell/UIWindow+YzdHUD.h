#pragma once
// The window HUD: one small heads-up display in the middle of the window, shared by every screen.
//   Type 0: a busy spinner with a text, until a later call of Type 1, 2 or 3.
//   Type 1: a tick ("HUD_YES") with a text that grows in, stays and fades out by itself.
//   Type 2: the same with a cross ("HUD_NO").
//   Type 3: fades out whatever shows.
// The four views are process-wide and placed in the window by the first call, which also fixes
// their position for the rest of the process. Enabled sets the window's user interaction on every
// call (screens pass true, so the HUD never traps the user).
//
// The HUD counts as showing while its plate is not transparent: a busy call while it shows is
// ignored (the first text stays), so is a tick or cross during another tick's or cross's come and
// stay steps. A dismiss, or any later call that is not ignored, cancels the stay and go steps still
// pending from an earlier tick or cross, so they can neither bring back an empty plate nor hide a
// busy HUD shown after them.
//
// Main queue only.
#include <memory>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

class YzdHUDBackgroundView : public ui::NavigationBar {
 public:
  using ui::NavigationBar::NavigationBar;
  static std::shared_ptr<YzdHUDBackgroundView> shareHUDView();
};

class YzdHUDImageView : public ui::ImageView {
 public:
  using ui::ImageView::ImageView;
  static std::shared_ptr<YzdHUDImageView> shareHUDView();
};

class YzdHUDLabel : public ui::Label {
 public:
  using ui::Label::Label;
  static std::shared_ptr<YzdHUDLabel> shareHUDView();
};

class YzdHUDIndicator : public ui::ActivityIndicatorView {
 public:
  using ui::ActivityIndicatorView::ActivityIndicatorView;
  static std::shared_ptr<YzdHUDIndicator> shareHUDView();
};

// The form every screen uses: Bounds 100 x 100 about the window's centre, plate opacity 1, come
// 0.15 s, stay 1.0 s, go 0.15 s. A null window (a screen not in a window) shows nothing.
void showHUDWithText(ui::Window* window, const std::string& text, unsigned type, bool enabled);

void showHUDWithText(ui::Window* window, const std::string& text, unsigned type, bool enabled, const ui::Rect& bounds,
                     ui::Point center, double backgroundAlpha, double comeTime, double stayTime, double goTime);

// The weighted length of a text: 1 for each UTF-16 unit of a character from U+0800 to U+FFFF,
// 0.5 for any other unit, rounded up ("abcd" 2, "abcde" 3).
int textLength(const std::string& text);

// Forgets the HUD's views and its installation. ui::Application::reset() (the UI probe calls it)
// does this too, so each screen test starts with a fresh HUD.
void resetYzdHUDForTesting();
