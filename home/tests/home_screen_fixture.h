// The home screen against the home-host simulator on loopback: a stand-in sign-in screen at the
// root of the stack signs in as the application does and pushes "DetailViewController", which
// syncs. Tests then act through the UI probe and read the host's requests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/account_records.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "core/parent_view_controller.h"
#include "core/screen_inputs.h"
#include "home/CurtainTableViewCell.h"
#include "home/DetailViewController.h"
#include "home/LightTableViewCell.h"
#include "home/register_screens.h"
#include "platform/media/system_sound.h"
#include "platform/ui/storyboard.h"
#include "testkit/host/host_simulator.h"
#include "testkit/ui/ui_probe.h"

namespace hometest {

inline constexpr const char* kHostId = "HOST0001";

// Signs in the way the sign-in screen does (its own "Mac", never the store) and fills the account.
class SignInStandIn : public ParentViewController {
 public:
  bool signedIn = false;
  void signIn(const std::string& user, const std::string& pwd) {
    signedIn = false;
    requestBuilder().setMacOverride(clientMacFor(kHostId, user));
    sendDataWithKeyword(KeywordUser, ActiveLogin, 0,
                        fnd::Value{{"user_id", kHostId}, {"user_name", user}, {"user_pwd", pwd},
                                   {"user_type", 0}});
  }
  void dataFromServer(const std::vector<uint8_t>& data, int64_t) override {
    auto reply = parseCloudMessage(data);
    if (!reply || signedIn) return;
    if (!isReplyTo(*reply, KeywordUser, ActiveLogin) || resultOf(*reply) != ResultOk ||
        !isFromThisPhone(*reply, requestBuilder().mac())) {
      return;
    }
    auto& store = MsgManager::sharedInstance();
    store.emptyHomeLists();
    store.userModel = std::make_shared<UserInfoModel>();
    store.userModel->setValuesForKeysWithDictionary((*reply)["MsgData"]);
    LoginUserModel::sharedInstance()->setValuesForKeysWithDictionary((*reply)["MsgData"]);
    requestBuilder().setMacOverride(std::nullopt);
    signedIn = true;
  }
};

// A screen opened by identifier that keeps what it was handed.
class StandInScreen : public ui::ViewController, public ScreenInputs {
 public:
  std::shared_ptr<fnd::Record> model;
  void setModel(std::shared_ptr<fnd::Record> m) override { model = std::move(m); }
};

inline bool runUntil(const std::function<bool()>& done) {
  return fnd::MainQueue::main().runUntil(done);
}

class HomeScreenBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Storyboard::resetRegistry();
    registerHomeScreens();
    media::resetSystemSoundPlays();
    SingelSocket::useServer({"127.0.0.1", host.port(), nullptr});
    signIn = std::make_shared<SignInStandIn>();
    probe.show(signIn);
  }
  void TearDown() override {
    home.reset();
    SingelSocket::destroySharedInstance();
    SingelSocket::useServer(SingelSocket::defaultServer());
    MsgManager::sharedInstance().emptyHomeLists();
    MsgManager::sharedInstance().userModel = nullptr;
    ui::Storyboard::resetRegistry();
  }

  void signInAs(const std::string& user = "13800000001", const std::string& pwd = "123456") {
    if (signIn->signedIn) return;
    signIn->signIn(user, pwd);
    ASSERT_TRUE(runUntil([&] { return signIn->signedIn; }));
  }

  // Signs in (unless signed in already) and pushes the home screen; waits until the full sync is
  // in when asked.
  void openHome(const std::string& user = "13800000001", const std::string& pwd = "123456",
                bool waitForSync = true) {
    signInAs(user, pwd);
    auto screen = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
                      ->instantiateViewControllerWithIdentifier("DetailViewController");
    home = std::dynamic_pointer_cast<DetailViewController>(screen);
    ASSERT_TRUE(home);
    probe.navigation()->pushViewController(home, false);
    probe.runUntilIdle();
    if (waitForSync) {
      auto& store = MsgManager::sharedInstance();
      ASSERT_TRUE(runUntil([&] { return !store.ipcamerArray.empty(); }));
      probe.runUntilIdle();
    }
  }

  void registerStandIn(const std::string& identifier) {
    ui::Storyboard::registerViewController(ui::kMainStoryboardName, identifier,
                                           [] { return std::make_shared<StandInScreen>(); });
  }

  void choose(const char* key, const fnd::Value& value) {
    fnd::NotificationCenter::defaultCenter().post(kChangeNotification, nullptr,
                                                  fnd::Value{{key, value}});
    probe.runUntilIdle();
  }

  // The ids the list shows, in row order.
  std::vector<fnd::Value> listedIds(const char* key) const {
    std::vector<fnd::Value> out;
    for (const auto& r : home->dataSource()) out.push_back(r->valueForKey(key));
    return out;
  }

  long rowOf(const char* key, const fnd::Value& id) const {
    const auto& list = home->dataSource();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (fnd::isEqual(list[i]->valueForKey(key), id)) return long(i);
    }
    return -1;
  }

  template <class Cell>
  Cell* cellAt(long row) {
    if (row < 0) return nullptr;
    // As a finger would: the row is brought into view first.
    home->listTableView()->scrollToRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0),
                                                  ui::TableViewScrollPosition::None, false);
    probe.runUntilIdle();
    auto cell = home->listTableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0));
    return dynamic_cast<Cell*>(cell.get());
  }

  // The requests of that Keyword the host received, in order.
  std::vector<fnd::Value> requestsOf(int64_t keyword) const {
    std::vector<fnd::Value> out;
    for (const auto& r : host.requests()) {
      if (fnd::asInt64(r["Keyword"]) == keyword) out.push_back(r);
    }
    return out;
  }

  testkit::HostSimulator host;
  testkit::UiProbe probe;
  std::shared_ptr<SignInStandIn> signIn;
  std::shared_ptr<DetailViewController> home;
};

}  // namespace hometest
