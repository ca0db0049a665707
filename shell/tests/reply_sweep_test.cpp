// The shell's screens that answer a reply, against one rule: only a positive Result signs in, saves
// an account, shows a success text or closes a screen; a refusal (0, -1) or an offline host's
// answer (-99) shows the screen's failure text, or none, and leaves what the person had. A table,
// a row per screen, each answered 1, 0, -1 and -99 by the home-host simulator: what the person
// sees, and what the store, the saved accounts and the host hold afterwards.
#include <filesystem>
#include <functional>

#include "core/account_store.h"
#include "platform/net/http_client.h"
#include "platform/services/push_service.h"
#include "shell/AboutViewController.h"
#include "shell/LoginViewController.h"
#include "shell/SignViewController.h"
#include "shell/tests/settings_support.h"
#include "testkit/services/push_service_peer.h"

namespace settings_test {
namespace {

constexpr int64_t kOutcomes[] = {1, 0, -1, -99};
constexpr const char* kNewPhone = "13912345678";
constexpr const char* kUserB = "13800000002";  // fixture account, password abcdef

std::vector<std::string> savedAccounts() {
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name");
  std::vector<std::string> out;
  if (auto rows = db.queryFromDataBaseWith(UserInfoModel(), std::nullopt)) {
    for (const auto& r : *rows) out.push_back(fnd::asString(r->user_name()) + "/" + fnd::asString(r->user_pwd()));
  }
  return out;
}

class ShellRepliesIntegration : public SignedInHome {
 protected:
  void SetUp() override {
    std::filesystem::remove(account_store_detail::defaultDatabasePath());
    svc::PushService::setSharedInstance(std::make_shared<svc::PushService>(pushPeer.url()));
    svc::PushService::sharedInstance().start(3165047209u, "QK3TW8RN2LUV");
    SignedInHome::SetUp();
    registerStandIn("DetailViewController");
  }
  void TearDown() override {
    fnd::MainQueue::main().runUntil([] { return net::httpRequestsInFlight() == 0; });
    SignedInHome::TearDown();
    svc::PushService::setSharedInstance(nullptr);
    std::filesystem::remove(account_store_detail::defaultDatabasePath());
  }
  uint64_t framesIn() { return SingelSocket::sharedInstance()->statistics().framesDelivered; }
  std::shared_ptr<LoginViewController> showSignIn() {
    auto login = std::dynamic_pointer_cast<LoginViewController>(
        ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)->instantiateViewControllerWithIdentifier("LoginViewController"));
    EXPECT_TRUE(login);
    if (login) probe.show(login);
    return login;
  }
  // Sign-up (or reset) from the sign-in screen's button, its last page filled as after the code and
  // host pages.
  std::shared_ptr<SignViewController> showSign(bool reset, const std::string& phone, const std::string& pwd) {
    auto login = showSignIn();
    if (!login) return nullptr;
    EXPECT_TRUE(probe.tap(reset ? login->resetButton.get() : login->signUpButton.get()));
    probe.advance(0.35);
    auto sign = probe.top<SignViewController>();
    EXPECT_TRUE(sign);
    if (!sign) return nullptr;
    sign->phoneNumTF->setText(phone);
    sign->hostCodeTF->setText(kHost);
    sign->scrollView->setContentOffset({3 * 320.0, 0});
    EXPECT_TRUE(probe.type(sign->firstPassTF.get(), pwd));
    EXPECT_TRUE(probe.type(sign->secPassTF.get(), pwd));
    probe.endEditing();
    return sign;
  }
  Value hostUser(const std::string& name) {
    const Value home = host.home();
    for (const Value& u : home["users"]) {
      if (u["user_name"] == name) return u;
    }
    return Value();
  }

