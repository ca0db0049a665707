/*
 * Ties storyboard identifiers to factories, so that one screen can open another by name without
 * including its header. Each entry hands over a factory rather than a finished screen, and each
 * run of it makes a new instance with fresh state. A screen that is to be opened by name needs its
 * own entry here.
 */
#include "shell/register_screens.h"

#include "platform/ui/storyboard.h"
#include "shell/AboutViewController.h"
#include "shell/LeftMenuViewController.h"
#include "shell/LoginViewController.h"
#include "shell/RightMenuViewController.h"
#include "shell/SettingDetailTableViewController.h"
#include "shell/SettingTableViewController.h"
#include "shell/SignViewController.h"
#include "shell/UserListTableViewCell.h"
#include "shell/UserViewController.h"

void registerShellScreens() {
  UserListTableViewCell::registerNib();
  const std::string main = ui::kMainStoryboardName;
  // The identifier comes from the class itself, so code that opens the screen through the same
  // constant stays in step when the text changes.
  ui::Storyboard::registerViewController(main, SettingTableViewController::kIdentifier,
                                         [] { return std::make_shared<SettingTableViewController>(); });
  ui::Storyboard::registerViewController(main, SettingDetailTableViewController::kIdentifier,
                                         [] { return std::make_shared<SettingDetailTableViewController>(); });
  ui::Storyboard::registerViewController(main, UserViewController::kIdentifier,
                                         [] { return std::make_shared<UserViewController>(); });
  ui::Storyboard::registerViewController(main, AboutViewController::kIdentifier,
                                         [] { return std::make_shared<AboutViewController>(); });
  // The two menus are registered under literal names. Code asking for them must use exactly the
  // same text, and the compiler will not notice a difference.
  ui::Storyboard::registerViewController(main, "LeftMenuViewController",
                                         [] { return std::make_shared<LeftMenuViewController>(); });
  ui::Storyboard::registerViewController(main, "RightMenuViewController",
                                         [] { return std::make_shared<RightMenuViewController>(); });
  ui::Storyboard::registerViewController(main, LoginViewController::kStoryboardIdentifier,
                                         [] { return std::make_shared<LoginViewController>(); });
  ui::Storyboard::registerViewController(main, SignViewController::kStoryboardIdentifier,
                                         [] { return std::make_shared<SignViewController>(); });
}
