#include "shell/AboutViewController.h"
#include "shell/SettingDetailTableViewController.h"
#include "shell/SettingTableViewController.h"
#include "shell/tests/settings_support.h"

namespace settings_test {
namespace {

using SettingsListIntegration = SignedInHome;

TEST_F(SettingsListIntegration, EachRowOpensItsScreenWithItsTitle) {
  auto list = std::dynamic_pointer_cast<SettingTableViewController>(
      ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
          ->instantiateViewControllerWithIdentifier(SettingTableViewController::kIdentifier));
  ASSERT_NE(list, nullptr);
  auto root = std::make_shared<ui::ViewController>();
  auto nav = probe.show(root);
  nav->pushViewController(list, false);
  probe.runUntilIdle();
  EXPECT_EQ(list->title(), fnd::localized("system_set"));
  EXPECT_EQ(nav->navigationBar().barTintColor(), ui::Color::colorWithRed(0, 0.0235, 0.0353));
  EXPECT_EQ(nav->navigationBar().titleColor(), ui::Color::whiteColor());
  auto table = list->tableView();
  // The table of expectations below has ten entries as well, so a row added to the list fails here
  // until it gets an entry.
  ASSERT_EQ(table->numberOfRowsInSection(0), 10);

  struct Row {
    long row;
    const char* key;      // the row's text
    const char* image;
    const char* opens;    // class shown on top
    std::string title;    // the opened screen's title
  };
  // Row 9 goes first, so the walk starts at the bottom and then jumps to the top; the lookup in
  // the loop has to cope with rows out of sight.
  const Row rows[] = {
      {9, "Strive for perfection", "setList_about", "AboutViewController", fnd::localized("about_us")},
      {0, "User management", "setList_user", "SettingDetailTableViewController", fnd::localized("User management")},
      {1, "Regional management", "setList_area", "SettingDetailTableViewController", fnd::localized("Regional management")},
      {2, "Monitor management", "setList_camera", "SettingDetailTableViewController", fnd::localized("Monitor management")},
      {3, "Remote Scene", "setList_remote", "SettingDetailTableViewController", fnd::localized("Remote Scene")},
      {4, "Situational management", "setList_scene", "SettingDetailTableViewController", fnd::localized("Situational management")},
      {5, "Time management", "setList_clock", "SettingDetailTableViewController", fnd::localized("Time management")},
      {6, "Security management", "setList_defend", "SettingDetailTableViewController", fnd::localized("Security management")},
      {7, "Log query", "setList_record", "settings_test::StandIn", fnd::localized("log_query")},
      {8, "Alarm query", "setList_record", "settings_test::StandIn", fnd::localized("defand_log_query")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    auto cell = table->cellForRowAtIndexPath({0, r.row});
    // A table view hands out cells only for rows in view, so a null cell means: scroll there
    // without animation and ask again.
    if (!cell) table->scrollToRowAtIndexPath({0, r.row}, ui::TableViewScrollPosition::Middle, false);
    cell = table->cellForRowAtIndexPath({0, r.row});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), fnd::localized(r.key));
    EXPECT_EQ(cell->imageView()->image()->name(), r.image);
    ASSERT_TRUE(probe.tapRow(table.get(), {0, r.row}));
    probe.advance(0.5);
    auto top = probe.topScreen();
    // Root, list and opened screen make three. Two would mean the tap opened nothing, four that it
    // opened two screens.
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(top->title(), r.title);
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    // The class of the opened screen picks the checks; a class that is none of the three falls to
    // the last branch and fails there.
    if (auto detail = std::dynamic_pointer_cast<SettingDetailTableViewController>(top)) {
      EXPECT_EQ(std::string(r.opens), "SettingDetailTableViewController");
      EXPECT_EQ(detail->selectedRow, r.row);
      ASSERT_NE(detail->picture, nullptr);
      EXPECT_EQ(detail->picture->name(), r.image);
    } else if (auto log = std::dynamic_pointer_cast<StandIn>(top)) {
      EXPECT_EQ(log->identifier, "Remote");
      EXPECT_EQ(log->buttonTitle, fnd::localized(r.key));
    } else {
      EXPECT_NE(std::dynamic_pointer_cast<AboutViewController>(top), nullptr);
    }
    nav->popViewControllerAnimated(false);
    probe.runUntilIdle();
  }
  // The operation log's row title is the text the log screen recognises as its own.
  EXPECT_EQ(fnd::localized("Log query"), fnd::localized("log_query"));

  // Each choice makes a new screen.
  ASSERT_TRUE(probe.tapRow(table.get(), {0, 7}));
  auto first = probe.topScreen();
  nav->popViewControllerAnimated(false);
  probe.runUntilIdle();
  ASSERT_TRUE(probe.tapRow(table.get(), {0, 7}));
  // The first screen is still held here, so the second cannot be given the same address and
  // comparing the pointers is conclusive.
  EXPECT_NE(probe.topScreen(), first);

  nav->popViewControllerAnimated(false);
  probe.runUntilIdle();
  // Back leaves the list.
  ASSERT_TRUE(probe.tapLeftBarButton());
  probe.advance(0.5);
  EXPECT_EQ(probe.topScreen(), root);
}

}  // namespace
}  // namespace settings_test
