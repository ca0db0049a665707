/*
 * Covers the table view: which questions it asks and when, how it reuses cells and headers, and
 * how it handles selection, resizing, reloads and pull to refresh. Rows answers as data source and
 * delegate and writes the questions into a journal; tests empty it with take() before a step and
 * read it afterwards to see what that step asked. Tests fill in the counts and any special cell
 * factories before show(), because showing the table starts the first layout. Small local
 * subclasses of Rows replace single answers to produce unusual cases.
 */
#include <gtest/gtest.h>

#include <map>

#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/refresh_control.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/table_view.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;

namespace {

// A list screen's data source and delegate that writes every question into a journal.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  // One entry per section, holding its number of rows. Changing it does not tell the table; a
  // reload has to follow.
  std::vector<long> counts{3};
  double headerHeight = 0;
  std::vector<std::string> journal;
  std::vector<IndexPath> selected;
  int made = 0;

  long numberOfSectionsInTableView(TableView&) override {
    journal.push_back("sections");
    return long(counts.size());
  }
  long numberOfRowsInSection(TableView&, long s) override {
    journal.push_back("rows " + std::to_string(s));
    return counts[std::size_t(s)];
  }
  std::map<long, double> tallRows;  // row (section 0) -> height; others are 50
  double heightForRowAtIndexPath(TableView&, const IndexPath& p) override {
    journal.push_back("height " + describe(p));
    // Only section 0 can have special heights; the end iterator makes rows of other sections fall
    // back to 50.
    auto it = p.section == 0 ? tallRows.find(p.row) : tallRows.end();
    return it == tallRows.end() ? 50 : it->second;
  }
  double heightForHeaderInSection(TableView&, long s) override {
    journal.push_back("header height " + std::to_string(s));
    return headerHeight;
  }
  std::shared_ptr<View> viewForHeaderInSection(TableView& t, long s) override {
    journal.push_back("header " + std::to_string(s));
    auto h = t.dequeueReusableHeaderFooterViewWithIdentifier("header");
    // The tag carries the section number, so a test can tell which section a reused header was
    // last set up for.
    h->setTag(900 + s);
    return h;
  }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
    journal.push_back("cell " + describe(p));
    auto cell = t.dequeueReusableCellWithIdentifier("Cell", p);
    // The text is set on each request because a reused cell still shows the row it had before.
    cell->textLabel()->setText("row " + std::to_string(p.section) + "." + std::to_string(p.row));
    return cell;
  }
  void willDisplayCell(TableView&, TableViewCell&, const IndexPath& p) override {
    journal.push_back("display " + describe(p));
  }
  void didSelectRowAtIndexPath(TableView&, const IndexPath& p) override { selected.push_back(p); }

  // Returns the journal and leaves an empty one behind, so two calls split the questions by step.
  std::vector<std::string> take() { return std::exchange(journal, {}); }
};

class Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    rows = std::make_shared<Rows>();
    table = std::make_shared<TableView>(Rect(0, 100, 320, 200));
    // Both identifiers are registered up front because Rows dequeues by these names and relies on
    // getting a view back.
    table->registerClass([] { return std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle); }, "Cell");
    table->registerClassForHeaderFooterView([] { return std::make_shared<TableViewHeaderFooterView>(); }, "header");
    table->setDataSource(rows);
    table->setDelegate(rows);
  }
  // Putting the table into the window and running the probe until idle gives it its first layout.
  void show() {
    probe.window().addSubview(table);
    probe.runUntilIdle();
  }

  testkit::UiProbe probe;
  std::shared_ptr<Rows> rows;
  std::shared_ptr<TableView> table;
};

