/*
 * Holds the strings table as an immutable map behind a shared pointer, and the mutex guards only
 * that pointer. A lookup takes its own reference and searches without the lock, while setting a
 * table swaps in a new map, so readers never see one half changed. Loading a file ends in the same
 * swap.
 */
#include "platform/foundation/localization.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "platform/foundation/value.h"

namespace fnd {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

struct Strings {
  std::mutex mutex;
  std::shared_ptr<const Table> table = std::make_shared<const Table>();
};

Strings& strings() {
  static Strings s;
  return s;
}

// The returned reference keeps the table alive even if another thread replaces it during the
// search.
std::shared_ptr<const Table> current() {
  Strings& s = strings();
  std::lock_guard lock(s.mutex);
  return s.table;
}

}  // namespace

std::string localized(std::string_view key) {
  const auto table = current();
  const auto it = table->find(key);
  return it == table->end() ? std::string(key) : it->second;
}

void setLocalizationTable(Table table) {
  // Built before locking, so lookups wait only for the pointer swap.
  auto next = std::make_shared<const Table>(std::move(table));
  Strings& s = strings();
  std::lock_guard lock(s.mutex);
  s.table = std::move(next);
}

bool loadLocalizationTable(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::string text;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
  } catch (const std::exception&) {  // a read error surfaces as an exception from the stream buffer
    return false;
  }
  const std::optional<Value> parsed = parse(text);
  if (!parsed || !parsed->is_object()) return false;
  Table table;
  for (const auto& [key, value] : parsed->items()) {
    // The table is still local here, so a bad value after many good ones discards them too.
    if (!value.is_string()) return false;
    table.emplace(key, value.get<std::string>());
  }
  setLocalizationTable(std::move(table));
  return true;
}

}  // namespace fnd
