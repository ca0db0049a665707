// The saved-account row of the sign-in screen's list (nib "UserListTableViewCell", reuse
// identifier "cell"): the account's user name and a delete button. The sign-in screen fills it and
// wires the button; the row has no behaviour of its own.
#pragma once

#include <memory>

#include "core/account_records.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class UserListTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kNibName = "UserListTableViewCell";
  static constexpr const char* kReuseIdentifier = "cell";

  UserListTableViewCell();
  static void registerNib();

  std::shared_ptr<UserInfoModel> model;
  ui::Label* nameLabel = nullptr;
  ui::Button* deletBtn = nullptr;

  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> name_;
  std::shared_ptr<ui::Button> delete_;
};
