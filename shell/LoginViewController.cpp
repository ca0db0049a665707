/*
 * Signs a user in with a name, a password and a host identifier, and keeps a local list of
 * accounts to choose from. A tap on the login button records an Attempt with the values as typed
 * and sends it; dataFromServer finds the attempt being answered, takes it off the list and, on
 * success, passes it to loginSuccessWith, which replaces the signed-in account and opens the home
 * screen. The later steps work from the attempt and not from the fields, since these can change in
 * between. The saved accounts are read anew on appearance, except on the way back from the
 * scanner. The flags isSave and isInput decide what a success does to the saved list.
 */
#include "shell/LoginViewController.h"

#include <algorithm>
#include <cstdio>

#include "core/account_store.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/services/push_service.h"
#include "platform/ui/image.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"
#include "shell/UserListTableViewCell.h"

using fnd::Value;

namespace {

const ui::Color kListColor = ui::Color::colorWithRed(0.7647, 0.6627, 0.498);

std::shared_ptr<ui::TextField> makeField(const ui::Rect& frame, const std::string& placeholderKey) {
  auto f = std::make_shared<ui::TextField>(frame);
  f->setPlaceholder(fnd::localized(placeholderKey));
  f->setPlaceholderColor(ui::Color::grayColor());
  f->setTextColor(ui::Color::whiteColor());
  return f;
}

// Used for the small buttons set as the right view of a text field, which is why the frame has a
// size but no position.
std::shared_ptr<ui::Button> accessoryButton(const std::string& image) {
  auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
  b->setFrame(ui::Rect(0, 0, 30, 30));
  b->setImage(ui::Image::imageNamed(image), ui::ControlStateNormal);
  b->setTintColor(ui::Color::whiteColor());
  return b;
}

std::shared_ptr<ui::Button> titledButton(const ui::Rect& frame, const std::string& title) {
  auto b = std::make_shared<ui::Button>(frame);
  b->setTitle(title, ui::ControlStateNormal);
  b->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  return b;
}

// The account store is opened for one use and closed at once.
DataBase<UserInfoModel> openAccounts() { return DataBase<UserInfoModel>(UserInfoModel(), "user_name"); }

}  // namespace

void LoginViewController::viewDidLoad() {
  ParentViewController::viewDidLoad();
  setTag(kWriteTag);
  isScanCallBack = false;
  buildForm();
  // The delegate is set on the user name field, so isInput records a retyped name; editing the
  // password or host identifier here does not raise it.
  userNameTF->setDelegate(self<LoginViewController>());
  // The button's selected state and isSave express the same choice and must start out equal,
  // because saveUserInfo copies one to the other.
  saveButton->setSelected(true);
  isSave = true;

  std::weak_ptr<LoginViewController> weak = self<LoginViewController>();
  // The token is kept in a member so that the observation lasts beyond this method, while the weak
  // pointer keeps the observer from owning the screen.
  keyboardObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
      ui::kKeyboardWillChangeFrameNotification, [weak](const fnd::Notification& n) {
        if (auto s = weak.lock()) s->keyboardWillChangeFrame(n);
      });
  ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

