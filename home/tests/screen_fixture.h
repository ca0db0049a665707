#pragma once
// The set-up of home/'s screen tests: phone A signed in to the home-host simulator over loopback
// and synced, home/'s screens registered, a plain root screen in the probe's window. Screens are
// opened by identifier with their inputs handed over through ScreenInputs, as their openers do;
// requests are read back from the host in the order it received them.
#include <gtest/gtest.h>

#include "core/screen_inputs.h"
#include "home/register_screens.h"
#include "testkit/host/signed_in_phone.h"
#include "platform/ui/image.h"
#include "platform/ui/storyboard.h"
#include "testkit/ui/ui_probe.h"

class HomeScreenTest : public ::testing::Test {
 protected:
  // The home the simulator serves; tests may start from another.
  virtual fnd::Value fixture() { return testkit::HostSimulator::loadFixture(testkit::HostSimulator::defaultFixturePath()); }

  void SetUp() override {
    host = std::make_unique<testkit::HostSimulator>(0, fixture());
    ui::setResourcesFolder(SMARTHOME_RESOURCES_DIR);
    ui::Storyboard::resetRegistry();
    registerHomeScreens();
    phone = SignedInPhone::signIn(*host);
    ASSERT_TRUE(phone);
    root = std::make_shared<ui::ViewController>();
    probe.show(root);
  }
  void TearDown() override {
    probe.setRoot(nullptr);
    phone.reset();
    ui::Storyboard::resetRegistry();
  }

  std::shared_ptr<DeviceModel> device(int64_t id) {
    for (auto& d : MsgManager::sharedInstance().deviceArray) {
      if (fnd::isEqual(d->device_id(), fnd::Value(id))) return d;
    }
    return nullptr;
  }

  // Opens a screen as the home screen does (model) or as an editor does (action only).
  template <class T = ui::ViewController>
  std::shared_ptr<T> open(const std::string& identifier, std::shared_ptr<fnd::Record> model,
                          std::shared_ptr<SceneDeviceModel> action = nullptr) {
    auto screen = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
                      ->instantiateViewControllerWithIdentifier(identifier);
    if (!screen) return nullptr;
    if (model || action) {
      auto inputs = std::dynamic_pointer_cast<ScreenInputs>(screen);
      EXPECT_TRUE(inputs) << identifier;
      if (!inputs) return nullptr;
      if (model) inputs->setModel(model);
      if (action) inputs->setSceneModel(action);
    }
    probe.navigation()->pushViewController(screen, false);
    probe.runUntilIdle();
    return std::dynamic_pointer_cast<T>(screen);
  }
  void popToRoot() {
    probe.navigation()->popToRootViewControllerAnimated(false);
    probe.runUntilIdle();
  }

  // The next request after those already read, waiting for it on the link; null when none comes.
  fnd::Value nextRequest() {
    fnd::MainQueue::main().runUntil([&] { return host->requests().size() > seen; }, std::chrono::milliseconds(2000));
    auto all = host->requests();
    if (all.size() <= seen) return fnd::Value();
    return all[seen++];
  }
  void skipRequests() { seen = host->requests().size(); }
  // Lets what is on its way arrive (real time), then tells whether nothing new reached the host->
  bool nothingSent() {
    fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(100));
    return host->requests().size() == seen;
  }
  // Lets pushed messages arrive and be handled.
  void settle() { fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(150)); }

  std::unique_ptr<testkit::HostSimulator> host;
  testkit::UiProbe probe;
  std::shared_ptr<SignedInPhone> phone;
  std::shared_ptr<ui::ViewController> root;
  std::size_t seen = 0;
};
