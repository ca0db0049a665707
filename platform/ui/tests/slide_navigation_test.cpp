/*
 * Checks how a navigation controller slides its front screen aside to reveal a left or right menu,
 * and how that mixes with pushes, drags and bar buttons. The screens and menus are Logged
 * controllers that write their lifecycle calls into one shared journal, so a test can compare the
 * exact order of events. Whether a menu may show depends on the front screen: Front answers for
 * each side, while Other gives no answer at all. Menu changes are animated, so tests call settle()
 * before they look at the final state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/slide_navigation_controller.h"
#include "platform/ui/slider.h"
#include "platform/ui/table_view.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;

namespace {

// Points at the running fixture's log, and is null outside SetUp and TearDown so that controllers
// released later write nowhere.
std::vector<std::string>* journal = nullptr;

class Logged : public ViewController {
 public:
  explicit Logged(std::string name) : name_(std::move(name)) {}
  // Logging the release lets a test see when the last owner lets go of a screen. name_ is still
  // alive while the destructor body runs.
  ~Logged() override { log("released"); }
  void viewDidLoad() override { log("load"); }
  void viewWillAppear(bool) override { log("willAppear"); }
  void viewDidAppear(bool) override { log("didAppear"); }
  void viewWillDisappear(bool) override { log("willDisappear"); }
  void viewDidDisappear(bool) override { log("didDisappear"); }

 private:
  void log(const char* what) {
    // The null check matters for the fixture's own controllers, which are destroyed after TearDown
    // has cleared the pointer.
    if (journal) journal->push_back(name_ + "." + what);
  }
  std::string name_;
};

// A front screen that asks for the menus it is told to.
class Front : public Logged, public SlideNavigationControllerDelegate {
 public:
  Front(std::string name, bool left, bool right) : Logged(std::move(name)), left_(left), right_(right) {}
  bool shouldDisplayLeftMenu() override { return left_; }
  bool shouldDisplayRightMenu() override { return right_; }

 private:
  bool left_, right_;
};

// A class apart from Front, and without the menu delegate. It serves both as a screen that asks
// for no menus and as another kind of screen for the same-class rule.
class Other : public Logged {
 public:
  using Logged::Logged;
};

class SlideMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any controller is made, so that their first events already have somewhere to go.
    journal = &log;
    home = std::make_shared<Front>("home", true, true);
    slide = std::make_shared<SlideNavigationController>(home);
    // The offset is the strip of the front screen that stays in view: 320 * 2 / 5 = 128 points, so
    // an open menu moves the front by 320 - 128 = 192.
    slide->setPortraitSlideOffset(Screen::mainScreen().bounds().width() * 2 / 5);
    slide->setAvoidSwitchingToSameClassViewController(true);
    MenuRevealAnimation a;
    a.kind = MenuRevealAnimation::Kind::ScaleAndFade;
    a.maxFadeAlpha = 0.6;
    slide->setMenuRevealAnimation(a);
    left = std::make_shared<Logged>("left");
    right = std::make_shared<Logged>("right");
    slide->setRightMenu(right);
    slide->setLeftMenu(left);
    probe.setRoot(slide);
    // Drops what home logged while it became the root, so each test starts with an empty journal.
    log.clear();
  }
  void TearDown() override { journal = nullptr; }
  // Runs the clock slightly past the animation's length, so its end and the completions tied to it
  // have happened.
  void settle() { probe.advance(SlideNavigationController::kMenuAnimationDuration + 0.05); }

  std::vector<std::string> log;
  testkit::UiProbe probe;
  std::shared_ptr<Front> home;
  std::shared_ptr<SlideNavigationController> slide;
  std::shared_ptr<Logged> left, right;
};

TEST_F(SlideMenus, MenusLoadOnFirstRevealAppearEachTimeAndLeaveTheFrontScreenAlone) {
  EXPECT_FALSE(left->isViewLoaded());
  ASSERT_TRUE(probe.revealMenu(MenuSide::Left));
  EXPECT_EQ(slide->frontOffset(), 320 - 128) << "two fifths of the front stay in view";
  // The first subview is the lowest in the stack, so the front screen is drawn over the menu.
  EXPECT_EQ(probe.window().subviews().front(), left->view()) << "the menu lies under the front";
  slide->closeMenuWithCompletion();
  settle();
  EXPECT_EQ(slide->frontOffset(), 0);
  ASSERT_TRUE(slide->openMenu(MenuSide::Left));
  settle();
  // A single load stands against two appearances: closing a menu keeps its view for the next
  // opening.
  EXPECT_EQ(log, (std::vector<std::string>{"left.load", "left.willAppear", "left.didAppear", "left.willDisappear",
                                           "left.didDisappear", "left.willAppear", "left.didAppear"}));
  // The scaling of the reveal animation must be gone once the menu is fully open.
  EXPECT_EQ(left->view()->transform(), AffineTransform::identity());

  // Toggling the right menu while the left is open shows the right one.
  log.clear();
  slide->toggleRightMenu();
  settle();
  EXPECT_EQ(slide->visibleMenuSide(), MenuSide::Right);
  // The sign gives the direction: the front moves left, to -192, to uncover the right menu.
  EXPECT_EQ(slide->frontOffset(), -(320 - 128));
  // The left menu has fully disappeared before the right one is even loaded; the two never
  // overlap.
  EXPECT_EQ(log, (std::vector<std::string>{"left.willDisappear", "left.didDisappear", "right.load", "right.willAppear",
                                           "right.didAppear"}));
  slide->toggleRightMenu();
  settle();
  EXPECT_FALSE(slide->isMenuOpen());
}

TEST_F(SlideMenus, MenusShowOnlyAboveScreensThatAskForThem) {
  auto plain = std::make_shared<Other>("plain");
  slide->pushViewController(plain, false);
  probe.runUntilIdle();
  // Other does not implement the delegate, so opening from code, dragging and toggling all have to
  // fail here.
  EXPECT_FALSE(slide->openMenu(MenuSide::Left));
  EXPECT_FALSE(probe.revealMenu(MenuSide::Right));
  slide->toggleLeftMenu();
  settle();
  EXPECT_FALSE(slide->isMenuOpen());

  auto rightOnly = std::make_shared<Front>("rightOnly", false, true);
  slide->pushViewController(rightOnly, false);
  probe.runUntilIdle();
  EXPECT_FALSE(probe.revealMenu(MenuSide::Left));
  EXPECT_TRUE(probe.revealMenu(MenuSide::Right));
  // None of the refused attempts may load the left menu's view as a side effect.
  EXPECT_FALSE(left->isViewLoaded());
}

TEST_F(SlideMenus, ThePanLeavesUpAndDownAndDisabledDragsAlone) {
  // Listed on the controller's view, where screens reach it.
  ASSERT_EQ(slide->view()->gestureRecognizers().size(), 1u);
  EXPECT_EQ(slide->view()->gestureRecognizers().front(), slide->panRecognizer());
  // The finger moves 20 points across but 300 down, so this must not count as a sideways pan.
  probe.drag({{100, 100}, {110, 200}, {120, 400}});
  EXPECT_FALSE(slide->isMenuOpen());

  slide->view()->gestureRecognizers().front()->setEnabled(false);
  EXPECT_FALSE(probe.revealMenu(MenuSide::Left));
  // Switched on again because the short drag further down needs the recogniser.
  slide->view()->gestureRecognizers().front()->setEnabled(true);

  // A slider on the front screen keeps its drag.
  auto slider = std::make_shared<Slider>(Rect(20, 300, 280, 30));
  home->view()->addSubview(slider);
  ASSERT_TRUE(probe.slide(slider.get(), slider->maximumValue()));
  EXPECT_FALSE(slide->isMenuOpen());
  EXPECT_EQ(slider->value(), slider->maximumValue());

  // A short drag springs back: the menu that started to show disappears again.
  log.clear();
  // Sixty points to the right is well short of the 192 of an open menu.
  probe.drag({{50, 200}, {70, 200}, {110, 200}});
  settle();
  EXPECT_FALSE(slide->isMenuOpen());
  EXPECT_EQ(slide->frontOffset(), 0);
  // There is no didAppear because the opening never finished. The load in this list also shows
  // that the earlier drags did not touch the menu.
  EXPECT_EQ(log, (std::vector<std::string>{"left.load", "left.willAppear", "left.willDisappear", "left.didDisappear"}));

  // A close asked for while a finger drags the front ends the drag: the menu closes and the
  // completion runs, whatever the finger does afterwards.
  using Phase = TouchPhase;
  // The sequence stops without an Ended touch, so the finger is still down when the close is asked
  // for.
  probe.touchSequence({{0, {{0, Phase::Began, {50, 200}}}}, {0.05, {{0, Phase::Moved, {80, 200}}}},
                       {0.1, {{0, Phase::Moved, {250, 200}}}}});
  int closed = 0;
  slide->closeMenuWithCompletion([&] { ++closed; });
  probe.touchSequence({{0, {{0, Phase::Moved, {300, 200}}}}, {0.05, {{0, Phase::Ended, {300, 200}}}}});
  settle();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(slide->isMenuOpen());
  EXPECT_EQ(slide->frontOffset(), 0);
  // Ending the drag early must not leave the recogniser switched off, or no later drag could open
  // a menu.
  EXPECT_TRUE(slide->panRecognizer()->isEnabled());
}

class LongList : public TableViewDataSource {
 public:
  long numberOfRowsInSection(TableView&, long) override { return 100; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
    return std::make_shared<TableViewCell>();
  }
};

TEST_F(SlideMenus, SidewaysDragsOverAListRevealUpAndDownScrollsIt) {
  auto rows = std::make_shared<LongList>();
  auto table = std::make_shared<TableView>(Rect(0, 64, 320, 504));
  table->setDataSource(rows);
  home->view()->addSubview(table);
  probe.runUntilIdle();
  probe.drag({{160, 400}, {160, 380}, {160, 300}});
  EXPECT_EQ(table->contentOffset().y, 100);
  EXPECT_FALSE(slide->isMenuOpen());
  ASSERT_TRUE(probe.revealMenu(MenuSide::Right));
  // The sideways drag went over the table, yet its offset is still the 100 points from the upward
  // drag.
  EXPECT_EQ(table->contentOffset().y, 100);
}

TEST_F(SlideMenus, SwitchingToTheSameKindOfScreenOnlyClosesTheMenu) {
  // detail is a Front, the same class as the screen offered below, which is what triggers the
  // close-only path.
  auto detail = std::make_shared<Front>("detail", true, true);
  slide->pushViewController(detail, false);
  probe.runUntilIdle();
  ASSERT_TRUE(probe.revealMenu(MenuSide::Left));
  log.clear();
  int done = 0;
  slide->popToRootAndSwitchToViewController(std::make_shared<Front>("fresh", true, true), true, [&] { ++done; });
  EXPECT_EQ(done, 0) << "the completion waits for the menu to close";
  settle();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(slide->topViewController(), detail);
  // The new screen is held only by the call's argument. As the controller does not keep it, it is
  // released at once, before the menu has finished closing.
  EXPECT_EQ(log, (std::vector<std::string>{"left.willDisappear", "fresh.released", "left.didDisappear"}));

  // Another kind of screen replaces everything above the root.
  ASSERT_TRUE(probe.revealMenu(MenuSide::Right));
  log.clear();
  auto other = std::make_shared<Other>("other");
  slide->popToRootAndSwitchToViewController(other, false);
  settle();
  // home stays as the root and detail is dropped, since other is of a different class. No release
  // of detail is logged because the test still holds it.
  EXPECT_EQ(slide->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{home, other}));
  EXPECT_FALSE(slide->isMenuOpen());
  EXPECT_EQ(log, (std::vector<std::string>{"other.load", "detail.willDisappear", "other.willAppear",
                                           "right.willDisappear", "detail.didDisappear", "other.didAppear",
                                           "right.didDisappear"}));
}

TEST_F(SlideMenus, APushWhileAMenuIsOpenOrClosingWaitsForTheClose) {
  ASSERT_TRUE(probe.revealMenu(MenuSide::Left));
  auto settings = std::make_shared<Other>("settings");
  slide->pushViewController(settings, false);
  // Gives the push a chance to run too early, which the next check would catch.
  probe.runUntilIdle();
  EXPECT_EQ(slide->topViewController(), home) << "not before the menu has closed";
  auto about = std::make_shared<Other>("about");
  slide->pushViewController(about, false);  // the menu is closing now
  // The menus stay shut while the pushes wait, so they are not held back behind another close.
  EXPECT_FALSE(slide->openMenu(MenuSide::Right));
  slide->toggleLeftMenu();
  slide->toggleRightMenu();
  settle();
  // Both waiting pushes ran after the one close, in the order they were asked for.
  EXPECT_EQ(slide->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{home, settings, about}));
  EXPECT_FALSE(slide->isMenuOpen());
  EXPECT_FALSE(right->isViewLoaded());
}

TEST_F(SlideMenus, TheGearGoesOnlyOnScreensThatAskAndNeverOverAScreensOwnItem) {
  auto gear = std::make_shared<Button>(Rect(0, 0, 30, 30));
  // Captures a plain pointer: an owning one would let the button keep alive the controller that
  // shows it.
  gear->addTarget(slide.get(), [s = slide.get()](Object*) { s->toggleRightMenu(); }, ControlEventTouchUpInside);
  slide->setRightBarButtonItem(BarButtonItem::initWithCustomView(gear));
  EXPECT_EQ(slide->visibleRightBarButtonItem(), slide->rightBarButtonItem());
  ASSERT_TRUE(probe.tapRightBarButton());
  settle();
  EXPECT_EQ(slide->visibleMenuSide(), MenuSide::Right);
  slide->closeMenuWithCompletion();
  settle();

  auto own = BarButtonItem::initWithTitle("Save", BarButtonItem::Style::Plain, {});
  home->navigationItem().setRightBarButtonItem(own);
  EXPECT_EQ(slide->visibleRightBarButtonItem(), own);
  // Clears the screen's own item so that it cannot influence the checks that follow.
  home->navigationItem().setRightBarButtonItem(nullptr);

  slide->pushViewController(std::make_shared<Other>("plain"), false);
  probe.runUntilIdle();
  // The shared item is still set on the controller, but a screen without menus does not show it.
  EXPECT_EQ(slide->visibleRightBarButtonItem(), nullptr);
}

}  // namespace
