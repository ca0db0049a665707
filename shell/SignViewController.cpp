/*
 * Walks the user through four pages, each checked before the next is shown, and ends in one cloud
 * request. Phone number and code go to the SMS service, whose answers come back in closures that
 * move the scroll view on. The text fields hold the state between pages, and finishSign joins them
 * into the request. Replies arrive through dataFromServer, and a successful answer makes
 * saveAnswered store the account and pop the screen. The closures hold the screen weakly, so an
 * answer that comes after it is gone does nothing.
 */
#include "shell/SignViewController.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/account_store.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/text.h"
#include "platform/services/capture.h"
#include "platform/services/sms_code_service.h"
#include "platform/ui/alert.h"
#include "platform/ui/font.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

using fnd::Value;

namespace {

constexpr const char* kZone = "86";
constexpr double kPageMove = 0.5;
const char* const kPageTitles[SignViewController::kPages] = {
    "register_title_start", "register_title_message", "register_title_address", "register_title_pw"};

double screenWidth() { return ui::Screen::mainScreen().bounds().size.width; }

std::shared_ptr<ui::TextField> makeField(const ui::Rect& frame, const std::string& placeholderKey) {
  auto f = std::make_shared<ui::TextField>(frame);
  f->setPlaceholder(fnd::localized(placeholderKey));
  f->setPlaceholderColor(ui::Color::grayColor());
  f->setTextColor(ui::Color::whiteColor());
  return f;
}

// An empty key leaves the button without a title, as for the image buttons and the resend button,
// whose text is shown by a label in the same place.
std::shared_ptr<ui::Button> makeButton(const ui::Rect& frame, const std::string& titleKey) {
  auto b = std::make_shared<ui::Button>(frame);
  if (!titleKey.empty()) b->setTitle(fnd::localized(titleKey), ui::ControlStateNormal);
  b->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  return b;
}

std::shared_ptr<ui::Label> leftLabel(const std::string& key, std::optional<double> fontSize) {
  auto l = std::make_shared<ui::Label>(ui::Rect(0, 0, 70, 50));
  l->setText(fnd::localized(key));
  l->setTextAlignment(ui::TextAlignment::Center);
  l->setTextColor(ui::Color::whiteColor());
  if (fontSize) l->setFont(ui::Font::systemFontOfSize(*fontSize));
  return l;
}

}  // namespace

SignViewController::~SignViewController() { countdown_.cancel(); }

