/*
 * Reads JSON values as plain C++ types, compares them, and turns them into text and back. The
 * readers branch on the kind a value holds; numbers are clamped to the target type, and texts go
 * through the same scanners that the ...FromText functions expose. Writing walks the value
 * recursively and gives up at the first part that cannot be written. Parsing runs a cheap scan for
 * nesting depth and NUL bytes before the library's parser sees the text. The only state kept is
 * the constant null that each lookup returns for something missing.
 */
#include "platform/foundation/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/foundation/text.h"

namespace fnd {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns s.size() when nothing but blanks is left, so callers must test the index before reading
// at it.
std::size_t skipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

// The leading integer of a text, saturated at [lo, hi]. Works in the negative range while
// accumulating so that the lowest value (whose magnitude exceeds the highest) is reachable.
int64_t leadingInteger(std::string_view s, int64_t lo, int64_t hi) {
  std::size_t i = skipBlanks(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  int64_t acc = 0;  // holds minus the magnitude
  bool saturated = false;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    // Further digits cannot change a saturated result.
    if (saturated) continue;
    const int digit = s[i] - '0';
    // Tests, without overflowing, whether acc * 10 - digit would fall below lo. For a 32-bit lo of
    // -2147483648 and acc of -214748364, digit 8 gives a limit of -214748364 and is taken,
    // reaching lo exactly; digit 9 gives -214748363 and saturates.
    if (acc < (lo + digit) / 10) {
      saturated = true;
      continue;
    }
    acc = acc * 10 - digit;
  }
  if (negative) return saturated ? lo : acc;
  // The magnitude may be one more than hi allows: "2147483648" accumulates to -2147483648 without
  // saturating, and as a positive int must become 2147483647.
  if (saturated || acc < -hi) return hi;
  return -acc;
}

template <class T>
T fromDouble(double d) {
  constexpr T lo = std::numeric_limits<T>::min();
  constexpr T hi = std::numeric_limits<T>::max();
  // NaN compares false with everything, so it would pass both limit tests and reach a cast that is
  // undefined for it.
  if (std::isnan(d)) return 0;
  // Each limit, as a double, is exact or rounded outward, so these tests catch every value that
  // does not fit and let every value that does through.
  if (d >= static_cast<double>(hi)) return hi;
  if (d <= static_cast<double>(lo)) return lo;
  return static_cast<T>(d);
}

// Brings each kind to T by clamping, never by wrapping: the number 3000000000 read as an int gives
// 2147483647. Null, arrays and objects give 0.
template <class T>
T integerOf(const Value& v) {
  constexpr T lo = std::numeric_limits<T>::min();
  constexpr T hi = std::numeric_limits<T>::max();
  switch (v.type()) {
    case Value::value_t::number_integer: {
      const int64_t i = v.get<int64_t>();
      if (i < lo) return lo;
      if (i > hi) return hi;
      return static_cast<T>(i);
    }
    case Value::value_t::number_unsigned: {
      const uint64_t u = v.get<uint64_t>();
      // An unsigned number cannot be below lo, so only the upper limit is tested.
      return u > static_cast<uint64_t>(hi) ? hi : static_cast<T>(u);
    }
    case Value::value_t::number_float:
      return fromDouble<T>(v.get<double>());
    case Value::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    case Value::value_t::string:
      // The limits of T are passed on, so the result already fits before the cast.
      return static_cast<T>(leadingInteger(v.get_ref<const std::string&>(), lo, hi));
    default:
      return 0;
  }
}

// Decimal exponent of the leading digit of a mantissa such as "0.00123" or "4500.1", used only to
// tell overflow from underflow when the number does not fit a double.
int64_t magnitudeOf(std::string_view mantissa) {
  // Returns the count of integer digits once leading zeros are dropped, or minus the count of
  // zeros after the point: "4500.1" gives 4 and "0.00123" gives -2.
  std::size_t i = 0;
  while (i < mantissa.size() && mantissa[i] == '0') ++i;
  if (i < mantissa.size() && mantissa[i] != '.') {
    int64_t digits = 0;
    while (i < mantissa.size() && isDigit(mantissa[i])) ++i, ++digits;
    return digits;
  }
  if (i < mantissa.size()) ++i;  // the point
  int64_t zeros = 0;
  while (i < mantissa.size() && mantissa[i] == '0') ++i, ++zeros;
  return -zeros;
}

// Both powers are exact as doubles, whereas the largest int64_t and uint64_t values are not, so
// range tests compare with "less than" these.
constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kTwoPow64 = 18446744073709551616.0;

// Writes a number the way requests carry it: integers as integers, whole floating-point values
// as integers too, other values in the shortest text that reads back to the same double.
bool appendNumber(std::string& out, const Value& v) {
  char buf[64];
  std::to_chars_result r{};
  switch (v.type()) {
    case Value::value_t::number_integer:
      r = std::to_chars(buf, buf + sizeof buf, v.get<int64_t>());
      break;
    case Value::value_t::number_unsigned:
      r = std::to_chars(buf, buf + sizeof buf, v.get<uint64_t>());
      break;
    default: {
      const double d = v.get<double>();
      // JSON has no form for infinity or NaN. This is the one case that returns false, and
      // asString relies on that.
      if (!std::isfinite(d)) return false;
      // The range test comes before the cast, which is undefined outside int64_t. 49.0 is written
      // "49" and -0.0 is written "0"; a whole value beyond the range, such as 1e19, takes the
      // floating-point branch.
      if (d == std::trunc(d) && d > -kTwoPow63 && d < kTwoPow63) {
        r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(d));
      } else {
        r = std::to_chars(buf, buf + sizeof buf, d);
      }
    }
  }
  out.append(buf, r.ptr);
  return true;
}

