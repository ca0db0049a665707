// The progress indicator and the radial bubble menu, driven through the probe.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/bubble_menu.h"
#include "platform/ui/progress_indicator.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;

namespace {

// Fixture for the tests below: the host sits at (10, 100) and is 300 x 200, so its own coordinates
// differ from the window's. Frames of the indicator, plate and bubbles are checked in the host's
// coordinates; a tap by position must be converted first.
class IndicatorMenu : public ::testing::Test {
 public:
  void SetUp() override {
    host = std::make_shared<View>(Rect(10, 100, 300, 200));
    probe.window().addSubview(host);
  }
  testkit::UiProbe probe;
  std::shared_ptr<View> host;
};

TEST_F(IndicatorMenu, IndicatorCoversItsViewWithAPlateOfAtLeastItsMinimumSize) {
  auto indicator = ProgressIndicatorView::showOnView(host.get(), true);
  ASSERT_TRUE(indicator);
  indicator->setOpacity(0.2);
  // Centring an 80 x 80 plate in the 300 x 200 bounds gives (300 - 80) / 2 = 110 and (200 - 80) /
  // 2 = 60, the origin expected below.
  indicator->setMinSize({80, 80});
  EXPECT_EQ(indicator->frame(), host->bounds());
  EXPECT_EQ(host->subviews().back(), indicator);
  EXPECT_EQ(probe.progressIndicator(), indicator.get());
  EXPECT_TRUE(indicator->spinner().isAnimating());
  EXPECT_DOUBLE_EQ(indicator->plate().backgroundColor().alpha, 0.2);
  // Without text the spinner alone is smaller than the minimum: the plate is the minimum, centred.
  EXPECT_EQ(indicator->plate().frame(), Rect(110, 60, 80, 80));
  EXPECT_TRUE(indicator->label().isHidden());

  indicator->setLabelText("a text wider than the minimum plate");
  EXPECT_GT(indicator->plate().frame().size.width, 80);
  // 150 is half the host's width: the plate grows to both sides as the text widens it, instead of
  // keeping its left edge.
  EXPECT_DOUBLE_EQ(indicator->plate().frame().center().x, 150);
  EXPECT_FALSE(indicator->label().isHidden());
  EXPECT_TRUE(probe.findByText("a text wider than the minimum plate", host.get()));
}

TEST_F(IndicatorMenu, AnimatedHideStopsShowingAtOnceAndLeavesAfterTheFade) {
  auto indicator = ProgressIndicatorView::showOnView(host.get(), true);
  // Hiding counts from the call, not from the end of the fade. The second call returns false
  // although the view is still a subview, so the lookup must go by the showing state and not by
  // mere presence in the host.
  EXPECT_TRUE(ProgressIndicatorView::hideForView(host.get(), true));
  EXPECT_FALSE(indicator->isShowing());
  EXPECT_EQ(probe.progressIndicator(), nullptr);
  EXPECT_FALSE(ProgressIndicatorView::hideForView(host.get(), true));  // nothing left showing
  EXPECT_EQ(indicator->superview(), host.get());                       // still fading
  probe.advance(ProgressIndicatorView::kAnimationDuration);
  EXPECT_EQ(indicator->superview(), nullptr);
  EXPECT_FALSE(indicator->spinner().isAnimating());
}

TEST_F(IndicatorMenu, IndicatorShownAgainDuringItsFadeStays) {
  auto indicator = ProgressIndicatorView::showOnView(host.get(), false);
  indicator->hide(true);
  // Showing again has to cancel the removal that the animated hide left pending; otherwise the
  // advance below would take the indicator out of the host.
  indicator->show(true);
  probe.advance(1);
  EXPECT_EQ(indicator->superview(), host.get());
  EXPECT_TRUE(indicator->isShowing());
  indicator->hide(false);  // without animation it leaves at once
  EXPECT_EQ(indicator->superview(), nullptr);
}

TEST_F(IndicatorMenu, HideForViewTakesTheFrontIndicator) {
  auto back = ProgressIndicatorView::showOnView(host.get(), false);
  auto front = ProgressIndicatorView::showOnView(host.get(), false);
  EXPECT_EQ(ProgressIndicatorView::indicatorForView(host.get()), front.get());
  // Only one indicator goes per call, so the one underneath is still showing and becomes the one
  // the probe finds.
  ProgressIndicatorView::hideForView(host.get(), false);
  EXPECT_TRUE(back->isShowing());
  EXPECT_EQ(probe.progressIndicator(host.get()), back.get());
  EXPECT_EQ(ProgressIndicatorView::showOnView(nullptr, true), nullptr);
}

// Writes each callback as a string into one list, so a single comparison checks which calls came,
// how many and in what order.
class MenuListener : public BubbleMenuDelegate {
 public:
  void bubbleMenuTappedBubble(BubbleMenu&, int index) override { heard.push_back("tapped " + std::to_string(index)); }
  void bubbleMenuDidHide(BubbleMenu&) override { heard.push_back("hidden"); }
  std::vector<std::string> heard;
};

TEST_F(IndicatorMenu, BubblesSitOnTheCircleClockwiseFromTheTop) {
  auto menu = std::make_shared<BubbleMenu>(Point{150, 100}, 60, 20, 4);
  menu->showInView(host.get(), true);
  ASSERT_EQ(menu->bubbles().size(), 4u);
  EXPECT_EQ(menu->frame(), host->bounds());
  // Centre (150, 100) and radius 60 with four bubbles give steps of a quarter turn. Index 0 is at
  // the top, 100 - 60 = 40; index 1 is to the right, 150 + 60 = 210; y grows downwards, so index 2
  // is at 160.
  const std::vector<Point> expected = {{150, 40}, {210, 100}, {150, 160}, {90, 100}};
  for (size_t i = 0; i < expected.size(); ++i) {
    const Rect f = menu->bubbles()[i]->frame();
    EXPECT_NEAR(f.center().x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(f.center().y, expected[i].y, 1e-9) << i;
    // The bubble radius is 20, so the side is 40, and a corner radius of half the side makes the
    // square a circle.
    EXPECT_EQ(f.size, (Size{40, 40}));
    EXPECT_DOUBLE_EQ(menu->bubbles()[i]->layer().cornerRadius, 20);
  }
  EXPECT_EQ(probe.bubbleMenu(), menu.get());
}

TEST_F(IndicatorMenu, TappedBubbleIsReportedAndClosesTheMenu) {
  auto listener = std::make_shared<MenuListener>();
  auto menu = std::make_shared<BubbleMenu>(Point{150, 100}, 60, 20, 5);
  menu->setDelegate(listener);
  menu->showInView(host.get(), true);
  ASSERT_TRUE(probe.tapBubble(2));
  // The choice is reported at the tap and the menu no longer counts as open, but "hidden" comes
  // only after the fade, once the animation duration has passed.
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"tapped 2"}));
  EXPECT_EQ(probe.bubbleMenu(), nullptr);
  probe.advance(BubbleMenu::kAnimationDuration);
  EXPECT_EQ(menu->superview(), nullptr);
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"tapped 2", "hidden"}));
}

TEST_F(IndicatorMenu, TapBesideTheBubblesClosesWithoutAChoice) {
  auto listener = std::make_shared<MenuListener>();
  auto menu = std::make_shared<BubbleMenu>(Point{150, 100}, 60, 20, 5);
  menu->setDelegate(listener);
  menu->showInView(host.get(), false);
  // The host's (5, 5) is 145 across and 95 down from the menu's centre, far outside the 60 + 20 =
  // 80 that the bubbles reach, so no bubble can take this tap.
  probe.tapAt(host->convertPoint({5, 5}, nullptr));
  probe.advance(1);
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"hidden"}));
  EXPECT_EQ(menu->superview(), nullptr);
  // Shown again, its bubbles are the same ones; a delegate gone is not called.
  listener.reset();
  menu->showInView(host.get(), false);
  EXPECT_EQ(menu->bubbles().size(), 5u);
  // The listener had its last owner in this test, so both the tap report and the hide now run with
  // an expired delegate, and the menu must still close.
  EXPECT_TRUE(probe.tapBubble(0));
  probe.advance(1);
  EXPECT_EQ(menu->superview(), nullptr);
}

}  // namespace
