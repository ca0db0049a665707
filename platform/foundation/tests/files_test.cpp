/*
 * Tests data folders, backup marks and the stored vendor identifier against a real temporary
 * directory. Each test starts with the data root set to its own root_, and some call setDataRoot()
 * again to stand for a new launch or to move to another root. Identifiers are checked by form with
 * looksLikeVendorIdentifier() and, where persistence matters, by asking again or comparing the
 * file on disk.
 */
#include "platform/foundation/files.h"

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/tests/temp_dir.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

class FilesIntegration : public ::testing::Test {
 protected:
  void SetUp() override { setDataRoot(root_.path()); }
  // Some tests leave the root elsewhere; it is set back while root_, a member, still exists.
  void TearDown() override { setDataRoot(root_.path()); }

  static std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void writeFile(const fs::path& file, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the caller goes on.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }

  fnd::testing::TempDir root_;
};

// Accepts the upper-case text form of a version 4 UUID: 36 characters, dashes at 8, 13, 18 and 23,
// hex digits elsewhere. In 8C2B1A40-1D3E-4F5A-9B6C-7D8E9F0A1B2C index 14 holds the version digit 4
// and index 19 the variant digit 9.
bool looksLikeVendorIdentifier(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == '-')) return false;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return id[14] == '4' && std::string("89AB").find(id[19]) != std::string::npos;
}

TEST_F(FilesIntegration, FoldersLieUnderTheRootAndAreMadeOnDemand) {
  EXPECT_EQ(dataRoot(), root_.path());
  // Has to come before the first documentsDirectory() call, which makes the folder.
  EXPECT_FALSE(fs::exists(root_.path() / "Documents"));
  EXPECT_EQ(documentsDirectory(), root_.path() / "Documents");
  EXPECT_EQ(libraryDirectory(), root_.path() / "Library");
  EXPECT_EQ(cachesDirectory(), root_.path() / "Library" / "Caches");
  EXPECT_TRUE(fs::is_directory(root_.path() / "Documents"));
  EXPECT_TRUE(fs::is_directory(root_.path() / "Library" / "Caches"));

  // A root that does not exist yet is made with its parents.
  setDataRoot(root_.path() / "a" / "b");
  EXPECT_TRUE(fs::is_directory(documentsDirectory()));
}

TEST_F(FilesIntegration, BackupExclusionMarksOnlyTheGivenItem) {
  const fs::path camera = documentsDirectory() / "VIEW-123456-ABCDE";
  fs::create_directories(camera);
  EXPECT_FALSE(isExcludedFromBackup(camera));
  ASSERT_TRUE(excludeFromBackup(camera));
  EXPECT_TRUE(isExcludedFromBackup(camera));
  EXPECT_TRUE(excludeFromBackup(camera));  // marking twice is harmless
  EXPECT_FALSE(isExcludedFromBackup(documentsDirectory()));

  EXPECT_FALSE(excludeFromBackup(documentsDirectory() / "missing"));
  EXPECT_FALSE(isExcludedFromBackup(documentsDirectory() / "missing"));
}

TEST_F(FilesIntegration, VendorIdentifierIsMadeOnceAndKept) {
  const std::string id = vendorIdentifier();
  EXPECT_TRUE(looksLikeVendorIdentifier(id)) << id;
  EXPECT_EQ(vendorIdentifier(), id);

  // A new launch on the same root reads the same identifier back.
  setDataRoot(root_.path());
  EXPECT_EQ(vendorIdentifier(), id);

  // Another root is another device.
  setDataRoot(root_.path() / "other");
  const std::string other = vendorIdentifier();
  EXPECT_TRUE(looksLikeVendorIdentifier(other)) << other;
  EXPECT_NE(other, id);
}

TEST_F(FilesIntegration, DamagedIdentifierFileIsReplaced) {
  // The last entry passes its length, 3 bytes plus 7 letters, because the leading null byte would
  // otherwise end the string at once.
  const std::string damaged[] = {
      "",
      "8C2B1A40-1D3E-4F5A-9B6C",                // truncated
      "8c2b1a40-1d3e-4f5a-9b6c-7d8e9f0a1b2c",   // lower case
      "8C2B1A40-1D3E-4F5A-9B6C-7D8E9F0A1B2C00",  // too long
      "8C2B1A40X1D3E-4F5A-9B6C-7D8E9F0A1B2C",   // wrong separator
      std::string("\0\xff\x01garbage", 10),
  };
  const fs::path file = root_.path() / "vendor-identifier";
  for (const auto& text : damaged) {
    writeFile(file, text);
    // Set after the damage is written, so the next call has to deal with the file instead of an
    // identifier it may already hold.
    setDataRoot(root_.path());
    const std::string id = vendorIdentifier();
    EXPECT_TRUE(looksLikeVendorIdentifier(id)) << id;
    EXPECT_EQ(readFile(file), id + "\n");
    setDataRoot(root_.path());
    EXPECT_EQ(vendorIdentifier(), id);
  }
}

TEST_F(FilesIntegration, KeptIdentifierIsReadAsWritten) {
  writeFile(root_.path() / "vendor-identifier", "8C2B1A40-1D3E-4F5A-9B6C-7D8E9F0A1B2C\n");
  EXPECT_EQ(vendorIdentifier(), "8C2B1A40-1D3E-4F5A-9B6C-7D8E9F0A1B2C");
}

TEST_F(FilesIntegration, UnwritableRootStillGivesOneIdentifierPerProcess) {
  const fs::path blocker = root_.path() / "file";
  writeFile(blocker, "x");
  setDataRoot(blocker / "root");  // cannot be made: its parent is a file
  // Nothing can be stored under this root, so the equal second result cannot come from a file
  // there.
  const std::string id = vendorIdentifier();
  EXPECT_TRUE(looksLikeVendorIdentifier(id)) << id;
  EXPECT_EQ(vendorIdentifier(), id);
}

TEST_F(FilesIntegration, ThreadsAgreeOnTheIdentifier) {
  std::vector<std::future<std::string>> ids;
  // std::launch::async gives each call its own thread; the default policy could defer them all to
  // get() on this one.
  for (int i = 0; i < 8; ++i) ids.push_back(std::async(std::launch::async, vendorIdentifier));
  const std::string first = ids[0].get();
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i].get(), first);
  // No stray files are left beside the identifier.
  std::vector<std::string> names;
  // Listed after every get(), when all eight calls have returned.
  for (const auto& entry : fs::directory_iterator(root_.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"vendor-identifier"});
}

}  // namespace
}  // namespace fnd