void SignViewController::viewDidLoad() {
  ParentViewController::viewDidLoad();
  buildPages();
  ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

// Lays all pages out in code from the screen width. At a width of 320, w is 260 and page 2 starts
// at 640. The controls are added through pages_ by index, so the loop that fills it has to run
// first.
void SignViewController::buildPages() {
  auto me = self<SignViewController>();
  auto root = view();
  const double W = screenWidth(), H = root->bounds().size.height;

  titleLabel = std::make_shared<ui::Label>(ui::Rect(60, 20, W - 120, 44));
  titleLabel->setText(fnd::localized(kPageTitles[0]));
  titleLabel->setTextAlignment(ui::TextAlignment::Center);
  titleLabel->setTextColor(ui::Color::whiteColor());
  root->addSubview(titleLabel);
  backButton = makeButton(ui::Rect(10, 20, 44, 44), "");
  backButton->setImage(ui::Image::imageNamed("title_left"), ui::ControlStateNormal);
  backButton->addTarget(me, &SignViewController::backToFormerStep, ui::ControlEventTouchUpInside);
  root->addSubview(backButton);

  // Starts below the 20-point top margin and the 44-point title row, hence 64.
  scrollView = std::make_shared<ui::ScrollView>(ui::Rect(0, 64, W, H - 64));
  scrollView->setScrollEnabled(false);  // pages move only through the buttons
  scrollView->setPagingEnabled(true);
  root->addSubview(scrollView);
  for (int i = 0; i < kPages; ++i) {
    auto page = std::make_shared<ui::View>(ui::Rect(i * W, 0, W, H - 64));
    scrollView->addSubview(page);
    pages_.push_back(page);
  }
  const double x = 30, w = W - 60;

  phoneNumTF = makeField(ui::Rect(x, 60, w, 44), "enter_phone_number");
  phoneNumTF->setKeyboardType(ui::KeyboardType::PhonePad);
  getCodeButton = makeButton(ui::Rect(x, 130, w, 44), "register_next");
  getCodeButton->addTarget(me, &SignViewController::getCerNum, ui::ControlEventTouchUpInside);
  pages_[0]->addSubview(phoneNumTF);
  pages_[0]->addSubview(getCodeButton);

  phoneLabel = std::make_shared<ui::Label>(ui::Rect(x, 20, w, 30));
  phoneLabel->setTextColor(ui::Color::whiteColor());
  cerTF = makeField(ui::Rect(x, 60, w - 110, 50), "register_enter_verification_code");
  cerTF->setKeyboardType(ui::KeyboardType::NumberPad);
  cerTF->setLeftView(leftLabel("register_verification_code", std::nullopt));
  cerTF->setLeftViewMode(ui::TextFieldViewMode::Always);
  countTimeLabel = std::make_shared<ui::Label>(ui::Rect(x + w - 100, 60, 100, 50));
  countTimeLabel->setTextColor(ui::Color::whiteColor());
  countTimeLabel->setTextAlignment(ui::TextAlignment::Center);
  // Has the frame of countTimeLabel and is added after it, so it lies on top and takes the taps
  // while the label shows the countdown.
  countTimeBtn = makeButton(ui::Rect(x + w - 100, 60, 100, 50), "");
  countTimeBtn->addTarget(me, &SignViewController::retryToSendMess, ui::ControlEventTouchUpInside);
  submitCodeButton = makeButton(ui::Rect(x, 130, w, 44), "register_next");
  submitCodeButton->addTarget(me, &SignViewController::submitCerNum, ui::ControlEventTouchUpInside);
  for (auto v : std::initializer_list<std::shared_ptr<ui::View>>{phoneLabel, cerTF, countTimeLabel, countTimeBtn,
                                                                 submitCodeButton}) {
    pages_[1]->addSubview(v);
  }

  hostCodeTF = makeField(ui::Rect(x, 60, w - 50, 50), "register_renter_qradd");
  hostCodeTF->setLeftView(leftLabel("register_title_address", 16));
  hostCodeTF->setLeftViewMode(ui::TextFieldViewMode::Always);
  scanButton = makeButton(ui::Rect(x + w - 44, 63, 44, 44), "");
  scanButton->setImage(ui::Image::imageNamed("erweima"), ui::ControlStateNormal);
  scanButton->addTarget(me, &SignViewController::prepareToScan, ui::ControlEventTouchUpInside);
  hostNextButton = makeButton(ui::Rect(x, 130, w, 44), "register_next");
  hostNextButton->addTarget(me, &SignViewController::nextToPassword, ui::ControlEventTouchUpInside);
  pages_[2]->addSubview(hostCodeTF);
  pages_[2]->addSubview(scanButton);
  pages_[2]->addSubview(hostNextButton);

  firstPassTF = makeField(ui::Rect(x, 60, w, 44), "register_enter_pw");
  firstPassTF->setSecureTextEntry(true);
  secPassTF = makeField(ui::Rect(x, 114, w, 44), "register_renter_pw");
  secPassTF->setSecureTextEntry(true);
  finishButton = makeButton(ui::Rect(x, 184, w, 44), "register_finish");
  finishButton->addTarget(me, &SignViewController::finishSign, ui::ControlEventTouchUpInside);
  pages_[3]->addSubview(firstPassTF);
  pages_[3]->addSubview(secPassTF);
  pages_[3]->addSubview(finishButton);

  for (auto f : {phoneNumTF, cerTF, hostCodeTF, firstPassTF, secPassTF}) f->setDelegate(me);
}

// Sizes the content and the pages again from the current screen width: at 320 the content is 1280
// wide and page 3 starts at 960. Before buildPages has run there is nothing to size.
void SignViewController::updateViewConstraints() {
  // The pages side by side: the content is four widths wide, page n starts at n widths.
  const double W = screenWidth();
  if (!scrollView) return;
  scrollView->setContentSize({kPages * W, scrollView->bounds().size.height});
  for (int i = 0; i < int(pages_.size()); ++i) {
    ui::Rect f = pages_[i]->frame();
    f.origin.x = i * W;
    f.size.width = W;
    pages_[i]->setFrame(f);
  }
}

void SignViewController::viewWillAppear(bool animated) {
  ParentViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void SignViewController::viewDidAppear(bool animated) {
  ParentViewController::viewDidAppear(animated);
  // A swipe would leave the whole screen even from a later page, where the back button goes back
  // only one page.
  if (auto* nav = navigationController()) nav->setInteractivePopGestureEnabled(false);
}

// Pushing the scanner also brings this call, but then the screen is still in the stack and the
// countdown runs on under it. Once popped, or with no navigation controller left, the countdown
// stops.
void SignViewController::viewWillDisappear(bool animated) {
  ParentViewController::viewWillDisappear(animated);
  if (auto* nav = navigationController()) {
    nav->setNavigationBarHidden(false, animated);
    // Swipe-back is this screen's to switch off only while it is shown.
    nav->setInteractivePopGestureEnabled(true);
    bool inStack = false;
    for (const auto& vc : nav->viewControllers()) inStack = inStack || vc.get() == this;
    if (!inStack) stopTimer();  // closed: the countdown writes no label of a closed screen
  } else {
    stopTimer();
  }
}

// An offset of 640 over a width of 320 gives 2. Needs the scroll view, so it can be called only
// after buildPages.
int SignViewController::currentPage() const {
  const double W = screenWidth();
  return W > 0 ? int(std::floor(scrollView->contentOffset().x / W)) : 0;
}

// Slides to the page and, only when the slide has ended, changes the title and then runs arrived
// if there is one. The flag given to the completion is ignored, so both happen whatever it says.
void SignViewController::moveToPage(int page, const std::string& titleKey, std::function<void()> arrived) {
  const double W = screenWidth();
  std::weak_ptr<SignViewController> weak = self<SignViewController>();
  ui::View::animateWithDuration(
      kPageMove,
      [weak, page, W] {
        if (auto s = weak.lock()) s->scrollView->setContentOffset({page * W, 0});
      },
      [weak, titleKey, arrived = std::move(arrived)](bool) {
        auto s = weak.lock();
        if (!s) return;
        s->titleLabel->setText(fnd::localized(titleKey));
        if (arrived) arrived();
      });
}

void SignViewController::showTips(const std::string& messageKey) {
  showAlertWith(fnd::localized("tips"), fnd::localized(messageKey));
}

void SignViewController::showServiceError(const std::string& titleKey, const svc::ServiceError& error) {
  showAlertWith(fnd::localized(titleKey), error.description);
}

// --- Page 0: the phone number

void SignViewController::requestCode(std::function<void()> onSent) {
  std::weak_ptr<SignViewController> weak = self<SignViewController>();
  // Serves the first code and a resend. On an error onSent is not called, so the page and the
  // countdown stay as they were.
  svc::SmsCodeService::sharedInstance().getVerificationCode(
      svc::SmsCodeMethod::Text, phoneNumTF->text(), kZone, "",
      [weak, onSent = std::move(onSent)](const std::optional<svc::ServiceError>& error) {
        auto s = weak.lock();
        if (!s) return;
        if (error) {
          s->showServiceError("register_getmessagefail", *error);
          return;
        }
        onSent();
      });
}

void SignViewController::getCerNum(ui::Button*) {
  const std::string phone = phoneNumTF->text();
  if (phone.empty()) {
    showTips("enter_phone_number");
    return;
  }
  // Lengths up to 10 are refused with a tip of their own, so 11 is the shortest that passes.
  if (ui::utf16Length(phone) <= 10) {
    showTips("register_phonenumber_error");
    return;
  }
  std::weak_ptr<SignViewController> weak = self<SignViewController>();
  // The number is captured at the tap, so page 1 shows the one the code was requested for even if
  // the field is edited while the answer is pending.
  requestCode([weak, phone] {
    auto s = weak.lock();
    if (!s) return;
    s->stopTimer();  // a new code: the countdown of an earlier one ends
    // The countdown starts only when page 1 has arrived, so none of its 60 seconds are spent
    // during the slide.
    s->moveToPage(1, kPageTitles[1], [weak, phone] {
      if (auto me = weak.lock()) {
        me->phoneLabel->setText(phone);
        me->startTimer();
      }
    });
  });
}

// --- Page 1: the code and its countdown

void SignViewController::startTimer() {
  // Ends a running countdown first, so that two timers never lower the same count_.
  stopTimer();
  count_ = kCountdownSeconds;
  std::weak_ptr<SignViewController> weak = self<SignViewController>();
  auto fire = [weak] {
    if (auto s = weak.lock()) s->tick();
  };
  countdown_ = fnd::MainQueue::main().repeat(std::chrono::seconds(1), fire);
  // Shows 60 now; the repeats show 59 down to 01, and the one 60 seconds after the start finds 0
  // and offers the resend.
  tick();  // the first firing is at once
}

void SignViewController::stopTimer() {
  countdown_.cancel();
  countdown_ = fnd::TimerHandle();
}

// Shows the count before lowering it, so 1 still gets its full second. The format pads to two
// digits: 9 shows as 09. At 0 the timer stops itself and the resend text stays.
void SignViewController::tick() {
  if (count_ != 0) {
    countTimeLabel->setText(fnd::format("%.2ld", count_) + fnd::localized("register_timer"));
    --count_;
  } else {
    stopTimer();
    countTimeLabel->setText(fnd::localized("register_resendmessage"));
  }
}

// The label's text is the state here: a tap counts only while it shows the resend text that tick
// writes at zero. Both must use the same key, or the button would never react.
void SignViewController::retryToSendMess(ui::Button*) {
  if (countTimeLabel->text() != fnd::localized("register_resendmessage")) return;
  std::weak_ptr<SignViewController> weak = self<SignViewController>();
  requestCode([weak] {
    auto s = weak.lock();
    if (!s) return;
    s->countTimeLabel->setText(fnd::format("60%s", fnd::localized("register_timer").c_str()));
    s->startTimer();
  });
}

void SignViewController::submitCerNum(ui::Button*) {
  if (cerTF->text().empty()) {
    showTips("register_enter_verification_code");
    return;
  }
  std::weak_ptr<SignViewController> weak = self<SignViewController>();
  // The number comes from phoneLabel, which getCerNum sets after the code was sent, and not from
  // the field on page 0.
  svc::SmsCodeService::sharedInstance().commitVerificationCode(
      cerTF->text(), phoneLabel->text(), kZone, [weak](const std::optional<svc::ServiceError>& error) {
        auto s = weak.lock();
        if (!s) return;
        if (error) {
          s->showServiceError("register_title_fail", *error);
          return;
        }
        s->moveToPage(2, kPageTitles[2]);
      });
}

// --- Page 2: the host code

void SignViewController::prepareToScan(ui::Button*) {
  // Only a refused or restricted camera stops here; a status not yet decided goes on to the
  // scanner like a granted one.
  const auto status = svc::CaptureDevice::authorizationStatusForMediaType(svc::kMediaTypeVideo);
  if (status == svc::AuthorizationStatus::Restricted || status == svc::AuthorizationStatus::Denied) {
    showTips("camera_tips");
    return;
  }
  if (!navigationController()) return;
  auto scanner = std::make_shared<ScanViewController>();
  scanner->delegate = self<SignViewController>();
  navigationController()->pushViewController(scanner, false);
}

// A scan without a result clears the field, so nextToPassword then asks for the code again.
void SignViewController::didReciveScanResult(const std::optional<std::string>& result) {
  hostCodeTF->setText(result.value_or(""));
}

void SignViewController::nextToPassword(ui::Button*) {
  if (hostCodeTF->text().empty()) {
    showTips("register_renter_qradd");
    return;
  }
  moveToPage(3, kPageTitles[3]);
}

// --- Page 3: the password and the request

void SignViewController::finishSign(ui::Button*) {
  // The checks run from the top field down, so the tip names the first one to fill in; the
  // comparison comes last, when both hold text.
  if (firstPassTF->text().empty()) {
    showTips("register_enter_pw");
    return;
  }
  if (secPassTF->text().empty()) {
    showTips("register_renter_pw");
    return;
  }
  if (firstPassTF->text() != secPassTF->text()) {
    showTips("register_different");
    return;
  }
  // Built from host code and phone number, and set on the builder before sendSaveRequest so that
  // this request carries it.
  userStr = clientMacFor(hostCodeTF->text(), phoneNumTF->text());
  requestBuilder().setMacOverride(userStr);
  sendSaveRequest(request_, KeywordUser, fnd::asInt64(opeartion), 0,
                  Value{{"user_id", hostCodeTF->text()},
                        {"user_name", phoneNumTF->text()},
                        {"user_pwd", firstPassTF->text()},
                        {"user_sec_pwd", "130258"},
                        {"user_type", 0}});
}

// Leaves the screen from page 0. Elsewhere it goes back one page: from page 2 it slides to 1 and
// takes title key 1. The fields and a running countdown are left alone.
void SignViewController::backToFormerStep(ui::Button*) {
  const int page = currentPage();
  if (page <= 0) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  moveToPage(page - 1, kPageTitles[page - 1]);
}

bool SignViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

// --- Replies

void SignViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  // Bytes that do not parse are dropped. A message that is not the awaited answer still reaches
  // the store, as takeSaveAnswer sees it only afterwards.
  auto reply = parseCloudMessage(data);
  if (!reply) return;
  handToStore(*reply, StoreRule::EveryMessage);
  takeSaveAnswer(request_, *reply);
}

// An offline host gives a tip only while the screen is shown; covered, the same result falls
// through to the next test and ends there silently. A success whose Active is neither add nor
// modify gives no tip, but still stores the account and closes the screen.
void SignViewController::saveAnswered(const fnd::Value& reply, bool covered) {
  const int64_t result = resultOf(reply);
  if (result == ResultHostOffline && !covered) {
    showTips("host_disconnection");
    return;
  }
  if (result != ResultOk) return;
  const Value& active = fnd::lookup(reply, "Active");
  if (fnd::isEqual(active, Value(ActiveModify))) {
    showTips("register_find_success");
  } else if (fnd::isEqual(active, Value(ActiveAdd))) {
    showTips("register_re_success");
  }
  storeAccountFrom(fnd::lookup(reply, "MsgData"));
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void SignViewController::storeAccountFrom(const fnd::Value& msgData) {
  // An account is saved under its user name: a reply that names none saves nothing.
  if (!msgData.is_object() || !msgData.contains("user_name") || !msgData["user_name"].is_string()) {
    std::fprintf(stderr, "SignViewController: the reply names no user; no account saved\n");
    return;
  }
  UserInfoModel account;
  account.set_user_name(msgData["user_name"]);
  // A missing password or id becomes a null value, so the account is still saved under its name.
  account.set_user_pwd(msgData.contains("user_pwd") ? msgData["user_pwd"] : Value());
  account.set_user_id(msgData.contains("user_id") ? msgData["user_id"] : Value());

  // The stored rows are read to choose between update and insert: a name that already has a row is
  // updated, so repeating a reset adds no second one. When the query gives nothing, the account is
  // inserted.
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name");
  bool known = false;
  if (auto rows = db.queryFromDataBaseWith(UserInfoModel(), std::nullopt)) {
    for (const auto& row : *rows) known = known || fnd::isEqual(row->user_name(), account.user_name());
  }
  if (known) {
    db.updateDataWith(account);
  } else {
    db.insertDataWith(account);
  }
  db.close();
}
