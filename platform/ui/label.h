#pragma once
// Labels: text, colour, font, alignment, lines, fit-to-width. They take no touches by default.
#include <string>

#include "platform/ui/font.h"
#include "platform/ui/view.h"

namespace ui {

enum class TextAlignment { Left, Center, Right };

class Label : public View {
 public:
  explicit Label(const Rect& frame = {}) : View(frame) { setUserInteractionEnabled(false); }

  const std::string& text() const { return text_; }
  void setText(std::string t) { text_ = std::move(t); }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  // 0: as many lines as the text needs.
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int n) { lines_ = n; }
  bool adjustsFontSizeToFitWidth() const { return fitWidth_; }
  void setAdjustsFontSizeToFitWidth(bool f) { fitWidth_ = f; }
  double minimumScaleFactor() const { return minScale_; }
  void setMinimumScaleFactor(double s) { minScale_ = s; }

  // The font size the text shows with: smaller than the font's when fit-to-width shrinks a
  // one-line text to the label's width (not below the minimum scale factor).
  double displayedFontSize() const;
  Size sizeThatFits(Size size) const override;
  std::string shownText() const override { return text_; }

 private:
  std::string text_;
  Color textColor_ = Color::blackColor();
  Font font_;
  TextAlignment alignment_ = TextAlignment::Left;
  int lines_ = 1;
  bool fitWidth_ = false;
  double minScale_ = 0;
};

}  // namespace ui
