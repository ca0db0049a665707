#include "automation/register_screens.h"

#include "platform/ui/storyboard.h"

void registerAutomationScreens() {
}
