// Two phones signed in to the home-host simulator: phone A is this process's application (the
// cloud link, the store, a screen on the envelope), phone B a second phone with its own link and
// store. Both sync; A adds a room; both stores follow, and only A's screen shows its success text.
#include <gtest/gtest.h>

#include <cmath>

#include "core/account_records.h"
#include "core/cloud_frame.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "core/parent_view_controller.h"
#include "platform/foundation/localization.h"
#include "platform/net/tcp_client.h"
#include "testkit/host/host_simulator.h"
#include "testkit/ui/ui_probe.h"

using fnd::Value;

namespace {

constexpr const char* kHost = "HOST0001";

// A form of phone A: signs in, syncs, adds rooms, as the real screens do with the envelope.
class RoomForm : public SubOfParentViewController {
 public:
  bool signedIn = false;
  int otherReplies = 0;
  StoreRule storeRule = StoreRule::OkOnly;  // the home screen hands the store every message

  void signIn(const std::string& user, const std::string& pwd) {
    requestBuilder().setMacOverride(clientMacFor(kHost, user));
    sendDataWithKeyword(KeywordUser, ActiveLogin, 0,
                        Value{{"user_id", kHost}, {"user_name", user}, {"user_pwd", pwd}, {"user_type", 0}});
  }

  void dataFromServer(const std::vector<uint8_t>& data, int64_t) override {
    auto reply = parseCloudMessage(data);
    if (!reply) return;
    auto& store = MsgManager::sharedInstance();
    if (!signedIn) {  // the sign-in rule: never the store, only its own "Mac"
      if (!isFromThisPhone(*reply, requestBuilder().mac()) || !isReplyTo(*reply, KeywordUser) ||
          resultOf(*reply) != ResultOk) {
        return;
      }
      store.emptyHomeLists();
      store.userModel = std::make_shared<UserInfoModel>();
      store.userModel->setValuesForKeysWithDictionary((*reply)["MsgData"]);
      LoginUserModel::sharedInstance()->setValuesForKeysWithDictionary((*reply)["MsgData"]);
      requestBuilder().setMacOverride(std::nullopt);
      signedIn = true;
      return;
    }
    if (isReplyTo(*reply, KeywordSync)) {
      if (isFromThisPhone(*reply, ClientMac())) store.getMsgDataFromDict(*reply);
      return;
    }
    handToStore(*reply, storeRule);
    if (isReplyTo(*reply, KeywordRoom, ActiveAdd) && resultOf(*reply) == ResultOk &&
        isFromThisPhone(*reply, ClientMac())) {
      showAlertWith(fnd::localized("tips"), fnd::localized("Add_success"));
    } else {
      ++otherReplies;
    }
  }
};

// Phone B: its own connection and store, the same rules.
class PhoneB : public net::TcpClientDelegate, public std::enable_shared_from_this<PhoneB> {
 public:
  MsgManager store;
  std::string mac = clientMacFor(kHost, "13800000002") + "-B";
  bool signedIn = false;
  int successTexts = 0;

  void connect(uint16_t port) {
    sock_ = net::TcpClient::create(weak_from_this());
    ASSERT_TRUE(sock_->connectToHost("127.0.0.1", port));
  }
  void send(int64_t keyword, int64_t active, const Value& data) {
    auto text = buildCloudRequest(keyword, active, 0, data, mac);
    ASSERT_TRUE(text);
    sock_->writeData(CloudFrame::encode(std::span<const uint8_t>(
                         reinterpret_cast<const uint8_t*>(text->data()), text->size())),
                     -1, 0);
  }
  void didConnectToHost(net::TcpClient& s, const std::string&, uint16_t) override { s.readData(-1, 0); }
  void didReadData(net::TcpClient& s, std::vector<uint8_t> data, int64_t) override {
    frames_.append(data);
    while (auto payload = frames_.next()) {
      if (auto reply = parseCloudMessage(*payload)) handle(*reply);
    }
    s.readData(-1, 0);
  }

