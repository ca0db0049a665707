// The application's folders and the device's identity, all under one data root.
//
//   <root>/Documents          documentsDirectory(): the account database, the head image, one folder
//                             per camera
//   <root>/Library            libraryDirectory()
//   <root>/Library/Caches     cachesDirectory()
//   <root>/vendor-identifier  the device's vendor identifier (see vendorIdentifier())
//
// The root is per process: setDataRoot() before first use (tests give each case a temporary
// folder). Without it the root is $XDG_DATA_HOME/smarthome, or $HOME/.local/share/smarthome when
// XDG_DATA_HOME is not set, or ./smarthome-data when neither is.
//
// The folder functions create the folder (with its parents) when it is missing and return its path
// in any case; when it cannot be created, the caller's own file operations fail there and say so.
// All functions here may be called from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace fnd {

void setDataRoot(const std::filesystem::path& root);
std::filesystem::path dataRoot();

std::filesystem::path documentsDirectory();
std::filesystem::path libraryDirectory();
std::filesystem::path cachesDirectory();

// Backup exclusion is the extended attribute kBackupExclusionAttribute holding the single byte 1.
// Backup tools of the data root skip every item carrying it. Marking fails (false) when the item is
// missing or its file system keeps no user attributes.
inline constexpr const char* kBackupExclusionAttribute = "user.smarthome.exclude-from-backup";
bool excludeFromBackup(const std::filesystem::path& path);
bool isExcludedFromBackup(const std::filesystem::path& path);

// The device's vendor identifier: a random UUID in its 36-character upper-case text form
// ("8-4-4-4-12" hexadecimal groups), made once and kept in the data root, so it stays the same for
// every launch on the same root. A missing or damaged file gets a new identifier; when the file
// cannot be written, the identifier made lasts as long as the process does. Two processes that
// start on an empty root at once agree on one identifier.
std::string vendorIdentifier();

}  // namespace fnd
