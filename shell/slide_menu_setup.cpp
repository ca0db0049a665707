/*
 * Applies the menu settings to the given controller in one pass.
 */
#include "shell/slide_menu_setup.h"

#include "platform/ui/window.h"

void setUpSlideNavigationController(ui::SlideNavigationController& controller) {
  // A screen 320 points wide gives 128. The width is read once, so a later change of it does not
  // reach these offsets.
  const double offset = ui::Screen::mainScreen().bounds().width() * 2 / 5;
  controller.setPortraitSlideOffset(offset);
  controller.setLandscapeSlideOffset(offset);
  ui::MenuRevealAnimation reveal;
  reveal.kind = ui::MenuRevealAnimation::Kind::ScaleAndFade;
  reveal.fadeColor = ui::Color::blackColor();
  reveal.maxFadeAlpha = 0.6;
  reveal.minScale = 0.8;
  controller.setMenuRevealAnimation(reveal);
  controller.setPanGestureSideOffset(0);
  controller.setAvoidSwitchingToSameClassViewController(true);
  controller.setEnableShadow(true);
  controller.setEnableSwipeGesture(true);
}
