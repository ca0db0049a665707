// Sign-up and password reset as a person goes through them: the SMS service peer sends the code,
// the home-host simulator answers over loopback, the account lands in a real "Database.db".
#include <gtest/gtest.h>

#include <filesystem>

#include "core/account_store.h"
#include "core/cloud_frame.h"
#include "core/cloud_link.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/net/http_client.h"
#include "platform/services/capture.h"
#include "platform/services/sms_code_service.h"
#include "platform/ui/storyboard.h"
#include "shell/LoginViewController.h"
#include "shell/SignViewController.h"
#include "shell/register_screens.h"
#include "shell/tests/held_replies.h"
#include "testkit/host/host_simulator.h"
#include "testkit/services/qr_pictures.h"
#include "testkit/services/sms_service_peer.h"
#include "testkit/ui/ui_probe.h"

using fnd::Value;
using namespace std::chrono_literals;

namespace {

// The simulator's host code: typed on the host page, carried by the QR picture and stored as
// user_id in the saved rows.
constexpr const char* kHost = "HOST0001";
constexpr const char* kPhone = "13912345678";
constexpr const char* kUserB = "13800000002";  // fixture account, password abcdef

// Reads the whole account table as "name/password/host" texts in the order the query gives them,
// so one comparison checks content and order together. A query that fails gives the same empty
// list as an empty table.
std::vector<std::string> savedAccounts() {
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name");
  std::vector<std::string> out;
  if (auto rows = db.queryFromDataBaseWith(UserInfoModel(), std::nullopt)) {
    for (const auto& r : *rows) {
      out.push_back(fnd::asString(r->user_name()) + "/" + fnd::asString(r->user_pwd()) + "/" + fnd::asString(r->user_id()));
    }
  }
  return out;
}

// Puts a row in the database before a test, keyed by user_name as in savedAccounts, so both work
// on the same table.
void save(const std::string& name, const std::string& pwd) {
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name");
  UserInfoModel u;
  u.set_user_name(name);
  u.set_user_pwd(pwd);
  u.set_user_id(kHost);
  db.insertDataWith(u);
}

// Builds a framed message for sendRaw, which lets a test send replies the simulator would not make
// by itself. The text has its own variable because the span only points into it.
std::vector<uint8_t> frameOf(const Value& message) {
  const std::string text = message.dump();
  return CloudFrame::encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Gives a test an empty account database, its own link and a fresh sign-in screen. Two tests also
// call TearDown and SetUp themselves between rows, so both must bear being repeated; the host, the
// SMS peer and the probe live on through that.
class SignUpIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rows saved by an earlier test would otherwise show up in savedAccounts and in the sign-in
    // form. A file that does not exist is no error here.
    std::filesystem::remove(account_store_detail::defaultDatabasePath());
    SingelSocket::useServer({"127.0.0.1", host.port(), nullptr});
    useSms(sms.url());
    registerShellScreens();
    // Made through the storyboard, so the screens have to be registered first.
    login = std::dynamic_pointer_cast<LoginViewController>(
        ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)->instantiateViewControllerWithIdentifier("LoginViewController"));
    ASSERT_TRUE(login);
  }
  void TearDown() override {
    SingelSocket::destroySharedInstance();
    SingelSocket::useServer(SingelSocket::defaultServer());
    MsgManager::sharedInstance().emptyHomeLists();
    svc::SmsCodeService::setSharedInstance(nullptr);
  }
  // Replaces the shared service as a whole; a test can call it again halfway to point the screens
  // at another address.
  void useSms(const std::string& url) {
    auto service = std::make_shared<svc::SmsCodeService>(url);
    service->registerApp("7c1e95a0d3f8", "9b7032bf5e063955970e36c216b470f4");
    svc::SmsCodeService::setSharedInstance(service);
  }
  void drain() {
    // Requests run in real time, apart from the probe's clock. The queue turns until none is in
    // flight, and only then does the probe work off what the answers caused on screen.
    ASSERT_TRUE(fnd::MainQueue::main().runUntil([] { return net::httpRequestsInFlight() == 0; }, 10s));
    probe.runUntilIdle();
  }
  // Gives false after ten seconds rather than hanging, so callers wrap it in an assertion.
  bool waitFor(const std::function<bool()>& done) { return fnd::MainQueue::main().runUntil(done, 10s); }

  // The sign-in screen as root; its sign-up (or reset) button opens "Sign".
  void open(bool reset = false) {
    probe.show(login);
    // Both ways lead to the same screen; the button decides whether it adds an account or modifies
    // one.
    ASSERT_TRUE(probe.tap(reset ? login->resetButton.get() : login->signUpButton.get()));
    probe.advance(0.35);
    screen = probe.top<SignViewController>();
    ASSERT_TRUE(screen);
  }
  void expectAlert(const std::string& title, const std::string& message) {
    EXPECT_EQ(probe.alertTitle(), title);
    EXPECT_EQ(probe.alertMessage(), message);
    probe.tapAlertButton(fnd::localized("determine"));
  }
  void tipsAlert(const std::string& key) { expectAlert(fnd::localized("tips"), fnd::localized(key)); }
  std::string title() const { return screen->titleLabel->text(); }
  std::string countdown() const { return screen->countTimeLabel->text(); }
  // The countdown shows two digits and a localised text, so one second left is "01".
  static std::string counting(const char* n) { return std::string(n) + fnd::localized("register_timer"); }

  // Page 0 to page 1 with a real code.
  void toCodePage(const std::string& phone = kPhone) {
    // Typing appends to what the field holds, so this expects an empty phone field.
    ASSERT_TRUE(probe.type(screen->phoneNumTF.get(), phone));
    probe.endEditing();
    ASSERT_TRUE(probe.tap(screen->getCodeButton.get()));
    drain();
    ASSERT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
    probe.advance(0.5);
    ASSERT_EQ(screen->currentPage(), 1);
  }
  // Straight to the last page with the fields filled, as after the code and host pages.
  void atLastPage(const std::string& phone, const std::string& pwd) {
    // Setting the texts directly skips the SMS request and the host page, so no countdown runs in
    // tests that start here.
    screen->phoneNumTF->setText(phone);
    screen->hostCodeTF->setText(kHost);
    // Pages are 320 points wide and count from 0, so an offset of 960 shows page 3.
    screen->scrollView->setContentOffset({3 * 320.0, 0});
    ASSERT_TRUE(probe.type(screen->firstPassTF.get(), pwd));
    ASSERT_TRUE(probe.type(screen->secPassTF.get(), pwd));
    probe.endEditing();
  }

  // The screens are declared last and so destroyed first, while the probe and both servers still
  // exist.
  testkit::HostSimulator host;
  testkit::SmsServicePeer sms;
  testkit::UiProbe probe;
  std::shared_ptr<LoginViewController> login;
  std::shared_ptr<SignViewController> screen;
};

