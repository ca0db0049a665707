/*
 * Checks the JSON value helpers: lenient readers that turn any kind into a number, boolean or
 * text, strict equality, lookup, parsing and writing. The readers and lookup never fail; they fall
 * back to zero, false, empty text or null. Parsing and writing are strict and give an empty
 * optional for input they refuse, with no partial result. Most tests are tables of cases run
 * through one loop, and several parse what was written to show that the two directions agree.
 */
#include "platform/foundation/value.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace fnd {
namespace {

// The limits to which integer reading clamps numbers that do not fit.
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// For text that must parse. A failure is recorded with the text and the test goes on with null
// instead of reading an empty optional.
Value parsed(const std::string& text) {
  auto v = parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(Value());
}

TEST(ValueReaders, IntegerReadingOfEveryKind) {
  struct Case {
    const char* name;
    Value v;
    int asInt;
    int64_t asInt64;
  };
  // Both widths are read from the same value because they clamp separately: 1e12 gives the int
  // maximum but fits int64 unchanged. The largest uint64 also clamps, where a plain cast would
  // turn it into -1. In texts, reading stops at the first character that does not belong to a
  // decimal integer, so "12abc" gives 12 and "0x1A" gives 0.
  const Case cases[] = {
      {"unsigned", Value(49u), 49, 49},
      {"negative", Value(-7), -7, -7},
      {"float truncates", Value(3.9), 3, 3},
      {"negative float truncates toward zero", Value(-3.9), -3, -3},
      {"float above int range", Value(1e12), kIntMax, 1000000000000},
      {"float beyond every range", Value(1e300), kIntMax, kInt64Max},
      {"float below every range", Value(-1e300), kIntMin, kInt64Min},
      {"nan", Value(std::nan("")), 0, 0},
      {"unsigned above int64", Value(std::numeric_limits<uint64_t>::max()), kIntMax, kInt64Max},
      {"true", Value(true), 1, 1},
      {"false", Value(false), 0, 0},
      {"text leading integer", Value("12abc"), 12, 12},
      {"text with blanks and sign", Value(" \t-5"), -5, -5},
      {"text plus sign", Value("+7"), 7, 7},
      {"text decimal", Value("3.9"), 3, 3},
      {"text hexadecimal is not read", Value("0x1A"), 0, 0},
      {"text without digits", Value("abc"), 0, 0},
      {"empty text", Value(""), 0, 0},
      {"text sign only", Value("-"), 0, 0},
      {"text above int", Value("99999999999"), kIntMax, 99999999999},
      {"text below int", Value("-99999999999"), kIntMin, -99999999999},
      {"text int limits", Value("-2147483648"), kIntMin, -2147483648LL},
      {"text above int64", Value("9223372036854775808"), kIntMax, kInt64Max},
      {"text int64 lowest", Value("-9223372036854775808"), kIntMin, kInt64Min},
      {"text far below int64", Value("-99999999999999999999999"), kIntMin, kInt64Min},
      {"null", Value(), 0, 0},
      {"array", Value::array({1}), 0, 0},
      {"object", Value::object({{"a", 1}}), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(asInt(c.v), c.asInt) << c.name;
    EXPECT_EQ(asInt64(c.v), c.asInt64) << c.name;
  }
}

TEST(ValueReaders, BooleanReading) {
  struct Case {
    Value v;
    bool expected;
  };
  // For texts, blanks, a sign and zeros in front do not decide: "007" is true because of the 7,
  // while "+0" and "000" have nothing after them and are false. Arrays and objects are false even
  // when they hold something.
  const Case cases[] = {
      {Value(true), true},     {Value(false), false},  {Value(0), false},
      {Value(2), true},        {Value(0.0), false},    {Value(0.5), true},
      {Value(0u), false},      {Value("YES"), true},   {Value("yes"), true},
      {Value("true"), true},   {Value("T"), true},     {Value("1"), true},
      {Value("007"), true},    {Value(" -1"), true},   {Value("+0"), false},
      {Value("0"), false},     {Value("no"), false},   {Value("false"), false},
      {Value(""), false},      {Value("000"), false},  {Value(), false},
      {Value::array({1}), false}, {Value::object({{"a", 1}}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(asBool(c.v), c.expected) << c.v.dump();
}

TEST(ValueReaders, FloatingPointReading) {
  struct Case {
    Value v;
    double expected;
  };
  // The longest number at the front of a text counts. An exponent without digits is left out, so
  // "1e+" reads as 1, while "1E-2x" reads as 0.01. The words "nan" and "inf" hold no number and
  // give 0. A zero stays zero however large its exponent is.
  const Case cases[] = {
      {Value(7), 7.0},           {Value(2.5), 2.5},        {Value(true), 1.0},
      {Value("2.5kg"), 2.5},     {Value(" -0.5"), -0.5},   {Value("-.5"), -0.5},
      {Value("5."), 5.0},        {Value("1e3"), 1000.0},   {Value("1E-2x"), 0.01},
      {Value("1e"), 1.0},        {Value("1e+"), 1.0},      {Value("."), 0.0},
      {Value("abc"), 0.0},       {Value(""), 0.0},         {Value("nan"), 0.0},
      {Value("inf"), 0.0},       {Value("1e-999"), 0.0},   {Value("0.000e999999999999"), 0.0},
      {Value(), 0.0},            {Value::array(), 0.0},
  };
  // Exact comparison is intended: each text must give the very double that the literal gives.
  for (const auto& c : cases) EXPECT_EQ(asDouble(c.v), c.expected) << c.v.dump();
  // Too large a text becomes infinity here, unlike in parse, which refuses 1e400.
  EXPECT_EQ(asDouble(Value("1e999")), std::numeric_limits<double>::infinity());
  // The exponent alone is beyond a 32-bit integer, so it must not wrap round while being read.
  EXPECT_EQ(asDouble(Value("-123456e99999999999")), -std::numeric_limits<double>::infinity());
}

TEST(ValueReaders, TextReading) {
  EXPECT_EQ(asString(Value("Hall")), "Hall");
  EXPECT_EQ(asString(Value(7)), "7");
  // A whole float loses its fraction part, so 49.0 and 49 give the same text.
  EXPECT_EQ(asString(Value(49.0)), "49");
  EXPECT_EQ(asString(Value(0.45)), "0.45");
  EXPECT_EQ(asString(Value(true)), "1");
  // Reading gives a text even for a number that serialise refuses to write.
  EXPECT_EQ(asString(Value(std::nan(""))), "nan");
  EXPECT_EQ(asString(Value()), "");
  EXPECT_EQ(asString(Value::array({1})), "");
}

TEST(ValueEquality, KindsAndNumbers) {
  struct Case {
    const char* name;
    Value a;
    Value b;
    bool equal;
  };
  // Numbers compare by exact value across integer and float kinds. Converting both sides to double
  // would not do: 2^53 + 1 rounds to 2^53 and would count as equal. Casting to unsigned would not
  // do either, since -1 becomes the largest uint64. Other kinds never equal each other, so true is
  // not 1 and null is not 0. Inside objects and arrays the same rule holds for each item, which is
  // why 1 matches 1.0 there.
  const Case cases[] = {
      {"unsigned and signed", Value(49u), Value(49), true},
      {"integer and whole float", Value(49), Value(49.0), true},
      {"unsigned and whole float", Value(49u), Value(49.0), true},
      {"integer and fraction", Value(49), Value(49.5), false},
      {"negative and unsigned", Value(-1), Value(std::numeric_limits<uint64_t>::max()), false},
      // The float 2^63 is the nearest double to int64 max, yet not the same number.
      {"int64 max and 2^63", Value(kInt64Max), Value(9223372036854775808.0), false},
      {"uint64 max and 2^64", Value(std::numeric_limits<uint64_t>::max()),
       Value(18446744073709551616.0), false},
      {"2^53 + 1 and 2^53", Value(int64_t{9007199254740993}), Value(9007199254740992.0), false},
      {"number and text", Value(3), Value("3"), false},
      {"text and text", Value("3"), Value("3"), true},
      {"boolean and number", Value(true), Value(1), false},
      {"null and null", Value(), Value(), true},
      {"null and zero", Value(), Value(0), false},
      {"objects in another order", parsed(R"({"a":1,"b":"x"})"), parsed(R"({"b":"x","a":1.0})"),
       true},
      {"objects with another value", parsed(R"({"a":1})"), parsed(R"({"a":"1"})"), false},
      {"objects of another size", parsed(R"({"a":1})"), parsed(R"({"a":1,"b":2})"), false},
      {"arrays in order", parsed("[1,2]"), parsed("[1.0,2]"), true},
      {"arrays out of order", parsed("[1,2]"), parsed("[2,1]"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isEqual(c.a, c.b), c.equal) << c.name;
    // Mixed kinds may take different paths depending on the side they stand on, so both orders are
    // checked.
    EXPECT_EQ(isEqual(c.b, c.a), c.equal) << c.name << " (reversed)";
  }
}

TEST(ValueLookup, MissingKeysAndWrongKindsGiveNull) {
  const Value msg = parsed(R"({"Keyword":1024,"MsgData":{"device_id":9},"list":[5]})");
  EXPECT_EQ(asInt(lookup(msg, "Keyword")), 1024);
  // Lookups can be chained without checks between them, because a miss gives null and a lookup in
  // null gives null again.
  EXPECT_EQ(asInt(lookup(lookup(msg, "MsgData"), "device_id")), 9);
  EXPECT_TRUE(lookup(msg, "Result").is_null());
  EXPECT_TRUE(lookup(lookup(msg, "Keyword"), "x").is_null());
  EXPECT_TRUE(lookup(Value(), "Keyword").is_null());
  EXPECT_EQ(asInt(lookup(lookup(msg, "list"), 0)), 5);
  // The list has one item, so index 1 is just past its end.
  EXPECT_TRUE(lookup(lookup(msg, "list"), 1).is_null());
  // An index into an object finds nothing, not its first entry.
  EXPECT_TRUE(lookup(msg, 0).is_null());
}

TEST(ValueParse, KeepsKindsAndKeyOrder) {
  const Value v = parsed(R"({"z":3,"a":"3","m":3.0,"n":null,"b":true})");
  EXPECT_TRUE(v["z"].is_number_integer());
  EXPECT_TRUE(v["a"].is_string());
  EXPECT_TRUE(v["m"].is_number_float());
  EXPECT_TRUE(v["n"].is_null());
  // The number 3 and the text "3" must stay apart after parsing.
  EXPECT_FALSE(isEqual(v["z"], v["a"]));
  std::string keys;
  for (const auto& [key, item] : v.items()) keys += key;
  // The order of the text, not the alphabetical "abmnz".
  EXPECT_EQ(keys, "zamnb");
}

TEST(ValueParse, DamagedInputGivesNothing) {
  // The two texts with a zero byte are given their lengths, 8 and 11, since a plain literal would
  // end at that byte and the first would then be valid. The last two go too deep: one is balanced
  // but a single level over the limit, the other only opens brackets, and would use up the stack
  // of a parser that recurses without a limit.
  const std::string cases[] = {
      "",
      "   ",
      "{",
      R"({"a":1)",
      "[1,]",
      R"({"a":1} x)",
      R"({"a":1}{"b":2})",
      "{'a':1}",
      "\"\xff\"",
      "\"\xc0\xaf\"",
      R"({"a":"\ud800"})",
      "1e400",
      std::string("{\"a\":1}\0", 8),
      std::string("{\"a\":\"x\0y\"}", 11),
      std::string(kMaxParseDepth + 1, '[') + std::string(kMaxParseDepth + 1, ']'),
      std::string(100000, '['),
  };
  // Only the first 40 bytes are shown, as one case is 100000 long.
  for (const auto& text : cases) EXPECT_FALSE(parse(text).has_value()) << text.substr(0, 40);
}

TEST(ValueParse, EveryTruncationOfAReplyIsRefused) {
  const std::string reply =
      R"({"Keyword":12800,"Active":25,"Result":1,"MsgData":[{"room_id":7,"room_name":"%E5%AE%A2"}],)"
      R"("Mac":"A1&138&9F3A0C7D21E4","MsgData1":"room"})";
  ASSERT_TRUE(parse(reply).has_value());
  // Works because the reply is an object, complete only with its last brace; a bare number such as
  // 12 would have the valid beginning 1. The view shortens the length only, so the rest of the
  // reply still follows in memory and parse must stop at the given end.
  for (std::size_t n = 0; n < reply.size(); ++n) {
    EXPECT_FALSE(parse(std::string_view(reply).substr(0, n)).has_value()) << n;
  }
}

TEST(ValueParse, NestingUpToTheLimitAndBracketsInTextsAreFine) {
  // Exactly at the limit; one level more is among the refused cases above.
  const std::string deep =
      std::string(kMaxParseDepth, '[') + std::string(kMaxParseDepth, ']');
  EXPECT_TRUE(parse(deep).has_value());
  const auto v = parse(R"({"name":")" + std::string(500, '[') + R"(\"{"})");
  ASSERT_TRUE(v.has_value());
  // 500 brackets plus the unescaped quote and the brace make 502. The escaped quote must not end
  // the text, or the brace would count as structure.
  EXPECT_EQ((*v)["name"].get<std::string>().size(), 502u);
}

TEST(ValueParse, AcceptsBytes) {
  const std::string text = R"({"a":[1,2]})";
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  const auto v = parse(std::span<const uint8_t>(bytes));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ((*v)["a"].size(), 2u);
}

TEST(ValueSerialise, PrettyRequest) {
  Value request = Value::object();
  request["Keyword"] = 1024;
  request["Active"] = 1;
  request["Direction"] = 0;
  // A braced list of key and value pairs becomes an object. The float 49.0 is there to be written
  // as 49, and the empty list to stay on one line.
  request["MsgData"] = {{"device_id", 9}, {"room_id", "3"}, {"bar", 49.0}, {"list", Value::array()}};
  request["Mac"] = "A1&138&9F3A0C7D21E4";
  // Fixes the layout to the byte: two blanks per level, a blank on both sides of the colon, keys
  // in the order they were added and no line break at the end.
  EXPECT_EQ(serialise(request).value_or("<failed>"),
            "{\n"
            "  \"Keyword\" : 1024,\n"
            "  \"Active\" : 1,\n"
            "  \"Direction\" : 0,\n"
            "  \"MsgData\" : {\n"
            "    \"device_id\" : 9,\n"
            "    \"room_id\" : \"3\",\n"
            "    \"bar\" : 49,\n"
            "    \"list\" : []\n"
            "  },\n"
            "  \"Mac\" : \"A1&138&9F3A0C7D21E4\"\n"
            "}");
  EXPECT_EQ(serialise(request, Layout::Compact).value_or("<failed>"),
            R"({"Keyword":1024,"Active":1,"Direction":0,"MsgData":{"device_id":9,"room_id":"3",)"
            R"("bar":49,"list":[]},"Mac":"A1&138&9F3A0C7D21E4"})");
}

TEST(ValueSerialise, Numbers) {
  struct Case {
    Value v;
    const char* text;
  };
  // Whole floats are written without a fraction and negative zero without its sign. Large ones
  // switch to an exponent: 3e15 is still written in full, 1e20 is not. The limits of the integer
  // kinds must keep every digit, which a detour through double would lose.
  const Case cases[] = {
      {Value(49.0), "49"},
      {Value(-3.0), "-3"},
      {Value(-0.0), "0"},
      {Value(0.45), "0.45"},
      {Value(0.1), "0.1"},
      {Value(25.5), "25.5"},
      {Value(3e15), "3000000000000000"},
      {Value(1e20), "1e+20"},
      {Value(1e-7), "1e-07"},
      {Value(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Value(kInt64Min), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    const auto text = serialise(c.v, Layout::Compact);
    // Stops here on failure, because the next lines read the optional.
    ASSERT_TRUE(text.has_value()) << c.text;
    EXPECT_EQ(*text, c.text);
    // What is written reads back as the same number.
    EXPECT_TRUE(isEqual(parsed(*text), c.v)) << c.text;
  }
}

TEST(ValueSerialise, RefusesWhatCannotBeWritten) {
  // JSON has no spelling for nan or infinity, and its text must be valid UTF-8. One bad item deep
  // inside, or a bad key, makes the whole value fail.
  const Value cases[] = {
      Value(std::nan("")),
      Value(std::numeric_limits<double>::infinity()),
      Value::object({{"MsgData", {{"bar", -std::numeric_limits<double>::infinity()}}}}),
      Value::array({1, std::nan("")}),
      Value("bad \xff text"),
      Value::object({{"bad \xc3", 1}}),
  };
  for (const auto& v : cases) {
    EXPECT_FALSE(serialise(v).has_value());
    EXPECT_FALSE(serialise(v, Layout::Compact).has_value());
  }
}

TEST(ValueSerialise, TextsAreEscapedAndRoundTrip) {
  // The length counts bytes: 12 single ones and 3 for the last character.
  const Value v = Value::object(
      {{"t", std::string("q\"b\\n\nt\tc\x01/\x7f\xe5\xae\xa2", 15)}, {"e", Value::object()}});
  const auto text = serialise(v, Layout::Compact);
  ASSERT_TRUE(text.has_value());
  // The quote, backslash and control characters below 0x20 are escaped; the slash, 0x7f and
  // characters outside ASCII go out as they are.
  EXPECT_EQ(*text, "{\"t\":\"q\\\"b\\\\n\\nt\\tc\\u0001/\x7f\xe5\xae\xa2\",\"e\":{}}");
  EXPECT_TRUE(isEqual(parsed(*text), v));
  // The default layout must read back as well. A refused write would give the empty text, which
  // parsed reports as a failure.
  EXPECT_TRUE(isEqual(parsed(serialise(v).value_or("")), v));
}

}  // namespace
}  // namespace fnd
