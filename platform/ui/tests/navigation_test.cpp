/*
 * Drives navigation, alerts, action sheets, prompts and storyboards through the probe. Most of the
 * navigation tests use screens that write their callbacks into a shared journal; the fixture
 * points it at its own log for the length of a test. A test acts, takes the log, moves time or the
 * main queue on, and takes it again, which separates the callbacks made at once from those that
 * wait for the transition. The storyboard test stands apart and works on the static registry.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;

namespace {

// Set only between the fixture's SetUp and TearDown. It is null otherwise, and every writer checks
// for that.
std::vector<std::string>* journal = nullptr;

// A screen that writes each callback into the journal as "<name>.<callback>".
class Screen : public ViewController {
 public:
  explicit Screen(std::string name) : name_(std::move(name)) {}
  // Can run after TearDown, when the fixture's members are destroyed and the probe lets go of its
  // screens; the null journal then keeps the entry from being written.
  ~Screen() override {
    if (journal) journal->push_back(name_ + ".released");
  }
  void viewDidLoad() override { log("load"); }
  void viewWillAppear(bool) override { log("willAppear"); }
  void viewDidAppear(bool) override { log("didAppear"); }
  void viewWillDisappear(bool) override { log("willDisappear"); }
  void viewDidDisappear(bool) override { log("didDisappear"); }

 private:
  void log(const char* what) {
    if (journal) journal->push_back(name_ + "." + what);
  }
  std::string name_;
};

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override { journal = &log; }
  void TearDown() override { journal = nullptr; }
  // Empties the log while returning it, so each expectation sees only what happened since the last
  // take.
  std::vector<std::string> take() { return std::exchange(log, {}); }
  std::vector<std::string> log;
  testkit::UiProbe probe;
};

using Log = std::vector<std::string>;

TEST_F(Navigation, RootAppearsWhenShownAndViewLoadsOnlyOnFirstAccess) {
  auto a = std::make_shared<Screen>("A");
  EXPECT_FALSE(a->isViewLoaded());
  EXPECT_TRUE(log.empty());
  probe.show(a);
  EXPECT_EQ(take(), (Log{"A.load", "A.willAppear", "A.didAppear"}));
  // A second access must log nothing: the view is loaded once and then kept.
  a->view();
  EXPECT_TRUE(take().empty());
}

TEST_F(Navigation, PushAndPopRunTheLeavingScreensWillDisappearFirstAndDidCallbacksAfterTheTransition) {
  auto a = std::make_shared<Screen>("A");
  auto nav = probe.show(a);
  take();
  // The test keeps no pointer to B, which is what lets its release show up in the log after the
  // pop.
  nav->pushViewController(std::make_shared<Screen>("B"), true);
  EXPECT_EQ(take(), (Log{"B.load", "A.willDisappear", "B.willAppear"}));
  // Stops just short of the end to show that the did-callbacks wait for the whole transition; the
  // next 0.01 completes it.
  probe.advance(NavigationController::kTransitionDuration - 0.01);
  EXPECT_TRUE(take().empty());
  probe.advance(0.01);
  EXPECT_EQ(take(), (Log{"A.didDisappear", "B.didAppear"}));
  EXPECT_EQ(probe.stackDepth(), 2u);

  nav->popViewControllerAnimated(true);
  EXPECT_EQ(take(), (Log{"B.willDisappear", "A.willAppear"}));
  probe.advance(NavigationController::kTransitionDuration);
  // The popped screen goes once its last owner, the transition, lets go.
  EXPECT_EQ(take(), (Log{"B.didDisappear", "A.didAppear", "B.released"}));

  // Without animation the did-callbacks come in the next turn of the main queue.
  nav->pushViewController(std::make_shared<Screen>("C"), false);
  EXPECT_EQ(take(), (Log{"C.load", "A.willDisappear", "C.willAppear"}));
  probe.runUntilIdle();
  EXPECT_EQ(take(), (Log{"A.didDisappear", "C.didAppear"}));
}

TEST_F(Navigation, PopToRootTellsOnlyTheTopAndTheRootAndReleasesTheRest) {
  auto nav = probe.show(std::make_shared<Screen>("A"));
  nav->pushViewController(std::make_shared<Screen>("B"), false);
  nav->pushViewController(std::make_shared<Screen>("C"), false);
  probe.runUntilIdle();
  take();
  auto popped = nav->popToRootViewControllerAnimated(true);
  EXPECT_EQ(popped.size(), 2u);
  // The returned vector owns B and C. Unless it is emptied, neither is released and the count of
  // four entries below fails.
  popped.clear();
  EXPECT_EQ(take(), (Log{"C.willDisappear", "A.willAppear"}));
  probe.advance(1);
  const Log after = take();
  // Only the first two entries have a fixed order; the order in which B and C are released is left
  // open.
  EXPECT_EQ(Log(after.begin(), after.begin() + 2), (Log{"C.didDisappear", "A.didAppear"}));
  EXPECT_EQ(after.size(), 4u);  // then B and C are released
  EXPECT_EQ(probe.stackDepth(), 1u);
  // Only the top screen's view is in the window.
  EXPECT_EQ(nav->view()->subviews().size(), 2u);  // the root screen's view and the bar
}

TEST_F(Navigation, SetViewControllersAndRefusedPushes) {
  auto a = std::make_shared<Screen>("A");
  auto nav = probe.show(a);
  take();
  auto b = std::make_shared<Screen>("B");
  // A was on top and B is the new top, so the callbacks are the same as for a push, and A is not
  // loaded again.
  nav->setViewControllers({a, b}, false);
  probe.runUntilIdle();
  EXPECT_EQ(take(), (Log{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
  testing::internal::CaptureStderr();
  nav->pushViewController(nullptr, true);
  // B is already on the stack, so this push is refused like the null one: the depth stays 2 and no
  // callback runs.
  nav->pushViewController(b, true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("missing screen"), std::string::npos);
  EXPECT_EQ(probe.stackDepth(), 2u);
  EXPECT_TRUE(take().empty());
}

TEST_F(Navigation, DefaultBackButtonPopsWhenThePushedScreenSetsNoLeftItem) {
  auto nav = probe.show(std::make_shared<Screen>("A"));
  // The root has nothing beneath it to go back to, so it gets no default button.
  EXPECT_EQ(nav->visibleLeftBarButtonItem(), nullptr);
  auto b = std::make_shared<Screen>("B");
  nav->pushViewController(b, false);
  probe.runUntilIdle();
  ASSERT_NE(nav->visibleLeftBarButtonItem(), nullptr);
  EXPECT_TRUE(probe.tapLeftBarButton());
  probe.advance(1);
  EXPECT_EQ(probe.stackDepth(), 1u);

  // A screen's own left item replaces the back button.
  int taps = 0;
  auto c = std::make_shared<Screen>("C");
  c->navigationItem().setLeftBarButtonItem(
      BarButtonItem::initWithImage(Image::imageNamed("title_left"), BarButtonItem::Style::Plain, [&](Object*) { ++taps; }));
  nav->pushViewController(c, false);
  probe.runUntilIdle();
  EXPECT_TRUE(probe.tapLeftBarButton());
  EXPECT_EQ(taps, 1);
  // The depth is still 2: the tap ran C's own action and did not pop as the default button would.
  EXPECT_EQ(probe.stackDepth(), 2u);
}

TEST_F(Navigation, AlertsStayUpAfterTheirScreenIsPoppedAndRunNoLifecycle) {
  // Both a journal-writing screen and the alert's delegate, so one object shows that an alert
  // causes no lifecycle callbacks and still reports its button.
  struct Asker : Screen, AlertViewDelegate {
    Asker() : Screen("B") {}
    void clickedButtonAtIndex(AlertView&, long index) override { clicked.push_back(index); }
    std::vector<long> clicked;
  };
  auto nav = probe.show(std::make_shared<Screen>("A"));
  auto b = std::make_shared<Asker>();
  nav->pushViewController(b, false);
  probe.runUntilIdle();
  take();
  // The test keeps no pointer to the alert; showing it must keep it alive until a button is
  // tapped.
  std::make_shared<AlertView>("tips", "message", b, "determine", std::vector<std::string>{"other"})->show();
  EXPECT_TRUE(take().empty());
  // The alert takes every touch: nothing on the screen below can be tapped meanwhile.
  int taps = 0;
  auto button = make<Button>(Rect(100, 200, 100, 40));
  button->addTarget(nullptr, [&](Object*) { ++taps; }, ControlEventTouchUpInside);
  b->view()->addSubview(button);
  EXPECT_FALSE(probe.isTappable(button.get()));
  // The probe reports a blocked tap as a test failure. This macro expects that failure, checks
  // that its message contains the given text, and keeps it from failing this test.
  EXPECT_NONFATAL_FAILURE(probe.tap(button.get()), "the alert \"tips\" is up");
  EXPECT_NONFATAL_FAILURE(probe.tapLeftBarButton(), "is up");
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(probe.stackDepth(), 2u);
  // The alert blocks touches only, so code can still pop the screen beneath it.
  nav->popViewControllerAnimated(true);
  probe.advance(1);
  take();
  ASSERT_EQ(probe.alertCount(), 1u);
  EXPECT_EQ(probe.alertTitle(), "tips");
  EXPECT_EQ(probe.alertMessage(), "message");
  EXPECT_EQ(probe.alert()->buttonTitles(), (std::vector<std::string>{"determine", "other"}));
  // The alert's delegate is the popped screen, still alive because this test holds it.
  EXPECT_TRUE(probe.tapAlertButton("other"));
  // The cancel title comes first in an alert, so "determine" is 0 and "other" is 1.
  EXPECT_EQ(b->clicked, std::vector<long>{1});
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_TRUE(take().empty());

  // A released delegate is never called.
  std::weak_ptr<Asker> gone;
  {
    auto c = std::make_shared<Asker>();
    gone = c;
    std::make_shared<AlertView>("t", "m", c, "ok")->show();
  }
  // Expired while the alert is still up proves that the alert does not own its delegate. The tap
  // that follows must dismiss it with nobody to tell.
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(probe.tapAlertButtonAtIndex(0));
}

TEST_F(Navigation, ActionSheetsNumberOthersFirstAndCancelLast) {
  struct Chooser : ActionSheetDelegate {
    void clickedButtonAtIndex(ActionSheet&, long index) override { chosen = index; }
    long chosen = -1;
  };
  auto d = std::make_shared<Chooser>();
  auto sheet = std::make_shared<ActionSheet>("", d, "cancel", "", std::vector<std::string>{"photo", "album"});
  sheet->showInView(nullptr);
  // Unlike in an alert, the cancel button comes after the others: photo is 0, album 1 and cancel
  // 2.
  EXPECT_EQ(sheet->cancelButtonIndex(), 2);
  EXPECT_TRUE(probe.tapAlertButton("album"));
  EXPECT_EQ(d->chosen, 1);
}

TEST_F(Navigation, AlertControllerPromptWithTwoFields) {
  auto host = std::make_shared<Screen>("A");
  probe.show(host);
  auto prompt = std::make_shared<AlertController>("ip_title", "", AlertController::Style::Alert);
  std::string confirmed;
  prompt->addTextFieldWithConfigurationHandler([](TextField& f) { f.setText("admin"); });
  prompt->addTextFieldWithConfigurationHandler([](TextField& f) { f.setText("secret"); });
  // The action is stored in the prompt, so capturing the shared pointer in its handler would make
  // a cycle and the prompt would never be freed.
  std::weak_ptr<AlertController> weak = prompt;
  prompt->addAction(AlertAction("determine", AlertAction::Style::Default, [&](AlertAction&) {
    auto p = weak.lock();
    confirmed = p->textFields()[0]->text() + "/" + p->textFields()[1]->text();
  }));
  prompt->addAction(AlertAction("cancle", AlertAction::Style::Cancel, nullptr));
  host->presentViewController(prompt, true);
  ASSERT_EQ(probe.alert(), prompt);
  // Typing appends to what the configuration handler set, so the second field goes from "secret"
  // to "secret!". Fields keep the order in which they were added.
  EXPECT_TRUE(probe.type(prompt->textFields()[1].get(), "!"));
  EXPECT_TRUE(probe.tapAlertButton("determine"));
  EXPECT_EQ(confirmed, "admin/secret!");
}

TEST(Storyboard, UnknownIdentifiersAreAClearErrorNotACrash) {
  // The registry is static and outlives a test, so it is cleared here and again at the end to keep
  // registrations from leaking between tests.
  Storyboard::resetRegistry();
  Storyboard::registerViewController(kMainStoryboardName, "Sign", [] { return std::make_shared<ViewController>(); });
  auto sb = Storyboard::storyboardWithName(kMainStoryboardName);
  ASSERT_NE(sb, nullptr);
  auto sign = sb->instantiateViewControllerWithIdentifier("Sign");
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->storyboard()->name(), kMainStoryboardName);
  EXPECT_EQ(sign->storyboardIdentifier(), "Sign");
  testing::internal::CaptureStderr();
  EXPECT_EQ(sb->instantiateViewControllerWithIdentifier("Nope"), nullptr);
  EXPECT_EQ(Storyboard::storyboardWithName("Other"), nullptr);
  EXPECT_EQ(Nib::instantiate("SettingHeaderView"), nullptr);
  testing::internal::GetCapturedStderr();
  // Three lookups failed in a row, and lastError holds the message of the latest, the nib.
  EXPECT_EQ(Storyboard::lastError(), "no nib named \"SettingHeaderView\"");
  Storyboard::resetRegistry();
}

}  // namespace