// Writes s as a quoted JSON string. The validity check comes first, so a refused text adds nothing
// to out.
bool appendText(std::string& out, std::string_view s) {
  if (!isValidUtf8(s)) return false;
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return true;
}

// Starts a line indented by two blanks per level in the pretty layout and does nothing in the
// compact one, so callers need not test the layout.
void newline(std::string& out, Layout layout, int depth) {
  if (layout == Layout::Compact) return;
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Appends v and its contents to out, returning false as soon as some part cannot be written. out
// then holds a partial text that the caller must drop. depth serves only the indentation.
bool appendValue(std::string& out, const Value& v, Layout layout, int depth) {
  switch (v.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      out += "null";
      return true;
    case Value::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return true;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
      return appendNumber(out, v);
    case Value::value_t::string:
      return appendText(out, v.get_ref<const std::string&>());
    case Value::value_t::binary:
      return false;
    case Value::value_t::array: {
      // Empty containers are written on the spot, so the pretty layout does not put a line break
      // between their brackets.
      if (v.empty()) {
        out += "[]";
        return true;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        newline(out, layout, depth + 1);
        if (!appendValue(out, item, layout, depth + 1)) return false;
      }
      newline(out, layout, depth);
      out += ']';
      return true;
    }
    case Value::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return true;
      }
      out += '{';
      bool first = true;
      // Members are written in the order the object holds them, which for this value type is
      // insertion order.
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ',';
        first = false;
        newline(out, layout, depth + 1);
        if (!appendText(out, key)) return false;
        out += layout == Layout::Pretty ? " : " : ":";
        if (!appendValue(out, item, layout, depth + 1)) return false;
      }
      newline(out, layout, depth);
      out += '}';
      return true;
    }
  }
  return false;
}

