// Shared ground of the settings screen tests: the home-host simulator on loopback, the application's
// link signed in to it through the envelope as the sign-in screen does it, the store synced, the
// shell's screens registered and stand-ins under the editors' identifiers that record what they
// were handed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/account_records.h"
#include "core/cloud_frame.h"
#include "core/cloud_link.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/cloud_request.h"
#include "core/msg_manager.h"
#include "core/screen_inputs.h"
#include "platform/foundation/localization.h"
#include "platform/ui/storyboard.h"
#include "shell/register_screens.h"
#include "testkit/host/host_simulator.h"
#include "testkit/ui/ui_probe.h"

namespace settings_test {

using fnd::Value;

inline constexpr const char* kHost = "HOST0001";

// An editor of another library: records its inputs.
class StandIn : public ui::ViewController, public ScreenInputs {
 public:
  explicit StandIn(std::string identifier) : identifier(std::move(identifier)) {}
  void setOpration(int64_t o) override { opration = o; }
  void setModel(std::shared_ptr<fnd::Record> m) override { model = std::move(m); }
  void setIndex(int64_t i) override { index = i; }
  void setButtonTitle(std::string t) override { buttonTitle = std::move(t); }

  std::string identifier;
  // Optional, so a test can tell an editor that was never given a value from one that was given 0.
  std::optional<int64_t> opration;
  std::shared_ptr<fnd::Record> model;
  std::optional<int64_t> index;
  std::string buttonTitle;
};

inline const char* const kEditorIdentifiers[] = {
    "Area", "AreaDeViewController", "Monitoring", "Sight", "Schedule", "Safe", "SafeModViewController",
    "RemConViewController", "Two", "Four", "RemoterViewController", "HKS", "Contact", "Remote"};

// The link's delegate while signing in and syncing, as the sign-in and home screens are.
class Envelope : public singelSocketDelegate {
 public:
  // Plays both screens in turn: a good sign-in reply fills the user records, later sync replies
  // fill the store. Data that does not parse, and replies to other requests, are dropped.
  void dataFromServer(const std::vector<uint8_t>& data, int64_t) override {
    auto reply = parseCloudMessage(data);
    if (!reply) return;
    auto& store = MsgManager::sharedInstance();
    if (isReplyTo(*reply, KeywordUser, ActiveLogin)) {
      // A refused sign-in leaves the flag false, so the wait in signIn fails instead of going on
      // to the sync.
      if (resultOf(*reply) != ResultOk) return;
      store.emptyHomeLists();
      store.userModel = std::make_shared<UserInfoModel>();
      store.userModel->setValuesForKeysWithDictionary((*reply)["MsgData"]);
      LoginUserModel::sharedInstance()->setValuesForKeysWithDictionary((*reply)["MsgData"]);
      // Set last, because signIn sends the sync request as soon as it sees the flag; by then the
      // lists are emptied and both user records are filled.
      signedIn = true;
    } else if (isReplyTo(*reply, KeywordSync)) {
      store.getMsgDataFromDict(*reply);
      ++syncReplies;
    }
  }
  bool signedIn = false;
  int syncReplies = 0;
};

// Signs in anew for each test. A fatal failure in SetUp, including one inside signIn, makes
// GoogleTest skip the test body, so bodies may rely on a synced store.
class SignedInHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fnd::loadLocalizationTable(SHELL_TEST_STRINGS_FILE));
    // Must come before signIn, which is the first to ask for the shared link here.
    SingelSocket::useServer({"127.0.0.1", host.port(), nullptr});
    ui::Storyboard::resetRegistry();
    registerShellScreens();
    for (const char* id : kEditorIdentifiers) registerStandIn(id);
    signIn("13800000001", "123456");
  }

  void TearDown() override {
    // The link goes first, so no late reply can reach the store while it is being emptied.
    SingelSocket::destroySharedInstance();
    SingelSocket::useServer(SingelSocket::defaultServer());
    MsgManager::sharedInstance().emptyHomeLists();
    MsgManager::sharedInstance().userModel = nullptr;
    ui::Storyboard::resetRegistry();
  }

  void registerStandIn(const std::string& id) {
    // The factory outlives this call, so it copies the identifier. It also keeps a pointer to the
    // fixture, which is why TearDown resets the registry.
    ui::Storyboard::registerViewController(ui::kMainStoryboardName, id, [this, id] {
      auto s = std::make_shared<StandIn>(id);
      opened.push_back(s);
      return s;
    });
  }

  void signIn(const std::string& user, const std::string& pwd) {
    envelope = std::make_shared<Envelope>();
    auto link = SingelSocket::sharedInstance();
    link->setDelegate(envelope);
    CloudRequestBuilder builder;
    // The Mac is built from the host and the user about to sign in; the override is dropped again
    // before the sync request.
    builder.setMacOverride(clientMacFor(kHost, user));
    builder.send(*link, KeywordUser, ActiveLogin, 0,
                 Value{{"user_id", kHost}, {"user_name", user}, {"user_pwd", pwd}, {"user_type", 0}});
    ASSERT_TRUE(runUntil([&] { return envelope->signedIn; }));
    builder.setMacOverride(std::nullopt);
    builder.send(*link, KeywordSync, ActiveList, 0, Value::object());
    // Waits for exactly six sync replies, the number one list request brings. If the host answers
    // with more or fewer lists, this number has to follow.
    ASSERT_TRUE(runUntil([&] { return envelope->syncReplies == 6; }));
  }

  static bool runUntil(const std::function<bool()>& done) { return fnd::MainQueue::main().runUntil(done); }

  // Lets replies in flight arrive (the host answers within a few milliseconds).
  void settle() {
    // The condition never holds, so the queue runs for the full 80 ms and then returns; the result
    // means nothing here.
    fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(80));
  }

  // A reply or push as the host would send it, to every phone.
  void push(int64_t keyword, int64_t active, const Value& data, int64_t result = ResultOk,
            std::string mac = ClientMac()) {
    // The default Mac is worked out anew at each call. A test passes its own to send a message
    // meant for another phone.
    host.push(Value{{"Keyword", keyword}, {"Active", active}, {"Result", result}, {"MsgData", data}, {"Mac", mac}});
  }

  std::vector<Value> requestsOf(int64_t keyword, int64_t active) const {
    std::vector<Value> out;
    for (const Value& r : host.requests()) {
      if (fnd::isEqual(fnd::lookup(r, "Keyword"), Value(keyword)) && fnd::isEqual(fnd::lookup(r, "Active"), Value(active))) {
        out.push_back(r);
      }
    }
    return out;
  }

  std::shared_ptr<StandIn> lastOpened() const { return opened.empty() ? nullptr : opened.back(); }

  testkit::HostSimulator host;
  testkit::UiProbe probe;
  std::shared_ptr<Envelope> envelope;
  std::vector<std::shared_ptr<StandIn>> opened;
};

}  // namespace settings_test
