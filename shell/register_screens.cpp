#include "shell/register_screens.h"

#include "platform/ui/storyboard.h"

void registerShellScreens() {
}