// False when containers nest deeper than the limit, or when the text holds a NUL byte (never
// valid JSON, and the parser underneath would take it for the end of the input).
bool plausibleJson(std::string_view text, int limit) {
  // Brackets inside quoted text do not count towards the depth, so quotes and backslash escapes
  // are tracked: in "a\"[" the escaped quote does not end the text. Exactly `limit` levels pass
  // and one more fails. Mismatched brackets are left to the parser.
  int depth = 0;
  bool inText = false;
  bool escaped = false;
  for (const char c : text) {
    if (c == '\0') return false;
    if (inText) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inText = false;
      }
      continue;
    }
    if (c == '"') {
      inText = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Compares without rounding either side. Turning a large integer into a double could make it equal
// to a neighbour, so the double is converted to the integer's type instead, once it is known to be
// whole and in range.
bool numbersEqual(const Value& a, const Value& b) {
  using T = Value::value_t;
  const bool aFloat = a.type() == T::number_float;
  const bool bFloat = b.type() == T::number_float;
  if (aFloat && bFloat) return a.get<double>() == b.get<double>();
  if (aFloat || bFloat) {
    const double d = aFloat ? a.get<double>() : b.get<double>();
    const Value& i = aFloat ? b : a;
    if (!std::isfinite(d) || d != std::trunc(d)) return false;
    if (i.type() == T::number_unsigned) {
      // Infinity and fractions are gone by now, and the range test keeps the cast defined. For
      // 2^53 + 1 against the double 2^53 the integers differ, though both would be the same
      // double.
      return d >= 0 && d < kTwoPow64 && static_cast<uint64_t>(d) == i.get<uint64_t>();
    }
    return d >= -kTwoPow63 && d < kTwoPow63 && static_cast<int64_t>(d) == i.get<int64_t>();
  }
  const bool aUnsigned = a.type() == T::number_unsigned;
  const bool bUnsigned = b.type() == T::number_unsigned;
  if (aUnsigned && bUnsigned) return a.get<uint64_t>() == b.get<uint64_t>();
  if (!aUnsigned && !bUnsigned) return a.get<int64_t>() == b.get<int64_t>();
  // One side is signed and one unsigned. A negative value is ruled out before the cast, which
  // would otherwise turn -1 into the largest uint64_t.
  const int64_t s = aUnsigned ? b.get<int64_t>() : a.get<int64_t>();
  const uint64_t u = aUnsigned ? a.get<uint64_t>() : b.get<uint64_t>();
  return s >= 0 && static_cast<uint64_t>(s) == u;
}

}  // namespace

