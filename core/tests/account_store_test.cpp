/*
 * Runs the account store against real SQLite files and checks what ends up on disk. Each fixture
 * test gets an empty folder of its own and usually writes through one store, then reads back
 * through another, so a result that lived only in the first connection would not pass. Files with
 * an unexpected table, damaged content or a lock are prepared through a raw SqliteFile or plain
 * file operations before the store opens them. The last test of the fixture's kind that needs a
 * long wait stands alone in its own suite, and the login user's shared object is checked without a
 * file.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "core/account_store.h"
#include "platform/foundation/files.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Memory-backed when the system has it: every insert is a transaction that syncs the disk, and the
// tests make hundreds.
fs::path scratch() {
  // The error code overload makes a system without this folder fall through to the temporary
  // folder instead of throwing.
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
  return fs::temp_directory_path();
}

// Sets all three fields. Queries and deletes pass "" for the fields that their key does not
// compare.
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
    // The process id and the test name keep test processes that run at the same time out of each
    // other's folders; removing the folder first clears what an aborted run with the same id may
    // have left.
    dir = scratch() / ("core-accounts-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = dir / "Database.db";
  }
  void TearDown() override { fs::remove_all(dir); }

  // The stored user names in the order the store returns them, read through a fresh store. A query
  // that finds no row gives nullopt, which becomes an empty list here.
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
    // An empty table answers nullopt, not an empty list.
    EXPECT_FALSE(db.queryFromDataBaseWith(UserInfoModel(), std::nullopt).has_value());
    db.insertDataWith(*account("H1", "138", "a"));
    db.insertDataWith(*account("H2", "139", "b"));
    db.insertDataWith(*account("H3", "138", "c"));  // same user: updates row 1 in place
    db.close();
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"138", "139"}));
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
  // Only user_name is compared: the empty host and password differ from the stored "H3" and "c",
  // yet the row is found.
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
  // Names with quotes, SQL text and characters outside ASCII; each has to come back byte for byte
  // as a plain value.
  const char* hostile[] = {"O'Brien", "' OR '1'='1", "x'); drop table UserInfoModel; --", "名字"};
  {
    DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
    db.insertDataWith(*account("H", "plain", "p"));
    for (const char* name : hostile) db.insertDataWith(*account("H'1", name, "p'w"));
    // A delete of a crafted name removes only its own row.
    db.deleteDataWith(*account("", "' OR '1'='1", ""));
    // The row of this name was just deleted, so the update must match nothing. Were the name read
    // as SQL, its condition would hold for the other rows too, and "plain" would lose the host "H"
    // checked at the end.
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
  // A regular file used as a folder: no database can be opened or created below it, whatever
  // rights the test runs with.
  fs::path blocked = dir / "not-a-folder";
  { std::ofstream(blocked) << "x"; }
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name", blocked / "Database.db");
  db.insertDataWith(*account("H", "138", "p"));
  db.updateDataWith(*account("H", "138", "p"));
  db.deleteDataWith(*account("H", "138", "p"));
  EXPECT_FALSE(db.queryFromDataBaseWith(UserInfoModel(), std::nullopt).has_value());
  EXPECT_TRUE(db.propertyArr().empty());
}

// A table written by someone else (a column missing, numbers, empty and non-empty blobs, nulls) is
// read without harm, each cell as a text or null.
TEST_F(AccountStoreIntegration, ForeignTablesAreReadWithoutHarm) {
  {
    account_store_detail::SqliteFile raw;
    ASSERT_TRUE(raw.open(path));
    // The user_id column is left out, and the other two have no declared type, so SQLite keeps
    // each value in the storage class it was inserted with instead of converting it to text.
    ASSERT_TRUE(raw.execute("create table UserInfoModel (Num integer primary key autoincrement, "
                            "user_pwd, user_name)", {}));
    // Row 1 holds an empty blob and the integer 138, row 2 the bytes 68 69 ("hi") and an empty
    // blob, row 3 a null and a text. The checks below expect "" for an empty blob but null for a
    // null, so the two stay distinct.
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
  // Writing needs the missing column: nothing is written, nothing breaks, nothing is moved.
  db.insertDataWith(*account("H", "139", "p"));
  EXPECT_EQ(names(), (std::vector<std::string>{"138", "", "z"}));
  EXPECT_TRUE(db.movedAside().empty());
}

// A file SQLite reports as damaged is moved aside as "Database.db.damaged-<time>" with its bytes
// as they were, and the account goes into a new file.
TEST_F(AccountStoreIntegration, ADamagedFileIsMovedAsideAndANewOneMade) {
  // A real account file of several pages, cut in the middle.
  { DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path); }
  {
    account_store_detail::SqliteFile raw;
    ASSERT_TRUE(raw.open(path));
    // One transaction for all the rows, so the file is synced once and not 820 times.
    ASSERT_TRUE(raw.execute("begin", {}));
    for (int i = 0; i < 820; ++i) {
      ASSERT_TRUE(raw.execute("insert into UserInfoModel (user_id,user_name,user_pwd) values (?,?,?)",
                              {"H", "name" + std::to_string(i), "password"}));
    }
    ASSERT_TRUE(raw.execute("commit", {}));
  }
  const auto whole = fs::file_size(path);
  // With pages of 4096 bytes this is more than four pages, so cutting the file in half still
  // leaves whole pages at its start, a different damage from the cut at 1000 bytes.
  ASSERT_GT(whole, 16384u);
  Bytes random(5000);
  // The fixed seed gives the same bytes on every run.
  std::mt19937 rng(11);
  for (auto& b : random) b = static_cast<uint8_t>(rng());
  struct Case {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"truncated", [&] { fs::resize_file(path, whole / 2); }},
      {"truncated to a part of the first page", [&] { fs::resize_file(path, 1000); }},
      {"random bytes",
       [&] {
         std::ofstream(path, std::ios::binary | std::ios::trunc)
             .write(reinterpret_cast<const char*>(random.data()), std::streamsize(random.size()));
       }},
  };
  // Each case starts from this intact copy, because the store replaces the file at `path` while
  // handling the damage.
  const fs::path good = dir / "good.db";
  fs::copy_file(path, good);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    fs::remove(path);
    fs::copy_file(good, path);
    tc.damage();
    // Measured after the damage and before a store opens the file, to show below that the file set
    // aside was not altered in length.
    const auto damagedSize = fs::file_size(path);
    fs::path moved;
    {
      DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
      db.insertDataWith(*account("H", "138", "p"));
      // Read after the insert, so it counts whether the damage is noticed on opening or only on
      // writing.
      moved = db.movedAside();
    }
    // Only the new account is there: the rows of the damaged file are not carried over.
    EXPECT_EQ(names(), std::vector<std::string>{"138"});
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.parent_path(), dir);
    EXPECT_EQ(moved.filename().string().rfind("Database.db.damaged-", 0), 0u) << moved;
    EXPECT_EQ(fs::file_size(moved), damagedSize);
    // Leaves the folder without a set-aside file for the next case.
    fs::remove(moved);
  }
}

// Two processes insert into one file at the same time, each through a store of its own per
// account as the screens do: every account is kept, and one both insert is stored once.
TEST_F(AccountStoreIntegration, TwoProcessesOnOneFileLoseNoWrite) {
  { DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path); }
  // Start signal for the children. The store that made the table is already closed at this point,
  // so no SQLite connection is carried across fork(), which SQLite does not allow.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (const char* who : {"a", "b"}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      // Nothing is ever written to the pipe. read() returns 0 only when every write end is closed,
      // so each child closes its inherited one first, and the parent's close after both forks
      // releases the two together.
      if (::read(go[0], &c, 1) != 0) _exit(3);  // waits until the parent lets both go
      for (int i = 0; i < 400; ++i) {
        {
          DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
          db.insertDataWith(*account(who, (std::string(who) + std::to_string(i)).c_str(), "p"));
        }
        // True for i = 0, 20, ... 380, which gives the 20 names "both0" to "both19". Both children
        // insert them, so whichever comes second has to find the row of the other process and
        // update it.
        if (i % 20 == 0) {
          DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
          db.insertDataWith(*account(who, ("both" + std::to_string(i / 20)).c_str(), who));
        }
      }
      // _exit() keeps the child from returning into the test runner and from running the fixture's
      // TearDown, which would delete the folder under the other process.
      _exit(0);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that was killed, or that left with 3 because the start signal failed, is reported
    // here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto stored = names();
  // 400 names from each child and the 20 shared ones: 400 + 400 + 20 = 820. A lost write lowers
  // the number, a shared name stored twice raises it; the checks by name below tell such errors
  // apart even if they cancel out.
  EXPECT_EQ(stored.size(), 820u);
  std::set<std::string> once(stored.begin(), stored.end());
  EXPECT_EQ(once.size(), stored.size()) << "a name stored twice";
  for (const char* who : {"a", "b"}) {
    for (int i = 0; i < 400; ++i) {
      EXPECT_TRUE(once.count(std::string(who) + std::to_string(i))) << who << i;
    }
  }
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(once.count("both" + std::to_string(i)));
  // SQLite's rollback journal is deleted when a transaction ends in its default mode; one left
  // behind would mean a write was not finished.
  EXPECT_FALSE(fs::exists(dir / "Database.db-journal"));
}

// The key is no property of the record, so neither the insert nor the query may run with it.
TEST_F(AccountStoreIntegration, AnUndeclaredKeyMakesOperationsDoNothing) {
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name; drop table x", path);
  db.insertDataWith(*account("H", "138", "p"));
  EXPECT_FALSE(db.queryFromDataBaseWith(UserInfoModel(), std::nullopt).has_value());
}

TEST_F(AccountStoreIntegration, DefaultFileIsInTheDocumentsFolder) {
  // Set before the store is built, because without a path argument the store finds its file
  // through the documents folder.
  fnd::setDataRoot(dir / "root");
  {
    DataBase<UserInfoModel> db(UserInfoModel(), "user_name");
    db.insertDataWith(*account("H", "138", "p"));
  }
  EXPECT_TRUE(fs::exists(fnd::documentsDirectory() / "Database.db"));
}

// Both replies go into the one shared object. The second lacks user_type and user_sec_pwd, which
// keep "1" and "s1", while user_name changes from "138" to "139"; the unknown key "extra" does no
// harm.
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

namespace {

// A file another connection keeps locked is busy, not damaged: the store waits its busy time-out,
// then gives up on the write and leaves the file where it is.
TEST(AccountStoreSlow, ALockedFileIsNotDamaged) {
  const fs::path dir = scratch() / ("core-accounts-locked-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "Database.db";
  { DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path); }
  account_store_detail::SqliteFile holder;
  ASSERT_TRUE(holder.open(path));
  // An exclusive transaction on a second connection stops the store from reading as well as
  // writing until the rollback.
  ASSERT_TRUE(holder.execute("begin exclusive", {}));
  const auto start = std::chrono::steady_clock::now();
  {
    DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
    db.insertDataWith(*account("H", "138", "p"));
    EXPECT_TRUE(db.movedAside().empty());
  }
  // A shorter time would mean the store gave up at once instead of waiting for the lock. The clock
  // starts before the store is opened, so waiting there counts too.
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(account_store_detail::SqliteFile::kBusyTimeoutMs));
  holder.execute("rollback", {});
  holder.close();
  EXPECT_EQ(fs::directory_iterator(dir)->path(), path);
  DataBase<UserInfoModel> db(UserInfoModel(), "user_name", path);
  // With the lock gone the table can be read and is empty: the insert that timed out was dropped,
  // not applied later.
  EXPECT_FALSE(db.queryFromDataBaseWith(UserInfoModel(), std::nullopt).has_value());
  fs::remove_all(dir);
}

}  // namespace
