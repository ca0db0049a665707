#include "automation/register_screens.h"

#include "automation/PanelKeyEditors.h"
#include "platform/ui/storyboard.h"

void registerAutomationScreens() {
  auto screen = [](const char* identifier, ui::Storyboard::Factory factory) {
    ui::Storyboard::registerViewController(ui::kMainStoryboardName, identifier, std::move(factory));
  };
  screen("RemConViewController", [] { return std::make_shared<RemConViewController>(); });
  screen("Four", [] { return std::make_shared<FourViewController>(); });
  screen("Two", [] { return std::make_shared<TwoViewController>(); });
  screen("RemoterViewController", [] { return std::make_shared<RemoterViewController>(); });
  screen("HKS", [] { return std::make_shared<HKSwitchViewController>(); });
}
