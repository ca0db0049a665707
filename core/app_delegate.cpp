/*
 * Runs the application's start-up as a fixed series of logged steps, then answers the system's
 * later callbacks. Start-up configures shared services and installs a handler through which the
 * push service later triggers one of two registration routes, chosen by system version. The device
 * token and received notifications then pass through this object to that same service. Work that
 * may outlive the object, such as push registration and background expiry, holds it weakly and
 * checks that it still exists.
 */
#include "core/app_delegate.h"

#include "core/account_records.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/main_queue.h"
#include "platform/services/in_app_banner.h"
#include "platform/services/push_service.h"
#include "platform/services/sms_code_service.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/slide_navigation_controller.h"
#include "platform/ui/storyboard.h"

namespace {

// The notification's alert when it is a text ("aps" -> "alert"); anything else shows nothing.
std::optional<std::string> alertText(const fnd::Value& notification) {
  // Each test guards the lookup after it: a key is read only from an object known to contain it.
  // {"aps": {"alert": "Hi"}} yields "Hi", while an alert given as an object with a title and body
  // yields nothing.
  if (!notification.is_object() || !notification.contains("aps")) return std::nullopt;
  const fnd::Value& aps = notification["aps"];
  if (!aps.is_object() || !aps.contains("alert") || !aps["alert"].is_string()) return std::nullopt;
  return aps["alert"].get<std::string>();
}

}  // namespace

// A missing camera initialiser, storyboard or slide controller skips only its own part, and the
// result is true either way.
bool AppDelegate::didFinishLaunchingWithOptions(ui::Application& app, const fnd::Value& options) {
  // 1. The camera SDK, before any camera is used.
  if (cameraSDKInit_) {
    const int32_t version = cameraSDKInit_();
    log("start-up 1: camera SDK initialised, version " + std::to_string(version));
  } else {
    log("start-up 1: camera SDK initialisation skipped: no camera client in this build");
  }

  // 2. The SMS verification service.
  svc::SmsCodeService::sharedInstance().registerApp(kSmsAppKey, kSmsAppSecret);
  log("start-up 2: registered with the SMS service at " + svc::SmsCodeService::sharedInstance().url());

  // 3. The push service.
  auto& push = svc::PushService::sharedInstance();
  push.start(kPushAccessId, kPushAccessKey);
  log("start-up 3: push service starting at " + push.url());

  // 4. Once the push service has accepted the start: register for remote notifications.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  // The push service is shared and keeps this handler, so a strong capture would tie the
  // delegate's lifetime to it.
  push.setReregistrationHandler([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (svc::PushService::sharedInstance().isUnregistered()) {
      self->log("push service: the device is unregistered; no remote notifications");
      return;
    }
    // Version 7 takes the types-only route; version 8 takes the route with settings and a
    // category.
    if (ui::Device::currentDevice().systemVersionNumber() < 8) {
      self->registerPush();
    } else {
      self->registerPushForIOS8();
    }
  });
  log("start-up 4: push re-registration handler set");

  // 5. The icon badge.
  app.setApplicationIconBadgeNumber(0);
  log("start-up 5: icon badge cleared");

  // 6. The launch options.
  push.handleLaunching(options.is_null() ? fnd::Value::object() : options, {}, {});
  // Null options become an empty object, so the service receives an object even on a plain launch.
  log("start-up 6: launch options handed to the push service");

  // 7. The slide menus, right first.
  auto* slide = ui::SlideNavigationController::sharedInstance();
  auto storyboard = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  // Both stay null without a storyboard, and the slide controller is then given null menus.
  std::shared_ptr<ui::ViewController> right, left;
  if (storyboard) {
    right = storyboard->instantiateViewControllerWithIdentifier("RightMenuViewController");
    left = storyboard->instantiateViewControllerWithIdentifier("LeftMenuViewController");
  }
  if (slide) {
    slide->setRightMenu(right);
    slide->setLeftMenu(left);
  }
  log(std::string("start-up 7: menus ") + (right ? "right" : "no right") + ", " + (left ? "left" : "no left") +
      (slide ? "" : " (no slide navigation controller)"));

  // 8. The gear button that opens and closes the right menu.
  auto gear = std::make_shared<ui::Button>(ui::Rect{0, 0, 30, 30});
  gear->setImage(ui::Image::imageNamed("gear"), ui::ControlStateNormal);
  gear->addTarget(
      gear.get(),
      [](ui::Object*) {
        // The controller is looked up at each tap rather than captured, so a tap does nothing when
        // there is none.
        if (auto* s = ui::SlideNavigationController::sharedInstance()) s->toggleRightMenu();
      },
      ui::ControlEventTouchUpInside);
  if (slide) slide->setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(gear));
  log("start-up 8: gear button set");

  // 9. The weather city list; the store keeps it.
  MsgManager::sharedInstance().getCityCodeWithNetComplection([](const auto&, const auto&) {});
  log("start-up 9: city list requested from " + MsgManager::sharedInstance().cityListUrl());

  log("start-up 10: done");
  return true;
}