TEST_F(SignUpIntegration, ANewAccountFromPhoneNumberToSavedRow) {
  open();
  // The operation decides both the request's Active and the success text shown later.
  EXPECT_TRUE(fnd::isEqual(screen->opeartion, Value(ActiveAdd)));
  EXPECT_TRUE(probe.navigation()->isNavigationBarHidden());
  EXPECT_FALSE(probe.navigation()->isInteractivePopGestureEnabled());
  EXPECT_EQ(title(), fnd::localized("register_title_start"));

  // Page 0: empty, then too short (10 characters), then a number.
  ASSERT_TRUE(probe.tap(screen->getCodeButton.get()));
  tipsAlert("enter_phone_number");
  ASSERT_TRUE(probe.type(screen->phoneNumTF.get(), "1391234567"));
  ASSERT_TRUE(probe.tap(screen->getCodeButton.get()));
  tipsAlert("register_phonenumber_error");
  // Both bad numbers were stopped on the phone, before any request to the service.
  EXPECT_EQ(sms.codesSent(), 0u);
  // The one digit is appended to the ten already there and completes the eleven of kPhone.
  ASSERT_TRUE(probe.type(screen->phoneNumTF.get(), "8"));
  probe.endEditing();
  ASSERT_TRUE(probe.tap(screen->getCodeButton.get()));
  drain();
  probe.advance(0.5);
  EXPECT_EQ(screen->currentPage(), 1);
  EXPECT_EQ(title(), fnd::localized("register_title_message"));
  EXPECT_EQ(screen->phoneLabel->text(), kPhone);
  // Half a second has passed since the code was sent and the first step comes after a whole one,
  // so the label still shows 60.
  EXPECT_EQ(countdown(), counting("60"));

  // Page 1: an empty code, then the code the SMS carried.
  ASSERT_TRUE(probe.tap(screen->submitCodeButton.get()));
  tipsAlert("register_enter_verification_code");
  // The code is taken from the peer, as a person would read it from the message.
  auto code = sms.lastCode(kPhone);
  ASSERT_TRUE(code);
  ASSERT_TRUE(probe.type(screen->cerTF.get(), *code));
  probe.endEditing();
  ASSERT_TRUE(probe.tap(screen->submitCodeButton.get()));
  drain();
  probe.advance(0.5);
  EXPECT_EQ(screen->currentPage(), 2);
  EXPECT_EQ(title(), fnd::localized("register_title_address"));

  // Page 2: the host code.
  ASSERT_TRUE(probe.tap(screen->hostNextButton.get()));
  tipsAlert("register_renter_qradd");
  ASSERT_TRUE(probe.type(screen->hostCodeTF.get(), kHost));
  probe.endEditing();
  ASSERT_TRUE(probe.tap(screen->hostNextButton.get()));
  probe.advance(0.5);
  EXPECT_EQ(screen->currentPage(), 3);
  EXPECT_EQ(title(), fnd::localized("register_title_pw"));

  // Page 3: the password tests, in order.
  struct Step {
    std::string first, second;
    const char* alert;
  };
  // The fields are overwritten for each step. With both empty, the alert is about the first one,
  // which shows the order of the tests.
  for (const Step& s : std::vector<Step>{{"", "", "register_enter_pw"},
                                         {"pw1234", "", "register_renter_pw"},
                                         {"pw1234", "pw12345", "register_different"}}) {
    screen->firstPassTF->setText(s.first);
    screen->secPassTF->setText(s.second);
    ASSERT_TRUE(probe.tap(screen->finishButton.get()));
    tipsAlert(s.alert);
  }
  // Nothing has gone to the home host so far: the code pages talk to the SMS service and the
  // password tests are local.
  EXPECT_TRUE(host.requests().empty());
  screen->secPassTF->setText("pw1234");
  ASSERT_TRUE(probe.tap(screen->finishButton.get()));
  ASSERT_TRUE(waitFor([&] { return probe.alertCount() > 0; }));
  const Value sent = host.requests().back();
  EXPECT_EQ(sent["Keyword"], KeywordUser);
  EXPECT_EQ(sent["Active"], ActiveAdd);
  // No one is signed in yet, so the Mac comes from the host code and phone number typed on the
  // pages.
  EXPECT_EQ(sent["Mac"], clientMacFor(kHost, kPhone));
  EXPECT_EQ(sent["MsgData"], (Value{{"user_id", kHost}, {"user_name", kPhone}, {"user_pwd", "pw1234"},
                                    {"user_sec_pwd", "130258"}, {"user_type", 0}}));
  tipsAlert("register_re_success");
  probe.advance(0.35);
  EXPECT_EQ(probe.topScreen(), login);
  // The swipe back was switched off while sign-up was open and must be given back to the screens
  // below it.
  EXPECT_TRUE(probe.navigation()->isInteractivePopGestureEnabled());
  // One row only, holding the password as it was typed.
  EXPECT_EQ(savedAccounts(), std::vector<std::string>{std::string(kPhone) + "/pw1234/" + kHost});
  // The sign-in form shows the new account.
  EXPECT_EQ(login->userNameTF->text(), kPhone);
  EXPECT_EQ(login->userPwdTF->text(), "pw1234");
  EXPECT_EQ(login->userIdTF->text(), kHost);
}

