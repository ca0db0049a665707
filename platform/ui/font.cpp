#include "platform/ui/font.h"

#include <algorithm>
#include <vector>

namespace ui {
namespace {

// Length in bytes of the UTF-8 sequence that starts with b (1 for a stray byte).
std::size_t seqLen(unsigned char b) {
  if (b >= 0xF0 && b <= 0xF7) return 4;
  if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
  if (b >= 0xC0) return 2;
  return 1;
}

double charWidth(std::size_t bytes, const Font& f) {
  return bytes >= 3 ? f.pointSize : f.pointSize * (f.bold ? 0.6 : 0.55);
}

}  // namespace

Size sizeOfText(std::string_view text, const Font& font) {
  return sizeOfText(text, font, 0);
}

Size sizeOfText(std::string_view text, const Font& font, double maxWidth) {
  if (text.empty()) return {0, 0};
  double widest = 0, line = 0, sinceSpace = 0;
  int lines = 1;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = std::min(seqLen(static_cast<unsigned char>(text[i])), text.size() - i);
    if (text[i] == '\n') {
      widest = std::max(widest, line);
      line = sinceSpace = 0;
      ++lines;
      i += n;
      continue;
    }
    const double w = charWidth(n, font);
    if (maxWidth > 0 && line + w > maxWidth && line > 0) {
      // Wrap: the word in progress moves to the next line when it fits there.
      const bool moveWord = sinceSpace > 0 && sinceSpace < line && sinceSpace + w <= maxWidth;
      widest = std::max(widest, moveWord ? line - sinceSpace : line);
      line = moveWord ? sinceSpace : 0;
      ++lines;
    }
    line += w;
    sinceSpace = text[i] == ' ' ? 0 : sinceSpace + w;
    i += n;
  }
  widest = std::max(widest, line);
  return {std::ceil(widest), std::ceil(lines * font.lineHeight())};
}

std::size_t utf16Length(std::string_view s) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = std::min(seqLen(static_cast<unsigned char>(s[i])), s.size() - i);
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

std::string replacingRange(std::string_view s, Range range, std::string_view replacement) {
  // Byte offset of a UTF-16 position; a position inside a surrogate pair rounds up past it.
  auto offset = [&](std::size_t unit) {
    std::size_t units = 0, i = 0;
    while (i < s.size() && units < unit) {
      const std::size_t n = std::min(seqLen(static_cast<unsigned char>(s[i])), s.size() - i);
      units += n == 4 ? 2 : 1;
      i += n;
    }
    return i;
  };
  const std::size_t from = offset(range.location);
  const std::size_t to = std::max(from, offset(range.location + range.length));
  std::string out(s.substr(0, from));
  out += replacement;
  out += s.substr(to);
  return out;
}

}  // namespace ui
