// Text helpers the screens share: percent-escape decoding, dates as texts, printf-style formatting.
//
// Texts are UTF-8 std::string throughout the application.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool isValidUtf8(std::string_view text);

// Replaces every "%XY" (two hexadecimal digits, either case) by the byte XY and reads the result as
// UTF-8. Names arrive from the host percent-encoded. A "%" not followed by two hexadecimal digits,
// or a result that is not valid UTF-8, gives the empty text: a damaged name shows as blank rather
// than as mangled bytes. "+" stays "+".
std::string percentDecoded(std::string_view text);

// The host keeps a contact's message text escaped for a URL in UTF-32 big-endian: ASCII letters
// and digits and the characters -_.!~*'() and ;/?:@&=+$, stay as they are; every other code point
// (a space, "%", "#", "[", "]", anything outside ASCII, also beyond U+FFFF) becomes its four
// UTF-32 big-endian bytes, each "%XX" in upper case ("Hi you" -> "Hi%00%00%00%20you"). A text that
// is not valid UTF-8 gives nothing.
std::optional<std::string> percentEscapedUtf32BE(std::string_view utf8);
// The exact inverse: the text whose escaping is `escaped`, or nothing when `escaped` is not the
// output of percentEscapedUtf32BE for any text (a kept character escaped, lower-case digits, a
// character that should have been escaped, an incomplete or invalid code point).
std::optional<std::string> percentUnescapedUtf32BE(std::string_view escaped);

using SystemTime = std::chrono::system_clock::time_point;

// Dates as texts, in the phone's local time zone: the process's TZ.
//
// Patterns use these fields; every other character is written (and expected) as it is:
//   yyyy  year, four digits        MM  month 01-12         dd  day 01-31
//   HH    hour 00-23               hh  hour 01-12          mm  minute 00-59     ss  second 00-59
// e.g. "HH:mm", "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd_HH:mm:ss".
std::string formatDate(SystemTime when, std::string_view pattern);

// Reads a text written in a pattern back into a time. Numeric fields take one digit up to the
// field's width ("9:05" reads as "HH:mm"); literal characters must match and the whole text must be
// used. Fields the pattern lacks take those of 2000-01-01 00:00:00 local time, so "HH:mm" gives
// that time of day on 2000-01-01. Out-of-range fields ("24:00", "2023-02-30") or any other mismatch
// give an empty optional.
std::optional<SystemTime> parseDate(std::string_view text, std::string_view pattern);

// printf-style formatting into a std::string ("%.2ld", "%02ld:%02ld", "%d.%d.%d.%d"). Texts go in as
// "%s" with c_str().
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace fnd