  testkit::PushServicePeer pushPeer;
};

TEST_F(ShellRepliesIntegration, OnlyAPositiveResultIsShownAsDone) {
  auto& store = MsgManager::sharedInstance();
  struct Row {
    const char* screen;
    int64_t keyword, active;
    // Shows the screen ready to send; returns the button that sends.
    std::function<ui::Button*()> open;
    // What the person sees and what is kept, for the outcome.
    std::function<void(int64_t result)> sees;
  };
  std::shared_ptr<ui::ViewController> screen;
  auto expectAlert = [this](const char* key) {
    if (!key) {
      EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
      return;
    }
    EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
    EXPECT_EQ(probe.alertMessage(), fnd::localized(key));
    EXPECT_EQ(probe.alertCount(), 1u);
    probe.tapAlertButton(fnd::localized("determine"));
  };
  const std::size_t rooms = store.roomArray.size();
  // Sign-up and password reset: the same form, told apart by the page it opens on.
  auto signRow = [&](const char* name, int64_t active, bool reset, const std::string& phone, const std::string& pwd,
                     const char* success) {
    return Row{name, KeywordUser, active,
               [&screen, this, reset, phone, pwd]() -> ui::Button* {
                 auto sign = showSign(reset, phone, pwd);
                 screen = sign;
                 return sign ? sign->finishButton.get() : nullptr;
               },
               [&screen, this, expectAlert, phone, pwd, success](int64_t result) {
                 if (result > 0) {
                   expectAlert(success);
                   probe.advance(0.35);
                   EXPECT_NE(probe.topScreen(), screen);
                   EXPECT_EQ(savedAccounts(), std::vector<std::string>{phone + "/" + pwd});
                   EXPECT_EQ(hostUser(phone)["user_pwd"], pwd);
                   return;
                 }
                 expectAlert(result == ResultHostOffline ? "host_disconnection" : nullptr);
                 probe.advance(0.35);
                 EXPECT_EQ(probe.topScreen(), screen);
                 EXPECT_EQ(std::dynamic_pointer_cast<SignViewController>(screen)->currentPage(), 3);
                 EXPECT_EQ(savedAccounts(), std::vector<std::string>{});
               }};
  };
  const Row rows[] = {
      // The feedback's outcome is never reported: the screen stays and shows nothing.
      {"about, feedback", KeywordFeedback, 0,
       [&]() -> ui::Button* {
         auto about = std::dynamic_pointer_cast<AboutViewController>(
             ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
                 ->instantiateViewControllerWithIdentifier(AboutViewController::kIdentifier));
         probe.show(std::make_shared<ui::ViewController>())->pushViewController(about, false);
         probe.runUntilIdle();
         EXPECT_TRUE(probe.type(about->tipTextView(), "The hall light flickers"));
         screen = about;
         return about->submitBtn();
       },
       [&](int64_t) {
         expectAlert(nullptr);
         EXPECT_EQ(probe.topScreen(), screen);
         EXPECT_EQ(store.roomArray.size(), rooms);
       }},
      signRow("sign-up", ActiveAdd, false, kNewPhone, "pw1234", "register_re_success"),
      signRow("password reset", ActiveModify, true, kUserB, "reset1", "register_find_success"),
      // Last: a sign-in empties the store's lists.
      {"sign-in", KeywordUser, ActiveLogin,
       [&]() -> ui::Button* {
         auto login = showSignIn();
         screen = login;
         if (!login) return nullptr;
         // Typed anew: a success saves the account.
         EXPECT_TRUE(probe.type(login->userNameTF.get(), "13800000001"));
         probe.endEditing();
         login->userPwdTF->setText("123456");
         login->userIdTF->setText(kHost);
         return login->loginButton.get();
       },
       [&](int64_t result) {
         if (result > 0) {
           expectAlert(nullptr);
           ASSERT_TRUE(lastOpened());
           EXPECT_EQ(lastOpened()->identifier, "DetailViewController");
           EXPECT_EQ(probe.topScreen(), lastOpened());
           EXPECT_EQ(savedAccounts(), std::vector<std::string>{"13800000001/123456"});
           return;
         }
         expectAlert(result == ResultWrongPassword  ? "wrong_user_pwd"
                     : result == ResultHostOffline ? "host_disconnection"
                                                   : nullptr);
         EXPECT_EQ(probe.topScreen(), screen);
         EXPECT_EQ(probe.stackDepth(), 1u);
         EXPECT_EQ(savedAccounts(), std::vector<std::string>{});
       }},
  };
  for (const Row& row : rows) {
    for (int64_t result : kOutcomes) {
      SCOPED_TRACE(std::string(row.screen) + ", answered " + std::to_string(result));
      std::filesystem::remove(account_store_detail::defaultDatabasePath());
      ui::Button* send = row.open();
      ASSERT_TRUE(send);
      const Value users = host.home()["users"];
      const auto account = store.userModel;
      if (result == ResultHostOffline) {
        host.setHostOnline(false);
      } else if (result <= 0) {
        host.refuseNext(row.keyword, row.active, result);
      }
      const uint64_t before = framesIn();
      ASSERT_TRUE(probe.tap(send));
      // The answer is one frame, handled on the main queue once it is counted.
      ASSERT_TRUE(runUntil([&] { return framesIn() > before; }));
      probe.runUntilIdle();
      host.setHostOnline(true);
      EXPECT_EQ(requestsOf(row.keyword, row.active).size() > 0, true);
      row.sees(result);
      if (result <= 0) {
        EXPECT_EQ(host.home()["users"], users);
        EXPECT_EQ(store.userModel, account);
      }
      while (probe.alertCount() > 0 && probe.tapAlertButtonAtIndex(0)) {}  // so that a failing row spoils no other
      probe.setRoot(nullptr);
      probe.runUntilIdle();
    }
  }
}

}  // namespace
}  // namespace settings_test
