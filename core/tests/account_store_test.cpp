#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/account_store.h"
#include "platform/foundation/files.h"

namespace fs = std::filesystem;

namespace {

std::shared_ptr<UserInfoModel> account(const char* host, const char* name, const char* pwd) {
  auto a = std::make_shared<UserInfoModel>();
  a->set_user_id(host);
  a->set_user_name(name);
  a->set_user_pwd(pwd);
  return a;
}

class AccountStoreIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("core-accounts-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = dir / "Database.db";
  }
  void TearDown() override { fs::remove_all(dir); }

  std::vector<std::string> names() {
    DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
    std::vector<std::string> out;
    if (auto rows = db.queryFromDataBaseWith(UserInfoModel(), std::nullopt)) {
      for (auto& r : *rows) out.push_back(fnd::asString(r->user_name()));
    }
    return out;
  }

  fs::path dir, path;
};

TEST_F(AccountStoreIntegration, InsertOrUpdateKeepsOrderAndSurvivesReopen) {
  {
    DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
    EXPECT_EQ(db.propertyArr(), (std::vector<std::string>{"user_id", "user_name", "user_pwd"}));
    EXPECT_FALSE(db.queryFromDataBaseWith(UserInfoModel(), std::nullopt).has_value());
    db.insertDataWith(*account("H1", "138", "a"));
    db.insertDataWith(*account("H2", "139", "b"));
    db.insertDataWith(*account("H3", "138", "c"));  // same user: updates row 1 in place
    db.close();
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"138", "139"}));
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
  auto rows = db.queryFromDataBaseWith(*account("", "138", ""), "user_name");
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ((*rows)[0]->user_id(), "H3");
  EXPECT_EQ((*rows)[0]->user_pwd(), "c");
  EXPECT_FALSE(db.queryFromDataBaseWith(*account("", "140", ""), "user_name").has_value());

  // Updating or deleting a user that is not stored changes nothing.
  db.updateDataWith(*account("X", "140", "x"));
  db.deleteDataWith(*account("X", "140", "x"));
  db.deleteDataWith(*account("", "139", ""));
  db.close();
  EXPECT_EQ(names(), (std::vector<std::string>{"138"}));
}

TEST_F(AccountStoreIntegration, HostileNamesAreStoredLiterally) {
  const char* hostile[] = {"O'Brien", "' OR '1'='1", "x'); drop table UserInfoModel; --", "名字"};
  {
    DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
    db.insertDataWith(*account("H", "plain", "p"));
    for (const char* name : hostile) db.insertDataWith(*account("H'1", name, "p'w"));
    // A delete of a crafted name removes only its own row.
    db.deleteDataWith(*account("", "' OR '1'='1", ""));
    db.updateDataWith(*account("changed", "' OR '1'='1", "z"));
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"plain", "O'Brien",
                                               "x'); drop table UserInfoModel; --", "名字"}));
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
  auto rows = db.queryFromDataBaseWith(*account("", "O'Brien", ""), "user_name");
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ((*rows)[0]->user_id(), "H'1");
  EXPECT_EQ((*rows)[0]->user_pwd(), "p'w");
  rows = db.queryFromDataBaseWith(*account("", "plain", ""), "user_name");
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ((*rows)[0]->user_id(), "H");
}

TEST_F(AccountStoreIntegration, UnopenablePathGivesAStoreThatDoesNothing) {
  fs::path blocked = dir / "not-a-folder";
  { std::ofstream(blocked) << "x"; }
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name", blocked / "Database.db");
  db.insertDataWith(*account("H", "138", "p"));
  db.updateDataWith(*account("H", "138", "p"));
  db.deleteDataWith(*account("H", "138", "p"));
  EXPECT_FALSE(db.queryFromDataBaseWith(UserInfoModel(), std::nullopt).has_value());
  EXPECT_TRUE(db.propertyArr().empty());
}

// The file is read as it is found: one that is no database gives a store that does nothing, and a
// table written by someone else (a column missing, numbers, empty and non-empty blobs, nulls) is
// read without harm, each cell as a text or null.
TEST_F(AccountStoreIntegration, DamagedFilesAreReadWithoutHarm) {
  { std::ofstream(path, std::ios::binary) << std::string(5000, '\xA5'); }
  {
    DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
    db.insertDataWith(*account("H", "138", "p"));
    EXPECT_FALSE(db.queryFromDataBaseWith(UserInfoModel(), std::nullopt).has_value());
  }
  fs::remove(path);
  {
    account_store_detail::SqliteFile raw;
    ASSERT_TRUE(raw.open(path));
    ASSERT_TRUE(raw.execute("create table UserInfoModel (Num integer primary key autoincrement, "
                            "user_pwd, user_name)", {}));
    ASSERT_TRUE(raw.execute("insert into UserInfoModel (user_pwd, user_name) values "
                            "(x'', 138), (x'6869', x''), (null, 'z')", {}));
  }
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
  auto rows = db.queryFromDataBaseWith(UserInfoModel(), std::nullopt);
  ASSERT_TRUE(rows && rows->size() == 3);
  EXPECT_TRUE((*rows)[0]->user_id().is_null());  // no such column
  EXPECT_EQ((*rows)[0]->user_name(), "138");
  EXPECT_EQ((*rows)[0]->user_pwd(), "");
  EXPECT_EQ((*rows)[1]->user_pwd(), "hi");
  EXPECT_EQ((*rows)[1]->user_name(), "");
  EXPECT_TRUE((*rows)[2]->user_pwd().is_null());
  // Writing needs the missing column: nothing is written, nothing breaks.
  db.insertDataWith(*account("H", "139", "p"));
  EXPECT_EQ(names(), (std::vector<std::string>{"138", "", "z"}));
}

TEST_F(AccountStoreIntegration, AnUndeclaredKeyMakesOperationsDoNothing) {
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name; drop table x", path);
  db.insertDataWith(*account("H", "138", "p"));
  EXPECT_FALSE(db.queryFromDataBaseWith(UserInfoModel(), std::nullopt).has_value());
}

TEST_F(AccountStoreIntegration, DefaultFileIsInTheDocumentsFolder) {
  fnd::setDataRoot(dir / "root");
  {
    DataBase<UserInfoModel> db(UserInfoModel(), "user_name");
    db.insertDataWith(*account("H", "138", "p"));
  }
  EXPECT_TRUE(fs::exists(fnd::documentsDirectory() / "Database.db"));
}

TEST(LoginUser, OneObjectKeepsFieldsAReplyLacks) {
  auto one = LoginUserModel::sharedInstance();
  EXPECT_EQ(one, LoginUserModel::sharedInstance());
  one->setValuesForKeysWithDictionary(
      *fnd::parse(std::string_view(R"({"user_id": "H", "user_name": "138", "user_type": "1", "user_sec_pwd": "s1"})")));
  LoginUserModel::sharedInstance()->setValuesForKeysWithDictionary(
      *fnd::parse(std::string_view(R"({"user_id": "H", "user_name": "139", "extra": 1})")));
  EXPECT_EQ(one->user_name(), "139");
  EXPECT_EQ(one->user_sec_pwd(), "s1");
  EXPECT_EQ(one->user_type(), "1");
}

}  // namespace
