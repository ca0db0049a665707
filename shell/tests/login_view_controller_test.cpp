// The sign-in screen as a person uses it, against the home-host simulator over loopback, the push
// service peer and a real "Database.db".
#include <gtest/gtest.h>

#include <asio/ip/address.hpp>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/account_store.h"
#include "core/cloud_frame.h"
#include "core/cloud_link.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/files.h"
#include "platform/foundation/localization.h"
#include "platform/net/http_client.h"
#include "platform/net/resolver.h"
#include "platform/services/capture.h"
#include "platform/services/push_service.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/storyboard.h"
#include "shell/LoginViewController.h"
#include "shell/SignViewController.h"
#include "shell/UserListTableViewCell.h"
#include "shell/register_screens.h"
#include "shell/tests/held_replies.h"
#include "testkit/cloud/stalled_listener.h"
#include "testkit/host/host_simulator.h"
#include "testkit/services/push_service_peer.h"
#include "testkit/services/qr_pictures.h"
#include "testkit/ui/ui_probe.h"

using fnd::Value;
using namespace std::chrono_literals;

namespace {

constexpr const char* kHost = "HOST0001";
constexpr const char* kUserA = "13800000001";  // fixture: password 123456, user_type "1"
constexpr const char* kUserB = "13800000002";  // fixture: password abcdef

class HomeStub : public ui::ViewController {};

std::vector<std::string> savedNames() {
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name");
  std::vector<std::string> names;
  if (auto rows = db.queryFromDataBaseWith(UserInfoModel(), std::nullopt)) {
    for (const auto& r : *rows) names.push_back(fnd::asString(r->user_name()) + "/" + fnd::asString(r->user_pwd()));
  }
  return names;
}

void save(const std::string& name, const std::string& pwd, const std::string& host = kHost) {
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name");
  UserInfoModel u;
  u.set_user_name(name);
  u.set_user_pwd(pwd);
  u.set_user_id(host);
  db.insertDataWith(u);
}

std::vector<uint8_t> frameOf(const Value& message) {
  const std::string text = message.dump();
  return CloudFrame::encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Where the link's name for the cloud server leads: the listed loopback addresses, tried in
// order; none, and the link's attempts fail.
class SwitchingResolver : public net::Resolver {
 public:
  void set(std::vector<std::string> addresses) {
    std::lock_guard lock(m_);
    addresses_ = std::move(addresses);
  }
  std::vector<net::SocketAddress> resolve(const std::string&, uint16_t port) override {
    std::lock_guard lock(m_);
    std::vector<net::SocketAddress> out;
    for (const auto& a : addresses_) out.push_back({asio::ip::make_address(a), port});
    return out;
  }

 private:
  std::mutex m_;
  std::vector<std::string> addresses_{"127.0.0.1"};
};

class SignInIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(account_store_detail::defaultDatabasePath());
    SingelSocket::useServer({"127.0.0.1", host.port(), nullptr});
    svc::PushService::setSharedInstance(std::make_shared<svc::PushService>(pushPeer.url()));
    svc::PushService::sharedInstance().start(3165047209u, "QK3TW8RN2LUV");
    drain();
    registerShellScreens();
    ui::Storyboard::registerViewController(ui::kMainStoryboardName, "DetailViewController",
                                           [] { return std::make_shared<HomeStub>(); });
    auto login = LoginUserModel::sharedInstance();
    for (const auto& f : LoginUserModel::kKeys) login->setValue(Value(), f.name);
  }
  void TearDown() override {
    SingelSocket::destroySharedInstance();
    SingelSocket::useServer(SingelSocket::defaultServer());
    MsgManager::sharedInstance().emptyHomeLists();
    MsgManager::sharedInstance().userModel = nullptr;
    svc::PushService::setSharedInstance(nullptr);
    svc::CaptureDevice::setAuthorizationStatus(svc::AuthorizationStatus::Authorized);
    svc::CaptureDevice::removePictureSource();
  }
  void drain() {
    ASSERT_TRUE(fnd::MainQueue::main().runUntil([] { return net::httpRequestsInFlight() == 0; }, 10s));
    fnd::MainQueue::main().runUntilIdle();
  }
  // Shows the sign-in screen as the application does: the root of the stack, from the storyboard.
  void open() {
    auto board = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
    screen = std::dynamic_pointer_cast<LoginViewController>(
        board->instantiateViewControllerWithIdentifier("LoginViewController"));
    ASSERT_TRUE(screen);
    probe.show(screen);
  }
  void fill(const std::string& name, const std::string& pwd, const std::string& hostId) {
    for (auto* f : {screen->userNameTF.get(), screen->userPwdTF.get(), screen->userIdTF.get()}) {
      if (!f->text().empty()) {
        ASSERT_TRUE(probe.deleteBackward(f, int(ui::utf16Length(f->text()))));
      }
    }
    probe.endEditing();  // what follows is typed in an edit of its own
    for (auto [field, text] : {std::pair{screen->userNameTF.get(), name}, std::pair{screen->userPwdTF.get(), pwd},
                               std::pair{screen->userIdTF.get(), hostId}}) {
      if (!text.empty()) {
        ASSERT_TRUE(probe.type(field, text));
      }
    }
    probe.endEditing();
  }
  bool waitFor(const std::function<bool()>& done) {
    return fnd::MainQueue::main().runUntil(done, 10s);
  }
  std::vector<std::shared_ptr<UserListTableViewCell>> rows() {
    std::vector<std::shared_ptr<UserListTableViewCell>> out;
    for (auto& c : screen->tableView->visibleCells()) {
      if (auto u = std::dynamic_pointer_cast<UserListTableViewCell>(c)) out.push_back(u);
    }
    return out;
  }
  bool signedIn() { return probe.stackDepth() == 2 && probe.top<HomeStub>() != nullptr; }
  // A fresh start on the sign-in screen, and one tap with user A and this password whose answer the
  // host holds.
  void tapHeld(const std::string& pwd) {
    while (probe.alertCount() > 0) probe.tapAlertButton(fnd::localized("determine"));
    TearDown();
    SetUp();
    open();
    fill(kUserA, pwd, kHost);
    host.holdReplies();
    ASSERT_TRUE(probe.tap(screen->loginButton.get()));
    ASSERT_TRUE(waitFor([&] { return host.heldReplies() == 1; }));
  }
  std::optional<std::string> tag() {
    drain();
    return pushPeer.tagOfDevice(fnd::vendorIdentifier());
  }

  testkit::HostSimulator host;
  testkit::PushServicePeer pushPeer;
  testkit::UiProbe probe;
  std::shared_ptr<LoginViewController> screen;
};

