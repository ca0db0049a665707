/*
 * Runs the account store's SQL on one SQLite connection and replaces the file when SQLite finds it
 * damaged. open() connects and checks the file before any other statement uses it. execute() and
 * query() both prepare or reuse a cached statement, bind the values, step to the end, reset and
 * note the result code. Damage met there only sets a mark; the caller collects it with
 * takeDamage() and then calls replaceDamaged(), after which the tables must be created again. The
 * process-wide LoginUserModel instance is also defined here.
 */
#include "core/account_store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <thread>

#include "platform/foundation/files.h"

namespace account_store_detail {

std::filesystem::path defaultDatabasePath() { return fnd::documentsDirectory() / "Database.db"; }

SqliteFile::~SqliteFile() { close(); }

namespace {

bool isDamage(int rc) {
  // Extended result codes carry the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB) &
  // 0xff is 11, SQLITE_CORRUPT.
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

std::filesystem::path damagedName(const std::filesystem::path& path) {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path.string() + ".damaged-" + stamp;
  std::filesystem::path out = base;
  std::error_code ec;
  // The stamp has a resolution of one second, so a second damaged file within that second gets
  // "-2". When exists() fails it returns false, which ends the loop.
  for (int n = 2; std::filesystem::exists(out, ec); ++n) out = base + "-" + std::to_string(n);
  return out;
}

// The busy time-out, kept with short sleeps: another process's transactions follow each other
// closely, and SQLite's own handler sleeps up to 100 ms at a time, long enough to miss every gap
// between them.
int SqliteFile::waitForLock(void*, int tries) {
  using namespace std::chrono;
  // SQLite passes only the number of tries, so the start of the wait is kept here, one per thread,
  // and set anew at try 0.
  thread_local steady_clock::time_point since;
  if (tries == 0) since = steady_clock::now();
  // Returning 0 makes SQLite give up and report the file as busy to the waiting statement.
  if (steady_clock::now() - since >= milliseconds(kBusyTimeoutMs)) return 0;
  // The first ten sleeps take about 2 ms together, to catch a short gap quickly; later ones last 1
  // ms each to spare the processor.
  std::this_thread::sleep_for(microseconds(tries < 10 ? 200 : 1000));
  return 1;
}

bool SqliteFile::open(const std::filesystem::path& path) {
  // Closing first lets the same object be opened again without leaking the old connection or its
  // statements.
  close();
  path_ = path;
  if (!openFile()) return false;
  if (looksDamaged()) return replaceDamaged();
  return true;
}

bool SqliteFile::openFile() {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "account store: cannot open %s: %s\n", path_.c_str(),
                 db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // SQLite can hand out a connection even when opening fails, and it must still be closed;
    // closing null does nothing.
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_handler(db, &SqliteFile::waitForLock, nullptr);
  db_ = db;
  return true;
}

// SQLite reads a file lazily: a quick check of the whole (small) file finds what a later statement
// would otherwise stumble on. A file another process keeps locked past the busy time-out is not
// damaged.
bool SqliteFile::looksDamaged() {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db_, "pragma quick_check(1)", -1, &s, nullptr);
  // Only damage codes count, so a file that is merely locked is kept and open() still succeeds.
  bool damaged = isDamage(rc);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(s, 0);
      damaged = !text || std::string_view(reinterpret_cast<const char*>(text)) != "ok";
    } else {
      damaged = isDamage(rc);
    }
  }
  sqlite3_finalize(s);
  return damaged;
}

bool SqliteFile::replaceDamaged() {
  // The connection must be closed before the rename, or it would go on using the moved file.
  close();
  damaged_ = false;
  movedAside_ = damagedName(path_);
  std::error_code ec;
  std::filesystem::rename(path_, movedAside_, ec);
  if (ec) {
    std::fprintf(stderr, "account store: %s is damaged and cannot be moved aside: %s\n",
                 path_.c_str(), ec.message().c_str());
    // Nothing was moved, so movedAside() must not report a place.
    movedAside_.clear();
    return false;
  }
  // A journal belongs to the file it was written for; left behind it could be played into the new
  // one.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::filesystem::path side = path_.string() + suffix;
    if (std::filesystem::exists(side, ec)) {
      // The suffix goes after the new name, giving "Database.db.damaged-<time>-journal", because
      // SQLite finds a journal by its database's name.
      std::filesystem::rename(side, movedAside_.string() + suffix, ec);
    }
  }
  std::fprintf(stderr, "account store: %s was damaged; moved to %s, a new one is made\n",
               path_.c_str(), movedAside_.c_str());
  // The new file is empty, so it needs no damage check, but its tables have yet to be created.
  return openFile();
}

bool SqliteFile::takeDamage() {
  const bool d = damaged_;
  damaged_ = false;
  return d;
}

void SqliteFile::noteResult(int rc) {
  // A later success does not clear the mark, so damage in the middle of several statements is
  // still seen by takeDamage() at the end.
  if (isDamage(rc)) damaged_ = true;
}

void SqliteFile::close() {
  for (auto& entry : cache_) sqlite3_finalize(entry.second);  // statements go before the connection
  cache_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

// Statements are cached by their exact text and belong to the cache: callers must not finalize
// them, and close() makes them invalid.
sqlite3_stmt* SqliteFile::prepare(const std::string& sql) {
  for (auto& [text, statement] : cache_) {
    if (text == sql) {
      // A reused statement must be reset before it can be bound again; clearing the bindings keeps
      // values of the previous run out of this one.
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
      return statement;
    }
  }
  sqlite3_stmt* statement = nullptr;
  if (int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr); rc != SQLITE_OK) {
    noteResult(rc);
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
    // SQLite numbers parameters from 1.
    int index = static_cast<int>(i) + 1;
    int rc;
    if (params[i].is_null()) {
      rc = sqlite3_bind_null(stmt, index);
    } else {
      std::string text = fnd::asString(params[i]);
      // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the local string is
      // gone before the statement is stepped.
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
  // Rows are discarded; stepping on to SQLITE_DONE is what completes the statement.
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
  }
  // Resetting ends the cached statement's run, so it holds no read lock and does not get in the
  // way of a later commit.
  sqlite3_reset(s);
  noteResult(rc);
  if (rc != SQLITE_DONE) std::fprintf(stderr, "account store: %s\n", sqlite3_errstr(rc));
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
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::vector<fnd::Value> row;
    for (int i : index) {
      // A column the table lacks keeps index -1 and reads as null, so each row still has one cell
      // per requested name, in the requested order.
      if (i < 0 || sqlite3_column_type(s, i) == SQLITE_NULL) {
        row.emplace_back(nullptr);
      } else {
        // The text is fetched before its size, as fetching may convert the value and the size must
        // be that of the converted text.
        const unsigned char* text = sqlite3_column_text(s, i);
        int size = sqlite3_column_bytes(s, i);
        row.emplace_back(std::string(reinterpret_cast<const char*>(text), size));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_reset(s);
  noteResult(rc);
  // A failed step also ends the loop; the rows read before it are still returned.
  if (rc != SQLITE_DONE) std::fprintf(stderr, "account store: %s\n", sqlite3_errstr(rc));
  return rows;
}

}  // namespace account_store_detail

std::shared_ptr<LoginUserModel> LoginUserModel::sharedInstance() {
  // The static is initialised once, even with concurrent first calls. The private constructor
  // rules out make_shared, hence the plain new.
  static std::shared_ptr<LoginUserModel> one(new LoginUserModel());
  return one;
}
