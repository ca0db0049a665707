#include "core/account_store.h"

#include <sqlite3.h>

#include <cstdio>

#include "platform/foundation/files.h"

namespace account_store_detail {

std::filesystem::path defaultDatabasePath() { return fnd::documentsDirectory() / "Database.db"; }

SqliteFile::~SqliteFile() { close(); }

bool SqliteFile::open(const std::filesystem::path& path) {
  close();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "account store: cannot open %s: %s\n", path.c_str(),
                 db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  return true;
}

void SqliteFile::close() {
  for (auto& entry : cache_) sqlite3_finalize(entry.second);  // statements go before the connection
  cache_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

sqlite3_stmt* SqliteFile::prepare(const std::string& sql) {
  for (auto& [text, statement] : cache_) {
    if (text == sql) {
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
      return statement;
    }
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "account store: %s\n", sqlite3_errmsg(db_));
    sqlite3_finalize(statement);
    return nullptr;
  }
  cache_.emplace_back(sql, statement);
  return statement;
}

namespace {

bool bindAll(sqlite3_stmt* stmt, const std::vector<fnd::Value>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    int index = static_cast<int>(i) + 1;
    int rc;
    if (params[i].is_null()) {
      rc = sqlite3_bind_null(stmt, index);
    } else {
      std::string text = fnd::asString(params[i]);
      rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

}  // namespace

bool SqliteFile::execute(const std::string& sql, const std::vector<fnd::Value>& params) {
  if (!db_) return false;
  sqlite3_stmt* s = prepare(sql);
  if (!s || !bindAll(s, params)) return false;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
  }
  sqlite3_reset(s);
  return rc == SQLITE_DONE;
}

std::vector<std::vector<fnd::Value>> SqliteFile::query(const std::string& sql,
                                                       const std::vector<fnd::Value>& params,
                                                       const std::vector<std::string>& columns) {
  std::vector<std::vector<fnd::Value>> rows;
  if (!db_) return rows;
  sqlite3_stmt* s = prepare(sql);
  if (!s || !bindAll(s, params)) return rows;
  // Columns are read by name, as the table may have been created with its columns in another order.
  std::vector<int> index(columns.size(), -1);
  int count = sqlite3_column_count(s);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    for (int i = 0; i < count; ++i) {
      if (columns[c] == sqlite3_column_name(s, i)) index[c] = i;
    }
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::vector<fnd::Value> row;
    for (int i : index) {
      if (i < 0 || sqlite3_column_type(s, i) == SQLITE_NULL) {
        row.emplace_back(nullptr);
      } else {
        const unsigned char* text = sqlite3_column_text(s, i);
        int size = sqlite3_column_bytes(s, i);
        row.emplace_back(std::string(reinterpret_cast<const char*>(text), size));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_reset(s);
  return rows;
}

}  // namespace account_store_detail

std::shared_ptr<LoginUserModel> LoginUserModel::sharedInstance() {
  static std::shared_ptr<LoginUserModel> one(new LoginUserModel());
  return one;
}
