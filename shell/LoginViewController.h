// The sign-in screen, the root of the navigation stack: host identifier (typed or scanned), user
// name and password; the saved-account list from the local account store; sign-up and password
// reset. Write tag 1.
//
// A sign-in reply is never handed to the home model store.
//
// Each sign-in attempt waits for its answer from the moment the link takes its request. The host
// answers one phone's requests in order on a connection, so a sign-in reply (KeywordUser,
// ActiveLogin) is the answer to the oldest waiting attempt with its "Mac" that the connection the
// reply came on carried; it ends that attempt, and is acted on only when its "Mac" is the last
// attempt's: a late or repeated success (a user-editor save of this phone reaching the link after a
// pop back here, say) signs no one in, and the answer to an earlier tap with other typed values ends
// that tap without showing anything. An attempt also ends when its answer can no longer come: when
// the connection that carried it ends (the link's loss notice names it; a failed connect attempt
// carried nothing, so the request the link keeps for its immediate retry still waits), when the link
// drops the request unsent (one dropped at once is never queued), and once it is kAnswerWait old, so
// a request the host never answers does not leave every later answer paired one attempt early. A
// link that is destroyed hands nothing out any more, and a link made after it numbers its
// connections afresh: an answer is paired only with what the link handing it out carried. A success that signs in drops the other attempts still waiting.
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
  // The longest an attempt waits for its answer: well past any answer the host gives (it answers
  // at once, and the link keeps a request at most SingelSocket::kWriteHold for its connection). An
  // answer slower than this finds its attempt ended and is ignored; the member taps again.
  static constexpr fnd::Duration kAnswerWait = std::chrono::seconds(30);

  // What an attempt sent, and whether its user name had been typed: a success signs in and saves
  // these, whatever the fields hold by the time the reply comes.
  struct Attempt {
    uint64_t serial = 0;  // this screen's count of attempts
    std::string mac;
    std::string host, name, pwd;
    bool typed = false;
    std::weak_ptr<SingelSocket> link;  // the link that took the request
    ConnectionId connection = 0;       // the connection that carried it; 0 while the link keeps it
    fnd::TimePoint taken{};            // when the link took it
  };
  // The attempts still waiting for their answer, oldest first (the server answers in order).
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

  // The link dropped an attempt's request unsent: no answer will come for it.
  void requestDropped(uint64_t serial);
  // The link sent an attempt's request on this connection.
  void requestCarried(uint64_t serial, ConnectionId connection);
  // At the link's loss notice: the answers to what the ended connection carried are lost with it.
  void connectionEnded();
  // Ends the attempts kAnswerWait old, and those whose link has been let go.
  void endStaleAttempts();

  fnd::ObserverToken keyboardObserver_;
  fnd::ObserverToken linkLossObserver_;
  uint64_t attempts_ = 0;
};
