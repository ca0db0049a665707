/*
 * Checks the text forms used to start a connect: device ids and encoded server strings. An id is
 * normalised into letters, digits and letters joined by hyphens, then split into its parts;
 * formatting goes the other way within a fixed length. A server string is decoded first and then
 * cut into host and port entries, and damaged text must yield an error or no entry.
 */
#include "camera-sdk/p2p/ids.h"

#include <gtest/gtest.h>

using namespace pppp;

TEST(DidText, NormalisationAndSplit) {
  struct Case {
    const char* text;
    int result;
    const char* prefix;
    int serial;
    const char* check;
  };
  // Hyphens in the input carry no meaning; the parts come from the changes between letters and
  // digits. "a-b-c-1-2-3-x" therefore reads as ABC, 123, X, and text without exactly letters,
  // digits, letters is refused.
  const Case cases[] = {
      {"abc-123456-xyz", 0, "ABC", 123456, "XYZ"},
      {"abc123456XYZ", 0, "ABC", 123456, "XYZ"},
      {"ABC-123456-XYZ", 0, "ABC", 123456, "XYZ"},
      {"a-b-c-1-2-3-x", 0, "ABC", 123, "X"},
      {"ABC-000042-XY Z", 0, "ABC", 42, "XY"},  // a space ends the text
      {"ABC-123456", -4, "", 0, ""},
      {"123456-ABC-DEF", -4, "", 0, ""},
      {"ABC123XYZ456", -4, "", 0, ""},
      {"", -4, "", 0, ""},
      {"ABC-99999999999-XYZ", -4, "", 0, ""},  // serial overflows an int
      {"ABC-2147483647-XYZ", 0, "ABC", 2147483647, "XYZ"},
  };
  for (const auto& c : cases) {
    DidParts p;
    EXPECT_EQ(parseDid(c.text, p), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(p.prefix, c.prefix) << c.text;
      EXPECT_EQ(p.serial, c.serial) << c.text;
      EXPECT_EQ(p.check, c.check) << c.text;
    }
  }
  DidParts p;
  EXPECT_EQ(parseDid(nullptr, p), -4);
}

TEST(DidText, TooLongForTheBufferIsInvalid) {
  // Alternating letters and digits double in length when hyphens go in.
  std::string t;
  // 64 characters with a change at each step gain 63 hyphens and become 127, too many for the
  // buffer.
  for (int i = 0; i < 64; ++i) t += (i % 2 ? "1" : "A");
  std::string n;
  EXPECT_EQ(normaliseDid(t.c_str(), n), -4);
  EXPECT_EQ(normaliseDid("A1", n), 0);
  EXPECT_EQ(n, "A-1");
  EXPECT_EQ(normaliseDid("1A", n), 0);
  // A leading digit also gets a hyphen in front, which leaves the prefix empty.
  EXPECT_EQ(n, "-1-A");
}

TEST(DidText, FormatIsBoundedAndWhatDoesNotFitIsKnown) {
  EXPECT_EQ(formatDid("ABC", 42, "XYZ"), "ABC-000042-XYZ");
  // The full text would need 7 + 1 + 10 + 1 + 7 = 26 characters and is cut to 23, which is why
  // didFits exists to tell beforehand.
  EXPECT_EQ(formatDid("ABCDEFG", 2147483647, "ABCDEFG").size(), 23u);
  EXPECT_TRUE(didFits("ABCDEFG", 1234567, "ABCDEFG"));  // 23 characters
  EXPECT_FALSE(didFits("ABCDEFG", 12345678, "ABCDEFG"));
  EXPECT_FALSE(didFits("ABCDEFG", 2147483647, "ABCDEFG"));
}

TEST(ServerString, RoundTripAndNames) {
  std::string plain = "127.0.0.1:4000,localhost,127.0.0.3:65535,ignored,";
  std::string enc = encodeServerString(plain);
  for (char c : enc) EXPECT_TRUE(c >= 'A' && c <= 'P');
  EXPECT_EQ(decodeServerString(enc), plain);
  auto names = serverNames(plain);
  // The fourth name has its comma but is dropped, because at most three servers are taken. A
  // missing port reads as 0, while a written ":0" makes the entry invalid.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].host, "127.0.0.1");
  EXPECT_EQ(names[0].port, 4000);
  EXPECT_EQ(names[1].host, "localhost");
  EXPECT_EQ(names[1].port, 0);
  EXPECT_EQ(names[2].port, 65535);
  // A name without its comma is ignored.
  EXPECT_EQ(serverNames("a,b").size(), 1u);
  EXPECT_TRUE(serverNames("").empty());
}

TEST(ServerString, DamagedInput) {
  EXPECT_FALSE(decodeServerString("ABC"));      // odd length
  EXPECT_FALSE(decodeServerString("AZ"));       // outside A..P
  EXPECT_FALSE(decodeServerString("AA"));       // a zero byte
  // Two letters encode one character, so 2050 letters stand for 1025, one above the limit.
  EXPECT_FALSE(decodeServerString(std::string(2050, 'D')));  // longer than 1024 plain characters
  EXPECT_EQ(decodeServerString(""), "");
  // Damaged ports name no server.
  EXPECT_TRUE(serverNames("h:,h:x,h:70000,h:0,").empty());
}
