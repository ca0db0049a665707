#include "automation/register_screens.h"

#include "automation/SceneListTableViewCell.h"
#include "automation/SightViewController.h"
#include "platform/ui/storyboard.h"
#include "shell/SettingHeaderView.h"

void registerAutomationScreens() {
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, SightViewController::kStoryboardIdentifier,
                                         [] { return std::make_shared<SightViewController>(); });
  SceneListTableViewCell::registerNib();
  if (!ui::Nib::exists(SettingHeaderView::kNibName)) SettingHeaderView::registerNib();
}
