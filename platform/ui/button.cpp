/*
 * Keeps titles, colours and images in one map per kind, keyed by control state, and resolves them
 * through lookup() for the state the button is in. Whatever changes a map or the state ends in
 * refresh(), which copies the resolved title, colour and image into the label and image view.
 * Those two hold only copies; the maps are the source.
 */
#include "platform/ui/button.h"

#include <algorithm>

namespace ui {

Button::Button(const Rect& frame, ButtonType type)
    : Control(frame), type_(type), titleLabel_(std::make_shared<Label>()), imageView_(std::make_shared<ImageView>()) {
  // Stored before refresh() reads it. Types other than Custom take the tint colour as it is at
  // construction.
  titleColors_[ControlStateNormal] = type == ButtonType::Custom ? Color::whiteColor() : tintColor();
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setFont(Font::systemFontOfSize(type == ButtonType::Custom ? 18 : 15));
  refresh();
}

// For selected plus highlighted it tries the pair, selected, highlighted, then normal. An entry
// holding an empty title or a null image still counts as found and stops the search. The pointer
// refers into the map; null means no candidate had an entry.
template <class V>
const V* Button::lookup(const std::map<uint32_t, V>& m, uint32_t state) {
  // The exact state first, then selected or highlighted alone, then normal.
  for (uint32_t s : {state, state & ControlStateSelected, state & ControlStateHighlighted,
                     uint32_t(ControlStateNormal)}) {
    auto it = m.find(s);
    if (it != m.end()) return &it->second;
  }
  return nullptr;
}

void Button::setTitle(std::string title, uint32_t state) {
  titles_[state] = std::move(title);
  refresh();
}
void Button::setTitleColor(const Color& color, uint32_t state) {
  titleColors_[state] = color;
  refresh();
}
void Button::setImage(ImagePtr image, uint32_t state) {
  images_[state] = std::move(image);
  refresh();
}
void Button::setBackgroundImage(ImagePtr image, uint32_t state) {
  backgrounds_[state] = std::move(image);
  refresh();
}

// No fallback here: a state without its own entry gives an empty title even when the normal state
// has one.
std::string Button::titleForState(uint32_t state) const {
  auto it = titles_.find(state);
  return it == titles_.end() ? std::string() : it->second;
}
Color Button::titleColorForState(uint32_t state) const {
  auto it = titleColors_.find(state);
  return it == titleColors_.end() ? Color::clearColor() : it->second;
}
ImagePtr Button::imageForState(uint32_t state) const {
  auto it = images_.find(state);
  return it == images_.end() ? nullptr : it->second;
}
ImagePtr Button::backgroundImageForState(uint32_t state) const {
  auto it = backgrounds_.find(state);
  return it == backgrounds_.end() ? nullptr : it->second;
}

std::string Button::currentTitle() const {
  const auto* v = lookup(titles_, state());
  return v ? *v : std::string();
}
Color Button::currentTitleColor() const {
  const auto* v = lookup(titleColors_, state());
  // The constructor stores a normal colour and entries are never erased, so lookup() always finds
  // one.
  return v ? *v : Color::whiteColor();
}
ImagePtr Button::currentImage() const {
  const auto* v = lookup(images_, state());
  return v ? *v : nullptr;
}
ImagePtr Button::currentBackgroundImage() const {
  const auto* v = lookup(backgrounds_, state());
  return v ? *v : nullptr;
}

Label& Button::titleLabel() { return *titleLabel_; }
ImageView& Button::imageView() { return *imageView_; }

void Button::setEnabled(bool e) {
  // The base class goes first because refresh() reads state(), which has to be the new one.
  Control::setEnabled(e);
  refresh();
}
void Button::setSelected(bool s) {
  Control::setSelected(s);
  refresh();
}
void Button::setHighlighted(bool h) {
  Control::setHighlighted(h);
  refresh();
}

// The background image counts only when the current state resolves to no image of its own.
ImagePtr Button::shownImage() const {
  if (auto img = currentImage()) return img;
  return currentBackgroundImage();
}

// Ignores the offered size. Widths add up and the greater height wins: a 40 x 20 title with a 16 x
// 24 image gives 56 x 24. The background image is not measured.
Size Button::sizeThatFits(Size) const {
  const Size t = sizeOfText(currentTitle(), titleLabel_->font());
  const auto img = currentImage();
  const Size i = img ? img->size() : Size{};
  return {t.width + i.width, std::max(t.height, i.height)};
}

// Overwrites text, text colour or image set directly on the label or image view; the label's font
// and alignment are left alone.
void Button::refresh() {
  titleLabel_->setText(currentTitle());
  titleLabel_->setTextColor(currentTitleColor());
  imageView_->setImage(currentImage());
}

}  // namespace ui
