#pragma once
// Fonts and text measurement. Nothing is rendered, so measurement follows a fixed model of the
// system font that is close enough for layout: a character of 3 UTF-8 bytes or more (Chinese and
// other wide scripts) is one font size wide, any other character 0.55 of it (0.6 bold); a line is
// 1.2 font sizes high.
#include <string>
#include <string_view>

#include "platform/ui/geometry.h"

namespace ui {

struct Font {
  double pointSize = 17;
  bool bold = false;

  static Font systemFontOfSize(double size) { return {size, false}; }
  static Font boldSystemFontOfSize(double size) { return {size, true}; }
  double lineHeight() const { return pointSize * 1.2; }
  bool operator==(const Font&) const = default;
};

// The size of the text on one line.
Size sizeOfText(std::string_view text, const Font& font);
// The size of the text wrapped at maxWidth (at spaces where possible, else between characters);
// explicit line breaks start new lines.
Size sizeOfText(std::string_view text, const Font& font, double maxWidth);

// UTF-16 helpers: text ranges of text fields and text views count UTF-16 code units, as the phone's
// strings do, so screens can reason about lengths the same way.
struct Range {
  std::size_t location = 0, length = 0;
  bool operator==(const Range&) const = default;
};
std::size_t utf16Length(std::string_view utf8);
// Replaces the UTF-16 range of utf8 by replacement; a range beyond the end is clipped to it.
std::string replacingRange(std::string_view utf8, Range range, std::string_view replacement);

}  // namespace ui