 private:
  void handle(const Value& reply) {
    if (!signedIn) {
      signedIn = isReplyTo(reply, KeywordUser) && resultOf(reply) == ResultOk && isFromThisPhone(reply, mac);
      return;
    }
    if (isReplyTo(reply, KeywordSync)) {
      if (isFromThisPhone(reply, mac)) store.getMsgDataFromDict(reply);
      return;
    }
    handToStore(reply, StoreRule::OkOnly, store);
    if (isReplyTo(reply, KeywordRoom, ActiveAdd) && isFromThisPhone(reply, mac)) ++successTexts;
  }
  std::shared_ptr<net::TcpClient> sock_;
  CloudFrameReassembler frames_;
};

bool runUntil(const std::function<bool()>& done) { return fnd::MainQueue::main().runUntil(done); }

class HomeHostIntegration : public ::testing::Test {
 protected:
  void SetUp() override { SingelSocket::useServer({"127.0.0.1", host.port(), nullptr}); }
  void TearDown() override {
    SingelSocket::destroySharedInstance();
    SingelSocket::useServer(SingelSocket::defaultServer());
    MsgManager::sharedInstance().emptyHomeLists();
    MsgManager::sharedInstance().userModel = nullptr;
  }
  testkit::HostSimulator host;
  testkit::UiProbe probe;
};

TEST_F(HomeHostIntegration, TwoPhonesFollowOneAddAndOnlyTheRequesterShowsSuccess) {
  auto& store = MsgManager::sharedInstance();
  auto a = std::make_shared<RoomForm>();
  probe.show(a);
  a->signIn("13800000001", "123456");
  ASSERT_TRUE(runUntil([&] { return a->signedIn; }));
  EXPECT_EQ(ClientMac(), clientMacFor(kHost, "13800000001"));
  EXPECT_EQ(LoginUserModel::sharedInstance()->user_type(), "1");

  auto b = std::make_shared<PhoneB>();
  b->connect(host.port());
  b->send(KeywordUser, ActiveLogin, Value{{"user_id", kHost}, {"user_name", "13800000002"}, {"user_pwd", "abcdef"}, {"user_type", 0}});
  ASSERT_TRUE(runUntil([&] { return b->signedIn; }));

  // The full sync of each phone reaches only its own store.
  ASSERT_TRUE(a->sendDataWithKeyword(KeywordSync, ActiveList, 0, 0));
  ASSERT_TRUE(runUntil([&] { return store.ipcamerArray.size() == 2; }));
  EXPECT_TRUE(b->store.roomArray.empty());
  b->send(KeywordSync, ActiveList, 0);
  ASSERT_TRUE(runUntil([&] { return b->store.ipcamerArray.size() == 2; }));
  EXPECT_EQ(store.deviceArray.size(), 15u);
  EXPECT_EQ(store.roomArray.size(), 3u);
  EXPECT_EQ(store.alarmArray.size(), 4u);
  EXPECT_EQ(b->store.deviceArray.size(), 15u);

  ASSERT_TRUE(a->sendDataWithKeyword(KeywordRoom, ActiveAdd, 0,
                                     Value{{"room_id", 0}, {"room_name", "Study"}, {"camer_id", 0}}));
  ASSERT_TRUE(runUntil([&] { return store.roomArray.size() == 4 && b->store.roomArray.size() == 4; }));
  EXPECT_EQ(store.roomArray[3]->room_name(), "Study");
  EXPECT_TRUE(fnd::isEqual(b->store.roomArray[3]->room_id(), store.roomArray[3]->room_id()));
  probe.runUntilIdle();
  EXPECT_EQ(probe.alertCount(), 1u);
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
  EXPECT_EQ(b->successTexts, 0);

  // A device command comes back as a state push that both stores apply.
  ASSERT_TRUE(a->sendDataWithKeyword(KeywordLight, 1, 0,
                                     Value{{"device_id", 101}, {"room_id", "1"}, {"device_ipcam_ip", 0}, {"device_type", 100}}));
  ASSERT_TRUE(runUntil([&] {
    return fnd::isEqual(store.deviceArray[0]->device_state(), Value(1)) &&
           fnd::isEqual(b->store.deviceArray[0]->device_state(), Value(1));
  }));
}

// A timer switch the host did not take: the cloud server's answer for an offline host (-99) and a
// host's refusal echo this phone's request, "state" included. The store, handed every message as
// the home screen does, keeps the state the host holds; the host's own answer sets it.
TEST_F(HomeHostIntegration, ATimerSwitchTheHostDidNotTakeLeavesTheStoredState) {
  auto& store = MsgManager::sharedInstance();
  auto a = std::make_shared<RoomForm>();
  a->storeRule = StoreRule::EveryMessage;
  probe.show(a);
  a->signIn("13800000001", "123456");
  ASSERT_TRUE(runUntil([&] { return a->signedIn; }));
  ASSERT_TRUE(a->sendDataWithKeyword(KeywordSync, ActiveList, 0, 0));
  ASSERT_TRUE(runUntil([&] { return store.ipcamerArray.size() == 2; }));
  ASSERT_EQ(store.timerArray.size(), 2u);
  auto on = store.timerArray[0];   // 501, on
  auto off = store.timerArray[1];  // 502, off
  ASSERT_TRUE(fnd::isEqual(on->state(), Value(1)));
  ASSERT_TRUE(fnd::isEqual(off->state(), Value(0)));
  // The home screen's switch: Active and "state" are the new state.
  auto flip = [&](TimerModel& t, int64_t state) {
    ASSERT_TRUE(a->sendDataWithKeyword(KeywordTimer, state, 0,
                                       Value{{"time", t.time()}, {"name", t.name()}, {"state", state}, {"id", 9},
                                             {"timer_id", t.timer_id()}}));
  };
  // Everything the host sent before a state push has been handled once the push has arrived.
  auto device = store.deviceArray.front();
  int64_t mark = 1000;
  auto passMarker = [&] {
    const Value state(++mark);
    host.push(Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", ResultOk}, {"Mac", "x"},
                    {"MsgData", {{"device_id", device->device_id()}, {"device_state", state}}}});
    ASSERT_TRUE(runUntil([&] { return fnd::isEqual(device->device_state(), state); }));
  };
  const Value held = host.home()["timers"];
  for (int64_t result : {int64_t{ResultHostOffline}, int64_t{-1}, int64_t{ResultFailed}}) {
    SCOPED_TRACE("answered " + std::to_string(result));
    if (result == ResultHostOffline) {
      host.setHostOnline(false);
    } else {
      host.refuseNext(KeywordTimer, 0, result);
      host.refuseNext(KeywordTimer, 1, result);
    }
    const std::size_t sent = host.requests().size();
    flip(*on, 0);
    flip(*off, 1);
    ASSERT_TRUE(runUntil([&] { return host.requests().size() == sent + 2; }));
    passMarker();
    host.setHostOnline(true);
    EXPECT_TRUE(fnd::isEqual(on->state(), Value(1))) << on->state().dump();
    EXPECT_TRUE(fnd::isEqual(off->state(), Value(0))) << off->state().dump();
    EXPECT_EQ(host.home()["timers"], held);
  }
  flip(*off, 1);
  ASSERT_TRUE(runUntil([&] { return fnd::isEqual(off->state(), Value(1)); }));
}