TEST_F(SignInIntegration, OutcomesOfASignIn) {
  enum class Script { None, RefuseTooMany, Offline, ResultZero, Crafted };
  struct Case {
    const char* name;
    std::string user, pwd, hostId;
    Script script;
    std::function<Value(const std::string& mac)> crafted;  // a reply sent after a Result 0
    const char* alert;                                    // null: success when okExpected
    bool ok;
  };
  auto reply = [](int64_t keyword, int64_t result, Value msgData, std::string mac) {
    return Value{{"Keyword", keyword}, {"Active", ActiveLogin}, {"Result", result}, {"MsgData", msgData}, {"Mac", mac}};
  };
  const Value user = {{"user_id", kHost}, {"user_name", kUserA}, {"user_pwd", "123456"}, {"user_type", "1"}};
  const std::vector<Case> cases = {
      {"wrong password", kUserA, "654321", kHost, Script::None, nullptr, "wrong_user_pwd", false},
      {"wrong host", kUserA, "123456", "HOST9999", Script::None, nullptr, "wrong_user_pwd", false},
      {"too many phones", kUserA, "123456", kHost, Script::RefuseTooMany, nullptr, "users_too_more", false},
      {"host offline", kUserA, "123456", kHost, Script::Offline, nullptr, "host_disconnection", false},
      {"Result 0", kUserA, "123456", kHost, Script::ResultZero, nullptr, nullptr, false},
      {"another Mac", kUserA, "123456", kHost, Script::Crafted,
       [&](const std::string&) { return reply(KeywordUser, ResultOk, user, clientMacFor(kHost, kUserB)); }, nullptr, false},
      // A state report with this "Mac": another Keyword, and nothing the sign-in screen hears may
      // reach the store, not even what the store takes whatever its Result.
      {"another Keyword", kUserA, "123456", kHost, Script::Crafted,
       [&](const std::string& mac) {
         return Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", ResultOk},
                      {"MsgData", {{"device_id", 7}, {"device_state", 1}}}, {"Mac", mac}};
       },
       nullptr, false},
      {"MsgData an array", kUserA, "123456", kHost, Script::Crafted,
       [&](const std::string& mac) { return reply(KeywordUser, ResultOk, Value::array({user}), mac); }, nullptr, false},
      {"ok", kUserA, "123456", kHost, Script::None, nullptr, nullptr, true},  // last: the peer keeps the tag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    host.setHostOnline(c.script != Script::Offline);
    save(kUserB, "abcdef");
    auto stale = std::make_shared<DeviceModel>();
    stale->set_device_id(7);
    stale->set_device_state(0);
    MsgManager::sharedInstance().deviceArray = {stale};
    LoginUserModel::sharedInstance()->set_user_sec_pwd("from before");
    if (c.script == Script::RefuseTooMany) host.refuseNext(KeywordUser, ActiveLogin, ResultTooManyUsers);
    if (c.script == Script::ResultZero || c.script == Script::Crafted) host.refuseNext(KeywordUser, ActiveLogin, ResultFailed);
    // A crafted reply comes while the attempt waits for its own answer.
    if (c.script == Script::Crafted) host.holdReplies();
    open();
    fill(c.user, c.pwd, c.hostId);
    const std::size_t before = host.requests().size();
    ASSERT_TRUE(probe.tap(screen->loginButton.get()));
    const std::string mac = clientMacFor(c.hostId, c.user);
    if (c.ok) {
      ASSERT_TRUE(waitFor([&] { return signedIn(); }));
      EXPECT_EQ(tag(), kHost);
      EXPECT_EQ(ClientMac(), mac);
      EXPECT_EQ(LoginUserModel::sharedInstance()->user_type(), "1");
      EXPECT_EQ(LoginUserModel::sharedInstance()->user_sec_pwd(), "654321");
      EXPECT_TRUE(MsgManager::sharedInstance().deviceArray.empty());
      EXPECT_EQ(savedNames(), (std::vector<std::string>{std::string(kUserB) + "/abcdef", std::string(kUserA) + "/123456"}));
      EXPECT_EQ(probe.alertCount(), 0u);
      continue;
    }
    // The request went out with the typed values and the typed "Mac".
    ASSERT_TRUE(waitFor([&] { return host.requests().size() > before; }));
    const Value sent = host.requests().back();
    EXPECT_EQ(sent["Mac"], mac);
    EXPECT_EQ(sent["MsgData"], (Value{{"user_id", c.hostId}, {"user_name", c.user}, {"user_pwd", c.pwd}, {"user_type", 0}}));
    if (!c.alert) {
      // Replies that must change nothing (the crafted one, then the host's Result 0), then a second
      // attempt whose answer shows an alert: once the alert is up, the first ones have been handled.
      if (c.crafted) {
        const uint64_t frames = SingelSocket::sharedInstance()->statistics().framesDelivered;
        host.sendRaw(frameOf(c.crafted(mac)));
        host.releaseReplies(/*reversed=*/true);
        ASSERT_TRUE(waitFor([&] { return SingelSocket::sharedInstance()->statistics().framesDelivered >= frames + 2; }));
      }
      host.refuseNext(KeywordUser, ActiveLogin, ResultWrongPassword);
      ASSERT_TRUE(probe.tap(screen->loginButton.get()));
    }
    ASSERT_TRUE(waitFor([&] { return probe.alertCount() > 0; }));
    EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
    EXPECT_EQ(probe.alertMessage(), fnd::localized(c.alert ? c.alert : "wrong_user_pwd"));
    EXPECT_EQ(probe.alertCount(), 1u);
    probe.tapAlertButton(fnd::localized("determine"));
    EXPECT_EQ(probe.stackDepth(), 1u);
    EXPECT_FALSE(tag());
    EXPECT_EQ(MsgManager::sharedInstance().userModel, nullptr);
    EXPECT_EQ(MsgManager::sharedInstance().deviceArray.size(), 1u);
    EXPECT_EQ(stale->device_state(), 0);
    EXPECT_EQ(LoginUserModel::sharedInstance()->user_sec_pwd(), "from before");
    EXPECT_EQ(savedNames(), std::vector<std::string>{std::string(kUserB) + "/abcdef"});
  }
}