TEST_F(SignUpIntegration, TheCountdownAndResend) {
  open();
  toCodePage();
  EXPECT_EQ(countdown(), counting("60"));
  // Half a second already went by in toCodePage, so the checks fall midway between steps: 1.5
  // seconds shows 59, 30.5 shows 30, 59.5 shows 01, and 60.5 shows the resend text.
  probe.advance(1);
  EXPECT_EQ(countdown(), counting("59"));
  probe.advance(29);
  EXPECT_EQ(countdown(), counting("30"));
  // The same button resends once the countdown is over; until then the count of codes must stay at
  // one.
  ASSERT_TRUE(probe.tap(screen->countTimeBtn.get()));  // still counting: nothing
  drain();
  EXPECT_EQ(sms.codesSent(), 1u);
  probe.advance(29);
  EXPECT_EQ(countdown(), counting("01"));
  probe.advance(1);
  EXPECT_EQ(countdown(), fnd::localized("register_resendmessage"));
  EXPECT_FALSE(screen->countdownRunning());

  ASSERT_TRUE(probe.tap(screen->countTimeBtn.get()));
  drain();
  EXPECT_EQ(sms.codesSent(), 2u);
  EXPECT_EQ(countdown(), counting("60"));
  probe.advance(1);
  EXPECT_EQ(countdown(), counting("59"));

  // Back to page 0 and a new request: one countdown, restarted.
  ASSERT_TRUE(probe.tap(screen->backButton.get()));
  probe.advance(0.5);
  EXPECT_EQ(screen->currentPage(), 0);
  EXPECT_EQ(title(), fnd::localized("register_title_start"));
  // The second countdown is still running at this point. If it were left beside the new one, the
  // label would fall by more than one in the second checked below.
  ASSERT_TRUE(probe.tap(screen->getCodeButton.get()));
  drain();
  probe.advance(0.5);
  EXPECT_EQ(countdown(), counting("60"));
  probe.advance(1);
  EXPECT_EQ(countdown(), counting("59"));

  // Closing the screen stops it: no label of a closed screen is written.
  ASSERT_TRUE(probe.tap(screen->backButton.get()));
  probe.advance(0.5);
  // The first tap on back went from page 1 to page 0; from page 0 the same button closes the
  // screen.
  ASSERT_TRUE(probe.tap(screen->backButton.get()));
  probe.advance(0.35);
  EXPECT_EQ(probe.topScreen(), login);
  EXPECT_FALSE(screen->countdownRunning());
  const std::string shown = countdown();
  // Longer than a full countdown, so a timer still alive would have changed the label. The fixture
  // holds the screen, so its label can be read after closing.
  probe.advance(70);
  EXPECT_EQ(countdown(), shown);
  EXPECT_TRUE(probe.navigation()->isInteractivePopGestureEnabled());
}