TEST_F(Tables, AsksItsDataSourceInOrderOnlyOnceShownAndOnlyForVisibleRows) {
  rows->counts = {2, 10};
  rows->headerHeight = 30;
  EXPECT_TRUE(rows->take().empty()) << "nothing is asked before the table is shown";
  show();
  // 200 points of viewport: header 0 (30), two rows (100), header 1 (30), and the top of one row.
  EXPECT_EQ(rows->take(),
            (std::vector<std::string>{
                "sections", "rows 0", "rows 1", "header height 0", "height [0,0]", "height [0,1]",
                "header height 1", "height [1,0]", "height [1,1]", "height [1,2]", "height [1,3]", "height [1,4]",
                "height [1,5]", "height [1,6]", "height [1,7]", "height [1,8]", "height [1,9]",
                "header 0", "cell [0,0]", "display [0,0]", "cell [0,1]", "display [0,1]",
                "header 1", "cell [1,0]", "display [1,0]"}));
  EXPECT_EQ(probe.rowTexts(table.get()), (std::vector<std::string>{"row 0.0", "row 0.1", "row 1.0"}));
  EXPECT_EQ(table->contentSize().height, 30 + 100 + 30 + 500);
  EXPECT_EQ(table->headerViewForSection(1)->tag(), 901);
}

TEST_F(Tables, ScrollingReusesCellsThatKeepTheirOwnState) {
  rows->counts = {1000};
  show();
  // Four rows of 50 points fill the 200-point table exactly.
  EXPECT_EQ(table->visibleCells().size(), 4u);
  auto first = table->cellForRowAtIndexPath({0, 0});
  // The screen puts its own view into the cell; reuse keeps it until the screen resets it.
  auto badge = std::make_shared<Label>(Rect(200, 0, 40, 20));
  badge->setText("new");
  first->contentView()->addSubview(badge);
  table->selectRowAtIndexPath(IndexPath{0, 0}, false, TableViewScrollPosition::None);
  EXPECT_TRUE(first->isSelected());

  rows->take();
  table->setContentOffset({0, 100});  // rows 0 and 1 leave, rows 4 and 5 come
  EXPECT_EQ(rows->take(), (std::vector<std::string>{"cell [0,4]", "display [0,4]", "cell [0,5]", "display [0,5]"}));
  // The two new rows took over the cells of the two that left, so the total made stays at four.
  EXPECT_EQ(table->cellsMade(), 4u);
  auto reused = table->cellForRowAtIndexPath({0, 4});
  auto reused2 = table->cellForRowAtIndexPath({0, 5});
  // Either new row may get the old cell; the order in which cells are reused is left open.
  EXPECT_TRUE(reused == first || reused2 == first);
  EXPECT_EQ(probe.findByText("new", table.get()), badge.get());
  EXPECT_FALSE(first->isSelected()) << "selection does not travel with a reused cell";

  // A jump deep into the list materialises only what shows there.
  table->scrollToRowAtIndexPath({0, 800}, TableViewScrollPosition::Top, false);
  EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<IndexPath>{{0, 800}, {0, 801}, {0, 802}, {0, 803}}));
  EXPECT_EQ(table->cellsMade(), 4u);
  // A row outside the viewport has no cell, so the lookup gives null and callers have to check.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
  // Scrolling back returns the selection to its row.
  table->setContentOffset({0, 0});
  // The selection belongs to the index path, not to the cell, so it survives while row 0 is off
  // screen.
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isSelected());
}

TEST_F(Tables, AResizedTableShowsTheRowsOfItsNewFrame) {
  rows->counts = {30};
  show();
  ASSERT_EQ(table->visibleCells().size(), 4u);
  rows->take();
  table->setFrame(Rect(0, 100, 240, 400));
  // The rows the taller table now shows are there for a finger before any query.
  View* hit = probe.tapAt({120, 100 + 375});
  EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 7}}));
  auto eighth = table->cellForRowAtIndexPath({0, 7});
  ASSERT_NE(eighth, nullptr);
  EXPECT_TRUE(hit && hit->isDescendantOfView(eighth.get()));
  EXPECT_EQ(table->indexPathsForVisibleRows().size(), 8u);
  // Cells that were already on screen have to take the new width too.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame().width(), 240);
  auto asked = rows->take();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "sections"), 0) << "counts are not asked again";
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "cell [0,4]"), 1);

  table->setFrame(Rect(0, 100, 240, 100));
  // A height of 100 leaves room for two rows, so the surplus cells are taken out.
  EXPECT_EQ(table->visibleCells().size(), 2u);
}

