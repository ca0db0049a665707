// Value: the one JSON value type of the whole application, and the one set of rules for reading,
// comparing, parsing and writing it.
//
// Everything that comes from the cloud, is filled from it or is sent to it is a Value. Kinds are kept
// as received: a number stays a number and a text stays a text, so an id that arrives as the text
// "3" never matches a record whose id is the number 3.
//
// Reading "as" something (asInt, asInt64, asBool, asDouble, asString) never fails and never throws:
//   number  -> its integer part (truncated toward zero; saturated at the target's limits; NaN 0)
//   text    -> its leading number: optional blanks, an optional sign, then digits ("12abc" 12,
//              " -5" -5, "3.9" 3, "abc" 0); saturated at the target's limits
//   boolean -> 1 / 0
//   null, array, object -> 0 (false, "")
// asBool: a number is true when not zero; a text is true when, after blanks, an optional sign and
// any zeros, it starts with a digit 1-9 or one of Y y T t ("YES", "true", "007" true; "0", "no",
// "" false).
// asDouble: a text gives its leading decimal number ("2.5kg" 2.5, "1e3" 1000, "abc" 0).
// asString: a text as it is; a number written as serialise() writes it; a boolean "1" / "0";
// anything else "".
//
// Equality (isEqual): same kind and same value. Numbers compare by exact value whatever their
// representation (the unsigned 49, the integer 49 and the floating-point 49.0 are equal; 2^63 as an
// unsigned never equals a floating-point neighbour it would round to). A number never equals a text,
// and a boolean is a kind of its own. Objects are equal when they hold the same keys with equal
// values, in any order. Use isEqual, not operator==, wherever ids or values are matched.
//
// Parsing never throws: damaged input (bad syntax, invalid UTF-8, nesting deeper than
// kMaxParseDepth, trailing bytes) gives an empty optional.
//
// Serialising writes UTF-8 JSON, pretty-printed (two-blank indent, "key" : value) or compact. A
// floating-point number holding a whole value is written as an integer ("49", not "49.0"): screens
// keep slider values as floating point and the host expects whole numbers. A non-finite number or
// a text that is not valid UTF-8 cannot be written: serialise() then gives an empty optional and the
// caller sends nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fnd {

using Value = nlohmann::ordered_json;

// Deeper nesting than this is treated as damage by parse(); nothing the application exchanges comes
// close, and the bound keeps hostile input from exhausting the stack of later recursive walks.
inline constexpr int kMaxParseDepth = 128;

int asInt(const Value& v);
int64_t asInt64(const Value& v);
bool asBool(const Value& v);
double asDouble(const Value& v);
std::string asString(const Value& v);

// The same readers on a text, for numbers typed or shown as text.
int intFromText(std::string_view text);
int64_t int64FromText(std::string_view text);
bool boolFromText(std::string_view text);
double doubleFromText(std::string_view text);

bool isEqual(const Value& a, const Value& b);

// Looks up a key of an object (or an index of an array). Anything missing, or a lookup in something
// that is not an object (array), gives a null Value, so chains of lookups in a damaged message
// simply yield null.
const Value& lookup(const Value& v, std::string_view key);
const Value& lookup(const Value& v, std::size_t index);

std::optional<Value> parse(std::string_view text);
std::optional<Value> parse(std::span<const uint8_t> bytes);

enum class Layout { Pretty, Compact };
std::optional<std::string> serialise(const Value& v, Layout layout = Layout::Pretty);

}  // namespace fnd
