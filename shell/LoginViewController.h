// The sign-in screen, the root of the navigation stack: host identifier (typed or scanned), user
// name and password; the saved-account list from the local account store; sign-up and password
// reset. Write tag 1.
//
// A sign-in reply is never handed to the home model store.
//
// Each sign-in attempt waits for its answer in the link's record of waiting requests
// (SingelSocket::waitingSaves(), core/waiting_saves.h) from the moment the link takes its request,
// as a save does: the link pairs every sign-in reply (KeywordUser, ActiveLogin) with the oldest
// attempt of its "Mac" that the connection it came on carried and whose password it does not
// contradict (the host's answers carry "user_pwd"), whichever screen holds the link, and that
// attempt ends. An attempt also ends when the link drops its request, when the connection that
// carried it ends, or when the link is destroyed; a request the link drops at once is no attempt.
// The screen acts on an answer only when it is on top and the attempt it answers has the last
// attempt's "Mac": the answer to an earlier tap with other typed values, a stray or repeated success
// (a user-editor save of this phone reaching the link after a pop back here, say), and an answer
// that comes while sign-up, reset or the home screen covers this screen end their attempt, if any,
// and show nothing, a success included (the host signed in a connection that may have ended since,
// and a reset may have changed the password): the member signs in again. An answer that comes more
// than kAnswerWait after its request was taken ends its attempt and shows nothing. A success that
// signs in ends the sitting: the other attempts' answers show nothing.
//
// The cost of pairing in order: after an attempt the host never answers, the answers to later taps
// with the same password on that connection each land one attempt early, until the link's loss
// notice ends the connection: one that lands on an attempt past its age shows nothing (the member
// taps again), one within it signs in with the same typed values.
// On success the push service tags the device with the user id, the typed account becomes the
// store's userModel, the account store follows the save switch, LoginUserModel is refilled from the
// reply, the home lists are emptied and the home screen opens.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/account_records.h"
#include "core/parent_view_controller.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "shell/ScanViewController.h"

class LoginViewController : public ParentViewController,
                            public ScanCodeDelegate,
                            public ui::TextFieldDelegate,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "LoginViewController";
  static constexpr int64_t kWriteTag = 1;
  static constexpr double kRowHeight = 30;
  // The form's bottom edge the keyboard rule keeps clear of.
  static constexpr double kFormBottom = 310;

  // The form.
  std::shared_ptr<ui::TextField> userIdTF, userNameTF, userPwdTF;
  std::shared_ptr<ui::Button> saveButton, loginButton, signUpButton, resetButton;
  std::shared_ptr<ui::Button> userListBtt, eyeButton, scanButton;
  std::shared_ptr<ui::TableView> tableView;

  // The ClientMac of the last attempt; none before the first.
  std::optional<std::string> userStr;
  // How long after the link took an attempt's request its answer still counts: well past any answer
  // the host gives (it answers at once, and the link keeps a request at most
  // SingelSocket::kWriteHold for its connection). A slower answer ends its attempt and shows nothing.
  static constexpr fnd::Duration kAnswerWait = std::chrono::seconds(30);

  // What an attempt sent, and whether its user name had been typed: a success signs in and saves
  // these, whatever the fields hold by the time the reply comes.
  struct Attempt {
    std::string mac;
    std::string host, name, pwd;
    bool typed = false;
    // Its wait in the link: a sign-in is told from another by its password.
    SaveConfirmation answer{"", "user_pwd", {}, kAnswerWait};
  };
  // The attempts of this sitting that may still be answered, oldest first.
  std::deque<Attempt> unanswered;
  bool isSave = true;
  bool isInput = false;
  std::string flagStr;
  bool isScanCallBack = false;
  // The saved accounts as last read (empty when the store is).
  std::vector<std::shared_ptr<UserInfoModel>> userListArr;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Actions.
  void loginButtClick(ui::Button* sender);
  void saveUserInfo(ui::Button* sender);
  void gotoSignVC(ui::Button* sender);
  void scanBegin(ui::Button* sender);
  void clickOfIsVisiblePwd(ui::Button* sender);
  void loadUserList(ui::Button* sender);
  void deletLocalUserInfo(ui::Button* sender);

  // Callbacks.
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void didReciveScanResult(const std::optional<std::string>& result) override;
  void textFieldDidBeginEditing(ui::TextField& field) override;
  void textFieldDidEndEditing(ui::TextField& field) override;
  void keyboardWillChangeFrame(const fnd::Notification& notification);

  long numberOfRowsInSection(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
  double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
  void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

 private:
  void buildForm();
  void readSavedAccounts();
  void fillFields(const UserInfoModel& account);
  void loginSuccessWith(const Attempt& sent, const fnd::Value& msgData);
  void showAlertViewWith(const std::string& titleKey, const std::string& messageKey);

  // Lets go of the attempts the link no longer waits for (answered while this screen was covered,
  // dropped, or lost with their connection).
  void forgetEndedAttempts();

  fnd::ObserverToken keyboardObserver_;
};
