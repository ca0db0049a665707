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
// A file that cannot be opened gives an object whose operations do nothing: one log line, and
// queries return nothing.
#pragma once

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
  SqliteFile() = default;
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  bool open(const std::filesystem::path& path);
  bool isOpen() const { return db_ != nullptr; }
  bool execute(const std::string& sql, const std::vector<fnd::Value>& params);
  // Rows of the named columns; each cell is a text or null.
  std::vector<std::vector<fnd::Value>> query(const std::string& sql,
                                             const std::vector<fnd::Value>& params,
                                             const std::vector<std::string>& columns);
  void close();

 private:
  ::sqlite3_stmt* prepare(const std::string& sql);
  ::sqlite3* db_ = nullptr;
  std::vector<std::pair<std::string, ::sqlite3_stmt*>> cache_;  // finalized by close()
};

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

  // Inserts the record, or updates the row that has its key value.
  void insertDataWith(const T& record) {
    if (!usable()) return;
    if (queryFromDataBaseWith(record, conditionStr_)) {
      updateDataWith(record);
      return;
    }
    std::string names, marks;
    std::vector<fnd::Value> values;
    for (const auto& f : propertyArr_) {
      names += (names.empty() ? "" : ",") + f;
      marks += marks.empty() ? "?" : ",?";
      values.push_back(record.valueForKey(f));
    }
    file_.execute("insert into " + table() + " (" + names + ") values (" + marks + ")", values);
  }

  // With a key column: the rows whose key equals the record's value of that field; without: all
  // rows, in the order they were created. Nothing when no row matches.
  std::optional<std::vector<std::shared_ptr<T>>> queryFromDataBaseWith(
      const T& record, std::optional<std::string> key) {
    if (!usable()) return std::nullopt;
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

  // Rewrites every non-key column of the rows with the record's key value.
  void updateDataWith(const T& record) {
    if (!usable()) return;
    std::string set;
    std::vector<fnd::Value> values;
    for (const auto& f : propertyArr_) {
      if (f == conditionStr_) continue;
      set += (set.empty() ? " " : ", ") + f + "=?";
      values.push_back(record.valueForKey(f));
    }
    if (set.empty()) return;
    values.push_back(record.valueForKey(conditionStr_));
    file_.execute("update " + table() + " set" + set + " where " + conditionStr_ + "=?", values);
  }

  void deleteDataWith(const T& record) {
    if (!usable()) return;
    file_.execute("delete from " + table() + " where " + conditionStr_ + "=?",
                  {record.valueForKey(conditionStr_)});
  }

  void close() { file_.close(); }

  const std::vector<std::string>& propertyArr() const { return propertyArr_; }
  const std::string& conditionStr() const { return conditionStr_; }

 private:
  static std::string table() { return std::string(T::kTypeName); }
  bool declared(const std::string& name) const {
    for (const auto& f : propertyArr_) {
      if (f == name) return true;
    }
    return false;
  }
  bool usable() const { return file_.isOpen() && declared(conditionStr_); }

  std::filesystem::path path_;
  account_store_detail::SqliteFile file_;
  std::vector<std::string> propertyArr_;
  std::string conditionStr_;
};