// The scanner over the sign-up screen hides it without closing it: the countdown runs on.
TEST_F(SignUpIntegration, TheCountdownRunsOnWhileTheScannerIsOpen) {
  auto camera = svc::CaptureDevice::installPictureSource();
  // A failed assertion leaves the test at once; the destructor takes the picture source away even
  // then, so later tests do not find it.
  struct NoCameraAfter {
    ~NoCameraAfter() { svc::CaptureDevice::removePictureSource(); }
  } noCameraAfter;
  open();
  toCodePage();
  const auto code = sms.lastCode(kPhone);
  ASSERT_TRUE(code);
  ASSERT_TRUE(probe.type(screen->cerTF.get(), *code));
  probe.endEditing();
  ASSERT_TRUE(probe.tap(screen->submitCodeButton.get()));
  drain();
  probe.advance(0.5);
  ASSERT_EQ(screen->currentPage(), 2);

  const std::string before = countdown();
  ASSERT_TRUE(probe.tap(screen->scanButton.get()));
  ASSERT_TRUE(probe.top<ScanViewController>());
  probe.advance(10);
  // One frame with a readable code is enough: the scanner hands the text to the host field and
  // closes.
  camera->captureFrame(testkit::qrPicture(kHost));
  probe.runUntilIdle();
  probe.advance(0.35);
  EXPECT_EQ(probe.topScreen(), screen);
  EXPECT_EQ(screen->hostCodeTF->text(), kHost);
  EXPECT_TRUE(screen->countdownRunning());
  EXPECT_NE(countdown(), before) << "the countdown went on under the scanner";
  // With the 10 seconds under the scanner and the page changes, more than 70 have passed, so the
  // countdown has run out.
  probe.advance(60);
  EXPECT_EQ(countdown(), fnd::localized("register_resendmessage"));
}

