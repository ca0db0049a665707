#include "home/register_screens.h"

#include "platform/ui/storyboard.h"

void registerHomeScreens() {
}
