// How the application's slide navigation controller is set up for the two menus: the front
// screen keeps 2/5 of the screen's width in view beside an open menu (portrait and landscape
// alike), the menu is revealed with scale and fade (black, at most 0.6, scale down to 0.8), a
// swipe may start anywhere, switching to a screen whose class is already in front only closes the
// menu, and the front casts a shadow.
#pragma once

#include "platform/ui/slide_navigation_controller.h"

void setUpSlideNavigationController(ui::SlideNavigationController& controller);