void LoginViewController::buildForm() {
  auto me = self<LoginViewController>();
  auto root = view();
  const double W = root->bounds().size.width;
  const double x = 30, w = W - 60;

  userNameTF = makeField(ui::Rect(x, 150, w, 40), "login_user_name");
  userPwdTF = makeField(ui::Rect(x, 200, w, 40), "login_password");
  userPwdTF->setSecureTextEntry(true);
  userIdTF = makeField(ui::Rect(x, 250, w, 40), "login_host_id");
  root->addSubview(userNameTF);
  root->addSubview(userPwdTF);
  root->addSubview(userIdTF);

  userListBtt = accessoryButton("pull_down");
  userListBtt->addTarget(me, &LoginViewController::loadUserList, ui::ControlEventTouchUpInside);
  userNameTF->setRightView(userListBtt);
  userNameTF->setRightViewMode(ui::TextFieldViewMode::Always);

  eyeButton = accessoryButton("eye-close");
  // The selected state shows the open eye. The button starts unselected and the password field
  // starts hidden, and clickOfIsVisiblePwd flips both together.
  eyeButton->setImage(ui::Image::imageNamed("eye-open"), ui::ControlStateSelected);
  eyeButton->addTarget(me, &LoginViewController::clickOfIsVisiblePwd, ui::ControlEventTouchUpInside);
  userPwdTF->setRightView(eyeButton);
  userPwdTF->setRightViewMode(ui::TextFieldViewMode::Always);

  scanButton = accessoryButton("erweima");
  scanButton->addTarget(me, &LoginViewController::scanBegin, ui::ControlEventTouchUpInside);
  userIdTF->setRightView(scanButton);
  userIdTF->setRightViewMode(ui::TextFieldViewMode::Always);

  saveButton = titledButton(ui::Rect(x, 300, 140, 30), fnd::localized("login_save_account"));
  saveButton->setImage(ui::Image::imageNamed("check_off"), ui::ControlStateNormal);
  saveButton->setImage(ui::Image::imageNamed("check_on"), ui::ControlStateSelected);
  saveButton->addTarget(me, &LoginViewController::saveUserInfo, ui::ControlEventTouchUpInside);
  root->addSubview(saveButton);

  loginButton = titledButton(ui::Rect(x, 340, w, 44), fnd::localized("login_sign_in"));
  loginButton->addTarget(me, &LoginViewController::loginButtClick, ui::ControlEventTouchUpInside);
  root->addSubview(loginButton);

  signUpButton = titledButton(ui::Rect(x, 400, w / 2 - 5, 30), fnd::localized("register_new"));
  signUpButton->addTarget(me, &LoginViewController::gotoSignVC, ui::ControlEventTouchUpInside);
  root->addSubview(signUpButton);
  resetButton = titledButton(ui::Rect(x + w / 2 + 5, 400, w / 2 - 5, 30), fnd::localized("login_reset_password"));
  // Both buttons lead to the same screen through the same action; gotoSignVC tells them apart by
  // their title.
  resetButton->addTarget(me, &LoginViewController::gotoSignVC, ui::ControlEventTouchUpInside);
  root->addSubview(resetButton);

  // The saved-account list, closed, right under the user name field and above the rest.
  const ui::Rect nameFrame = userNameTF->frame();
  // Height zero is the closed state: the list begins at 150 + 40 = 190 and loadUserList only
  // changes its height. It is added last so that it covers the fields when open.
  tableView = std::make_shared<ui::TableView>(
      ui::Rect(nameFrame.origin.x, nameFrame.origin.y + nameFrame.size.height, nameFrame.size.width, 0));
  tableView->setBackgroundColor(kListColor);
  tableView->setRowHeight(kRowHeight);
  tableView->registerNib(UserListTableViewCell::kNibName, UserListTableViewCell::kReuseIdentifier);
  tableView->setDataSource(me);
  tableView->setDelegate(me);
  root->addSubview(tableView);
}

void LoginViewController::viewWillAppear(bool animated) {
  ParentViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  if (isScanCallBack) {  // back from the scanner: the scanned host identifier stays
    // The flag serves a single return. Reading the accounts below would overwrite the scanned
    // value with a saved one.
    isScanCallBack = false;
    return;
  }
  forgetEndedAttempts();
  readSavedAccounts();
  // The last account in the list fills the form; with no saved account the fields keep what they
  // hold.
  if (!userListArr.empty()) fillFields(*userListArr.back());
}