// The answer to a sign-up comes while the member has gone back to scan the host code again: the
// scanner covers the screen, which still holds the link. The answer waits until the screen is
// shown again: a success then closes it with its text and saves the account; an offline host's
// answer shows nothing, and the screen stays.
TEST_F(SignUpIntegration, AnAnswerThatComesUnderTheScannerIsActedOnWhenSignUpIsShownAgain) {
  struct Row {
    const char* name;
    int64_t result;
  };
  // The host outlives the rows: the answer that adds nothing first.
  for (const Row row : {Row{"answered for an offline host", ResultHostOffline}, Row{"saved", ResultOk}}) {
    SCOPED_TRACE(row.name);
    // GoogleTest has already called SetUp for the first row, so each row starts by undoing the
    // state before it and building a new one.
    TearDown();
    SetUp();
    auto camera = svc::CaptureDevice::installPictureSource();
    struct NoCameraAfter {
      ~NoCameraAfter() { svc::CaptureDevice::removePictureSource(); }
    } noCameraAfter;
    open();
    atLastPage(kPhone, "pw1234");
    // The answer is made but kept back, which leaves time to open the scanner before it arrives.
    host.holdReplies();
    if (row.result == ResultHostOffline) host.setHostOnline(false);
    ASSERT_TRUE(probe.tap(screen->finishButton.get()));
    ASSERT_TRUE(waitFor([&] { return host.heldReplies() == 1; }));
    // The host was offline only while the request came in. It is online again before the answer
    // goes out, and for the next row.
    host.setHostOnline(true);
    // Back from the password page leads to the host page, where the scan button is.
    ASSERT_TRUE(probe.tap(screen->backButton.get()));
    probe.advance(0.5);
    ASSERT_EQ(screen->currentPage(), 2);
    ASSERT_TRUE(probe.tap(screen->scanButton.get()));
    auto scanner = probe.top<ScanViewController>();
    ASSERT_TRUE(scanner);

    // The answer reaches the link while the scanner is on top; the two checks after it show that
    // neither an alert nor a close followed.
    ASSERT_TRUE(releaseAndHandOut(host, 1));
    EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
    EXPECT_EQ(probe.topScreen(), scanner) << "nothing closes under the scanner";

    // Reading the code closes the scanner and shows sign-up again, which is the moment the waiting
    // answer is acted on.
    camera->captureFrame(testkit::qrPicture(kHost));
    probe.runUntilIdle();
    probe.advance(0.35);
    if (row.result == ResultOk) {
      tipsAlert("register_re_success");
      probe.advance(0.35);
      EXPECT_EQ(probe.topScreen(), login);
      EXPECT_EQ(savedAccounts(), std::vector<std::string>{std::string(kPhone) + "/pw1234/" + kHost});
    } else {
      EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
      EXPECT_EQ(probe.topScreen(), screen);
      EXPECT_TRUE(savedAccounts().empty());
    }
  }
}

