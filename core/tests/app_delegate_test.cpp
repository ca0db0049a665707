/*
 * Drives the app delegate through the application object, from launch to termination, with the
 * SMS, push and weather services replaced by local test servers. SetUp points the shared services
 * at those servers and installs the delegate last; a test then triggers an application event,
 * calls drain() until the requests it caused are answered, and looks at what the servers received
 * and what the screen shows. The services, the store and the storyboard registry are shared by the
 * whole process, so TearDown puts them back for the next test.
 */
#include "core/app_delegate.h"

#include <gtest/gtest.h>

#include "core/msg_manager.h"
#include "platform/net/http_client.h"
#include "platform/services/in_app_banner.h"
#include "platform/services/push_service.h"
#include "platform/services/sms_code_service.h"
#include "platform/ui/button.h"
#include "platform/ui/slide_navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "testkit/http/http_server.h"
#include "testkit/services/push_service_peer.h"
#include "testkit/services/sms_service_peer.h"
#include "testkit/ui/ui_probe.h"

using namespace std::chrono_literals;
using fnd::MainQueue;

namespace {

// The home screen as far as the menus are concerned: it asks for both.
class MenuAskingScreen : public ui::ViewController, public ui::SlideNavigationControllerDelegate {
 public:
  bool shouldDisplayLeftMenu() override { return true; }
  bool shouldDisplayRightMenu() override { return true; }
};

// A type of its own, so that a cast to it shows that the menu came from the registration in
// registerMenus().
class Menu : public ui::ViewController {};

class AppDelegateIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    svc::SmsCodeService::setSharedInstance(std::make_shared<svc::SmsCodeService>(sms.url()));
    svc::PushService::setSharedInstance(std::make_shared<svc::PushService>(push.url()));
    weather.answer("/citylist.json", {200, R"({"城市代码": []})", "application/json"});
    store.setWeatherAddresses(weather.url("/citylist.json"), weather.url("/WeatherApi?citykey="));
    ui::Storyboard::resetRegistry();
    slide = std::make_shared<ui::SlideNavigationController>(home);
    probe.setRoot(slide);
    // Log lines and the camera initialiser's entry go into the same list, which makes their order
    // relative to each other testable.
    delegate->setLog([this](const std::string& line) { steps.push_back(line); });
    delegate->setCameraSDKInit([this] {
      steps.push_back("camera initialiser");
      // A value with four different bytes: 0x01020304 is 16909060 in decimal, the text looked for
      // in the log.
      return 0x01020304;
    });
    app.setDelegate(delegate);
  }
  void TearDown() override {
    // Comes first, so that answers still under way arrive while the test servers and the fixture
    // are alive.
    drain();
    svc::SmsCodeService::setSharedInstance(nullptr);
    svc::PushService::setSharedInstance(nullptr);
    store.setWeatherAddresses(savedCityList, savedQuery);
    // The store outlives the test; a user left here would count as signed in for the next one.
    store.userModel.reset();
    ui::Storyboard::resetRegistry();
  }
  // Not part of SetUp, because one test needs a launch in which the storyboard has no menus.
  static void registerMenus() {
    for (const char* id : {"LeftMenuViewController", "RightMenuViewController"}) {
      ui::Storyboard::registerViewController(ui::kMainStoryboardName, id, [] { return std::make_shared<Menu>(); });
    }
  }
  // Until every request has been answered and what the answers start has run.
  void drain() {
    // Several rounds, since handling one answer may send another request. A failed assertion
    // leaves drain() only, and the calling test goes on.
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(MainQueue::main().runUntil([] { return net::httpRequestsInFlight() == 0; }, 10s));
      probe.runUntilIdle();
    }
  }

  testkit::UiProbe probe;
  testkit::SmsServicePeer sms;
  testkit::PushServicePeer push;
  testkit::HttpServer weather;
  MsgManager& store = MsgManager::sharedInstance();
  // Members are initialised in the order of declaration: `store` must stand before these two, and
  // they take the addresses before SetUp replaces them.
  const std::string savedCityList = store.cityListUrl(), savedQuery = store.weatherQueryUrl();
  ui::Application& app = ui::Application::sharedApplication();
  std::shared_ptr<MenuAskingScreen> home = std::make_shared<MenuAskingScreen>();
  std::shared_ptr<ui::SlideNavigationController> slide;
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
  std::vector<std::string> steps;
};

