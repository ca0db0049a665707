#pragma once
// Set-up of the sensor, contact and log screen tests: phone A signed in to the home-host simulator
// over loopback and synced, a plain root screen in the probe's window, screens opened by
// identifier with their inputs, and the requests read back from the host.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "automation/register_screens.h"
#include "core/cloud_link.h"
#include "core/screen_inputs.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/storyboard.h"
#include "testkit/host/signed_in_phone.h"
#include "testkit/ui/ui_probe.h"

namespace formtest {

inline bool runUntil(const std::function<bool()>& done) { return fnd::MainQueue::main().runUntil(done); }

class FormIntegration : public ::testing::Test {
 protected:
  explicit FormIntegration(fnd::Value fixture = testkit::HostSimulator::loadFixture(testkit::HostSimulator::defaultFixturePath()))
      : host(0, std::move(fixture)) {}

  void SetUp() override {
    ui::Storyboard::resetRegistry();
    registerAutomationScreens();
    phone = SignedInPhone::signIn(host);
    ASSERT_TRUE(phone);
    root = std::make_shared<ui::ViewController>();
    probe.show(root);
  }
  void TearDown() override {
    probe.setRoot(nullptr);
    phone.reset();
    ui::Storyboard::resetRegistry();
  }

  // Instantiates the screen, hands it its inputs and pushes it (not animated).
  template <class T>
  std::shared_ptr<T> open(const std::string& id, int64_t opration = 1, std::shared_ptr<fnd::Record> model = nullptr,
                          const std::string& title = {}) {
    auto screen = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)->instantiateViewControllerWithIdentifier(id);
    if (auto inputs = std::dynamic_pointer_cast<ScreenInputs>(screen)) {
      inputs->setOpration(opration);
      if (model) inputs->setModel(model);
    }
    if (!title.empty()) screen->setTitle(title);
    probe.navigation()->pushViewController(screen, false);
    probe.runUntilIdle();
    seen = host.requests().size();
    return std::dynamic_pointer_cast<T>(screen);
  }

  // The next request of this Keyword (and Active, when given) the host received since the last
  // one read; null when none comes.
  fnd::Value nextRequest(int64_t keyword, std::optional<int64_t> active = {}) {
    fnd::Value found;
    runUntil([&] {
      auto all = host.requests();
      while (seen < all.size()) {
        const fnd::Value& r = all[seen++];
        if (fnd::asInt64(r["Keyword"]) == keyword && (!active || fnd::asInt64(r["Active"]) == *active)) {
          found = r;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Requests of this Keyword among all the host received since the screen was opened.
  std::size_t requestsOf(int64_t keyword) const {
    std::size_t n = 0;
    for (const auto& r : host.requests()) n += fnd::asInt64(r["Keyword"]) == keyword;
    return n;
  }

  // Pushes messages from the host, then a state report of an alarm entry as a marker, and waits
  // until the store has the marker: everything the host sent before it has reached the screen.
  void deliver(std::initializer_list<fnd::Value> messages) {
    for (const auto& m : messages) host.push(m);
    const int64_t state = ++marker % 2;
    host.push(fnd::Value{{"Keyword", 12544}, {"Active", 0}, {"Result", 1},
                         {"MsgData", {{"alarm_id", 202}, {"state", state}}}, {"Mac", "marker"}});
    ASSERT_TRUE(runUntil([&] {
      for (auto& a : MsgManager::sharedInstance().alarmArray) {
        if (fnd::isEqual(a->alarm_id(), fnd::Value(202))) return fnd::isEqual(a->state(), fnd::Value(state));
      }
      return false;
    }));
    probe.runUntilIdle();
  }

  testkit::HostSimulator host;
  testkit::UiProbe probe;
  std::shared_ptr<SignedInPhone> phone;
  std::shared_ptr<ui::ViewController> root;
  std::size_t seen = 0;
  int64_t marker = 0;
};

}  // namespace formtest