// Back on the sign-in screen after a sign-in (the pop after a lost link), this phone's "Mac" still
// comes back on other user replies, and the answer to a sign-in may come twice. Only the answer to
// a sign-in still waiting signs in: a late user-editor save or a repeated answer changes nothing,
// and while an attempt waits, the save's success does not take the attempt's place.
TEST_F(SignInIntegration, OnlyTheAnswerToAWaitingSignInSignsIn) {
  const std::string mac = clientMacFor(kHost, kUserA);
  auto userReply = [&](int64_t active, const Value& record) {
    return Value{{"Keyword", KeywordUser}, {"Active", active}, {"Result", ResultOk}, {"MsgData", record}, {"Mac", mac}};
  };
  const Value editedB = {{"user_id", kHost}, {"user_name", kUserB}, {"user_pwd", "changed"}};
  const Value userA = {{"user_id", kHost}, {"user_name", kUserA}, {"user_pwd", "123456"}, {"user_type", "1"}};
  struct Case {
    const char* name;
    Value stray;
    bool attemptWaiting;  // the member tapped sign-in again and its answer comes after the stray reply
  };
  const std::vector<Case> cases = {
      {"a user-editor save's success", userReply(ActiveModify, editedB), false},
      {"the sign-in's answer again", userReply(ActiveLogin, userA), false},
      {"a user-editor save's success while a sign-in waits", userReply(ActiveModify, editedB), true},
  };
  save(kUserB, "abcdef");
  open();
  fill(kUserA, "123456", kHost);
  ASSERT_TRUE(probe.tap(screen->loginButton.get()));
  ASSERT_TRUE(waitFor([&] { return signedIn(); }));
  const auto saved = savedNames();
  ASSERT_EQ(saved.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe.navigation()->popToRootViewControllerAnimated(false);
    probe.runUntilIdle();
    ASSERT_EQ(probe.stackDepth(), 1u);
    auto account = MsgManager::sharedInstance().userModel;
    ASSERT_TRUE(account);
    MsgManager::sharedInstance().deviceArray = {std::make_shared<DeviceModel>()};
    if (c.attemptWaiting) {
      host.holdReplies();
      const std::size_t before = host.requests().size();
      ASSERT_TRUE(probe.tap(screen->loginButton.get()));  // the form was refilled with A
      ASSERT_TRUE(waitFor([&] { return host.requests().size() > before; }));
      host.sendRaw(frameOf(c.stray));
      host.releaseReplies(/*reversed=*/true);  // the stray reply first, then the host's answer
      ASSERT_TRUE(waitFor([&] { return signedIn(); }));
      EXPECT_EQ(MsgManager::sharedInstance().userModel->user_name(), kUserA);
    } else {
      const uint64_t before = SingelSocket::sharedInstance()->statistics().framesDelivered;
      host.sendRaw(frameOf(c.stray));
      ASSERT_TRUE(waitFor([&] { return SingelSocket::sharedInstance()->statistics().framesDelivered > before; }));
      probe.runUntilIdle();
      EXPECT_EQ(probe.stackDepth(), 1u);
      EXPECT_EQ(MsgManager::sharedInstance().userModel, account);
      EXPECT_EQ(MsgManager::sharedInstance().deviceArray.size(), 1u);
    }
    EXPECT_EQ(LoginUserModel::sharedInstance()->user_name(), kUserA);
    EXPECT_EQ(LoginUserModel::sharedInstance()->user_type(), "1");
    EXPECT_EQ(savedNames(), saved);
    EXPECT_EQ(probe.alertCount(), 0u);
  }
}

// A second tap sends a second attempt. Once the first one's answer has signed in, the sitting is
// over: the second attempt waits for nothing any more, so its late refusal shows no alert over the
// home screen and no later answer on this screen is taken for it.
TEST_F(SignInIntegration, SigningInEndsTheOtherAttemptsOfTheSitting) {
  save(kUserB, "abcdef");
  open();
  fill(kUserA, "123456", kHost);
  host.holdReplies();
  ASSERT_TRUE(probe.tap(screen->loginButton.get()));
  fill(kUserA, "mistyped", kHost);
  ASSERT_TRUE(probe.tap(screen->loginButton.get()));
  ASSERT_TRUE(waitFor([&] { return host.requests().size() == 2; }));
  const uint64_t frames = SingelSocket::sharedInstance()->statistics().framesDelivered;
  host.releaseReplies();  // the host's success for the first tap, then its refusal of the second
  ASSERT_TRUE(waitFor([&] { return SingelSocket::sharedInstance()->statistics().framesDelivered >= frames + 2; }));
  probe.runUntilIdle();
  ASSERT_TRUE(signedIn());
  EXPECT_EQ(probe.alertCount(), 0u);
  ASSERT_TRUE(MsgManager::sharedInstance().userModel);
  EXPECT_EQ(MsgManager::sharedInstance().userModel->user_pwd(), "123456");
  EXPECT_EQ(savedNames(), (std::vector<std::string>{std::string(kUserB) + "/abcdef", std::string(kUserA) + "/123456"}));
}