TEST_F(AppDelegateIntegration, StartUpRunsItsStepsInOrderAndRegistersForNotifications) {
  registerMenus();
  // A number other than 0, so that the check after launch proves the badge was cleared.
  app.setApplicationIconBadgeNumber(12);
  EXPECT_TRUE(app.finishLaunching(fnd::Value::object()));
  EXPECT_EQ(app.applicationIconBadgeNumber(), 0);

  // The camera initialiser's own entry and the ten numbered start-up lines. The first must precede
  // the others because step 1 logs the version it returned.
  ASSERT_GE(steps.size(), 11u);
  EXPECT_EQ(steps[0], "camera initialiser");
  for (int i = 1; i <= 10; ++i) {
    // rfind from position 0 tests for a prefix. The colon belongs to it: without it "start-up 1"
    // would also accept "start-up 10".
    EXPECT_EQ(steps[i].rfind("start-up " + std::to_string(i) + ":", 0), 0u) << steps[i];
  }
  EXPECT_NE(steps[1].find("16909060"), std::string::npos);  // the version is only logged

  // The push start, the token and the city list travel over HTTP, so the servers' records are
  // complete only after this.
  drain();
  ASSERT_EQ(push.starts().size(), 1u);
  EXPECT_EQ(push.starts()[0].accessId, 3165047209u);
  EXPECT_EQ(push.starts()[0].accessKey, "QK3TW8RN2LUV");
  ASSERT_EQ(push.tokens().size(), 1u);
  EXPECT_EQ(push.tokens()[0].size(), 64u);  // 32 bytes
  // Nobody is signed in at launch, so the token is registered without a tag.
  EXPECT_FALSE(push.tagOfToken(push.tokens()[0]));
  EXPECT_EQ(push.launches().size(), 1u);
  EXPECT_TRUE(svc::SmsCodeService::sharedInstance().isRegistered());

  ASSERT_TRUE(app.currentUserNotificationSettings());
  const auto& settings = *app.currentUserNotificationSettings();
  EXPECT_EQ(settings.types, 7u);
  ASSERT_EQ(settings.categories.size(), 1u);
  EXPECT_EQ(settings.categories[0].identifier, "INVITE_CATEGORY");
  // The category offers the same single action in both layouts.
  for (const auto* actions : {&settings.categories[0].defaultActions, &settings.categories[0].minimalActions}) {
    ASSERT_EQ(actions->size(), 1u);
    EXPECT_EQ((*actions)[0].identifier, "ACCEPT_IDENTIFIER");
    EXPECT_EQ((*actions)[0].title, "Accept");
    EXPECT_EQ((*actions)[0].activationMode, ui::UserNotificationAction::ActivationMode::Foreground);
    EXPECT_FALSE((*actions)[0].destructive);
    EXPECT_FALSE((*actions)[0].authenticationRequired);
  }
  EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
  EXPECT_EQ(weather.requests(), std::vector<std::string>{"/citylist.json"});

  // The menus and the gear that toggles the right one.
  EXPECT_TRUE(std::dynamic_pointer_cast<Menu>(slide->leftMenu()));
  EXPECT_TRUE(std::dynamic_pointer_cast<Menu>(slide->rightMenu()));
  ASSERT_TRUE(slide->rightBarButtonItem());
  auto* gear = dynamic_cast<ui::Button*>(slide->rightBarButtonItem()->customView().get());
  ASSERT_TRUE(gear);
  EXPECT_EQ(gear->frame().size.width, 30);
  EXPECT_EQ(gear->frame().size.height, 30);
  ASSERT_TRUE(gear->imageForState(ui::ControlStateNormal));
  EXPECT_EQ(gear->imageForState(ui::ControlStateNormal)->name(), "gear");
  ASSERT_TRUE(probe.tapRightBarButton());
  // Lets the slide animation run before the menu's state is read.
  probe.advance(1);
  EXPECT_EQ(slide->visibleMenuSide(), ui::MenuSide::Right);
  ASSERT_TRUE(probe.tapRightBarButton());
  probe.advance(1);
  EXPECT_FALSE(slide->isMenuOpen());
}

TEST_F(AppDelegateIntegration, UnregisteredDeviceRegistersNothingAndMissingMenusHarmNothing) {
  // The start request is still sent, but its answer stops the rest: no notification settings, no
  // remote registration and no token.
  push.setUnregistered(true);
  EXPECT_TRUE(app.finishLaunching(fnd::Value::object()));
  drain();
  EXPECT_EQ(push.starts().size(), 1u);
  EXPECT_FALSE(app.currentUserNotificationSettings());
  EXPECT_FALSE(app.isRegisteredForRemoteNotifications());
  EXPECT_TRUE(push.tokens().empty());
  EXPECT_FALSE(slide->leftMenu());
  EXPECT_FALSE(slide->rightMenu());
  ASSERT_TRUE(slide->rightBarButtonItem());
  EXPECT_FALSE(slide->visibleRightBarButtonItem());  // no menu, so no gear to tap
  // Called directly because there is no gear to tap; with no right menu set it must leave
  // everything closed.
  slide->toggleRightMenu();
  probe.advance(1);
  EXPECT_FALSE(slide->isMenuOpen());
}