TEST_F(SignUpIntegration, SmsFailuresShowTheServicesDescription) {
  open();
  // A wrong code.
  toCodePage();
  // The peer's real code is left unread; this text stands for a typing mistake.
  ASSERT_TRUE(probe.type(screen->cerTF.get(), "abcd"));
  probe.endEditing();
  ASSERT_TRUE(probe.tap(screen->submitCodeButton.get()));
  drain();
  EXPECT_EQ(probe.alertTitle(), fnd::localized("register_title_fail"));
  // The wording belongs to the service, so only its presence is checked.
  EXPECT_FALSE(probe.alertMessage().empty());
  probe.tapAlertButton(fnd::localized("determine"));
  EXPECT_EQ(screen->currentPage(), 1);

  // The service refuses, or cannot be reached: the code request fails and the page stays.
  ASSERT_TRUE(probe.tap(screen->backButton.get()));
  probe.advance(0.5);
  // The next request gets this answer in place of a code. The page must stay and the alert must
  // name the status, 500.
  sms.scriptNext(testkit::HttpServer::Answer{500, R"({"status":0})"});
  ASSERT_TRUE(probe.tap(screen->getCodeButton.get()));
  drain();
  EXPECT_EQ(probe.alertTitle(), fnd::localized("register_getmessagefail"));
  EXPECT_NE(probe.alertMessage().find("500"), std::string::npos) << probe.alertMessage();
  probe.tapAlertButton(fnd::localized("determine"));
  // Time enough for a page change to finish, so one started by mistake would be seen in the next
  // check.
  probe.advance(0.5);
  EXPECT_EQ(screen->currentPage(), 0);

  uint16_t gone;
  {
    // The peer lives only in this block: it takes a port, tells its number and is gone, so the
    // request that follows finds no one listening there.
    testkit::SmsServicePeer closed;
    gone = closed.port();
  }
  useSms("http://127.0.0.1:" + std::to_string(gone));
  ASSERT_TRUE(probe.tap(screen->getCodeButton.get()));
  drain();
  EXPECT_EQ(probe.alertTitle(), fnd::localized("register_getmessagefail"));
  EXPECT_FALSE(probe.alertMessage().empty());
  probe.tapAlertButton(fnd::localized("determine"));
  probe.advance(0.5);
  EXPECT_EQ(screen->currentPage(), 0);
}

TEST_F(SignUpIntegration, APasswordResetRewritesTheRowInPlace) {
  // The account to be reset is saved first. A row deleted and added again would move to the end,
  // and the comparison of the list below would fail.
  save(kUserB, "abcdef");
  save("13800000001", "123456");
  open(/*reset=*/true);
  EXPECT_TRUE(fnd::isEqual(screen->opeartion, Value(ActiveModify)));
  atLastPage(kUserB, "newpw1");
  ASSERT_TRUE(probe.tap(screen->finishButton.get()));
  ASSERT_TRUE(waitFor([&] { return probe.alertCount() > 0; }));
  tipsAlert("register_find_success");
  probe.advance(0.35);
  EXPECT_EQ(probe.topScreen(), login);
  // Only the first row's password changed; the order and the other account are as they were.
  EXPECT_EQ(savedAccounts(), (std::vector<std::string>{std::string(kUserB) + "/newpw1/" + kHost,
                                                       std::string("13800000001/123456/") + kHost}));
  // The form shows the later-created account, not the one just reset.
  EXPECT_EQ(login->userNameTF->text(), "13800000001");
}