// An attempt ends with its answer or when its answer can no longer come. On each path the member
// types the password wrong first and right last: the success signs in and saves what was typed
// last, never what an attempt left waiting sent.
TEST_F(SignInIntegration, AnAttemptEndsWithItsAnswerOrItsLink) {
  enum class Path {
    AnswerLostWithTheLink,
    AnotherUserTappedSince,
    TapWhileTheLinkWaits,
    TapHeldPastTheLinksHold,
    NeverAnswered
  };
  const struct {
    const char* name;
    Path path;
  } cases[] = {
      {"the answer is lost with the link", Path::AnswerLostWithTheLink},
      {"another user tapped before the first answer", Path::AnotherUserTappedSince},
      {"a tap while the link waits to reconnect", Path::TapWhileTheLinkWaits},
      {"a tap held past the link's hold", Path::TapHeldPastTheLinksHold},
      {"a tap the host never answers", Path::NeverAnswered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto resolver = std::make_shared<SwitchingResolver>();
    SingelSocket::useServer({"cloud.test", host.port(), resolver});
    open();
    auto link = SingelSocket::sharedInstance();
    auto connected = [&] { return link->state() == SingelSocket::State::Connected && host.openConnections() == 1; };
    ASSERT_TRUE(waitFor(connected));
    // A steady connection: its loss is followed by an immediate attempt.
    probe.advance(std::chrono::duration<double>(SingelSocket::kSteadyConnection).count());
    // The passwords of this case's sign-in requests the host received (it outlives the case).
    const std::size_t earlier = host.requests().size();
    auto signInRequests = [&] {
      std::vector<std::string> pwds;
      const auto all = host.requests();
      for (std::size_t i = earlier; i < all.size(); ++i) {
        const Value& r = all[i];
        if (isReplyTo(r, KeywordUser, ActiveLogin)) {
          pwds.push_back(fnd::asString(fnd::lookup(fnd::lookup(r, "MsgData"), "user_pwd")));
        }
      }
      return pwds;
    };
    std::optional<testkit::StalledListener> stalled;
    switch (c.path) {
      case Path::AnswerLostWithTheLink:
        host.holdReplies();
        fill(kUserA, "654321", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        ASSERT_TRUE(waitFor([&] { return signInRequests().size() == 1; }));
        host.dropLinks();  // the refusal is held for a connection that is gone
        ASSERT_TRUE(waitFor([&] { return link->statistics().losses == 1 && connected(); }));
        fill(kUserA, "123456", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        ASSERT_TRUE(waitFor([&] { return signInRequests().size() == 2; }));
        host.releaseReplies();
        break;
      case Path::AnotherUserTappedSince:
        host.holdReplies();
        fill(kUserA, "654321", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        fill(kUserB, "mistyped", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        ASSERT_TRUE(waitFor([&] { return signInRequests().size() == 2; }));
        host.releaseReplies();  // A's refusal, then B's
        ASSERT_TRUE(waitFor([&] { return probe.alertCount() > 0; }));
        probe.runUntilIdle();
        EXPECT_EQ(probe.alertCount(), 1u) << "A's answer ends A's tap and shows nothing";
        EXPECT_EQ(probe.alertMessage(), fnd::localized("wrong_user_pwd"));
        probe.tapAlertButton(fnd::localized("determine"));
        fill(kUserA, "123456", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        break;
      case Path::TapWhileTheLinkWaits:
        resolver->set({});
        host.dropLinks();
        ASSERT_TRUE(waitFor([&] { return link->state() == SingelSocket::State::WaitingToReconnect; }));
        fill(kUserA, "654321", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));  // dropped at once
        resolver->set({"127.0.0.1"});
        probe.advance(std::chrono::duration<double>(SingelSocket::kMaxRetryDelay).count());
        ASSERT_TRUE(waitFor(connected));
        fill(kUserA, "123456", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        break;
      case Path::TapHeldPastTheLinksHold:
        // The next attempt tries a listener that never answers first, then the host.
        stalled.emplace("127.0.0.2", host.port());
        resolver->set({"127.0.0.2", "127.0.0.1"});
        host.dropLinks();
        ASSERT_TRUE(waitFor([&] { return link->statistics().losses == 1; }));
        fnd::MainQueue::main().runUntil([] { return false; }, 50ms);
        ASSERT_EQ(link->state(), SingelSocket::State::Connecting);
        fill(kUserA, "654321", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));  // kept for the attempt under way
        probe.advance(std::chrono::duration<double>(SingelSocket::kWriteHold).count());  // and dropped
        fill(kUserA, "123456", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        stalled->close();  // refused at its next try; the attempt goes on to the host, no loss
        break;
      case Path::NeverAnswered:
        host.ignoreNext(KeywordUser, ActiveLogin);
        fill(kUserA, "654321", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        ASSERT_TRUE(waitFor([&] { return signInRequests().size() == 1; }));
        // Long past any answer: the next answer on this connection is not taken for this tap.
        probe.advance(std::chrono::duration<double>(LoginViewController::kAnswerWait).count());
        fill(kUserA, "123456", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        break;
    }
    ASSERT_TRUE(waitFor([&] { return signedIn(); }));
    probe.runUntilIdle();
    ASSERT_TRUE(MsgManager::sharedInstance().userModel);
    EXPECT_EQ(MsgManager::sharedInstance().userModel->user_pwd(), "123456");
    EXPECT_EQ(savedNames(), std::vector<std::string>{std::string(kUserA) + "/123456"});
    EXPECT_EQ(probe.alertCount(), 0u);
    if (c.path == Path::TapWhileTheLinkWaits || c.path == Path::TapHeldPastTheLinksHold) {
      EXPECT_EQ(signInRequests(), std::vector<std::string>{"123456"}) << "the dropped tap never reached the host";
    }
  }
}

// The link keeps a request made while its very first connect is under way. When that connect fails
// (the address tried first stalls, then refuses) the link posts its loss notice and tries again at
// once, and the retry carries what it kept: the notice ended no connection that carried a request,
// so no attempt ends with it. Each answer goes to the attempt it answers; the member types the
// right password in one of them and that is what signs in and is saved.
TEST_F(SignInIntegration, AnAttemptMadeWhileTheFirstConnectFailsGetsItsAnswer) {
  enum class Row { OneTap, MistypedThenRightWhileTheRetryConnects, RightThenMistypedBeforeTheAnswers };
  const struct {
    const char* name;
    Row row;
    std::vector<std::string> sent;  // the passwords the host receives, in order
    const char* alert;              // the one alert left up, if any
  } rows[] = {
      {"one tap with the right password", Row::OneTap, {"123456"}, nullptr},
      // The first tap's refusal is its own answer, and its "Mac" is the last attempt's: shown.
      {"mistyped, then the right one tapped while the retry connects",
       Row::MistypedThenRightWhileTheRetryConnects, {"654321", "123456"}, "wrong_user_pwd"},
      // The first tap's success signs in with what it sent and ends the mistyped tap.
      {"the right one, then a mistyped one tapped before the answers", Row::RightThenMistypedBeforeTheAnswers,
       {"123456", "654321"}, nullptr},
  };
  auto run = [&](const auto& r) {
    // The link's first attempt goes to a listener that never answers; the host is at the next.
    testkit::StalledListener stalled("127.0.0.2", host.port());
    auto resolver = std::make_shared<SwitchingResolver>();
    resolver->set({"127.0.0.2"});
    SingelSocket::useServer({"cloud.test", host.port(), resolver});
    const std::size_t earlier = host.requests().size();
    auto sentPasswords = [&] {
      std::vector<std::string> pwds;
      const auto all = host.requests();
      for (std::size_t i = earlier; i < all.size(); ++i) {
        pwds.push_back(fnd::asString(fnd::lookup(fnd::lookup(all[i], "MsgData"), "user_pwd")));
      }
      return pwds;
    };
    open();
    auto link = SingelSocket::sharedInstance();
    fnd::MainQueue::main().runUntil([] { return false; }, 50ms);
    ASSERT_EQ(link->state(), SingelSocket::State::Connecting);
    ASSERT_EQ(host.openConnections(), 0);
    // The stalled attempt fails at its next try; the immediate retry reaches the host.
    auto failFirstConnect = [&] {
      resolver->set({"127.0.0.1"});
      stalled.close();
    };
    switch (r.row) {
      case Row::OneTap:
        fill(kUserA, "123456", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));  // kept for the attempt under way
        failFirstConnect();
        break;
      case Row::MistypedThenRightWhileTheRetryConnects: {
        fill(kUserA, "654321", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        // The retry, too, tries a stalled address first, so the member taps while it is under way;
        // once that address refuses, the same attempt goes on to the host.
        testkit::StalledListener alsoStalled("127.0.0.3", host.port());
        resolver->set({"127.0.0.3", "127.0.0.1"});
        stalled.close();
        ASSERT_TRUE(waitFor([&] { return link->statistics().losses == 1; }));
        fnd::MainQueue::main().runUntil([] { return false; }, 50ms);
        ASSERT_EQ(link->state(), SingelSocket::State::Connecting);
        fill(kUserA, "123456", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        alsoStalled.close();
        ASSERT_TRUE(waitFor([&] { return sentPasswords().size() == 2; }));
        break;
      }
      case Row::RightThenMistypedBeforeTheAnswers:
        host.holdReplies();
        fill(kUserA, "123456", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        failFirstConnect();
        ASSERT_TRUE(waitFor([&] { return sentPasswords().size() == 1; }));
        fill(kUserA, "654321", kHost);
        ASSERT_TRUE(probe.tap(screen->loginButton.get()));
        ASSERT_TRUE(waitFor([&] { return sentPasswords().size() == 2 && host.heldReplies() == 2; }));
        host.releaseReplies();  // the success of the first tap, then the refusal of the second
        break;
    }
    // Every answer has come and been handled.
    ASSERT_TRUE(waitFor([&] { return sentPasswords().size() == r.sent.size(); }));
    const uint64_t answers = r.sent.size();
    ASSERT_TRUE(waitFor([&] { return link->statistics().framesDelivered >= answers; }));
    probe.runUntilIdle();
    EXPECT_EQ(link->statistics().losses, 1u) << "the first connect failed once";
    EXPECT_EQ(sentPasswords(), r.sent);
    EXPECT_TRUE(signedIn());
    ASSERT_TRUE(MsgManager::sharedInstance().userModel);
    EXPECT_EQ(MsgManager::sharedInstance().userModel->user_pwd(), "123456");
    EXPECT_EQ(LoginUserModel::sharedInstance()->user_name(), kUserA);
    EXPECT_EQ(savedNames(), std::vector<std::string>{std::string(kUserA) + "/123456"});
    if (r.alert) {
      EXPECT_EQ(probe.alertCount(), 1u);
      EXPECT_EQ(probe.alertMessage(), fnd::localized(r.alert));
    } else {
      EXPECT_EQ(probe.alertCount(), 0u);
    }
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    run(r);
    while (probe.alertCount() > 0) probe.tapAlertButton(fnd::localized("determine"));
  }
}

// Sign-up or reset, opened over the sign-in screen, holds the link when the answer to a sign-in
// comes: the answer ends its attempt and shows nothing, a success included (the member signs in
// again). Back on the sign-in screen, each later answer is paired with the attempt it answers, so
// what signs in and is saved is what the member typed in the tap that succeeded.
TEST_F(SignInIntegration, AnAnswerThatComesWhileSignUpOrResetCoversSignInShowsNothing) {
  struct Row {
    const char* name;
    bool reset;                      // the reset button, else sign-up
    const char* answeredUnder;       // the password of the tap answered while covered
    std::vector<const char*> after;  // the passwords tapped once back, in order
    bool lost;                       // the link is lost while covered
  };
  const Row rows[] = {
      {"sign-up: mistyped answered under it, then the right one", false, "654321", {"123456"}, false},
      {"reset: mistyped answered under it, then the right one", true, "654321", {"123456"}, false},
      {"sign-up: right answered under it, then mistyped, then right", false, "123456", {"654321", "123456"}, false},
      {"reset: right answered under it, then mistyped, then right", true, "123456", {"654321", "123456"}, false},
      {"sign-up: right answered under it, then the link is lost", false, "123456", {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tapHeld(row.answeredUnder);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(probe.tap(row.reset ? screen->resetButton.get() : screen->signUpButton.get()));
    probe.advance(0.35);
    auto sign = probe.top<SignViewController>();
    ASSERT_TRUE(sign);
    ASSERT_TRUE(releaseAndHandOut(host, 1));
    EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
    EXPECT_EQ(probe.topScreen(), sign) << "sign-up or reset stays";
    if (row.lost) {
      host.dropLinks();
      ASSERT_TRUE(waitFor([&] { return SingelSocket::sharedInstance()->statistics().losses == 1; }));
    }
    probe.navigation()->popViewControllerAnimated(false);
    probe.runUntilIdle();
    ASSERT_EQ(probe.topScreen(), screen);
    EXPECT_FALSE(signedIn());
    for (const char* pwd : row.after) {
      const bool right = std::string(pwd) == "123456";
      fill(kUserA, pwd, kHost);
      ASSERT_TRUE(probe.tap(screen->loginButton.get()));
      if (right) {
        ASSERT_TRUE(waitFor([&] { return signedIn(); }));
      } else {
        ASSERT_TRUE(waitFor([&] { return probe.alertCount() > 0; }));
        EXPECT_EQ(probe.alertMessage(), fnd::localized("wrong_user_pwd"));
        probe.tapAlertButton(fnd::localized("determine"));
      }
    }
    probe.runUntilIdle();
    EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
    if (row.after.empty()) {
      EXPECT_FALSE(signedIn());
      EXPECT_EQ(MsgManager::sharedInstance().userModel, nullptr);
      EXPECT_TRUE(savedNames().empty());
      continue;
    }
    ASSERT_TRUE(signedIn());
    ASSERT_TRUE(MsgManager::sharedInstance().userModel);
    EXPECT_EQ(MsgManager::sharedInstance().userModel->user_pwd(), "123456");
    EXPECT_EQ(savedNames(), std::vector<std::string>{std::string(kUserA) + "/123456"});
  }
}

// A reset sends its own request over a sign-in whose success the host holds; the held success,
// released while the reset is open, is the sign-in's (ending it unseen), never the reset's. The
// reset's own answer is what closes it, and the account saved is the one it set.
TEST_F(SignInIntegration, AResetTakesOnlyItsOwnAnswerWhileASignInSuccessComes) {
  struct Row {
    const char* name;
    bool resetRefused;
  };
  // The host outlives the rows: the refused reset first, so the password is 123456 in both.
  for (const Row row : {Row{"the reset refused", true}, Row{"the reset saved", false}}) {
    SCOPED_TRACE(row.name);
    tapHeld("123456");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(probe.tap(screen->resetButton.get()));
    probe.advance(0.35);
    auto reset = probe.top<SignViewController>();
    ASSERT_TRUE(reset);
    // The last page, as after the code and host pages.
    reset->phoneNumTF->setText(kUserA);
    reset->hostCodeTF->setText(kHost);
    reset->scrollView->setContentOffset({3 * 320.0, 0});
    for (auto* f : {reset->firstPassTF.get(), reset->secPassTF.get()}) ASSERT_TRUE(probe.type(f, "777888"));
    probe.endEditing();
    if (row.resetRefused) host.refuseNext(KeywordUser, ActiveModify, ResultFailed);
    ASSERT_TRUE(probe.tap(reset->finishButton.get()));
    ASSERT_TRUE(waitFor([&] { return host.heldReplies() == 2; }));
    ASSERT_TRUE(releaseAndHandOut(host, 2));  // the sign-in's success, then the reset's answer
    probe.advance(0.5);
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(MsgManager::sharedInstance().userModel, nullptr);
    Value stored;
    const Value home = host.home();
    for (const Value& u : home["users"]) {
      if (fnd::isEqual(u["user_name"], Value(kUserA))) stored = u["user_pwd"];
    }
    if (row.resetRefused) {
      EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
      EXPECT_EQ(probe.topScreen(), reset) << "the reset stays for another try";
      EXPECT_TRUE(savedNames().empty());
      EXPECT_EQ(stored, Value("123456"));
      continue;
    }
    EXPECT_EQ(probe.alertMessage(), fnd::localized("register_find_success"));
    probe.tapAlertButton(fnd::localized("determine"));
    EXPECT_EQ(probe.topScreen(), screen);
    EXPECT_EQ(savedNames(), std::vector<std::string>{std::string(kUserA) + "/777888"});
    EXPECT_EQ(stored, Value("777888"));
  }
}

// Answers slower than a sign-in's age end their attempt and show nothing: the right password
// answered after 31 s, then a mistyped one tapped; the mistyped one answered after 31 s, then the
// right one tapped. Each later answer is its own tap's. Just inside the age the answer is the tap's.
TEST_F(SignInIntegration, AnAnswerPastTheSignInsAgeIsNobodys) {
  const double age = std::chrono::duration<double>(LoginViewController::kAnswerWait).count();
  struct Row {
    const char* name;
    const char* first;
    double late;
    const char* second;  // tapped after the first's answer is late, before it comes; none: no tap
    const char* alert;   // left up at the end
    bool signedInWith;   // signed in with the right password, saved
  };
  const Row rows[] = {
      {"right answered 31 s late, then mistyped", "123456", age + 1, "654321", "wrong_user_pwd", false},
      {"mistyped answered 31 s late, then right", "654321", age + 1, "123456", nullptr, true},
      {"right answered 29 s late (the control)", "123456", age - 1, nullptr, nullptr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tapHeld(row.first);
    if (HasFatalFailure()) return;
    probe.advance(row.late);
    std::size_t answers = 1;
    if (row.second) {
      fill(kUserA, row.second, kHost);
      ASSERT_TRUE(probe.tap(screen->loginButton.get()));
      ASSERT_TRUE(waitFor([&] { return host.heldReplies() == 2; }));
      answers = 2;
    }
    ASSERT_TRUE(releaseAndHandOut(host, answers));
    EXPECT_EQ(signedIn(), row.signedInWith);
    if (row.alert) {
      EXPECT_EQ(probe.alertCount(), 1u);
      EXPECT_EQ(probe.alertMessage(), fnd::localized(row.alert));
    } else {
      EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
    }
    if (!row.signedInWith) {
      EXPECT_EQ(MsgManager::sharedInstance().userModel, nullptr);
      EXPECT_TRUE(savedNames().empty());
      continue;
    }
    ASSERT_TRUE(MsgManager::sharedInstance().userModel);
    EXPECT_EQ(MsgManager::sharedInstance().userModel->user_pwd(), "123456");
    EXPECT_EQ(savedNames(), std::vector<std::string>{std::string(kUserA) + "/123456"});
  }
}

TEST_F(SignInIntegration, EmptyFieldsAreRefusedInTheirOrder) {
  open();
  for (auto [name, pwd, hostId] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"", "123456", kHost}, {kUserA, "", kHost}, {kUserA, "123456", ""}}) {
    fill(name, pwd, hostId);
    ASSERT_TRUE(probe.tap(screen->loginButton.get()));
    EXPECT_EQ(probe.alertMessage(), fnd::localized("enter_login"));
    probe.tapAlertButton(fnd::localized("determine"));
  }
  EXPECT_TRUE(host.requests().empty());
}

TEST_F(SignInIntegration, ASuccessReplacesEveryFieldOfThePreviousUser) {
  host.refuseNext(KeywordUser, ActiveLogin, ResultFailed);
  LoginUserModel::sharedInstance()->set_user_type("1");
  LoginUserModel::sharedInstance()->set_user_sec_pwd("654321");
  open();
  fill(kUserB, "abcdef", kHost);
  host.holdReplies();
  ASSERT_TRUE(probe.tap(screen->loginButton.get()));
  ASSERT_TRUE(waitFor([&] { return !host.requests().empty(); }));
  // A success whose record lacks user_type and user_sec_pwd answers the attempt; the host's Result 0
  // comes after it.
  host.sendRaw(frameOf(Value{{"Keyword", KeywordUser}, {"Active", ActiveLogin}, {"Result", ResultOk},
                             {"MsgData", {{"user_id", kHost}, {"user_name", kUserB}}},
                             {"Mac", clientMacFor(kHost, kUserB)}}));
  host.releaseReplies(/*reversed=*/true);
  ASSERT_TRUE(waitFor([&] { return signedIn(); }));
  auto login = LoginUserModel::sharedInstance();
  EXPECT_EQ(login->user_name(), kUserB);
  EXPECT_TRUE(login->user_type().is_null());
  EXPECT_TRUE(login->user_sec_pwd().is_null());
}

TEST_F(SignInIntegration, TheSaveSwitchAndTypingDecideWhatIsSaved) {
  struct Case {
    const char* name;
    bool deleteFirst;  // A's row deleted from the list before signing in with what the form shows
    bool switchOn;
    bool retype;  // the user name typed anew, or left as the form was filled
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"on, typed", true, true, true, {"13800000002/abcdef", "13800000001/123456"}},
      {"on, prefilled: only an existing row changes", true, true, false, {"13800000002/abcdef"}},
      {"off: the saved row goes", false, false, false, {"13800000002/abcdef"}},
      {"off, typed: the saved row goes and none is written", false, false, true, {"13800000002/abcdef"}},
      {"off, not saved before", true, false, false, {"13800000002/abcdef"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    save(kUserB, "abcdef");
    save(kUserA, "123456");
    open();
    // The form shows the later account.
    EXPECT_EQ(screen->userNameTF->text(), kUserA);
    if (c.deleteFirst) {
      ASSERT_TRUE(probe.tap(screen->userListBtt.get()));
      probe.advance(0.5);
      auto cells = rows();
      ASSERT_EQ(cells.size(), 2u);
      ASSERT_TRUE(probe.tap(cells[1]->deletBtn));
      probe.advance(0.5);
      EXPECT_EQ(savedNames(), std::vector<std::string>{"13800000002/abcdef"});
      EXPECT_EQ(screen->tableView->frame().size.height, 30);
      ASSERT_TRUE(probe.tap(screen->userListBtt.get()));  // closes the list
      probe.advance(0.5);
    }
    if (!c.switchOn) {
      ASSERT_TRUE(probe.tap(screen->saveButton.get()));
      EXPECT_FALSE(screen->saveButton->isSelected());
    }
    if (c.retype) fill(kUserA, "123456", kHost);
    ASSERT_TRUE(probe.tap(screen->loginButton.get()));
    ASSERT_TRUE(waitFor([&] { return signedIn(); }));
    EXPECT_EQ(savedNames(), c.after);
    EXPECT_FALSE(screen->isInput);
  }
}

TEST_F(SignInIntegration, ASuccessSignsInWithWhatWasSentNotWhatTheFieldsHoldByThen) {
  // The form is filled from B's saved row (not typed); while the reply is on its way the user types
  // another name and password. The attempt's name was not typed, so a success only rewrites an
  // existing row of B: none is written when B's row was deleted from the list before the tap, however
  // much is typed after it.
  struct Case {
    const char* name;
    bool deleteRowFirst;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"B's row kept: rewritten", false, {std::string(kUserB) + "/abcdef"}},
      {"B's row deleted: none written", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    save(kUserB, "abcdef");
    open();
    ASSERT_EQ(screen->userNameTF->text(), kUserB);
    if (c.deleteRowFirst) {
      ASSERT_TRUE(probe.tap(screen->userListBtt.get()));
      probe.advance(0.5);
      auto cells = rows();
      ASSERT_EQ(cells.size(), 1u);
      ASSERT_TRUE(probe.tap(cells[0]->deletBtn));
      probe.advance(0.5);
      ASSERT_TRUE(savedNames().empty());
      ASSERT_EQ(screen->userNameTF->text(), kUserB);
    }
    ASSERT_FALSE(screen->isInput);
    host.refuseNext(KeywordUser, ActiveLogin, ResultFailed);
    host.holdReplies();
    const size_t before = host.requests().size();
    ASSERT_TRUE(probe.tap(screen->loginButton.get()));
    ASSERT_TRUE(waitFor([&] { return host.requests().size() > before; }));
    fill(kUserA, "typed-later", "HOST0002");
    ASSERT_TRUE(screen->isInput);
    host.sendRaw(frameOf(Value{{"Keyword", KeywordUser}, {"Active", ActiveLogin}, {"Result", ResultOk},
                               {"MsgData", {{"user_id", kHost}, {"user_name", kUserB}}},
                               {"Mac", clientMacFor(kHost, kUserB)}}));
    host.releaseReplies(/*reversed=*/true);  // the success answers the attempt, the host's 0 comes late
    ASSERT_TRUE(waitFor([&] { return signedIn(); }));
    auto account = MsgManager::sharedInstance().userModel;
    ASSERT_TRUE(account);
    EXPECT_EQ(account->user_name(), kUserB);
    EXPECT_EQ(account->user_pwd(), "abcdef");
    EXPECT_EQ(account->user_id(), kHost);
    EXPECT_EQ(ClientMac(), clientMacFor(kHost, kUserB));
    EXPECT_EQ(savedNames(), c.after);
  }
}

TEST_F(SignInIntegration, SavedAccountsFillTheFormAndTheList) {
  save(kUserB, "abcdef");
  save(kUserA, "123456");
  open();
  EXPECT_EQ(screen->userNameTF->text(), kUserA);  // the later one
  EXPECT_EQ(screen->userPwdTF->text(), "123456");
  EXPECT_EQ(screen->userIdTF->text(), kHost);

  // An update (switch on, name not retyped) keeps the row's place: A still comes last.
  ASSERT_TRUE(probe.deleteBackward(screen->userPwdTF.get(), 6));
  ASSERT_TRUE(probe.type(screen->userPwdTF.get(), "999999"));
  probe.endEditing();
  host.refuseNext(KeywordUser, ActiveLogin, ResultFailed);
  host.holdReplies();
  ASSERT_TRUE(probe.tap(screen->loginButton.get()));
  ASSERT_TRUE(waitFor([&] { return !host.requests().empty(); }));
  host.sendRaw(frameOf(Value{{"Keyword", KeywordUser}, {"Active", ActiveLogin}, {"Result", ResultOk},
                             {"MsgData", {{"user_id", kHost}, {"user_name", kUserA}}},
                             {"Mac", clientMacFor(kHost, kUserA)}}));
  host.releaseReplies(/*reversed=*/true);
  ASSERT_TRUE(waitFor([&] { return signedIn(); }));
  EXPECT_EQ(savedNames(), (std::vector<std::string>{"13800000002/abcdef", "13800000001/999999"}));

  // Back on top, the form is refilled; the list opens at 30 points per account.
  probe.navigation()->popToRootViewControllerAnimated(false);
  probe.runUntilIdle();
  EXPECT_EQ(screen->userPwdTF->text(), "999999");
  ASSERT_TRUE(probe.tap(screen->userListBtt.get()));
  probe.advance(0.5);
  EXPECT_EQ(screen->tableView->frame().size.height, 60);
  EXPECT_EQ(screen->tableView->frame().origin.y, screen->userNameTF->frame().origin.y + screen->userNameTF->frame().size.height);
  EXPECT_EQ(probe.rowTexts(screen->tableView.get()), (std::vector<std::string>{kUserB, kUserA}));
  // Tapping B fills the form and closes the list.
  ASSERT_TRUE(probe.tapRow(screen->tableView.get(), ui::IndexPath::indexPathForRow(0, 0)));
  probe.advance(0.5);
  EXPECT_EQ(screen->userNameTF->text(), kUserB);
  EXPECT_EQ(screen->userPwdTF->text(), "abcdef");
  EXPECT_EQ(screen->tableView->frame().size.height, 0);

  // Deleting both leaves the list open with no rows and the fields as they were.
  ASSERT_TRUE(probe.tap(screen->userListBtt.get()));
  probe.advance(0.5);
  for (int i = 0; i < 2; ++i) {
    auto cells = rows();
    ASSERT_FALSE(cells.empty());
    ASSERT_TRUE(probe.tap(cells[0]->deletBtn));
    probe.advance(0.5);
  }
  EXPECT_TRUE(savedNames().empty());
  EXPECT_EQ(screen->tableView->frame().size.height, 0);
  EXPECT_TRUE(screen->userListBtt->isSelected());
  EXPECT_EQ(screen->userNameTF->text(), kUserB);
}

TEST_F(SignInIntegration, ADeleteButtonWhoseRowIsGoneDeletesNothing) {
  save(kUserA, "123456");
  open();
  ASSERT_TRUE(probe.tap(screen->userListBtt.get()));
  probe.advance(0.5);
  auto cell = std::make_shared<UserListTableViewCell>();  // a row no table shows
  cell->model = screen->userListArr.at(0);
  screen->deletLocalUserInfo(cell->deletBtn);
  EXPECT_EQ(savedNames(), std::vector<std::string>{"13800000001/123456"});
  EXPECT_EQ(screen->userListArr.size(), 1u);
}

TEST_F(SignInIntegration, ADamagedDatabaseFileGivesNoRowsAndSignInStillWorks) {
  {
    std::ofstream out(account_store_detail::defaultDatabasePath(), std::ios::binary);
    out << "this is no database, only text";
  }
  open();
  EXPECT_TRUE(screen->userListArr.empty());
  EXPECT_TRUE(screen->userNameTF->text().empty());
  fill(kUserA, "123456", kHost);
  ASSERT_TRUE(probe.tap(screen->loginButton.get()));
  ASSERT_TRUE(waitFor([&] { return signedIn(); }));
  EXPECT_EQ(ClientMac(), clientMacFor(kHost, kUserA));
}

TEST_F(SignInIntegration, TheScannerFillsTheHostAndKeepsTheRest) {
  auto camera = svc::CaptureDevice::installPictureSource();
  open();
  fill(kUserA, "123456", "OLD");
  ASSERT_TRUE(probe.tap(screen->scanButton.get()));
  ASSERT_EQ(probe.stackDepth(), 2u);
  EXPECT_FALSE(probe.navigation()->isNavigationBarHidden());
  camera->captureFrame(testkit::qrPicture(kHost));
  probe.runUntilIdle();
  probe.advance(0.35);
  EXPECT_EQ(probe.stackDepth(), 1u);
  EXPECT_TRUE(probe.navigation()->isNavigationBarHidden());
  EXPECT_EQ(screen->userIdTF->text(), kHost);
  EXPECT_EQ(screen->userNameTF->text(), kUserA);
  EXPECT_EQ(screen->userPwdTF->text(), "123456");

  // Leaving the scanner without a code keeps all three.
  ASSERT_TRUE(probe.tap(screen->scanButton.get()));
  ASSERT_TRUE(probe.tapLeftBarButton());
  probe.advance(0.35);
  EXPECT_EQ(screen->userIdTF->text(), kHost);
  EXPECT_EQ(screen->userNameTF->text(), kUserA);

  // Without camera permission there is no scanner, only the alert.
  for (auto status : {svc::AuthorizationStatus::Denied, svc::AuthorizationStatus::Restricted}) {
    svc::CaptureDevice::setAuthorizationStatus(status);
    ASSERT_TRUE(probe.tap(screen->scanButton.get()));
    EXPECT_EQ(probe.alertMessage(), fnd::localized("camera_tips"));
    probe.tapAlertButton(fnd::localized("determine"));
    EXPECT_EQ(probe.stackDepth(), 1u);
  }
}

TEST_F(SignInIntegration, KeyboardEndFramesMoveTheForm) {
  open();
  auto post = [](double y, double k) {
    Value info = {{ui::kKeyboardFrameEndUserInfoKey, {{"x", 0}, {"y", y}, {"width", 320}, {"height", k}}},
                  {ui::kKeyboardAnimationDurationUserInfoKey, 0.25}};
    fnd::NotificationCenter::defaultCenter().post(ui::kKeyboardWillChangeFrameNotification, nullptr, info);
  };
  post(568 - 300, 300);
  probe.advance(0.25);
  EXPECT_EQ(screen->view()->bounds().origin.y, 67);
  post(568, 300);  // gone
  probe.advance(0.25);
  EXPECT_EQ(screen->view()->bounds().origin.y, 0);
  // The phone's own keyboard (216 high) leaves the form where it is.
  ASSERT_TRUE(probe.tap(screen->userNameTF.get()));
  probe.advance(0.25);
  EXPECT_EQ(screen->view()->bounds().origin.y, 0);

  // The keyboard observer does not keep the screen: once the window shows another stack the screen
  // is released, and a later keyboard change reaches nobody.
  probe.endEditing();
  std::weak_ptr<LoginViewController> weak = screen;
  screen.reset();
  probe.show(std::make_shared<HomeStub>());
  probe.advance(0.5);
  EXPECT_TRUE(weak.expired());
  post(568 - 300, 300);
  probe.advance(0.25);
}

TEST_F(SignInIntegration, SmallControlsOfTheForm) {
  open();
  EXPECT_TRUE(screen->saveButton->isSelected());
  EXPECT_TRUE(screen->userPwdTF->isSecureTextEntry());
  ASSERT_TRUE(probe.tap(screen->eyeButton.get()));
  EXPECT_FALSE(screen->userPwdTF->isSecureTextEntry());
  EXPECT_EQ(screen->eyeButton->currentImage()->name(), "eye-open");
  ASSERT_TRUE(probe.tap(screen->eyeButton.get()));
  EXPECT_TRUE(screen->userPwdTF->isSecureTextEntry());

  // Sign-up and reset open "Sign" with their Active.
  for (auto [button, active] : {std::pair{screen->signUpButton.get(), ActiveAdd}, std::pair{screen->resetButton.get(), ActiveModify}}) {
    ASSERT_TRUE(probe.tap(button));
    probe.advance(0.35);
    auto sign = probe.top<SignViewController>();
    ASSERT_TRUE(sign);
    EXPECT_TRUE(fnd::isEqual(sign->opeartion, Value(active)));
    ASSERT_TRUE(probe.tap(sign->backButton.get()));
    probe.advance(0.35);
    EXPECT_EQ(probe.topScreen(), screen);
  }
}

}  // namespace