// The settings carry the types and the category, so they are registered before remote
// notifications are requested. A notification gets the Accept button by naming INVITE_CATEGORY as
// its category.
void AppDelegate::registerPushForIOS8() {
  ui::UserNotificationAction accept;
  accept.identifier = "ACCEPT_IDENTIFIER";
  accept.title = "Accept";
  accept.activationMode = ui::UserNotificationAction::ActivationMode::Foreground;
  accept.destructive = false;
  accept.authenticationRequired = false;
  ui::UserNotificationCategory invite;
  invite.identifier = "INVITE_CATEGORY";
  invite.defaultActions = {accept};
  invite.minimalActions = {accept};
  auto& app = ui::Application::sharedApplication();
  app.registerUserNotificationSettings(kNotificationTypes, {invite});
  app.registerForRemoteNotifications();
  log("push: registered for remote notifications with the category INVITE_CATEGORY");
}

// The types value 7 is a bit mask: badge 1 + sound 2 + alert 4.
void AppDelegate::registerPush() {
  ui::Application::sharedApplication().registerForRemoteNotificationTypes(kNotificationTypes);
  // The 7 here is plain text; keep it in step with kNotificationTypes.
  log("push: registered for remote notifications (types 7)");
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(ui::Application&,
                                                                   const std::vector<uint8_t>& token) {
  const std::string hex = svc::PushService::sharedInstance().registerDeviceToken(token, {}, {});
  log("push: device token " + hex);
}

// The banner depends on there being alert text, but the hand-off to the push service does not.
void AppDelegate::didReceiveRemoteNotification(ui::Application&, const fnd::Value& notification) {
  if (auto text = alertText(notification)) {
    // The tap comes after this method has returned, so the closure carries its own copy of the
    // text.
    svc::InAppBanner::show(*text, [text = *text](svc::InAppBanner& banner) {
      banner.dismiss();
      auto alert = std::make_shared<ui::AlertView>(fnd::localized("app_name"), text,
                                                   std::weak_ptr<ui::AlertViewDelegate>(),
                                                   fnd::localized("determine"));
      alert->show();
    });
  }
  svc::PushService::sharedInstance().handleReceivedNotification(notification);
}

// The system waits for the completion call, so it is made whatever the action was. The test
// matters because calling an empty std::function throws.
void AppDelegate::handleActionWithIdentifier(ui::Application&, const std::string&, const fnd::Value&,
                                             std::function<void()> completion) {
  if (completion) completion();
}

void AppDelegate::applicationDidEnterBackground(ui::Application& app) {
  // Each task's expiry ends that task, and clears bgTask only while it still names it.
  auto id = std::make_shared<ui::BackgroundTaskIdentifier>(ui::kBackgroundTaskInvalid);
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  *id = app.beginBackgroundTaskWithExpirationHandler([weak, id] {
    // Posting delays this until the current main-queue turn ends, by which time *id holds the
    // identifier returned by the begin call.
    fnd::MainQueue::main().post([weak, id] {
      // Still invalid means no task was granted, or it has already been ended; there is nothing to
      // end.
      if (*id == ui::kBackgroundTaskInvalid) return;
      ui::Application::sharedApplication().endBackgroundTask(*id);
      // If a first entry got task 4 and a second got 5, the expiry of 4 ends 4 and leaves bgTask
      // at 5. The task is ended even when the delegate is gone.
      if (auto self = weak.lock(); self && self->bgTask == *id) self->bgTask = ui::kBackgroundTaskInvalid;
      *id = ui::kBackgroundTaskInvalid;
    });
  });
  bgTask = *id;
}

void AppDelegate::applicationWillTerminate(ui::Application&) {
  auto user = MsgManager::sharedInstance().userModel;
  if (!user) return;
  const fnd::Value& id = user->user_id();
  // Without a usable id there is no tag to remove. An id that is not a string, such as a number,
  // passes and is converted to text below.
  if (id.is_null() || (id.is_string() && id.get<std::string>().empty())) return;
  const std::string tag = fnd::asString(id);
  svc::PushService::sharedInstance().deleteTag(tag, {}, {});
  log("terminating: removing the push tag \"" + tag + "\"");
}
