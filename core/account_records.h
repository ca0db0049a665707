// The account records: UserInfoModel, an account as typed at sign-in (also the store's userModel
// and the row type of the local account table), and LoginUserModel, the one signed-in user as the
// server describes it.
#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/record.h"

class UserInfoModel : public fnd::Record {
 public:
  // The table name and the own fields, in declaration order, for the account store.
  static constexpr std::string_view kTypeName = "UserInfoModel";
  static constexpr fnd::FieldSpec kKeys[] = {{"user_id"}, {"user_name"}, {"user_pwd"}};
  UserInfoModel() : Record(kKeys) {}
  FND_RECORD_FIELD(user_id)
  FND_RECORD_FIELD(user_name)
  FND_RECORD_FIELD(user_pwd)

 protected:
  explicit UserInfoModel(fnd::KeyTable keys) : Record(keys) {}
};

// There is one LoginUserModel in the process. Filling it from a reply sets only the keys the reply
// holds, so fields a later reply lacks keep the values of the earlier one. Nothing clears it.
class LoginUserModel : public UserInfoModel {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {
      {"user_id"}, {"user_name"}, {"user_pwd"}, {"user_type"}, {"user_sec_pwd"}};
  static std::shared_ptr<LoginUserModel> sharedInstance();

  FND_RECORD_FIELD(user_type)
  FND_RECORD_FIELD(user_sec_pwd)

  LoginUserModel(const LoginUserModel&) = delete;
  LoginUserModel& operator=(const LoginUserModel&) = delete;

 private:
  LoginUserModel() : UserInfoModel(kKeys) {}
};
