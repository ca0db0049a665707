/*
 * Checks the lookup of display texts by key and the loading of its table from a JSON file. The
 * table is shared by the whole process, so the fixture empties it after each test. A load either
 * replaces the table whole or reports false and leaves the old one in place.
 */
#include "platform/foundation/localization.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/tests/temp_dir.h"

namespace fnd {
namespace {

class LocalizationTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ended the test early, so no entries reach the next test.
  void TearDown() override { setLocalizationTable({}); }
};

using Localization = LocalizationTest;
using LocalizationIntegration = LocalizationTest;

// The temporary stream closes at the end of the statement, so the text is on disk before a load
// reads it. Opening also cuts off what an earlier write left.
void write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST_F(Localization, MissingKeysShowTheKey) {
  EXPECT_EQ(localized("tips"), "tips");
  setLocalizationTable({{"tips", "Tips"}, {"determine", "OK"}, {"empty", ""}});
  EXPECT_EQ(localized("tips"), "Tips");
  EXPECT_EQ(localized("determine"), "OK");
  EXPECT_EQ(localized("empty"), "");
  // Keys are case-sensitive: "Tips" is no key here, so it comes back as itself.
  EXPECT_EQ(localized("Tips"), "Tips");
  EXPECT_EQ(localized(""), "");
}

TEST_F(LocalizationIntegration, LoadsATableFile) {
  fnd::testing::TempDir dir;
  const auto file = dir.path() / "strings.json";
  write(file, R"({"tips":"Tips","host_disconnection":"The home host is offline","name":"客厅"})");
  ASSERT_TRUE(loadLocalizationTable(file));
  EXPECT_EQ(localized("host_disconnection"), "The home host is offline");
  EXPECT_EQ(localized("name"), "客厅");

  // A later file replaces the whole table.
  write(file, R"({"determine":"OK"})");
  ASSERT_TRUE(loadLocalizationTable(file));
  EXPECT_EQ(localized("determine"), "OK");
  EXPECT_EQ(localized("tips"), "tips");
}

TEST_F(LocalizationIntegration, DamagedFilesAreRefusedAndTheTableKept) {
  fnd::testing::TempDir dir;
  setLocalizationTable({{"tips", "Tips"}});
  // Some of these hold a usable "tips" entry beside the damage. "Other" must not show up, so
  // entries cannot be taken over one by one while reading.
  const std::string damaged[] = {
      "",
      R"({"tips":"Other")",
      R"(["tips","Other"])",
      R"({"tips":"Other","count":3})",
      R"({"tips":null})",
      "{\"tips\":\"\xff\"}",
  };
  const auto file = dir.path() / "strings.json";
  for (const auto& text : damaged) {
    write(file, text);
    EXPECT_FALSE(loadLocalizationTable(file)) << text;
    EXPECT_EQ(localized("tips"), "Tips") << text;
  }
  EXPECT_FALSE(loadLocalizationTable(dir.path() / "missing.json"));
  EXPECT_FALSE(loadLocalizationTable(dir.path()));
  EXPECT_EQ(localized("tips"), "Tips");
}

}  // namespace
}  // namespace fnd
