/*
 * Keeps one mutex-guarded record of the data root and its cached vendor identifier, and derives
 * the folders from that root. The folder functions go through dataRoot(), which locks and returns
 * a copy, and create directories after the lock is released. vendorIdentifier() instead holds the
 * lock from cache check to file creation, so threads of one process get the same identifier.
 * Between processes, the hard link in createVendorIdentifier() decides whose identifier stays.
 */
#include "platform/foundation/files.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>

#include "platform/foundation/text.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

struct DataRoot {
  std::mutex mutex;
  std::optional<fs::path> root;
  std::optional<std::string> vendorId;  // of the current root
};

DataRoot& state() {
  static DataRoot s;
  return s;
}

fs::path defaultRoot();

// Call with s.mutex held. The default is worked out once and stored, so later environment changes
// have no effect; the reference is into s, so copy it before unlocking.
const fs::path& rootLocked(DataRoot& s) {
  if (!s.root) s.root = defaultRoot();
  return *s.root;
}

fs::path defaultRoot() {
  // A variable that is set but empty counts as not set.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return fs::path(xdg) / "smarthome";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return fs::path(home) / ".local" / "share" / "smarthome";
  }
  return fs::path("smarthome-data");
}

// Takes the state mutex through dataRoot(), so it must not be called with that mutex held.
fs::path folder(const fs::path& relative) {
  fs::path path = dataRoot() / relative;
  std::error_code ec;
  fs::create_directories(path, ec);
  return path;
}

// Lower-case digits are refused, and the version and variant digits are not checked.
bool isVendorIdentifier(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> readVendorIdentifier(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  std::getline(in, text);
  if (!isVendorIdentifier(text)) return std::nullopt;
  return text;
}

std::string newVendorIdentifier() {
  std::random_device random;
  uint8_t bytes[16];
  for (std::size_t i = 0; i < sizeof bytes; i += 4) {
    const uint32_t r = random();
    for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  // Keeps the low four bits and sets the high ones to 4: 0xAB becomes 0x4B.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
  std::string out;
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    // Two digits a byte put these dashes at text positions 8, 13, 18 and 23, where
    // isVendorIdentifier() expects them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += format("%02X", bytes[i]);
  }
  return out;
}

// Makes the identifier file, letting a file that another process put there first win: the new
// identifier is written aside and linked into place, which fails when the name already exists.
std::string createVendorIdentifier(const fs::path& root) {
  const fs::path file = root / "vendor-identifier";
  std::string id = newVendorIdentifier();
  std::error_code ec;
  fs::create_directories(root, ec);
  // The process id keeps two processes from writing the same side file.
  const fs::path aside = root / format(".vendor-identifier.%ld", static_cast<long>(getpid()));
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << id << '\n';
    // Closing flushes the buffer, so a late write error shows in the check below.
    out.close();
    if (!out) {
      fs::remove(aside, ec);
      return id;
    }
  }
  if (link(aside.c_str(), file.c_str()) != 0 && errno == EEXIST) {
    if (auto existing = readVendorIdentifier(file)) {
      id = *existing;
    } else {
      fs::rename(aside, file, ec);  // the file there is damaged: replace it
    }
  }
  // After a successful link this drops only the second name; after the rename nothing is left to
  // remove, and ec absorbs that.
  fs::remove(aside, ec);
  return id;
}

}  // namespace

void setDataRoot(const fs::path& root) {
  DataRoot& s = state();
  std::lock_guard lock(s.mutex);
  s.root = root;
  // The cached identifier belongs to the previous root.
  s.vendorId.reset();
}

fs::path dataRoot() {
  DataRoot& s = state();
  std::lock_guard lock(s.mutex);
  return rootLocked(s);
}

fs::path documentsDirectory() { return folder("Documents"); }

fs::path libraryDirectory() { return folder("Library"); }

fs::path cachesDirectory() { return folder(fs::path("Library") / "Caches"); }

bool excludeFromBackup(const fs::path& path) {
  const char one = 1;
  return setxattr(path.c_str(), kBackupExclusionAttribute, &one, 1, 0) == 0;
}

bool isExcludedFromBackup(const fs::path& path) {
  char value = 0;
  // A longer value does not fit the one-byte buffer, so getxattr fails and the item counts as not
  // excluded.
  return getxattr(path.c_str(), kBackupExclusionAttribute, &value, 1) == 1 && value == 1;
}

std::string vendorIdentifier() {
  DataRoot& s = state();
  std::lock_guard lock(s.mutex);
  if (s.vendorId) return *s.vendorId;
  // dataRoot() would lock the same non-recursive mutex again.
  const fs::path root = rootLocked(s);
  auto id = readVendorIdentifier(root / "vendor-identifier");
  s.vendorId = id ? *id : createVendorIdentifier(root);
  return *s.vendorId;
}

}  // namespace fnd
