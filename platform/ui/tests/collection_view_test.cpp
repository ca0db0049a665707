#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/collection_view.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;

namespace {

// Mode tiles as a light screen shows them: 80 x 35 tiles with a light-blue border, one chosen.
class Modes : public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  long count = 6;
  std::vector<long> asked;
  std::vector<long> chosen;
  long numberOfItemsInSection(CollectionView&, long) override { return count; }
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& p) override {
    asked.push_back(p.item());
    auto cell = cv.dequeueReusableCellWithReuseIdentifier("Cell", p);
    auto* title = dynamic_cast<Label*>(cell->contentView()->viewWithTag(1));
    title->setText("mode " + std::to_string(p.item()));
    return cell;
  }
  Size sizeForItemAtIndexPath(CollectionView&, CollectionViewFlowLayout&, const IndexPath&) override { return {80, 35}; }
  void didSelectItemAtIndexPath(CollectionView&, const IndexPath& p) override { chosen.push_back(p.item()); }
};

std::shared_ptr<CollectionViewCell> makeTile() {
  auto cell = std::make_shared<CollectionViewCell>(Rect(0, 0, 80, 35));
  auto title = std::make_shared<Label>(Rect(0, 0, 80, 35));
  title->setTag(1);
  cell->contentView()->addSubview(title);
  cell->layer().borderWidth = 1;
  cell->layer().borderColor = Color::colorWithRed(0.1793, 0.8166, 1.0);
  return cell;
}

TEST(Collections, LaysOutVisibleTilesReusesThemAndReportsTheChosenOne) {
  testkit::UiProbe probe;
  auto modes = std::make_shared<Modes>();
  auto cv = std::make_shared<CollectionView>(Rect(10, 300, 300, 80));
  cv->registerClass(makeTile, "Cell");
  cv->setDataSource(modes);
  cv->setDelegate(modes);
  probe.window().addSubview(cv);
  EXPECT_TRUE(modes->asked.empty()) << "asked in the next layout pass";
  probe.runUntilIdle();
  // Three tiles to a line (80 + 10 + 80 + 10 + 80 = 260 <= 300), lines 45 apart: two lines show.
  EXPECT_EQ(modes->asked, (std::vector<long>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(cv->frameForItemAtIndexPath({0, 4}), Rect(90, 45, 80, 35));
  EXPECT_EQ(cv->cellForItemAtIndexPath({0, 0})->layer().borderWidth, 1);

  ASSERT_TRUE(probe.tapItem(cv.get(), {0, 4}));
  EXPECT_EQ(modes->chosen, (std::vector<long>{4}));
  EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 4}}));
  EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 4})->isSelected());
  ASSERT_TRUE(probe.tapText("mode 1"));
  EXPECT_EQ(modes->chosen, (std::vector<long>{4, 1}));
  EXPECT_FALSE(cv->cellForItemAtIndexPath({0, 4})->isSelected());

  // A long list makes only the tiles in view and reuses them while scrolling.
  modes->count = 300;
  modes->asked.clear();
  cv->reloadData();
  EXPECT_EQ(modes->asked.size(), 6u);
  cv->setContentOffset({0, 450});
  EXPECT_EQ(cv->indexPathsForVisibleItems().front(), (IndexPath{0, 30}));
  EXPECT_EQ(cv->cellsMade(), 6u);
  ASSERT_TRUE(probe.tapItem(cv.get(), {0, 299}));
  EXPECT_EQ(modes->chosen.back(), 299);

  // Narrowed to two tiles a line, the tiles flow into new lines at once.
  modes->count = 6;
  cv->reloadData();
  cv->setContentOffset({0, 0});
  cv->setFrame(Rect(10, 300, 200, 80));
  EXPECT_EQ(cv->frameForItemAtIndexPath({0, 2}), Rect(0, 45, 80, 35));
  EXPECT_EQ(cv->indexPathsForVisibleItems(), (std::vector<IndexPath>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

// A data source that reloads the collection from inside its answer for an item scrolling into view:
// the inner pass shows the new items, and the scroll that asked places nothing of the old list.
TEST(Collections, ADataSourceThatReloadsWhileAskedLeavesOnlyTheNewItems) {
  struct Reloading : Modes {
    bool armed = false;
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& p) override {
      if (armed && p.item() == 9) {
        armed = false;
        count = 12;  // the fresh list starts with other tiles at the same places
        cv.reloadData();
      }
      return Modes::cellForItemAtIndexPath(cv, p);
    }
  };
  testkit::UiProbe probe;
  auto modes = std::make_shared<Reloading>();
  modes->count = 300;
  auto cv = std::make_shared<CollectionView>(Rect(10, 300, 300, 80));
  cv->registerClass(makeTile, "Cell");
  cv->setDataSource(modes);
  cv->setDelegate(modes);
  probe.window().addSubview(cv);
  probe.runUntilIdle();
  modes->armed = true;
  cv->setContentOffset({0, 90});  // lines 2 and 3 (items 6 to 11) come into view
  std::size_t tilesOnView = 0;
  for (auto& v : cv->subviews()) tilesOnView += dynamic_cast<CollectionViewCell*>(v.get()) != nullptr;
  EXPECT_EQ(tilesOnView, cv->visibleCells().size()) << "no tile outside the collection's own list";
  EXPECT_EQ(cv->numberOfItemsInSection(0), 12);
}

}  // namespace
