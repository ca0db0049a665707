#include "shell/register_screens.h"

#include "platform/ui/storyboard.h"
#include "shell/LeftMenuViewController.h"
#include "shell/RightMenuViewController.h"
#include "shell/UserListTableViewCell.h"

void registerShellScreens() {
  UserListTableViewCell::registerNib();
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, "LeftMenuViewController",
                                         [] { return std::make_shared<LeftMenuViewController>(); });
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, "RightMenuViewController",
                                         [] { return std::make_shared<RightMenuViewController>(); });
}