void LoginViewController::viewWillDisappear(bool animated) {
  ParentViewController::viewWillDisappear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void LoginViewController::readSavedAccounts() {
  auto db = openAccounts();
  auto rows = db.queryFromDataBaseWith(UserInfoModel(), std::nullopt);
  db.close();
  // A failed query is treated like an empty store.
  userListArr = rows ? std::move(*rows) : std::vector<std::shared_ptr<UserInfoModel>>{};
}

void LoginViewController::fillFields(const UserInfoModel& account) {
  userNameTF->setText(fnd::asString(account.user_name()));
  userPwdTF->setText(fnd::asString(account.user_pwd()));
  // In a saved account user_id holds the host identifier, the same value the sign-in request sends
  // under that key.
  userIdTF->setText(fnd::asString(account.user_id()));
}

void LoginViewController::showAlertViewWith(const std::string& titleKey, const std::string& messageKey) {
  showAlertWith(fnd::localized(titleKey), fnd::localized(messageKey));
}

// --- Sign-in

void LoginViewController::loginButtClick(ui::Button*) {
  const std::string name = userNameTF->text(), pwd = userPwdTF->text(), host = userIdTF->text();
  // Stops before any state changes, so an incomplete form leaves earlier attempts as they were.
  if (name.empty() || pwd.empty() || host.empty()) {
    showAlertViewWith("tips", "enter_login");
    return;
  }
  // No one is signed in yet: the typed host and user name stand in the "Mac".
  userStr = clientMacFor(host, name);
  // The requests of this screen now carry the same string that is stored in the attempt, which is
  // what dataFromServer compares later.
  requestBuilder().setMacOverride(userStr);
  forgetEndedAttempts();
  if (!singelSocket) singelSocket = SingelSocket::sharedInstance();
  // Copies the typed values and isInput, so edits made while the request is on its way do not
  // alter what is saved on success.
  Attempt attempt{*userStr, host, name, pwd, isInput};
  const Value msgData{{"user_id", host}, {"user_name", name}, {"user_pwd", pwd}, {"user_type", 0}};
  // The attempt waits from the moment the link takes its request; a request the link drops at once
  // is no attempt.
  const bool taken = attempt.answer.send(
      *singelSocket, KeywordUser, ActiveLogin, msgData, *userStr,
      [&](std::function<void()> onDropped, std::function<void(ConnectionId)> onCarried) {
        // The two callbacks come from the attempt's answer object and travel with the request, so
        // the link can report to that attempt whether the request was dropped or which connection
        // carried it.
        return sendDataWithKeyword(KeywordUser, ActiveLogin, 0, msgData, std::move(onDropped), std::move(onCarried));
      });
  if (taken) unanswered.push_back(std::move(attempt));
}

void LoginViewController::forgetEndedAttempts() {
  // Dropping attempts that no longer wait keeps the list from growing over repeated taps; those
  // still waiting stay.
  std::erase_if(unanswered, [](const Attempt& a) { return !a.answer.waiting(); });
}

void LoginViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  // Data that cannot be parsed changes nothing and leaves the attempts waiting.
  if (!reply) return;
  // Nothing that reaches the sign-in screen goes to the home model store.
  handToStore(*reply, StoreRule::Never);
  // Only the answer the link paired with one of this screen's attempts: other user replies of this
  // phone carry the same "Mac" and must sign no one in.
  auto it = std::find_if(unanswered.begin(), unanswered.end(), [](const Attempt& a) { return a.answer.answering(); });
  if (it == unanswered.end()) return;
  // Moved out before the erase, which destroys the list element. The checks below may return
  // early, and by then the attempt is already off the list and cannot match again.
  const Attempt sent = std::move(*it);
  unanswered.erase(it);
  // Covered (the scanner, or the home screen after a success, over it): the attempt ends unseen.
  if (!isOnTop()) return;
  // The answer to an earlier tap with other typed values ends that tap, and shows nothing: the
  // member has asked for another account since.
  if (!userStr || sent.mac != *userStr) return;
  switch (resultOf(*reply)) {
    case ResultOk:
      // A reply without MsgData passes an empty value on, which loginSuccessWith turns away
      // because it is not an object.
      loginSuccessWith(sent, reply->contains("MsgData") ? (*reply)["MsgData"] : Value());
      break;
    case ResultWrongPassword:
      showAlertViewWith("tips", "wrong_user_pwd");
      break;
    case ResultHostOffline:
      showAlertViewWith("tips", "host_disconnection");
      break;
    case ResultTooManyUsers:
      showAlertViewWith("tips", "users_too_more");
      break;
    // Other result codes end the attempt without an alert.
    default:
      break;
  }
}