TEST_F(AppDelegateIntegration, NotificationsShowTheirTextAndAlwaysReachThePushService) {
  EXPECT_TRUE(app.finishLaunching(fnd::Value::object()));
  drain();
  // Only a text under aps.alert gives a banner. A dictionary, a number, an alert outside aps and a
  // notification that is no object give none, yet each is passed on to the push service unchanged.
  struct Case {
    const char* name;
    fnd::Value notification;
    const char* banner;  // null: none
  } cases[] = {
      {"text", fnd::Value::parse(R"({"aps": {"alert": "Front door opened", "badge": 1}})"), "Front door opened"},
      {"dictionary", fnd::Value::parse(R"({"aps": {"alert": {"body": "x"}}})"), nullptr},
      {"number", fnd::Value::parse(R"({"aps": {"alert": 5}})"), nullptr},
      {"no aps", fnd::Value::parse(R"({"alert": "x"})"), nullptr},
      {"not an object", fnd::Value::parse(R"(["aps"])"), nullptr},
  };
  std::size_t reported = push.notifications().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.receiveRemoteNotification(c.notification);
    drain();
    // Exactly one more report per notification, counted from what launching had already caused.
    EXPECT_EQ(push.notifications().size(), ++reported);
    EXPECT_EQ(push.notifications().back(), c.notification);
    auto banner = svc::InAppBanner::current();
    if (!c.banner) {
      EXPECT_FALSE(banner);
      // A missing text must not be shown as a formatted null either.
      EXPECT_FALSE(probe.findByText("(null)"));
      continue;
    }
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text(), c.banner);
    // Tapping closes the banner and repeats its text in an alert, which is dismissed below so that
    // the next case starts with a clear screen.
    ASSERT_TRUE(probe.tap(banner.get()));
    EXPECT_FALSE(svc::InAppBanner::current());
    EXPECT_EQ(probe.alertTitle(), "app_name");
    EXPECT_EQ(probe.alertMessage(), c.banner);
    EXPECT_TRUE(probe.tapAlertButton("determine"));
  }

  // A second notification's banner replaces the first.
  app.receiveRemoteNotification(fnd::Value::parse(R"({"aps": {"alert": "first"}})"));
  app.receiveRemoteNotification(fnd::Value::parse(R"({"aps": {"alert": "second"}})"));
  EXPECT_FALSE(probe.findByText("first"));
  EXPECT_TRUE(probe.findByText("second"));

  int completions = 0;
  // The system waits for this completion handler, so it has to be called, and only once.
  app.handleActionWithIdentifier("ACCEPT_IDENTIFIER", fnd::Value::object(), [&] { ++completions; });
  EXPECT_EQ(completions, 1);
}

TEST_F(AppDelegateIntegration, EachBackgroundTaskEndsAtItsOwnExpiry) {
  probe.enterBackground();
  const auto first = delegate->bgTask;
  probe.enterForeground();
  probe.enterBackground();
  const auto second = delegate->bgTask;
  EXPECT_NE(first, second);
  // Returning to the foreground does not end a task: the first one is still running beside the
  // second.
  EXPECT_EQ(app.backgroundTaskCount(), 2u);
  app.expireBackgroundTasks();
  probe.runUntilIdle();
  EXPECT_EQ(app.backgroundTaskCount(), 0u);
  EXPECT_EQ(delegate->bgTask, ui::kBackgroundTaskInvalid);

  // An old task's expiry leaves a newer task alone.
  probe.enterForeground();
  probe.enterBackground();
  const auto third = delegate->bgTask;
  probe.enterForeground();
  probe.enterBackground();
  const auto fourth = delegate->bgTask;
  EXPECT_NE(fourth, third);
  EXPECT_EQ(app.backgroundTaskCount(), 2u);
  // Only the older task ends. The count falls from 2 to 1 and bgTask keeps the fourth identifier,
  // so an expiry may clear bgTask only when it holds that expiry's own task; otherwise the newer
  // task would lose its identifier.
  app.expireBackgroundTask(third);
  probe.runUntilIdle();
  EXPECT_EQ(app.backgroundTaskCount(), 1u);
  EXPECT_EQ(delegate->bgTask, fourth);
  app.expireBackgroundTask(fourth);
  probe.runUntilIdle();
  EXPECT_EQ(app.backgroundTaskCount(), 0u);
  EXPECT_EQ(delegate->bgTask, ui::kBackgroundTaskInvalid);
}

TEST_F(AppDelegateIntegration, TerminatingRemovesTheSignedInUsersTagOnly) {
  EXPECT_TRUE(app.finishLaunching(fnd::Value::object()));
  drain();
  const std::string token = push.tokens().at(0);
  // Taken after launch has settled, so any further request would come from terminating.
  const auto requestsBefore = push.received().size();
  app.terminate();  // nobody signed in
  drain();
  EXPECT_EQ(push.received().size(), requestsBefore);

  // Sets the tag directly, in place of a sign-in. The user's id below is the same "2001", and the
  // tag has to be gone from the server once termination is handled.
  svc::PushService::sharedInstance().setTag("2001");
  drain();
  EXPECT_EQ(push.tagOfToken(token), "2001");
  store.userModel = std::make_shared<UserInfoModel>();
  store.userModel->set_user_id("2001");
  app.terminate();
  drain();
  EXPECT_FALSE(push.tagOfToken(token));
}

}  // namespace
