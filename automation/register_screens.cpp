/*
 * Ties storyboard identifiers to factories, so that a screen asked for by identifier is built as
 * its C++ class. It has to run before the first such screen is opened. A factory makes a new
 * object at each call, so two openings of a screen share no members.
 */
#include "automation/register_screens.h"

#include "automation/ContactViewController.h"
#include "automation/PanelKeyEditors.h"
#include "automation/RemoteViewController.h"
#include "automation/SafeModViewController.h"
#include "automation/SafeViewController.h"
#include "automation/ScheduleViewController.h"
#include "automation/SceneListTableViewCell.h"
#include "automation/SightViewController.h"
#include "platform/ui/storyboard.h"
#include "shell/SettingHeaderView.h"

void registerAutomationScreens() {
  // Fixes the storyboard name for all the registrations below; only the identifier and the factory
  // differ.
  auto screen = [](const char* identifier, ui::Storyboard::Factory factory) {
    ui::Storyboard::registerViewController(ui::kMainStoryboardName, identifier, std::move(factory));
  };
  screen(SightViewController::kStoryboardIdentifier, [] { return std::make_shared<SightViewController>(); });
  screen(SafeModViewController::kStoryboardIdentifier, [] { return std::make_shared<SafeModViewController>(); });
  screen(ScheduleViewController::kStoryboardIdentifier, [] { return std::make_shared<ScheduleViewController>(); });
  screen("RemConViewController", [] { return std::make_shared<RemConViewController>(); });
  screen("Four", [] { return std::make_shared<FourViewController>(); });
  screen("Two", [] { return std::make_shared<TwoViewController>(); });
  screen("RemoterViewController", [] { return std::make_shared<RemoterViewController>(); });
  screen("HKS", [] { return std::make_shared<HKSwitchViewController>(); });
  screen(ContactViewController::kStoryboardIdentifier, [] { return std::make_shared<ContactViewController>(); });
  screen(RemoteViewController::kStoryboardIdentifier, [] { return std::make_shared<RemoteViewController>(); });
  screen(SafeViewController::kStoryboardIdentifier, [] { return std::make_shared<SafeViewController>(); });
  SceneListTableViewCell::registerNib();
  // Registered only when no nib of that name exists, so an earlier registration stays in place and
  // a repeated call, as from a test's set-up, leaves it alone.
  if (!ui::Nib::exists(SettingHeaderView::kNibName)) SettingHeaderView::registerNib();
}
