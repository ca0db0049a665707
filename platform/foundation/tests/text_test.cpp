#include "platform/foundation/text.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace fnd {
namespace {

TEST(TextPercent, Decoding) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Living%20Room", "Living Room"},
      {"%E5%AE%A2%E5%8E%85", "\xe5\xae\xa2\xe5\x8e\x85"},
      {"%e5%ae%a2", "\xe5\xae\xa2"},
      {"a+b", "a+b"},
      {"plain", "plain"},
      {"", ""},
      {"%25", "%"},
      {"%2541", "%41"},  // decoded once only
      // Damaged escapes and byte sequences give the empty text.
      {"100%", ""},
      {"%2", ""},
      {"%zz", ""},
      {"%2g", ""},
      {"%FF", ""},
      {"%E5%AE", ""},
      {"%C0%AF", ""},
      {"ok%20then%", ""},
      {"raw \xff byte", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecoded(c.in), c.out) << c.in;
}

TEST(TextPercent, EscapingAsUtf32BigEndian) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"AZaz09", "AZaz09"},
      {"-_.!~*'();/?:@&=+$,", "-_.!~*'();/?:@&=+$,"},
      {"Hi you", "Hi%00%00%00%20you"},
      {"%", "%00%00%00%25"},
      {"#", "%00%00%00%23"},
      {"[x]", "%00%00%00%5Bx%00%00%00%5D"},
      {"\"<>", "%00%00%00%22%00%00%00%3C%00%00%00%3E"},
      {"\xe4\xbd\xa0", "%00%00%4F%60"},                 // U+4F60
      {"\xc3\xa9", "%00%00%00%E9"},                      // U+00E9
      {"\xf0\x9f\x98\x80", "%00%01%F6%00"},            // U+1F600: one code point, not two halves
      {std::string("a\0b", 3), "a%00%00%00%00b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentEscapedUtf32BE(c.in), std::optional<std::string>(c.out)) << c.in;
    EXPECT_EQ(percentUnescapedUtf32BE(c.out), std::optional<std::string>(c.in)) << c.out;
  }
  EXPECT_EQ(percentEscapedUtf32BE("bad \xff byte"), std::nullopt);
  EXPECT_EQ(percentEscapedUtf32BE("\xed\xa0\x80"), std::nullopt);  // a surrogate in UTF-8
}