// Runs the account switch in a fixed order: push tag, signed-in account, saved accounts, user
// record, home lists, and the home screen last, so that the screen is created when the new state
// is in place. The check on msgData comes first because nothing after it is undone.
void LoginViewController::loginSuccessWith(const Attempt& sent, const fnd::Value& msgData) {
  if (!msgData.is_object()) {
    // A success that names no user cannot sign anyone in: ignored, nothing changes.
    std::fprintf(stderr, "LoginViewController: a sign-in success without a user record; ignored\n");
    return;
  }
  // Signing in ends the sitting: the answers of other taps still to come end their attempts in the
  // link and show nothing here.
  unanswered.clear();
  // 1. The device's tag at the push service is the user id.
  const Value& userId = msgData.contains("user_id") ? msgData["user_id"] : Value();
  // This is the user id from the server's reply, unlike the account's user_id below, which is the
  // typed host identifier.
  svc::PushService::sharedInstance().setTag(fnd::asString(userId));

  // 2. The account as sent becomes the signed-in account: the fields may have been edited while the
  // reply was on its way, and another name must not be saved with this user's password.
  auto account = std::make_shared<UserInfoModel>();
  account->set_user_name(sent.name);
  account->set_user_pwd(sent.pwd);
  account->set_user_id(sent.host);
  auto& store = MsgManager::sharedInstance();
  store.userModel = account;

  // 3. The saved accounts follow the switch.
  {
    auto db = openAccounts();
    // With saving on, a retyped name is inserted and an unchanged one updated; for example,
    // picking a saved account and changing only its password takes the update. With saving off the
    // account is removed from the store, even if it was saved earlier.
    if (isSave && sent.typed) {
      db.insertDataWith(*account);
    } else if (isSave) {
      db.updateDataWith(*account);
    } else {
      db.deleteDataWith(*account);
    }
    db.close();
  }

  // 4. The signed-in user as the server describes it; nothing of the previous account survives.
  auto login = LoginUserModel::sharedInstance();
  // The reply may lack some keys, and without this reset those fields would keep the values of the
  // previous user.
  for (const auto& field : LoginUserModel::kKeys) login->setValue(Value(), field.name);
  login->setValuesForKeysWithDictionary(msgData);

  // 5. A new account starts from empty home lists, whoever was signed in before.
  store.emptyHomeLists();

  // 6. The home screen.
  auto board = storyboard() ? storyboard() : ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  auto home = board ? board->instantiateViewControllerWithIdentifier("DetailViewController") : nullptr;
  // Without a home screen or a navigation controller the sign-in still stands: the account, the
  // store and the user record have been changed already.
  if (home && navigationController()) {
    navigationController()->pushViewController(home, true);
  } else {
    std::fprintf(stderr, "LoginViewController: signed in, but there is no home screen to open\n");
  }
  // The name now counts as known, so signing in again without retyping it takes the update path.
  isInput = false;
}

// --- Form actions

void LoginViewController::saveUserInfo(ui::Button* sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  isSave = sender->isSelected();
}

void LoginViewController::clickOfIsVisiblePwd(ui::Button* sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  // Flips the current state and does not read the button's, so button and field stay in step only
  // while both change here together.
  userPwdTF->setSecureTextEntry(!userPwdTF->isSecureTextEntry());
}

void LoginViewController::gotoSignVC(ui::Button* sender) {
  if (!sender) return;
  auto board = storyboard() ? storyboard() : ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
  auto sign = board ? board->instantiateViewControllerWithIdentifier("Sign") : nullptr;
  if (!sign || !navigationController()) return;
  if (auto* inputs = dynamic_cast<ScreenInputs*>(sign.get())) {
    // Compares with the same localized text that buildForm used as the title. A new caption for
    // the register button must be changed in both places, or the screen opens for ActiveModify.
    inputs->setOpration(sender->currentTitle() == fnd::localized("register_new") ? ActiveAdd : ActiveModify);
  }
  navigationController()->pushViewController(sign, true);
}

void LoginViewController::scanBegin(ui::Button*) {
  const auto status = svc::CaptureDevice::authorizationStatusForMediaType(svc::kMediaTypeVideo);
  // Only a refusal stops here; a permission not yet decided goes on to the scanner.
  if (status == svc::AuthorizationStatus::Restricted || status == svc::AuthorizationStatus::Denied) {
    showAlertViewWith("tips", "camera_tips");
    return;
  }
  if (!navigationController()) return;
  // Set after the navigation check, since a flag raised without a push would make the next
  // appearance skip reading the accounts.
  isScanCallBack = true;
  auto scanner = std::make_shared<ScanViewController>();
  scanner->delegate = self<LoginViewController>();
  navigationController()->pushViewController(scanner, false);
}

void LoginViewController::didReciveScanResult(const std::optional<std::string>& result) {
  // A scan without a result empties the host field.
  userIdTF->setText(result.value_or(""));
}

void LoginViewController::textFieldDidBeginEditing(ui::TextField& field) { flagStr = field.text(); }

void LoginViewController::textFieldDidEndEditing(ui::TextField& field) {
  // Compares with the text at the start of the edit, so entering and leaving the field unchanged
  // does not count. The flag is only raised here: changing "ann" to "bob" sets it, and changing
  // the name back leaves it set until a sign-in succeeds.
  if (field.text() != flagStr) isInput = true;
}

