// DataBase: the local account store, a generic keeper of records of one type in a table of the
// SQLite file "Database.db" in the documents folder. The table is named after the record type and
// has one text column per own field, after an autoincrement row number "Num"; one field is the key
// every operation goes by. The application stores only UserInfoModel, keyed by "user_name".
//
// Use: make one for an operation, perform it, close it (the destructor closes too).
//
// Every value goes into a statement as a bound parameter, never into its text, so a user name such
// as "O'Brien" or "' OR '1'='1" is stored as it is and a delete removes only its own row. Only
// identifiers (the type's name and its declared field names) appear in statement texts; a key that
// is not a declared field makes every operation do nothing.
//
// Several processes may share the file: each connection waits up to kBusyTimeout for another's
// lock, and the insert-or-update of one record is one transaction (BEGIN IMMEDIATE), so no write
// is lost and no key is stored twice.
//
// A file that SQLite reports as damaged (not a database, or a malformed image), when it is opened
// or by any statement, is moved aside as "Database.db.damaged-<UTC time>" (its journal with it)
// and a new file is made in its place, with one log line; an operation that met the damage is run
// again once on the new file. A file that cannot be opened gives an object whose operations do
// nothing: one log line, and queries return nothing.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/account_records.h"
#include "platform/foundation/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace account_store_detail {

// The SQLite file with a cache of prepared statements. Values are bound as texts (null as NULL)
// and read back the same way.
class SqliteFile {
 public:
  // How long a statement waits for another connection's lock before it fails.
  static constexpr int kBusyTimeoutMs = 2000;

  SqliteFile() = default;
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  // Opens or creates the file; a damaged one is moved aside and replaced by a new one.
  bool open(const std::filesystem::path& path);
  bool isOpen() const { return db_ != nullptr; }
  bool execute(const std::string& sql, const std::vector<fnd::Value>& params);
  // Rows of the named columns; each cell is a text or null.
  std::vector<std::vector<fnd::Value>> query(const std::string& sql,
                                             const std::vector<fnd::Value>& params,
                                             const std::vector<std::string>& columns);
  void close();

  // Whether a statement since the last call reported a damaged file; clears the mark.
  bool takeDamage();
  // Moves the damaged file aside and opens a new one at its path; false when that fails.
  bool replaceDamaged();
  // Where the last damaged file went (empty when none was moved).
  const std::filesystem::path& movedAside() const { return movedAside_; }

 private:
  static int waitForLock(void*, int tries);
  bool openFile();
  bool looksDamaged();
  void noteResult(int rc);
  ::sqlite3_stmt* prepare(const std::string& sql);
  std::filesystem::path path_;
  std::filesystem::path movedAside_;
  ::sqlite3* db_ = nullptr;
  bool damaged_ = false;
  std::vector<std::pair<std::string, ::sqlite3_stmt*>> cache_;  // finalized by close()
};

// Where a damaged file at `path` goes: "<path>.damaged-<UTC time>", with "-2", "-3" ... when
// that name is taken.
std::filesystem::path damagedName(const std::filesystem::path& path);

std::filesystem::path defaultDatabasePath();

}  // namespace account_store_detail

template <class T>
class DataBase {
 public:
  // initWith:andStr: opens the file (createDataBase); when it opens, remembers the key, reads the
  // type's field names and creates the table if missing.
  DataBase(const T& record, std::string key,
           std::filesystem::path path = account_store_detail::defaultDatabasePath())
      : path_(std::move(path)) {
    if (!createDataBase()) return;
    conditionStr_ = std::move(key);
    propertyArr_ = fetchPropertyWith(record);
    createTableWith(record);
    if (file_.takeDamage() && file_.replaceDamaged()) createTableWith(record);
  }

  bool createDataBase() { return file_.open(path_); }

  std::vector<std::string> fetchPropertyWith(const T&) const {
    std::vector<std::string> names;
    for (const fnd::FieldSpec& f : T::kKeys) names.emplace_back(f.name);
    return names;
  }

  void createTableWith(const T&) {
    if (!usable()) return;
    std::string sql = "create table if not exists " + table() +
                      " (Num integer primary key autoincrement";
    for (const auto& f : propertyArr_) sql += "," + f + " text";
    sql += ")";
    file_.execute(sql, {});
  }

