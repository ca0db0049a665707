/*
 * Ties storyboard and nib names to factories that make a new object on each call. It has to run
 * before any of these names is looked up.
 */
#include "camera-client/register_screens.h"

#include "camera-client/AddMonTableViewCell.h"
#include "camera-client/MonVideoViewController.h"
#include "camera-client/MonitoringViewController.h"
#include "camera-client/PlayBackViewController.h"
#include "camera-client/WiFiListViewController.h"
#include "platform/ui/storyboard.h"
#include "shell/SettingHeaderView.h"

void registerCameraClientScreens() {
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, "Monitoring",
                                         [] { return std::make_shared<MonitoringViewController>(); });
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, MonVideoViewController::kIdentifier,
                                         [] { return std::make_shared<MonVideoViewController>(); });
  // The screen is made without a camera; whoever opens it must call setM_pCamera before the view
  // loads, since viewDidLoad sends the queries.
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, WiFiListViewController::kIdentifier,
                                         [] { return std::make_shared<WiFiListViewController>(); });
  // Registered as a nib, not in the storyboard, so it is found by this name alone.
  ui::Nib::registerNib("AddMonTableViewCell", [] { return std::make_shared<AddMonTableViewCell>(); });
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, PlayBackViewController::kStoryboardIdentifier,
                                         [] { return std::make_shared<PlayBackViewController>(); });
  SettingHeaderView::registerNib();
}