TEST_F(Tables, TapSelectsDeselectAndReloadsAskAgain) {
  rows->counts = {3};
  show();
  ASSERT_TRUE(probe.tapRow(table.get(), {0, 1}));
  EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 1}}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
  table->deselectRowAtIndexPath({0, 1}, true);
  // An empty optional means that no row is selected.
  EXPECT_FALSE(table->indexPathForSelectedRow());
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());

  rows->take();
  table->reloadRowsAtIndexPaths({{0, 2}}, TableViewRowAnimation::None);
  auto asked = rows->take();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "cell [0,2]"), 1);
  EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](auto& s) { return s.rfind("cell", 0) == 0; }), 1);
  // Only the reloaded row is measured again while the counts stand; a new height moves the rows
  // after it.
  EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](auto& s) { return s.rfind("height", 0) == 0; }), 1);
  rows->tallRows[1] = 80;
  table->reloadRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::None);
  EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 80);
  // Row 0 takes 50 points and row 1 now takes 80, so row 2 starts at 130.
  EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({0, 2}).origin.y, 130);
  rows->tallRows.clear();
  // Measures row 1 again, which brings it back to 50 before the checks that follow.
  table->reloadRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::None);
  rows->take();

  rows->counts = {5};
  table->reloadData();
  asked = rows->take();
  // Of the five rows only four fit into 200 points, so only four cells are asked for.
  EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [](auto& s) { return s.rfind("cell", 0) == 0; }), 4);
  EXPECT_EQ(table->numberOfRowsInSection(0), 5);

  // Reloading rows after the counts changed without a word starts over instead of showing
  // rows that no longer exist.
  rows->counts = {1};
  // Row 3 no longer exists in the data source, so this call must notice the new count and not ask
  // for that row.
  table->reloadRowsAtIndexPaths({{0, 3}}, TableViewRowAnimation::None);
  EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<IndexPath>{{0, 0}}));

  // A drag on the list is no tap on a row.
  rows->counts = {30};
  table->reloadData();
  rows->selected.clear();
  // The finger moves up 70 points, which scrolls the list and so must not select the row it
  // started on.
  probe.drag({{160, 250}, {160, 230}, {160, 180}});
  EXPECT_TRUE(rows->selected.empty());
  EXPECT_GT(table->contentOffset().y, 0);
}

TEST_F(Tables, ControlsInCellsFindTheirCellAndKeepTheirTaps) {
  rows->counts = {3};
  int pressed = 0;
  std::optional<IndexPath> pressedRow;
  // Takes the place of the factory registered in SetUp. It has to come before show(), which makes
  // the first cells.
  table->registerClass(
      [&] {
        auto cell = std::make_shared<TableViewCell>();
        auto b = std::make_shared<Button>(Rect(250, 5, 60, 40));
        b->setTitle("delete", ControlStateNormal);
        // t is copied because the handler runs long after the factory has returned. The references
        // reach the test's own locals, which are still alive during the tap.
        b->addTarget(nullptr, [&, t = table.get()](Object* s) {
          ++pressed;
          auto* button = static_cast<View*>(s);
          // A button inside a cell sits in the content view, so the cell is two levels up.
          auto* owner = dynamic_cast<TableViewCell*>(button->superview()->superview());
          pressedRow = t->indexPathForCell(owner);
        }, ControlEventTouchUpInside);
        cell->contentView()->addSubview(b);
        return cell;
      },
      "Cell");
  show();
  auto cell = table->cellForRowAtIndexPath({0, 2});
  ASSERT_TRUE(probe.tap(probe.findByText("delete", cell.get())));
  EXPECT_EQ(pressed, 1);
  // The handler found the row through the cell's current position, not through a number stored
  // when the button was made.
  EXPECT_EQ(pressedRow, (IndexPath{0, 2}));
  EXPECT_TRUE(rows->selected.empty()) << "the button's tap does not choose the row";
  EXPECT_EQ(TableViewCell::cellContaining(probe.findByText("delete", cell.get())), cell.get());
}