int intFromText(std::string_view text) {
  return static_cast<int>(
      leadingInteger(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int64_t int64FromText(std::string_view text) {
  return leadingInteger(text, std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<int64_t>::max());
}

// Looks at the first character that matters instead of computing a number, so digits of any length
// cannot overflow. "-007" is true because of the 7; "0.5" is false because the character after the
// zeros is a point.
bool boolFromText(std::string_view text) {
  std::size_t i = skipBlanks(text, 0);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i == text.size()) return false;
  const char c = text[i];
  return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

// Marks out the number by hand and gives from_chars only that part. from_chars would refuse a
// leading "+" and would accept words such as "inf", which here give 0.
double doubleFromText(std::string_view text) {
  std::size_t i = skipBlanks(text, 0);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  // At least one digit is needed on either side of the point: ".5" and "5." pass, while "." and
  // "-" give 0.
  if (digits == 0) return 0.0;
  const std::size_t mantissaEnd = i;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    // An "e" counts as an exponent only when a digit follows, after an optional sign. In "2em" the
    // number ends at the 2, and i stays where the mantissa ended.
    if (j < text.size() && isDigit(text[j])) {
      // Far beyond any double's range either way; the clamp keeps the sum below from overflowing.
      exponent = std::clamp<int64_t>(int64FromText(text.substr(i + 1)), -1000000, 1000000);
      while (j < text.size() && isDigit(text[j])) ++j;
      i = j;
    }
  }
  const std::string_view number = text.substr(start, i - start);
  double d = 0.0;
  const auto r = std::from_chars(number.data(), number.data() + number.size(), d,
                                 std::chars_format::general);
  // from_chars reports overflow and underflow with the same error and leaves d alone, so the size
  // decides. "1e400" gives 1 + 400, above zero, hence infinity; "1e-400" gives 1 - 400, hence 0.
  if (r.ec == std::errc::result_out_of_range) {
    const std::string_view mantissa = text.substr(start, mantissaEnd - start);
    d = magnitudeOf(mantissa) + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc()) {
    return 0.0;
  }
  // The sign is applied last, so an overflow with a minus gives negative infinity.
  return negative ? -d : d;
}

int asInt(const Value& v) { return integerOf<int>(v); }

int64_t asInt64(const Value& v) { return integerOf<int64_t>(v); }

// Numbers are tested as they are, not through asInt: 0.5 is true here although asInt makes it 0.
bool asBool(const Value& v) {
  switch (v.type()) {
    case Value::value_t::boolean:
      return v.get<bool>();
    case Value::value_t::number_integer:
      return v.get<int64_t>() != 0;
    case Value::value_t::number_unsigned:
      return v.get<uint64_t>() != 0;
    case Value::value_t::number_float:
      return v.get<double>() != 0.0;  // NaN counts as not zero, as a C test of it would
    case Value::value_t::string:
      return boolFromText(v.get_ref<const std::string&>());
    default:
      return false;
  }
}

double asDouble(const Value& v) {
  switch (v.type()) {
    case Value::value_t::boolean:
      return v.get<bool>() ? 1.0 : 0.0;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
      return v.get<double>();
    case Value::value_t::string:
      return doubleFromText(v.get_ref<const std::string&>());
    default:
      return 0.0;
  }
}

std::string asString(const Value& v) {
  switch (v.type()) {
    case Value::value_t::string:
      return v.get<std::string>();
    case Value::value_t::boolean:
      return v.get<bool>() ? "1" : "0";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: {
      std::string out;
      if (appendNumber(out, v)) return out;
      // appendNumber refuses only non-finite doubles, so v is certain to hold a floating-point
      // number here.
      const double d = v.get<double>();
      return std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
    }
    default:
      return {};
  }
}

// Numbers go first because their three representations are different types and would fail the type
// test below. The library's own comparison of these ordered objects also depends on member order,
// so containers are walked here, which applies the same rules at every level.
bool isEqual(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return numbersEqual(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!isEqual(a[i], b[i])) return false;
      }
      return true;
    }
    case Value::value_t::object: {
      if (a.size() != b.size()) return false;
      for (const auto& [key, item] : a.items()) {
        // Keys are unique and the sizes match, so finding each key of a in b is enough; b cannot
        // hold an extra one.
        const auto it = b.find(key);
        if (it == b.end() || !isEqual(item, *it)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

// The result refers into v, or to a null that lives as long as the program. It must not be kept
// after v is changed or destroyed.
const Value& lookup(const Value& v, std::string_view key) {
  static const Value kNull;
  if (!v.is_object()) return kNull;
  const auto it = v.find(key);
  return it == v.end() ? kNull : *it;
}

const Value& lookup(const Value& v, std::size_t index) {
  static const Value kNull;
  if (!v.is_array() || index >= v.size()) return kNull;
  return v[index];
}

std::optional<Value> parse(std::string_view text) {
  // This has to come before the parse, so that a text nested too deeply is turned away before a
  // value is built from it.
  if (!plausibleJson(text, kMaxParseDepth)) return std::nullopt;
  // With exceptions off, a syntax error comes back as a discarded value, which the next line turns
  // into an empty optional. A valid "null" is not discarded and gives a null Value.
  Value v = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

std::optional<Value> parse(std::span<const uint8_t> bytes) {
  // Views the bytes as characters without copying them, so both overloads apply the same checks.
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> serialise(const Value& v, Layout layout) {
  std::string out;
  // A failure deep inside the value drops the whole text, so a caller never receives half a
  // document.
  if (!appendValue(out, v, layout, 0)) return std::nullopt;
  return out;
}

}  // namespace fnd
