#include "camera-client/register_screens.h"

#include "camera-client/AddMonTableViewCell.h"
#include "camera-client/MonitoringViewController.h"
#include "platform/ui/storyboard.h"

void registerCameraClientScreens() {
  ui::Storyboard::registerViewController(ui::kMainStoryboardName, "Monitoring",
                                         [] { return std::make_shared<MonitoringViewController>(); });
  ui::Nib::registerNib("AddMonTableViewCell", [] { return std::make_shared<AddMonTableViewCell>(); });
}
