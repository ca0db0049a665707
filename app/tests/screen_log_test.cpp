/*
 * Puts a panel, an alert and HUDs on a probe window and compares the text lines ScreenLog gives
 * for them. One test asks for the whole description through shown(); the other starts a watcher
 * and collects the lines it sends while the probe's time advances.
 */
#include "app/screen_log.h"

#include <gtest/gtest.h>

#include "platform/ui/alert.h"
#include "shell/UIWindow+YzdHUD.h"
#include "testkit/ui/ui_probe.h"

namespace {

// The expected lines contain this class's qualified name, so renaming it or moving it out of the
// unnamed namespace changes them.
class DoorPanel : public ui::ViewController {
 public:
  DoorPanel() { setTitle("Front door"); }
};

class ScreenLogTest : public ::testing::Test {
 protected:
  void SetUp() override { nav = probe.show(std::make_shared<DoorPanel>()); }
  std::vector<std::string> shown() { return ScreenLog::describe(probe.window()); }

  testkit::UiProbe probe;
  std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(ScreenLogTest, DescribesTheTopScreenAlertsAndTheHud) {
  EXPECT_EQ(shown(), (std::vector<std::string>{"screen: (anonymous namespace)::DoorPanel \"Front door\""}));

  auto alert = std::make_shared<ui::AlertView>("Tips", "The door did not open", std::weak_ptr<ui::AlertViewDelegate>{},
                                               "OK", std::vector<std::string>{"Retry"});
  alert->show();
  showHUDWithText(&probe.window(), "Saving", 0, true);
  probe.runUntilIdle();
  EXPECT_EQ(shown(), (std::vector<std::string>{"screen: (anonymous namespace)::DoorPanel \"Front door\"",
                                               "alert: \"Tips\" \"The door did not open\" [OK, Retry]",
                                               "HUD busy: \"Saving\""}));

  // Button 0 is "OK". The alert has to go here, or the last check would count two lines instead of
  // one.
  alert->tapButtonAtIndex(0);
  showHUDWithText(&probe.window(), "Saved", 1, true);
  probe.advance(0.2);
  EXPECT_EQ(shown().back(), "HUD tick: \"Saved\"");
  probe.advance(2);  // the tick fades by itself
  EXPECT_EQ(shown().size(), 1u);
}

TEST_F(ScreenLogTest, LogsEachChangeOnceAndWhatWentAway) {
  std::vector<std::string> lines;
  // The watcher writes into lines by reference, so lines is declared first and outlives it.
  auto watcher = ScreenLog::start(probe.windowPtr(), [&](const std::string& l) { lines.push_back(l); });
  probe.advance(0.5);
  EXPECT_EQ(lines, (std::vector<std::string>{"screen: (anonymous namespace)::DoorPanel \"Front door\""}));

  lines.clear();
  auto next = std::make_shared<ui::ViewController>();
  next->setTitle("Rooms");
  nav->pushViewController(next, false);
  showHUDWithText(&probe.window(), "Connecting", 0, true);
  probe.advance(0.5);
  // Mode 3 with an empty text takes the HUD down, which gives the "gone:" line. The covered
  // DoorPanel gets no such line: the new screen's line stands for that change.
  showHUDWithText(&probe.window(), "", 3, true);
  probe.advance(0.5);
  EXPECT_EQ(lines, (std::vector<std::string>{"screen: ui::ViewController \"Rooms\"", "HUD busy: \"Connecting\"",
                                             "gone: HUD busy: \"Connecting\""}));

  watcher.reset();  // stops looking
  lines.clear();
  // Popping brings DoorPanel back, a change that a live watcher would report.
  nav->popViewControllerAnimated(false);
  probe.advance(0.5);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
