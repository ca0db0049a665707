/*
 * Measures a label's text to find the font size it shows with and the size it needs.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>

namespace ui {

double Label::displayedFontSize() const {
  if (!fitWidth_ || lines_ != 1 || text_.empty()) return font_.pointSize;
  const double w = sizeOfText(text_, font_).width;
  if (w <= bounds().width() || w <= 0) return font_.pointSize;
  // Text 200 wide in a label 100 wide gives scale 0.5; a minimum of 0.7 would win and the text
  // stays too wide.
  const double scale = std::max(minScale_, bounds().width() / w);
  return font_.pointSize * scale;
}

Size Label::sizeThatFits(Size size) const {
  if (lines_ == 1) return sizeOfText(text_, font_);
  Size s = sizeOfText(text_, font_, size.width > 0 ? size.width : 0);
  if (lines_ > 0) s.height = std::min(s.height, std::ceil(lines_ * font_.lineHeight()));
  return s;
}

}  // namespace ui
