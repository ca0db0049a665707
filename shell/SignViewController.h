// Sign-up and password reset ("Sign"): four pages side by side in a scroll view (phone number, SMS
// code, host code, password twice). `opeartion` (14 sign-up, 16 reset) is sent as "Active". The
// SMS service judges the code; the cloud request carries none. A successful reply writes the
// account into the local account store and closes the screen. Write tag 0.
//
// Every reply goes to the home model store first. The page-1 countdown is one per screen: a new
// code request replaces it, and it stops when the screen closes.
//
// The request waits for its answer in the link's record of waiting requests, as the user editor's
// saves do (core/save_confirmation.h): a sign-up is an add and a reset a modify, told apart by
// "user_name" (the record and the add key) and "user_pwd" (a modify key), and only an answer with
// its "Active" is its answer, so a held sign-in success for the same host and phone never closes a
// reset. The screen acts only on the answer to its last request, and waits only when the link took
// the request. Covered by the QR scanner when its answer comes, it acts once it is shown again: a
// success closes it with its text; any other answer shows nothing.
//
// A user-editor save cannot wait beside these: it has the same Keyword, Actives and shape of "Mac"
// (host, user and phone), but it is made while signed in, and the only way back to this screen from
// there is the link's loss notice, which ends every save that connection carried.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/parent_view_controller.h"
#include "core/screen_inputs.h"
#include "platform/foundation/main_queue.h"
#include "platform/services/service_error.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "shell/ScanViewController.h"

class SignViewController : public ParentViewController,
                           public ScreenInputs,
                           public ScanCodeDelegate,
                           public ui::TextFieldDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "Sign";
  static constexpr int kPages = 4;
  static constexpr int kCountdownSeconds = 60;

  // 14 sign-up, 16 reset (a number; null until the opener sets it).
  fnd::Value opeartion;
  // The ClientMac of the pending request; none before the first.
  std::optional<std::string> userStr;

  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Button> backButton;
  // Page 0.
  std::shared_ptr<ui::TextField> phoneNumTF;
  std::shared_ptr<ui::Button> getCodeButton;
  // Page 1.
  std::shared_ptr<ui::Label> phoneLabel, countTimeLabel;
  std::shared_ptr<ui::TextField> cerTF;
  std::shared_ptr<ui::Button> countTimeBtn, submitCodeButton;
  // Page 2.
  std::shared_ptr<ui::TextField> hostCodeTF;
  std::shared_ptr<ui::Button> scanButton, hostNextButton;
  // Page 3.
  std::shared_ptr<ui::TextField> firstPassTF, secPassTF;
  std::shared_ptr<ui::Button> finishButton;

  ~SignViewController() override;

  void setOpration(int64_t opration) override { opeartion = fnd::Value(opration); }

  void viewDidLoad() override;
  void updateViewConstraints() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Actions.
  void getCerNum(ui::Button* sender);
  void retryToSendMess(ui::Button* sender);
  void submitCerNum(ui::Button* sender);
  void prepareToScan(ui::Button* sender);
  void nextToPassword(ui::Button* sender);
  void finishSign(ui::Button* sender);
  void backToFormerStep(ui::Button* sender);

  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void saveAnswered(const fnd::Value& reply, bool covered) override;
  void didReciveScanResult(const std::optional<std::string>& result) override;
  bool textFieldShouldReturn(ui::TextField& field) override;

  // The page shown: the whole part of the content offset over the width.
  int currentPage() const;
  bool countdownRunning() const { return countdown_.pending(); }

 private:
  void buildPages();
  void moveToPage(int page, const std::string& titleKey, std::function<void()> arrived = {});
  void startTimer();
  void stopTimer();
  void tick();
  void showTips(const std::string& messageKey);
  void showServiceError(const std::string& titleKey, const svc::ServiceError& error);
  void requestCode(std::function<void()> onSent);
  void storeAccountFrom(const fnd::Value& msgData);

  SaveConfirmation request_{"user_name", "user_name", {"user_pwd"}};
  std::vector<std::shared_ptr<ui::View>> pages_;
  fnd::TimerHandle countdown_;
  long count_ = 0;
};
