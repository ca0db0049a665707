/*
 * Drives the shared Application, its device and its screens through a UiProbe and checks what they
 * do, in several tests by the exact order of callbacks. Screens and the application delegate
 * append short strings to one vector, reached through the global journal, which the App fixture
 * points at its own log for the length of a test. Tests that show a screen clear the log
 * afterwards, so that only the later steps are compared. Animated steps finish when the probe
 * advances its time, which is why checks sit on both sides of an advance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/ui/image_picker.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/window.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;

namespace {

// Null except between SetUp and TearDown of an App test; Logged drops its entries while it is
// null.
std::vector<std::string>* journal = nullptr;

// Each hook writes one entry made of the screen's name, a dot and the event, such as
// "home.willDisappear", so entries from several screens can share a list.
class Logged : public ViewController {
 public:
  explicit Logged(std::string name) : name_(std::move(name)) {}
  void viewWillAppear(bool) override { log("willAppear"); }
  void viewDidAppear(bool) override { log("didAppear"); }
  void viewWillDisappear(bool) override { log("willDisappear"); }
  void viewDidDisappear(bool) override { log("didDisappear"); }
  void updateViewConstraints() override { log("constraints"); }
  void remoteControlReceivedWithEvent(RemoteControlEvent e) override {
    log(e == RemoteControlEvent::NextTrack ? "next" : "remote");
  }
  void log(const std::string& what) {
    if (journal) journal->push_back(name_ + "." + what);
  }

 private:
  std::string name_;
};

// Writes through journal with no null check, so its callbacks must come while an App test is
// running.
class Lifecycle : public ApplicationDelegate {
 public:
  void applicationWillResignActive(Application&) override { journal->push_back("delegate.resign"); }
  void applicationDidEnterBackground(Application&) override { journal->push_back("delegate.background"); }
  void applicationWillEnterForeground(Application&) override { journal->push_back("delegate.foreground"); }
  void applicationDidBecomeActive(Application&) override { journal->push_back("delegate.active"); }
};

class App : public ::testing::Test {
 protected:
  void SetUp() override { journal = &log; }
  void TearDown() override { journal = nullptr; }
  std::vector<std::string> log;
  testkit::UiProbe probe;
  Application& app = Application::sharedApplication();
};

TEST_F(App, OpensOnlyURLsItCanAndRecordsThem) {
  EXPECT_TRUE(app.canOpenURL("https://example.invalid/app"));
  EXPECT_FALSE(app.canOpenURL("tvassistant://"));
  EXPECT_FALSE(app.openURL("tvassistant://"));
  // Before this line the custom scheme is refused and the web address is accepted without
  // registration. Afterwards the scheme matches in any letter case, as the next check shows.
  app.registerURLScheme("tvassistant");
  EXPECT_TRUE(app.canOpenURL("TVAssistant://open"));
  EXPECT_TRUE(app.openURL("tvassistant://open"));
  EXPECT_FALSE(app.canOpenURL("no scheme"));
  // One entry only: the open refused before registration and the canOpenURL queries leave no
  // record.
  EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"tvassistant://open"}));
}

TEST_F(App, BackgroundAndForegroundReachTheDelegateThenTheObservers) {
  auto delegate = std::make_shared<Lifecycle>();
  app.setDelegate(delegate);
  auto& center = fnd::NotificationCenter::defaultCenter();
  // The observers push into the same vector as the delegate, so a single comparison proves that
  // the delegate hears of each change before them.
  auto a = center.addObserver(kApplicationDidEnterBackgroundNotification, [&](auto&) { log.push_back("note.background"); });
  auto b = center.addObserver(kApplicationWillEnterForegroundNotification, [&](auto&) { log.push_back("note.foreground"); });
  probe.enterBackground();
  probe.enterBackground();  // already there: nothing
  EXPECT_EQ(app.applicationState(), ApplicationState::Background);
  probe.enterForeground();
  EXPECT_EQ(app.applicationState(), ApplicationState::Active);
  EXPECT_EQ(log, (std::vector<std::string>{"delegate.resign", "delegate.background", "note.background",
                                           "delegate.foreground", "note.foreground", "delegate.active"}));

  // Background time runs until ended; the system's expiry calls the handler of what still runs.
  int expired = 0;
  auto task = app.beginBackgroundTaskWithExpirationHandler([&] { ++expired; });
  EXPECT_NE(task, kBackgroundTaskInvalid);
  // Raises expired to 1. The task is then ended by hand, so the second expiry finds nothing to
  // call and the count stays at 1.
  app.expireBackgroundTasks();
  app.endBackgroundTask(task);
  app.expireBackgroundTasks();
  EXPECT_EQ(expired, 1);
  EXPECT_EQ(app.backgroundTaskCount(), 0u);
}

TEST_F(App, RemoteControlEventsReachTheFrontScreenOnlyWhileReceived) {
  auto screen = std::make_shared<Logged>("music");
  probe.show(screen);
  log.clear();
  EXPECT_FALSE(app.sendRemoteControlEvent(RemoteControlEvent::NextTrack));
  app.beginReceivingRemoteControlEvents();
  EXPECT_TRUE(app.sendRemoteControlEvent(RemoteControlEvent::NextTrack));
  app.endReceivingRemoteControlEvents();
  EXPECT_FALSE(app.sendRemoteControlEvent(RemoteControlEvent::NextTrack));
  // Three events were sent but one entry is expected: those before begin and after end return
  // false and never reach the screen.
  EXPECT_EQ(log, (std::vector<std::string>{"music.next"}));
}

// Acts as both the presenting screen and the picker's delegate. Its two callbacks start the
// dismissal themselves, with animation, so a test must advance time before checking that the
// picker has gone.
class PhotoScreen : public Logged, public ImagePickerControllerDelegate {
 public:
  using Logged::Logged;
  ImagePtr kept;
  void didFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerMediaInfo& info) override {
    kept = info.editedImage;
    picker.dismissViewControllerAnimated(true);
  }
  void imagePickerControllerDidCancel(ImagePickerController& picker) override {
    log("cancelled");
    picker.dismissViewControllerAnimated(true);
  }
};

TEST_F(App, ImagePickerIsAFullScreenModalWithItsLifecycle) {
  auto screen = std::make_shared<PhotoScreen>("home");
  probe.show(screen);
  log.clear();
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  auto picker = std::make_shared<ImagePickerController>();
  picker->setSourceType(ImagePickerSourceType::Camera);
  EXPECT_EQ(picker->sourceType(), ImagePickerSourceType::PhotoLibrary) << "no camera here";
  picker->setAllowsEditing(true);
  picker->setDelegate(screen);
  int presented = 0;
  screen->presentViewController(picker, true, [&] { ++presented; });
  // The screen hears that it will disappear at once; the completion block runs only after the
  // presentation time has passed.
  EXPECT_EQ(log, (std::vector<std::string>{"home.willDisappear"}));
  probe.advance(ViewController::kPresentationDuration);
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(probe.presentedScreen(), picker);
  // The navigation controller around the screen becomes the presenter, although the call was made
  // on the screen.
  EXPECT_EQ(screen->navigationController()->presentedViewController(), picker);
  EXPECT_EQ(picker->presentingViewController(), screen->navigationController());
  EXPECT_EQ(probe.window().subviews().back(), picker->view()) << "over everything";

  ASSERT_TRUE(probe.pickImage(Image::imageWithColor(Color::redColor(), {40, 30})));
  probe.advance(ViewController::kPresentationDuration);
  ASSERT_NE(screen->kept, nullptr);
  // Editing is allowed, so the edited image is a square on the shorter side: 40 x 30 becomes 30 x
  // 30.
  EXPECT_EQ(screen->kept->size(), (Size{30, 30}));
  EXPECT_EQ(probe.presentedScreen(), nullptr);
  EXPECT_EQ(picker->view()->superview(), nullptr);
  // The log has not been cleared since before the presentation, so this covers the whole trip,
  // with the constraints pass between willAppear and didAppear.
  EXPECT_EQ(log, (std::vector<std::string>{"home.willDisappear", "home.didDisappear", "home.willAppear",
                                           "home.constraints", "home.didAppear"}));

  // Cancelling, and a picker shown twice is refused.
  screen->presentViewController(picker, false);
  screen->presentViewController(picker, false);
  probe.runUntilIdle();
  log.clear();
  ASSERT_TRUE(probe.cancelImagePicker());
  probe.advance(ViewController::kPresentationDuration);
  // PhotoScreen logs the cancel before it asks for the dismissal, so this entry precedes those of
  // the screen's return.
  EXPECT_EQ(log.front(), "home.cancelled");
  EXPECT_EQ(probe.topScreen(), screen);
  // A picker that is no longer on screen turns down a choice.
  EXPECT_FALSE(picker->pick(Image::imageWithColor(Color::redColor())));
}

TEST_F(App, ConstraintConstantsSizeTheirViews) {
  auto panel = std::make_shared<View>(Rect(10, 20, 300, 200));
  auto height = std::make_shared<LayoutConstraint>(panel, LayoutAttribute::Height, 200);
  panel->addConstraint(height);
  double gap = 0;
  auto leading = std::make_shared<LayoutConstraint>(panel, LayoutAttribute::Leading, 8);
  leading->setOnChange([&](double c) { gap = c; });
  panel->addConstraint(leading);
  // A height constant is written straight into the frame: 200 becomes 384 while origin and width
  // stay. The leading constant leaves x at 10 and reaches only its change handler, which sets gap
  // to 12.
  height->setConstant(384);
  leading->setConstant(12);
  EXPECT_EQ(panel->frame(), Rect(10, 20, 300, 384));
  EXPECT_EQ(gap, 12);
  EXPECT_EQ(panel->constraints().size(), 2u);
}

}  // namespace

namespace {

// Runs without the App fixture and so makes its own probe. Turning swaps the 320 x 568 bounds to
// 568 x 320 for both screen and window.
TEST(Orientation, LandscapeTurnsTheScreenAndTheKeyWindowAndResetTurnsBack) {
  testkit::UiProbe probe;
  auto& device = Device::currentDevice();
  EXPECT_EQ(device.orientation(), DeviceOrientationPortrait);
  device.setOrientation(DeviceOrientationLandscapeLeft);
  EXPECT_EQ(device.orientation(), 3);
  EXPECT_EQ(Screen::mainScreen().bounds(), (Rect{0, 0, 568, 320}));
  EXPECT_EQ(probe.window().frame(), (Rect{0, 0, 568, 320}));
  device.setOrientation(7);  // not an orientation: nothing changes
  EXPECT_EQ(device.orientation(), 3);
  device.setOrientation(DeviceOrientationPortrait);
  EXPECT_EQ(probe.window().frame(), (Rect{0, 0, 320, 568}));
  // Turned away from portrait again so that the reset has something to undo.
  device.setOrientation(DeviceOrientationLandscapeRight);
  Application::sharedApplication().reset();
  EXPECT_EQ(device.orientation(), DeviceOrientationPortrait);
  EXPECT_EQ(Screen::mainScreen().bounds(), (Rect{0, 0, 320, 568}));
}

}  // namespace
