/*
 * Converts between UTF-8 texts and their percent-escaped forms, and between times and
 * pattern-shaped date texts. The escaping and its inverse share one test for the characters that
 * stay as they are, so each accepts and writes the same set. UTF-8 is validated before code points
 * are read from it, because the code point reader does no checks of its own. Date writing and
 * reading split the pattern with the same tokenizer and so agree on what is a field and what is a
 * literal. The functions keep no state of their own; dates depend on the process's time zone.
 */
#include "platform/foundation/text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace fnd {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The date fields a pattern can hold, with their text width.
enum class Field { Year, Month, Day, Hour24, Hour12, Minute, Second, None };

// For a field, length and width are equal. A literal has length 1 and width 0, so walking a
// pattern by length always advances.
struct Token {
  Field field;
  std::size_t length;  // characters of the pattern this token spans
  int width;           // digits written
};

// Measures the run of equal letters starting at i and looks for a field with that letter and
// exactly that run length. "MM" is the month, while a lone "M" is a literal. The case of the
// letter matters: "MM" is the month and "mm" the minute. i must be inside the pattern.
Token tokenAt(std::string_view pattern, std::size_t i) {
  std::size_t run = 1;
  while (i + run < pattern.size() && pattern[i + run] == pattern[i]) ++run;
  struct Entry {
    char letter;
    std::size_t run;
    Field field;
  };
  static constexpr Entry kFields[] = {
      {'y', 4, Field::Year},   {'M', 2, Field::Month},  {'d', 2, Field::Day},
      {'H', 2, Field::Hour24}, {'h', 2, Field::Hour12}, {'m', 2, Field::Minute},
      {'s', 2, Field::Second},
  };
  for (const auto& e : kFields) {
    if (e.letter == pattern[i] && e.run == run) return {e.field, run, static_cast<int>(run)};
  }
  return {Field::None, 1, 0};
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// month must be 1 to 12, since it indexes the table directly; parseDate tests the month before it
// calls this. February has 29 days in 2000 (divisible by 400) but 28 in 1900.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Walks the text one sequence at a time: the lead byte gives the number of continuation bytes and
// the smallest code point that needs that length, then the assembled value is checked. An empty
// text is valid.
bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    uint32_t cp;
    uint32_t min;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
      return false;
    }
    // The sequence needs extra + 1 bytes, so this stops a cut-off text before the loop reads past
    // its end.
    if (n - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The bytes C0 80 assemble to 0, which is below the two-byte minimum of 0x80, so that overlong
    // form is refused. ED A0 80 assembles to 0xD800, a surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape takes three characters, so "%4" at the end of the text is refused here before its
    // digits are read.
    if (text.size() - i < 3) return {};
    const int hi = hexDigit(text[i + 1]);
    const int lo = hexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return {};
    // "%41" gives 4 * 16 + 1 = 65, the letter A. The loop's own step passes the "%", so only the
    // two digits are skipped below.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Validity is tested on the whole result because one character may span several escapes:
  // "%C3%A9" is a single letter, and neither byte is valid alone.
  if (!isValidUtf8(out)) return {};
  return out;
}

