#include "home/register_screens.h"

#include "home/DetailViewController.h"
#include "platform/ui/storyboard.h"

void registerHomeScreens() {
  ui::Storyboard::registerViewController(ui::kMainStoryboardName,
                                         DetailViewController::kStoryboardIdentifier,
                                         [] { return std::make_shared<DetailViewController>(); });
}