  // Inserts the record, or updates the row that has its key value: one transaction, so another
  // process inserting the same key at the same moment waits and then updates.
  void insertDataWith(const T& record) {
    if (!usable()) return;
    withRecovery([&] {
      if (!file_.execute("begin immediate", {})) {
        std::fprintf(stderr, "account store: the file stays locked; the account is not saved\n");
        return;
      }
      bool done;
      if (query(record, conditionStr_)) {
        done = update(record);
      } else {
        std::string names, marks;
        std::vector<fnd::Value> values;
        for (const auto& f : propertyArr_) {
          names += (names.empty() ? "" : ",") + f;
          marks += marks.empty() ? "?" : ",?";
          values.push_back(record.valueForKey(f));
        }
        done = file_.execute("insert into " + table() + " (" + names + ") values (" + marks + ")",
                             values);
      }
      if (!done || !file_.execute("commit", {})) file_.execute("rollback", {});
    });
  }

  // With a key column: the rows whose key equals the record's value of that field; without: all
  // rows, in the order they were created. Nothing when no row matches.
  std::optional<std::vector<std::shared_ptr<T>>> queryFromDataBaseWith(
      const T& record, std::optional<std::string> key) {
    if (!usable()) return std::nullopt;
    std::optional<std::vector<std::shared_ptr<T>>> out;
    withRecovery([&] { out = query(record, key); });
    return out;
  }

  // Rewrites every non-key column of the rows with the record's key value.
  void updateDataWith(const T& record) {
    if (!usable()) return;
    withRecovery([&] { update(record); });
  }

  void deleteDataWith(const T& record) {
    if (!usable()) return;
    withRecovery([&] {
      file_.execute("delete from " + table() + " where " + conditionStr_ + "=?",
                    {record.valueForKey(conditionStr_)});
    });
  }

  void close() { file_.close(); }

  const std::vector<std::string>& propertyArr() const { return propertyArr_; }
  const std::string& conditionStr() const { return conditionStr_; }
  // Where a damaged file was moved (empty when none was).
  const std::filesystem::path& movedAside() const { return file_.movedAside(); }

 private:
  static std::string table() { return std::string(T::kTypeName); }
  bool declared(const std::string& name) const {
    for (const auto& f : propertyArr_) {
      if (f == name) return true;
    }
    return false;
  }
  bool usable() const { return file_.isOpen() && declared(conditionStr_); }

  // Runs op; when a statement of it found the file damaged, moves the file aside, makes a new one
  // with the table and runs op once more there.
  template <class Op>
  void withRecovery(Op&& op) {
    op();
    if (!file_.takeDamage()) return;
    if (!file_.replaceDamaged()) return;
    createTableWith(T());
    op();
    file_.takeDamage();
  }

  std::optional<std::vector<std::shared_ptr<T>>> query(const T& record,
                                                       const std::optional<std::string>& key) {
    std::string sql = "select * from " + table();
    std::vector<fnd::Value> params;
    if (key) {
      if (!declared(*key)) return std::nullopt;
      sql += " where " + *key + "=?";
      params.push_back(record.valueForKey(*key));
    }
    sql += " order by Num";
    auto rows = file_.query(sql, params, propertyArr_);
    if (rows.empty()) return std::nullopt;
    std::vector<std::shared_ptr<T>> out;
    for (const auto& row : rows) {
      auto r = std::make_shared<T>();
      for (std::size_t i = 0; i < propertyArr_.size(); ++i) r->setValue(row[i], propertyArr_[i]);
      out.push_back(std::move(r));
    }
    return out;
  }

  bool update(const T& record) {
    std::string set;
    std::vector<fnd::Value> values;
    for (const auto& f : propertyArr_) {
      if (f == conditionStr_) continue;
      set += (set.empty() ? " " : ", ") + f + "=?";
      values.push_back(record.valueForKey(f));
    }
    if (set.empty()) return true;
    values.push_back(record.valueForKey(conditionStr_));
    return file_.execute("update " + table() + " set" + set + " where " + conditionStr_ + "=?",
                         values);
  }

  std::filesystem::path path_;
  account_store_detail::SqliteFile file_;
  std::vector<std::string> propertyArr_;
  std::string conditionStr_;
};
