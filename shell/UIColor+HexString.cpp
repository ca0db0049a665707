#include "shell/UIColor+HexString.h"

#include <string>

namespace {

// The text as UTF-16 units (lengths count them, as the phone's strings do); bytes that are not
// UTF-8 count one unit each.
std::u16string utf16(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += n;
  }
  return out;
}

// White space and line breaks: tab to carriage return, the space separators (space, no-break
// space, ogham space, the typographic spaces, narrow and medium spaces, ideographic space), next
// line and the line and paragraph separators.
bool isTrimmed(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads hexadecimal digits from the start of the pair and stops at the first other character.
int readPair(std::u16string_view pair) {
  int v = 0;
  for (char16_t c : pair) {
    const int d = hexDigit(c);
    if (d < 0) break;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

ui::Color colorWithHexString(std::string_view text, double alpha) {
  std::u16string s = utf16(text);
  std::size_t a = 0, b = s.size();
  while (a < b && isTrimmed(s[a])) ++a;
  while (b > a && isTrimmed(s[b - 1])) --b;
  s = s.substr(a, b - a);
  for (auto& c : s) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  }
  if (s.size() <= 5) return ui::Color::clearColor();
  std::u16string_view v = s;
  if (v.starts_with(u"0X")) v.remove_prefix(2);
  if (v.starts_with(u"#")) v.remove_prefix(1);
  if (v.size() != 6) return ui::Color::clearColor();
  return ui::Color::colorWithRed(readPair(v.substr(0, 2)) / 255.0, readPair(v.substr(2, 2)) / 255.0,
                                 readPair(v.substr(4, 2)) / 255.0, alpha);
}

ui::Color colorWithHexString(std::string_view text) { return colorWithHexString(text, 1.0); }