namespace {

// The characters a URL may carry as they are: RFC 2396's unreserved and reserved ones.
bool keptInEscape(uint32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // The c < 0x80 test must come before the cast: U+012D cut down to a char would be 0x2D, "-", and
  // would pass as a kept character.
  return c < 0x80 && c != 0 && std::string_view("-_.!~*'();/?:@&=+$,").find(static_cast<char>(c)) != std::string_view::npos;
}

// Reads one code point of valid UTF-8 at i and moves i past it.
uint32_t nextCodePoint(std::string_view text, std::size_t& i) {
  // The lead byte alone decides the length here, so unvalidated input could read past the end. For
  // E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
  uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += extra + 1;
  return cp;
}

// Picks the shortest form for cp and puts six bits in each continuation byte: 0xE9 becomes C3 A9.
// It does not check for surrogates or values above 0x10FFFF; the caller refuses those first.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// An upper-case hexadecimal digit's value, or -1 (lower case is not what the escaping writes).
int upperHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percentEscapedUtf32BE(std::string_view utf8) {
  if (!isValidUtf8(utf8)) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const uint32_t cp = nextCodePoint(utf8, i);
    if (keptInEscape(cp)) {
      out += static_cast<char>(cp);
      continue;
    }
    // The most significant byte goes first, so U+20AC is written as "%00%00%20%AC", always twelve
    // characters.
    for (int shift = 24; shift >= 0; shift -= 8) {
      const uint32_t byte = (cp >> shift) & 0xFF;
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::optional<std::string> percentUnescapedUtf32BE(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size();) {
    const auto c = static_cast<unsigned char>(escaped[i]);
    if (c != '%') {
      // A byte outside the kept set may not stand unescaped, which also refuses raw bytes of 0x80
      // and above.
      if (!keptInEscape(c)) return std::nullopt;
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Four "%XX" groups make twelve characters. Checking them all here keeps every index in the
    // loop below within the text.
    if (escaped.size() - i < 12) return std::nullopt;
    uint32_t cp = 0;
    for (int k = 0; k < 4; ++k, i += 3) {
      if (escaped[i] != '%') return std::nullopt;
      const int hi = upperHexDigit(escaped[i + 1]), lo = upperHexDigit(escaped[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      cp = (cp << 8) | static_cast<uint32_t>(hi * 16 + lo);
    }
    // A code point the escaping never writes: beyond Unicode, a surrogate half, or one it keeps.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || keptInEscape(cp)) return std::nullopt;
    appendUtf8(out, cp);
  }
  return out;
}

std::string formatDate(SystemTime when, std::string_view pattern) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  tzset();  // localtime_r alone may keep a zone read before TZ last changed
  localtime_r(&t, &tm);
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    const Token token = tokenAt(pattern, i);
    int value = 0;
    switch (token.field) {
      case Field::Year: value = tm.tm_year + 1900; break;
      case Field::Month: value = tm.tm_mon + 1; break;
      case Field::Day: value = tm.tm_mday; break;
      case Field::Hour24: value = tm.tm_hour; break;
      // Midnight and noon both show as 12, and 13 shows as 1.
      case Field::Hour12: value = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12; break;
      case Field::Minute: value = tm.tm_min; break;
      case Field::Second: value = tm.tm_sec; break;
      case Field::None: out += pattern[i]; break;
    }
    // The width is passed as an argument, so minute 5 with width 2 is written "05".
    if (token.field != Field::None) out += format("%0*d", token.width, value);
    i += token.length;
  }
  return out;
}

// Walks the pattern and the text side by side, with `at` as the position in the text. When a field
// occurs twice, the later value wins.
std::optional<SystemTime> parseDate(std::string_view text, std::string_view pattern) {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    const Token token = tokenAt(pattern, i);
    i += token.length;
    if (token.field == Field::None) {
      // i has already moved past the token, so the literal is at i - 1.
      if (at >= text.size() || text[at] != pattern[i - 1]) return std::nullopt;
      ++at;
      continue;
    }
    int value = 0;
    int digits = 0;
    // Stops at the field's width or at the first non-digit. With "HHmm", "905" takes 90 as the
    // hour and is refused, so a short number works only where a non-digit or the end of the text
    // follows.
    while (digits < token.width && at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + (text[at] - '0');
      ++at, ++digits;
    }
    if (digits == 0) return std::nullopt;
    switch (token.field) {
      case Field::Year: year = value; break;
      case Field::Month: month = value; break;
      case Field::Day: day = value; break;
      case Field::Hour24:
        if (value > 23) return std::nullopt;
        hour = value;
        break;
      case Field::Hour12:
        if (value < 1 || value > 12) return std::nullopt;
        // 12 becomes 0, and no field tells morning from afternoon, so "hh" yields hours 0 to 11.
        hour = value % 12;
        break;
      case Field::Minute: minute = value; break;
      case Field::Second: second = value; break;
      case Field::None: break;
    }
  }
  if (at != text.size()) return std::nullopt;
  // The month is tested before daysInMonth uses it as an index. Minutes and seconds need no lower
  // bound, because only digits are read and a sign never gets this far.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // let the zone's rules say whether summer time applies
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

// Formats twice: the first pass only measures, the second writes into a string of that size.
std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  const int needed = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out;
  // A formatting error (negative) and an empty result (zero) both give the empty text.
  if (needed > 0) {
    out.resize(static_cast<std::size_t>(needed));
    // The extra 1 is for the terminating NUL, which lands on the string's own terminator just past
    // its last character.
    std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  }
  va_end(again);
  return out;
}

}  // namespace fnd