TEST_F(HomeHostIntegration, ScreenTakesTheLinkOnLoadAndOnAppear) {
  auto first = std::make_shared<RoomForm>();
  auto nav = probe.show(first);
  EXPECT_EQ(SingelSocket::sharedInstance()->delegate(), first);
  auto second = std::make_shared<RoomForm>();
  nav->pushViewController(second, false);
  probe.runUntilIdle();
  EXPECT_EQ(SingelSocket::sharedInstance()->delegate(), second);
  EXPECT_EQ(second->navigationItem().leftBarButtonItem()->kind(), ui::BarButtonItem::Kind::Image);
  second->navigationItem().leftBarButtonItem()->tap();  // back
  probe.runUntilIdle();
  EXPECT_EQ(probe.topScreen(), first);
  EXPECT_EQ(SingelSocket::sharedInstance()->delegate(), first);
  EXPECT_EQ(first->opration(), 0);

  // Requests go out with the screen's tag; one that JSON cannot carry is not sent at all.
  first->setTag(kCurtainScreenWriteTag);
  EXPECT_TRUE(first->sendDataWithKeyword(KeywordCurtain, 2, 0, Value{{"device_id", 106}}));
  EXPECT_EQ(SingelSocket::sharedInstance()->tag(), kCurtainScreenWriteTag);
  first->setTag(3);
  EXPECT_FALSE(first->sendDataWithKeyword(KeywordLight, 40, 0, Value{{"val", std::nan("")}}));
  EXPECT_EQ(SingelSocket::sharedInstance()->tag(), kCurtainScreenWriteTag);
  ASSERT_TRUE(runUntil([&] { return host.requests().size() == 1; }));
  EXPECT_EQ(host.requests()[0]["Keyword"], KeywordCurtain);
}

}  // namespace
