/*
 * Builds the about screen in code when the view loads, then lets the user send one suggestion at a
 * time. The text path runs from the text view through submitButtonHandle, which checks it and
 * passes it to the request builder over the shared socket. The screen makes itself that socket's
 * delegate, so incoming data reaches dataFromServer and goes on to the model store. The hint label
 * inside the text view has to agree with its text, so both the edit callback and the submit
 * handler switch it. Keyboard notifications slide the whole root view so that the submit button
 * stays visible.
 */
#include "shell/AboutViewController.h"

#include <cmath>

#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/ui/alert.h"
#include "platform/ui/image.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "shell/SettingTableViewController.h"

#ifndef SMARTHOME_SHORT_VERSION
#define SMARTHOME_SHORT_VERSION "0.0"
#endif

using fnd::Value;

std::string applicationShortVersion() { return SMARTHOME_SHORT_VERSION; }

void AboutViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  auto me = self<AboutViewController>();
  const ui::Rect screen = ui::Screen::mainScreen().bounds();
  auto root = view();
  root->setBackgroundColor(ui::Color::whiteColor());

  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::initWithImage(
      ui::Image::imageNamed("title_left"), ui::BarButtonItem::Style::Plain,
      ui::bindAction(me, &AboutViewController::backToFormerViewController)));
  applySettingsBarStyle(navigationController());
  setTitle(fnd::localized("about_us"));

  versionLabel_ = std::make_shared<ui::Label>(ui::Rect(20, 80, screen.width() - 40, 30));
  versionLabel_->setText(fnd::localized("current_version") + applicationShortVersion());
  aboutLab_ = std::make_shared<ui::Label>(ui::Rect(20, 115, screen.width() - 40, 100));
  aboutLab_->setNumberOfLines(0);
  aboutLab_->setText(fnd::localized("aboutus_str"));
  tipTextView_ = std::make_shared<ui::TextView>(ui::Rect(15, 225, screen.width() - 30, 150));
  submitBtn_ = std::make_shared<ui::Button>(ui::Rect(20, 390, screen.width() - 40, 44));
  submitBtn_->setTitle(fnd::localized("submit"), ui::ControlStateNormal);
  submitBtn_->setBackgroundColor(ui::Color::colorWithRed(0.8, 0.1, 0.1));
  submitBtn_->addTarget(me, &AboutViewController::submitButtonHandle, ui::ControlEventTouchUpInside);
  root->addSubview(versionLabel_);
  root->addSubview(aboutLab_);
  root->addSubview(tipTextView_);
  root->addSubview(submitBtn_);

  // The link is taken here only: the screen waits for no reply.
  singelSocket = SingelSocket::sharedInstance();
  // From here on the shared socket reports to this screen, which is how dataFromServer gets
  // called.
  singelSocket->setDelegate(me);

  tipTextView_->setDelegate(me);
  tipTextView_->layer().cornerRadius = 5;
  tipTextView_->layer().borderWidth = 1;
  tipTextView_->layer().borderColor = ui::Color::colorWithRed(0.7119, 0.6011, 0.4236);

  // The label starts with no size because its frame depends on the measured text, which needs the
  // font and the line setting first.
  placeHolder_ = std::make_shared<ui::Label>(ui::Rect(5, 5, 0, 0));
  placeHolder_->setText(fnd::localized("opinion_input"));
  placeHolder_->setFont(ui::Font::systemFontOfSize(17));
  placeHolder_->setTextColor(ui::Color::colorWithRed(0.2258, 0.2258, 0.2258));
  placeHolder_->setNumberOfLines(0);
  const ui::Size fits = placeHolder_->sizeThatFits(
      {screen.width() - 30, tipTextView_->frame().height() - 10});
  // Capping both sides keeps a long translation inside the text view: the height limit is 150 - 10
  // = 140.
  placeHolder_->setFrame(ui::Rect(5, 5, std::min(fits.width, screen.width() - 30),
                                  std::min(fits.height, tipTextView_->frame().height() - 10)));
  tipTextView_->addSubview(placeHolder_);

  // The observers hold the screen weakly, so the notification center does not keep it alive; a
  // notification arriving after its end finds nothing to lock.
  std::weak_ptr<AboutViewController> weak = me;
  auto& center = fnd::NotificationCenter::defaultCenter();
  keyboardShow_ = center.addObserver(ui::kKeyboardWillShowNotification, [weak](const fnd::Notification& n) {
    if (auto screen = weak.lock()) screen->keyboardWillShow(n);
  });
  keyboardHide_ = center.addObserver(ui::kKeyboardWillHideNotification, [weak](const fnd::Notification& n) {
    if (auto screen = weak.lock()) screen->keyboardWillHide(n);
  });
}

void AboutViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  // The bar belongs to the navigation controller and is shared with its other screens, so the
  // style is applied on each appearance and not just at load.
  applySettingsBarStyle(navigationController());
}

void AboutViewController::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
  ui::ViewController::touchesEnded(touches, event);
  view()->endEditing(true);
}

bool AboutViewController::shouldChangeTextInRange(ui::TextView& textView, ui::Range range,
                                                  const std::string& replacement) {
  if (replacement == "\n") {
    textView.resignFirstResponder();
    // Refusing the change keeps the line break out of the text; the return key only closes the
    // keyboard.
    return false;
  }
  // The hint shows exactly while the text the change leaves behind is empty, however it was
  // emptied (a backspace, a selection cut away) and wherever the cursor stood.
  const std::string after = ui::replacingRange(textView.text(), range, replacement);
  placeHolder_->setHidden(!after.empty());
  return true;
}

void AboutViewController::submitButtonHandle(ui::Button*) {
  const std::string text = tipTextView_->text();
  if (text.empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("text_intput"));
    return;
  }
  // The limit counts UTF-16 units, not bytes or visible characters: an emoji outside the basic
  // plane takes two, so 64 of them make 128 and still pass, while 65 are refused.
  if (ui::utf16Length(text) > kMaxSuggestionUnits) {
    showAlertWith(fnd::localized("tips"), fnd::localized("text_intput_long"));
    return;
  }
  auto& store = MsgManager::sharedInstance();
  // Without a signed-in account the user id goes out as an empty value, and the suggestion is sent
  // all the same.
  const Value data{{"userid", store.userModel ? store.userModel->user_id() : Value()},
                   {"suggestion", text}};
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  builder_.send(*singelSocket, KeywordFeedback, 0, kDirectionFeedback, data);
  tipTextView_->setText("");
  placeHolder_->setHidden(false);
  view()->endEditing(true);
}

void AboutViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  // Data that does not parse as a cloud message is dropped silently.
  if (!reply) return;
  handToStore(*reply, StoreRule::OkOnly);
}

void AboutViewController::keyboardWillShow(const fnd::Notification& note) {
  const double keyboardHeight = std::floor(ui::keyboardFrameEnd(note).height());
  const double screenHeight = ui::Screen::mainScreen().bounds().height();
  // How far the button's lower edge, plus a gap of 5, would reach below the keyboard's top. The
  // button ends at 390 + 44 = 434, so a 568 high screen with a 253 high keyboard gives 434 + 253 +
  // 5 - 568 = 124.
  const double rise = submitBtn_->frame().maxY() + keyboardHeight + 5 - screenHeight;
  if (rise <= 0) return;
  auto root = view();
  ui::View::animateWithDuration(0.5, [root, rise] {
    ui::Rect b = root->bounds();
    // Moving the bounds origin scrolls the content up and leaves the subviews' frames alone, so a
    // repeated notification computes the same rise and does not add to the last one.
    b.origin.y = rise;
    root->setBounds(b);
  });
}

void AboutViewController::keyboardWillHide(const fnd::Notification&) {
  auto root = view();
  ui::View::animateWithDuration(0.5, [root] {
    ui::Rect b = root->bounds();
    b.origin = {0, 0};
    root->setBounds(b);
  });
}

void AboutViewController::backToFormerViewController() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void AboutViewController::showAlertWith(const std::string& title, const std::string& message) {
  // The empty delegate means that nobody is told when the alert is dismissed.
  auto alert = std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(),
                                               fnd::localized("determine"));
  alert->show();
}
