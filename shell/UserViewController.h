// UserViewController: adds a user to the signed-in home (opration not 0) or changes the password of
// the user handed over in `model` (opration 0; the name cannot change). The save waits for the
// host behind the busy HUD; this phone's successful reply closes the form.
#pragma once

#include <memory>

#include "core/model_records.h"
#include "core/parent_view_controller.h"
#include "core/save_confirmation.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"

class UserViewController : public SubOfParentViewController, public ui::TextFieldDelegate {
 public:
  static constexpr const char* kIdentifier = "User";
  static constexpr int64_t kWriteTag = 2;
  // Every user request carries this second password.
  static constexpr const char* kUserSecondPassword = "130258";

  const std::shared_ptr<UserMsgData>& model() const { return model_; }
  // Takes a UserMsgData; a record of another kind is ignored (and logged).
  void setModel(std::shared_ptr<fnd::Record> model) override;

  ui::TextField* userNameTF() const { return userNameTF_.get(); }
  ui::TextField* userPwdTF() const { return userPwdTF_.get(); }
  ui::Button* saveButton() const { return saveButton_.get(); }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void clickOfSaveButton(ui::Button* sender);
  bool textFieldShouldReturn(ui::TextField& field) override;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t tag) override;
  void saveAnswered(const fnd::Value& reply, bool covered) override;

 private:
  std::shared_ptr<UserMsgData> model_;
  std::shared_ptr<ui::TextField> userNameTF_;
  std::shared_ptr<ui::TextField> userPwdTF_;
  std::shared_ptr<ui::Button> saveButton_;
  // A user is named by "user_name" ("user_id" is the home's).
  SaveConfirmation save_{"user_name", "user_name", {"user_pwd"}};  // a modified user keeps its name
};
