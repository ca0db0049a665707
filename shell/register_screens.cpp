#include "shell/register_screens.h"

#include "platform/ui/storyboard.h"
#include "shell/UserListTableViewCell.h"

void registerShellScreens() {
  UserListTableViewCell::registerNib();
}