TEST_F(Tables, ReusedHeadersWithATapRecogniserPerShowingToggleOnce) {
  rows->counts = {0, 0};
  rows->headerHeight = 50;
  int taps = 0;
  struct Headers : Rows {
    // A local class cannot use the function's local variables, so the counter comes in as a
    // pointer.
    int* taps = nullptr;
    std::shared_ptr<View> viewForHeaderInSection(TableView& t, long s) override {
      auto h = Rows::viewForHeaderInSection(t, s);
      // The header may be a reused one that still carries the recognisers of earlier showings, so
      // they pile up.
      h->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](Object*) { ++*taps; }));
      return h;
    }
  };
  auto headers = std::make_shared<Headers>();
  headers->counts = rows->counts;
  headers->headerHeight = 50;
  headers->taps = &taps;
  // One object takes both roles, so the counts and the headers come from the same place.
  table->setDataSource(headers);
  table->setDelegate(headers);
  show();
  for (int i = 0; i < 3; ++i) table->reloadData();  // each showing adds a recogniser to a reused header
  auto header = table->headerViewForSection(0);
  EXPECT_GE(header->gestureRecognizers().size(), 2u);
  probe.tap(header.get());
  // Several recognisers are attached by now, but one tap may run only one of them. Otherwise an
  // even number would toggle a section open and shut again.
  EXPECT_EQ(taps, 1);
}

TEST_F(Tables, MissingCellsAndRegistrationsLeaveAnEmptyRowNotACrash) {
  rows->counts = {2};
  struct Broken : Rows {
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
      // Row 0 asks for an identifier that was never registered, and row 1 returns no cell at all.
      return p.row == 0 ? t.dequeueReusableCellWithIdentifier("nobody", p) : nullptr;
    }
  };
  auto broken = std::make_shared<Broken>();
  broken->counts = {2};
  // Only the data source is swapped; the fixture's rows object stays the delegate and still
  // answers the heights.
  table->setDataSource(broken);
  show();
  // Both rows keep a place in the table, so row positions stay right even without a usable cell.
  EXPECT_EQ(table->visibleCells().size(), 2u);
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("nobody"), nullptr);
}

// A data source that reloads the table from inside its answer for a row that scrolls into view (its
// list changed meanwhile): the inner pass shows the new rows, and the scroll that asked stops there
// instead of placing a cell of the old list over them.
TEST_F(Tables, ADataSourceThatReloadsWhileAskedDuringAScrollLeavesOnlyTheNewRows) {
  struct Reloading : Rows {
    bool armed = false;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
      if (armed && p.row == 4) {
        // Disarmed before the reload, because the inner pass can ask for a row 4 again and would
        // otherwise reload without end.
        armed = false;
        counts.assign(40, 10);  // many more sections than the table has room for
        t.reloadData();
      }
      // This cell answers a question from before the reload, so the table must not place it when
      // the call returns.
      return Rows::cellForRowAtIndexPath(t, p);
    }
  };
  auto reloading = std::make_shared<Reloading>();
  reloading->counts = {30};
  table->setDataSource(reloading);
  table->setDelegate(reloading);
  show();
  // Armed only after the first layout, so the reload happens during the scroll and not while the
  // table is first shown.
  reloading->armed = true;
  table->setContentOffset({0, 100});  // rows 4 and 5 come into view; asking for row 4 reloads
  EXPECT_EQ(table->numberOfSections(), 40);
  const auto visible = table->visibleCells();
  std::size_t cellsOnTable = 0;
  // Counts the cells really attached to the table; a leftover from the interrupted scroll would
  // make this larger than the visible list.
  for (auto& v : table->subviews()) cellsOnTable += dynamic_cast<TableViewCell*>(v.get()) != nullptr;
  EXPECT_EQ(cellsOnTable, visible.size()) << "no cell outside the table's own list";
  for (auto& p : table->indexPathsForVisibleRows()) {
    // A cell placed by the old layout would show up here with a frame that does not match its row.
    EXPECT_EQ(table->cellForRowAtIndexPath(p)->frame(), table->rectForRowAtIndexPath(p)) << describe(p);
  }
}