void LoginViewController::keyboardWillChangeFrame(const fnd::Notification& n) {
  const ui::Rect end = ui::keyboardFrameEnd(n);
  const double duration = ui::keyboardAnimationDuration(n);
  const double y = end.origin.y, k = end.size.height;
  auto root = view();
  const double H = root->bounds().size.height;
  ui::Rect bounds = root->bounds();
  // A keyboard whose top is at the view's height is off screen, so the form returns to its place.
  if (y == H) {
    bounds.origin.y = 0;
  } else if (kFormBottom - y + 25 > 0 && y == H - k) {
    bounds.origin.y = kFormBottom - y + 25;
  } else {
    return;
  }
  std::weak_ptr<ui::View> weak = root;
  ui::View::animateWithDuration(duration, [weak, bounds] {
    if (auto v = weak.lock()) v->setBounds(bounds);
  });
}

// --- The saved-account list

void LoginViewController::loadUserList(ui::Button* sender) {
  if (!sender) return;
  // The sender's selected state is the open state, so a call toggles the list: selected opens it,
  // unselected closes it.
  sender->setSelected(!sender->isSelected());
  ui::Rect frame = tableView->frame();
  if (sender->isSelected()) {
    tableView->reloadData();
    // The height follows the number of accounts, so three accounts open it to 3 * kRowHeight. The
    // reload comes first to have the rows match the list before it grows.
    frame.size.height = double(userListArr.size()) * kRowHeight;
  } else {
    frame.size.height = 0;
  }
  std::weak_ptr<ui::TableView> weak = tableView;
  ui::View::animateWithDuration(0.5, [weak, frame] {
    if (auto t = weak.lock()) t->setFrame(frame);
  });
}

long LoginViewController::numberOfRowsInSection(ui::TableView&, long) { return long(userListArr.size()); }

std::shared_ptr<ui::TableViewCell> LoginViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                              const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<UserListTableViewCell>(
      table.dequeueReusableCellWithIdentifier(UserListTableViewCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<UserListTableViewCell>();
  if (path.row < 0 || std::size_t(path.row) >= userListArr.size()) return cell;
  cell->model = userListArr[std::size_t(path.row)];
  cell->setBackgroundColor(ui::Color::clearColor());
  cell->nameLabel->setText(fnd::asString(cell->model->user_name()));
  cell->nameLabel->setTextColor(ui::Color::whiteColor());
  // A reused cell still carries the action from its earlier use; without removing it, one tap
  // could delete more than one account.
  cell->deletBtn->removeTarget(nullptr, ui::ControlEventAllEvents);
  cell->deletBtn->addTarget(self<LoginViewController>(), &LoginViewController::deletLocalUserInfo,
                            ui::ControlEventTouchUpInside);
  return cell;
}

void LoginViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
  if (path.row < 0 || std::size_t(path.row) >= userListArr.size()) return;
  fillFields(*userListArr[std::size_t(path.row)]);
  // A row can be tapped while the list is open, when this button is selected, so the toggle closes
  // the list.
  loadUserList(userListBtt.get());
}

void LoginViewController::deletLocalUserInfo(ui::Button* sender) {
  if (!sender) return;
  // The row is looked up from the button's cell at the time of the tap, because earlier deletions
  // move the rows below them up.
  auto* cell = ui::TableViewCell::cellContaining(sender);
  auto path = cell ? tableView->indexPathForCell(cell) : std::nullopt;
  // A button whose row is gone (the list changed under it) deletes nothing.
  if (!path || path->row < 0 || std::size_t(path->row) >= userListArr.size()) return;
  auto account = userListArr[std::size_t(path->row)];
  {
    auto db = openAccounts();
    db.deleteDataWith(*account);
    db.close();
  }
  // The store, the list and the table are brought into line in that order; the reload must follow
  // the erase, as the table takes its row count from the list.
  userListArr.erase(userListArr.begin() + path->row);
  tableView->reloadData();
  // Clearing the state first makes loadUserList select the delete button again and take its
  // opening branch, which fits the height to the remaining rows: from three accounts to two it
  // shrinks to 2 * kRowHeight. The pull-down button is not touched and stays selected, so its next
  // tap closes the list.
  sender->setSelected(false);
  loadUserList(sender);
}