// Only what the escaping itself writes reads back; anything else is not ours and gives nothing,
// so a caller can show such a text as it stands.
TEST(TextPercent, UnescapingTakesOnlyOurOutput) {
  const char* notOurs[] = {
      "Hi you",              // a space the escaping would have written as %00%00%00%20
      "100%",                // a bare "%"
      "%20",                 // a one-byte escape
      "%00%00%00",           // three bytes of four
      "%00%00%00%2",         // cut inside an escape
      "%00%00%4f%60",        // lower-case digits
      "%00%00%00%41",        // a letter the escaping keeps
      "%00%00%D8%00",        // a surrogate half
      "%00%11%00%00",        // beyond U+10FFFF
      "%FF%FF%FF%FF",
      "%00%00%00%zz",
      "#",
      "\xe4\xbd\xa0",        // a character outside ASCII left raw
  };
  for (const char* t : notOurs) EXPECT_EQ(percentUnescapedUtf32BE(t), std::nullopt) << t;

  // Round trip over every plane: each code point escapes and reads back to itself.
  std::string all;
  for (uint32_t cp : {0x20u, 0x25u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string one;
    if (cp < 0x80) {
      one += static_cast<char>(cp);
    } else if (cp < 0x800) {
      one += static_cast<char>(0xC0 | (cp >> 6));
      one += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      one += static_cast<char>(0xE0 | (cp >> 12));
      one += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      one += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      one += static_cast<char>(0xF0 | (cp >> 18));
      one += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      one += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      one += static_cast<char>(0x80 | (cp & 0x3F));
    }
    all += one;
  }
  auto escaped = percentEscapedUtf32BE(all);
  ASSERT_TRUE(escaped);
  EXPECT_EQ(percentUnescapedUtf32BE(*escaped), std::optional<std::string>(all));
  // Escaping an escaped text again grows it: "%" itself is escaped.
  EXPECT_EQ(percentEscapedUtf32BE("%00%00%00%20"), std::optional<std::string>("%00%00%00%2500%00%00%00%2500%00%00%00%2500%00%00%00%2520"));
}

TEST(TextUtf8, Validity) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"ascii", true},
      {"\xe5\xae\xa2", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xef\xbf\xbf", true},
      {std::string("a\0b", 3), true},
      {"\xc0\xaf", false},          // overlong
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe5\xae", false},          // truncated
      {"\xae", false},              // stray continuation
      {"\xf8\x88\x80\x80\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

// Runs each case in a fixed zone, spelled as a rule so no zone database is needed.
class TextDate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    useZone("CST-8");  // eight hours east of UTC, no summer time
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void useZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  static SystemTime utc(std::time_t seconds) { return std::chrono::system_clock::from_time_t(seconds); }

 private:
  std::optional<std::string> saved_;
};

constexpr std::time_t k20240305T070809Z = 1709622489;

TEST_F(TextDate, FormatsInTheLocalZone) {
  struct Case {
    const char* pattern;
    const char* text;
  };
  const Case cases[] = {
      {"HH:mm", "15:08"},
      {"yyyy-MM-dd", "2024-03-05"},
      {"yyyy-MM-dd HH:mm:ss", "2024-03-05 15:08:09"},
      {"yyyy-MM-dd_HH:mm:ss", "2024-03-05_15:08:09"},
      {"yyyy-MM-dd hh-mm-ss", "2024-03-05 03-08-09"},
      {"", ""},
      {"at HH", "at 15"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDate(utc(k20240305T070809Z), c.pattern), c.text) << c.pattern;
  }
  useZone("UTC0");
  EXPECT_EQ(formatDate(utc(k20240305T070809Z), "HH:mm"), "07:08");
  // Sixteen hours past midnight UTC is midnight in the test zone: 12 on the 12-hour clock.
  useZone("CST-8");
  EXPECT_EQ(formatDate(utc(16 * 3600), "yyyy-MM-dd hh HH"), "1970-01-02 12 00");
}

TEST_F(TextDate, ParsesTimesOfDayOnTheReferenceDay) {
  const auto t = parseDate("09:05", "HH:mm");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(formatDate(*t, "yyyy-MM-dd HH:mm:ss"), "2000-01-01 09:05:00");
  // 2000-01-01 09:05 at UTC+8 is 01:05 UTC.
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*t), 946688700);
  EXPECT_EQ(formatDate(parseDate("9:5", "HH:mm").value(), "HH:mm"), "09:05");
  EXPECT_EQ(formatDate(parseDate("23:59", "HH:mm").value(), "HH:mm"), "23:59");
  const auto full = parseDate("2024-02-29 15:08:09", "yyyy-MM-dd HH:mm:ss");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*full), 1709190489);
  EXPECT_EQ(formatDate(parseDate("12-00-00", "hh-mm-ss").value(), "HH:mm"), "00:00");
}

TEST_F(TextDate, RefusesTextsThatDoNotFitThePattern) {
  struct Case {
    const char* text;
    const char* pattern;
  };
  const Case cases[] = {
      {"24:00", "HH:mm"},       {"12:60", "HH:mm"},      {"12-30", "HH:mm"},
      {"12:30 ", "HH:mm"},      {"", "HH:mm"},           {"1230", "HH:mm"},
      {"123:30", "HH:mm"},      {":30", "HH:mm"},        {"12:", "HH:mm"},
      {"ab:cd", "HH:mm"},       {"-1:30", "HH:mm"},      {"00-00-00", "hh-mm-ss"},
      {"13-00-00", "hh-mm-ss"}, {"2023-02-29", "yyyy-MM-dd"}, {"2024-13-01", "yyyy-MM-dd"},
      {"2024-04-31", "yyyy-MM-dd"}, {"2024-01-00", "yyyy-MM-dd"}, {"12:30:60", "HH:mm:ss"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parseDate(c.text, c.pattern).has_value()) << c.text << " / " << c.pattern;
  }
}

TEST(TextFormat, PrintfStyle) {
  EXPECT_EQ(format("%.2ld", 5L), "05");
  EXPECT_EQ(format("%02ld:%02ld", 3L, 7L), "03:07");
  EXPECT_EQ(format("%d.%d.%d.%d", 1, 0, 0, 2), "1.0.0.2");
  EXPECT_EQ(format("%s&%s&%s", "A1", "138", "9F3A0C7D21E4"), "A1&138&9F3A0C7D21E4");
  EXPECT_EQ(format("%s", ""), "");
  const std::string longText(5000, 'x');
  EXPECT_EQ(format("<%s>", longText.c_str()), "<" + longText + ">");
}

}  // namespace
}  // namespace fnd
