// A data root of a test case's own, and the way back to the run's.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/files.h"

namespace testkit {

// <tmp>/<prefix>-<pid>-<case name> (a parameterised case's '/' made '_', so the folder is one
// level deep and goes whole), emptied, and made the application's data root.
inline std::filesystem::path enterCaseDataRoot(const std::string& prefix) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  auto root = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + name);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  fnd::setDataRoot(root);
  return root;
}

// Removes the case's root and puts the run's own back in force (the test main's private
// $XDG_DATA_HOME): a task of this case that still runs later, or a case that chooses no root,
// never writes into the removed folder, which would be made again and left behind.
inline void leaveCaseDataRoot(const std::filesystem::path& root) {
  if (const char* run = std::getenv("XDG_DATA_HOME")) fnd::setDataRoot(std::filesystem::path(run) / "smarthome");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace testkit
