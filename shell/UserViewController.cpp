/*
 * Sends a name and password as an add or modify request and leaves the screen once the host
 * confirms it. The save button builds the request and hands it over together with save_; each
 * incoming message goes through dataFromServer, which matches it against save_, and the result is
 * handled in saveAnswered. opration() selects the mode for the title, the request and the success
 * tip. The model has to be set before the view loads, because the fields are filled only there.
 */
#include "shell/UserViewController.h"

#include <cstdio>

#include "core/account_records.h"
#include "core/cloud_protocol.h"
#include "platform/foundation/localization.h"
#include "platform/ui/navigation_controller.h"
#include "shell/UIWindow+YzdHUD.h"

using fnd::Value;

void UserViewController::setModel(std::shared_ptr<fnd::Record> model) {
  if (!model) {
    model_ = nullptr;
    return;
  }
  // A record of another kind leaves the earlier model in place, whereas a null above clears it.
  auto user = recordAs<UserMsgData>(model);
  if (!user) {
    std::fprintf(stderr, "user editor: the record handed over is not a user; ignored\n");
    return;
  }
  model_ = std::move(user);
}

void UserViewController::viewDidLoad() {
  SubOfParentViewController::viewDidLoad();
  setTag(kWriteTag);
  auto me = self<UserViewController>();
  auto root = view();
  root->setBackgroundColor(ui::Color::whiteColor());

  userNameTF_ = std::make_shared<ui::TextField>(ui::Rect(20, 90, 280, 40));
  userNameTF_->setPlaceholder(fnd::localized("user_name2"));
  userNameTF_->setKeyboardType(ui::KeyboardType::PhonePad);
  userPwdTF_ = std::make_shared<ui::TextField>(ui::Rect(20, 140, 280, 40));
  userPwdTF_->setPlaceholder(fnd::localized("user_password2"));
  userPwdTF_->setSecureTextEntry(true);
  saveButton_ = std::make_shared<ui::Button>(ui::Rect(20, 200, 280, 44));
  saveButton_->setTitle(fnd::localized("save"), ui::ControlStateNormal);
  saveButton_->setBackgroundColor(ui::Color::colorWithRed(0.8, 0.1, 0.1));
  saveButton_->addTarget(me, &UserViewController::clickOfSaveButton, ui::ControlEventTouchUpInside);
  root->addSubview(userNameTF_);
  root->addSubview(userPwdTF_);
  root->addSubview(saveButton_);
  userNameTF_->setDelegate(me);
  userPwdTF_->setDelegate(me);

  setTitle(fnd::localized(opration() != 0 ? "add_user" : "modify_user"));
  if (model_) {
    userNameTF_->setText(fnd::asString(model_->user_name()));
    userPwdTF_->setText(fnd::asString(model_->user_pwd()));
    // The name is locked whenever a model is present, whatever opration() says.
    userNameTF_->setEnabled(false);
  }
}

void UserViewController::viewWillDisappear(bool animated) {
  SubOfParentViewController::viewWillDisappear(animated);
  // The HUD is shared by all screens, so a spinner still waiting for an answer would otherwise
  // stay over the next one.
  showHUDWithText(view()->window(), "", 3, true);
}

bool UserViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void UserViewController::clickOfSaveButton(ui::Button*) {
  // Only emptiness is checked; a name or password of blanks passes.
  if (userNameTF_->text().empty() || userPwdTF_->text().empty()) {
    showAlertWith(fnd::localized("tips"), fnd::localized("user_pw_empty"));
    return;
  }
  Value data{{"user_id", LoginUserModel::sharedInstance()->user_id()},
             {"user_name", userNameTF_->text()},
             {"user_pwd", userPwdTF_->text()},
             {"user_sec_pwd", kUserSecondPassword}};
  int64_t active = ActiveModify;
  if (opration() != 0) {
    active = ActiveAdd;
    data["user_type"] = 0;
  } else {
    // The modify request names the existing user here and carries no user_type. Without a model
    // the value is null.
    data["old_user_name"] = model_ ? model_->user_name() : Value();
  }
  // The spinner starts only after the request was accepted for sending; after a false return no
  // answer would come to end it.
  if (!sendSaveRequest(save_, KeywordUser, active, kDirectionRequest, data)) return;
  showHUDWithText(view()->window(), fnd::localized("Saveing"), 0, true);
}

void UserViewController::dataFromServer(const std::vector<uint8_t>& data, int64_t) {
  auto reply = parseCloudMessage(data);
  if (!reply) return;
  // Runs for every message that parses, not just for the answer to this save, and before the
  // answer is taken, so the store is offered the change before the editor closes.
  handToStore(*reply, StoreRule::OkOnly);
  // Only the answer to this editor's own save, and only a positive Result closes it as saved: a
  // refusal or an offline host's answer (-99) leaves the editor with what was typed (and its busy
  // HUD, until the editor is left or saves again).
  takeSaveAnswer(save_, *reply);
}

void UserViewController::saveAnswered(const fnd::Value& reply, bool) {
  if (resultOf(reply) <= 0) return;
  showHUDWithText(view()->window(), "", 3, true);
  // "Active" compared as a number: a text "16" or 16.5 is no modify.
  const Value& active = fnd::lookup(reply, "Active");
  // The tip needs the reply's action and the editor's mode to agree. If they differ, the editor
  // still closes, without a tip.
  if (opration() == 0 && fnd::isEqual(active, Value(ActiveModify))) {
    showAlertWith(fnd::localized("tips"), fnd::localized("Modify_success"));
  } else if (fnd::isEqual(active, Value(ActiveAdd)) && opration() == 1) {
    showAlertWith(fnd::localized("tips"), fnd::localized("Add_success"));
  }
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