class SettingsList : public TableViewController {
 public:
  std::vector<std::string> titles{"one", "two"};
  std::vector<IndexPath> chosen;
  long numberOfRowsInSection(TableView&, long) override { return long(titles.size()); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
    auto cell = t.dequeueReusableCellWithIdentifier("Cell");
    // Nothing is registered for this table, so the first requests find no cell and one is made
    // here. Passing the identifier lets later requests reuse it.
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
    cell->textLabel()->setText(titles[std::size_t(p.row)]);
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
  void didSelectRowAtIndexPath(TableView&, const IndexPath& p) override { chosen.push_back(p); }
};

TEST_F(Tables, TableViewControllersShowTheirRowsAndClearTheSelectionOnReturn) {
  auto list = std::make_shared<SettingsList>();
  auto nav = probe.show(list);
  EXPECT_EQ(probe.rowTexts(list->tableView().get()), (std::vector<std::string>{"one", "two"}));
  ASSERT_TRUE(probe.tapText("two"));
  EXPECT_EQ(list->chosen, (std::vector<IndexPath>{{0, 1}}));
  // Covers the list with an empty screen and then comes back, as the selection is expected to
  // clear on return.
  nav->pushViewController(std::make_shared<ViewController>(), false);
  probe.runUntilIdle();
  nav->popViewControllerAnimated(false);
  probe.runUntilIdle();
  EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());

  // A row far down is scrolled into the part of the list below the bar, then tapped.
  for (int i = 0; i < 30; ++i) list->titles.push_back("more " + std::to_string(i));
  list->tableView()->reloadData();
  // With 2 + 30 titles the last index is 31. The probe has to scroll there before it can tap.
  ASSERT_TRUE(probe.tapRow(list->tableView().get(), {0, 31}));
  EXPECT_EQ(list->chosen.back(), (IndexPath{0, 31}));
  // Scrolling back up has to bring row 0 out fully below the bar, or the tap would miss it.
  ASSERT_TRUE(probe.tapRow(list->tableView().get(), {0, 0}));
  EXPECT_EQ(list->chosen.back(), (IndexPath{0, 0}));
}

TEST_F(Tables, PullToRefreshStartsTheScreensActionAndTheScreenEndsIt) {
  rows->counts = {2};
  show();
  auto refresh = std::make_shared<RefreshControl>();
  refresh->setTitle("searching", RefreshState::Refreshing);
  refresh->setTitle("", RefreshState::Pulling);
  refresh->setLastUpdatedTimeHidden(true);
  int pulls = 0;
  refresh->addTarget(nullptr, [&](Object*) { ++pulls; }, ControlEventValueChanged);
  table->setRefreshControl(refresh);
  EXPECT_EQ(refresh->stateLabel().text(), "Pull down to refresh");

  // A short pull does nothing.
  probe.drag({{160, 110}, {160, 125}, {160, 140}});
  EXPECT_EQ(pulls, 0);
  EXPECT_EQ(table->contentOffset().y, 0);

  ASSERT_TRUE(probe.pullToRefresh(table.get()));
  EXPECT_EQ(pulls, 1);
  EXPECT_TRUE(refresh->isRefreshing());
  EXPECT_EQ(refresh->stateLabel().text(), "searching");
  // The negative offset holds the content down by the control's height until endRefreshing puts it
  // back to 0.
  EXPECT_EQ(table->contentOffset().y, -RefreshControl::kHeight) << "the control stays in view while refreshing";
  // The result is not checked, since only the unchanged count of pulls matters here.
  probe.pullToRefresh(table.get());
  EXPECT_EQ(pulls, 1) << "no second refresh while one runs";

  refresh->endRefreshing();
  EXPECT_FALSE(refresh->isRefreshing());
  EXPECT_EQ(table->contentOffset().y, 0);
  // The time of the refresh is recorded even though the label that would show it is hidden.
  EXPECT_TRUE(refresh->lastUpdatedTime().has_value());
  EXPECT_TRUE(refresh->lastUpdatedTimeLabel().isHidden());

  // A screen that installs a new control on every appearance leaves only the newest one.
  auto again = std::make_shared<RefreshControl>();
  table->setRefreshControl(again);
  // Installing a new control has to detach the old one, or the controls would stack up in the
  // table.
  EXPECT_EQ(refresh->superview(), nullptr);
  EXPECT_EQ(probe.findAll<RefreshControl>(table.get()).size(), 1u);
}

}  // namespace