TEST_F(SignUpIntegration, RepliesThatDoNotCloseOrSaveLessThanAFullOne) {
  struct Case {
    const char* name;
    int64_t active, result;
    Value msgData;
    const char* alert;  // null: none
    bool closes;
    std::vector<std::string> rows;
  };
  // A complete answer, with a password unlike the typed one, so a row saved by mistake would show
  // where its password came from.
  const Value full = {{"user_id", kHost}, {"user_name", kPhone}, {"user_pwd", "fromhost"}};
  // No case leaves a saved row, not even the two that close with the success text: without a
  // user_name to read, the screen closes but has nothing to save. The number in the second case
  // has the same digits as kPhone but is not a text, so it does not count as this user's name.
  const std::vector<Case> cases = {
      // Not the sign-up's answer: another Active, or another user named.
      {"another Active", 99, ResultOk, full, nullptr, false, {}},
      {"user_name not a text", ActiveAdd, ResultOk, Value{{"user_name", 13912345678LL}}, nullptr, false, {}},
      {"no user_name", ActiveAdd, ResultOk, Value{{"user_id", kHost}, {"user_pwd", "x"}}, "register_re_success", true, {}},
      {"MsgData an array", ActiveAdd, ResultOk, Value::array({full}), "register_re_success", true, {}},
      {"host offline", ActiveAdd, ResultHostOffline, full, "host_disconnection", false, {}},
      {"Result 0", ActiveAdd, ResultFailed, full, nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    host.ignoreNext(KeywordUser, ActiveAdd);  // the replies below are all the answers that come
    // Set after TearDown, which empties the store's lists. The test keeps its own pointer, so it
    // can see whether the store changed this very object.
    auto light = std::make_shared<DeviceModel>();
    light->set_device_id(7);
    light->set_device_state(0);
    MsgManager::sharedInstance().deviceArray = {light};
    open();
    atLastPage(kPhone, "pw1234");
    // The host outlives the case: this case's request, on this case's connection, is the one
    // waited for before the replies are sent.
    const std::size_t earlier = host.requests().size();
    ASSERT_TRUE(probe.tap(screen->finishButton.get()));
    ASSERT_TRUE(waitFor([&] { return host.requests().size() > earlier; }));
    const std::string mac = clientMacFor(kHost, kPhone);
    auto link = SingelSocket::sharedInstance();
    // Counted before anything is sent. The host ignores the sign-up request, so the three frames
    // below are the only ones that should be added.
    const uint64_t frames = link->statistics().framesDelivered;
    // First a success for another phone, which changes nothing here; then a state report for
    // another phone, with Result 0, which sign-up still hands to the store (every message goes
    // there); then the case's reply.
    host.sendRaw(frameOf(Value{{"Keyword", KeywordUser}, {"Active", ActiveAdd}, {"Result", ResultOk},
                               {"MsgData", full}, {"Mac", clientMacFor(kHost, kUserB)}}));
    host.sendRaw(frameOf(Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", ResultFailed},
                               {"MsgData", {{"device_id", 7}, {"device_state", 1}}}, {"Mac", clientMacFor(kHost, kUserB)}}));
    host.sendRaw(frameOf(Value{{"Keyword", KeywordUser}, {"Active", c.active}, {"Result", c.result},
                               {"MsgData", c.msgData}, {"Mac", mac}}));
    // A close can be waited for, but the lack of one cannot. The other branch therefore waits
    // until all three frames are delivered and then checks that the screen is still there.
    if (c.closes) {
      ASSERT_TRUE(waitFor([&] { return probe.topScreen() == login; }));
      probe.advance(0.35);
      if (c.alert) tipsAlert(c.alert);
    } else {
      ASSERT_TRUE(waitFor([&] { return link->statistics().framesDelivered >= frames + 3; }));
      probe.runUntilIdle();
      if (c.alert) tipsAlert(c.alert);
      probe.advance(0.35);
      EXPECT_EQ(probe.topScreen(), screen);
      EXPECT_EQ(screen->currentPage(), 3);
    }
    // The expected alert was dismissed above, so any left over is one too many; for cases without
    // an alert this is the whole check.
    EXPECT_EQ(probe.alertCount(), 0u);
    EXPECT_EQ(savedAccounts(), c.rows);
    // The state report went in before the case's own reply, so the device must read 1 in every
    // case, whether sign-up closed or stayed.
    EXPECT_EQ(light->device_state(), 1);
  }
}

}  // namespace
