/*
 * Turns key presses, taps and focus requests into edits of a UTF-8 string, asking a delegate
 * before each edit and announcing it afterwards. Insertion and deletion are both reduced to a
 * UTF-16 range plus a replacement and pass through replace(), which refuses unless the object is
 * the current first responder. Focus moves through becomeFirstResponder(), which makes the
 * previous holder resign before it installs itself. The keyboard is shown or hidden last,
 * according to who holds the focus once the callbacks have run.
 */
#include "platform/ui/text_field.h"

#include "platform/ui/keyboard.h"

namespace ui {
namespace {

// Gives up the current first responder, keeping the keyboard up for the next text input.
bool takeFocusFromCurrent(const Responder* next) {
  auto old = Responder::currentFirstResponder();
  if (!old || old.get() == next) return true;
  // h lives until the function returns, so it spans the whole resignFirstResponder() call; in
  // there nobody holds the focus for a moment and the old holder reaches Keyboard::hide().
  Keyboard::Handover h;
  return old->resignFirstResponder();
}

}  // namespace

// Works on code points, so a combining accent is a character of its own. For "a" followed by
// U+1F600 (five bytes, n = 3) the scan steps back over three continuation bytes, finds 0xF0 and
// gives {1, 2}.
Range lastCharacterRange(std::string_view s) {
  const std::size_t n = utf16Length(s);
  if (n == 0) return {0, 0};
  // A character beyond U+FFFF takes two UTF-16 units, and its UTF-8 form starts with 0xF0-0xF7.
  std::size_t i = s.size();
  while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
  const bool pair = i > 0 && static_cast<unsigned char>(s[i - 1]) >= 0xF0;
  // The n >= 2 test keeps the unsigned n - 2 from wrapping around.
  return pair && n >= 2 ? Range{n - 2, 2} : Range{n - 1, 1};
}

// Null just empties the slot. Setting the same view again works, because v keeps it alive while it
// is taken out and added back.
void TextField::setLeftView(std::shared_ptr<View> v) {
  if (leftView_) leftView_->removeFromSuperview();
  leftView_ = std::move(v);
  if (leftView_) addSubview(leftView_);
  layoutAccessories();
}

void TextField::setRightView(std::shared_ptr<View> v) {
  if (rightView_) rightView_->removeFromSuperview();
  rightView_ = std::move(v);
  if (rightView_) addSubview(rightView_);
  layoutAccessories();
}

void TextField::setLeftViewMode(TextFieldViewMode m) {
  leftMode_ = m;
  layoutAccessories();
}

void TextField::setRightViewMode(TextFieldViewMode m) {
  rightMode_ = m;
  layoutAccessories();
}

// Visibility depends on isFirstResponder(), so both focus methods call this after the focus has
// changed, not before.
void TextField::layoutAccessories() {
  const bool editing = isFirstResponder();
  auto shown = [editing](TextFieldViewMode m) {
    return m == TextFieldViewMode::Always || (m == TextFieldViewMode::WhileEditing && editing) ||
           (m == TextFieldViewMode::UnlessEditing && !editing);
  };
  const Rect b = bounds();
  if (leftView_) {
    // An accessory keeps its own size and is centred vertically: 20 high in a field 40 high, it
    // starts 10 below the top.
    const Size s = leftView_->bounds().size;
    leftView_->setFrame({b.minX(), b.minY() + (b.height() - s.height) / 2, s.width, s.height});
    leftView_->setHidden(!shown(leftMode_));
  }
  if (rightView_) {
    const Size s = rightView_->bounds().size;
    rightView_->setFrame({b.maxX() - s.width, b.minY() + (b.height() - s.height) / 2, s.width, s.height});
    rightView_->setHidden(!shown(rightMode_));
  }
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // A delegate or action handler may drop the last outside reference to the field; keep holds it
  // until the method ends. This needs a field owned by a shared_ptr.
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  if (!takeFocusFromCurrent(this)) return false;
  setFirstResponder(keep);
  layoutAccessories();
  // The weak delegate is locked afresh, since the callbacks before this point may have released or
  // replaced it.
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidBegin);
  // A handler may already have resigned the focus, and then the keyboard must not come up.
  if (isFirstResponder()) Keyboard::show();
  return true;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = shared_from_this();
  // Cleared before the callbacks, so they see the field as no longer editing and a nested resign
  // returns at once.
  setFirstResponder(nullptr);
  layoutAccessories();
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(ControlEventEditingDidEnd);
  // If a handler gave the focus to another responder, the keyboard stays up for it.
  if (!currentFirstResponder()) Keyboard::hide();
  return true;
}

bool TextField::replace(Range range, const std::string& replacement) {
  if (!isFirstResponder()) return false;
  auto keep = shared_from_this();
  // The delegate is asked while text_ still has the old value, which is what range refers to. A
  // refusal changes nothing and sends no event.
  if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, range, replacement)) return false;
  text_ = replacingRange(text_, range, replacement);
  sendActionsForControlEvents(ControlEventEditingChanged);
  return true;
}

// Text goes in at the end: for "abc" the range is {3, 0}.
bool TextField::insertText(const std::string& text) { return replace({utf16Length(text_), 0}, text); }

bool TextField::deleteBackward() {
  if (text_.empty()) return false;
  return replace(lastCharacterRange(text_), "");
}

bool TextField::returnKey() {
  if (!isFirstResponder()) return false;
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return false;
  sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
  return true;
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event) {
  auto keep = shared_from_this();
  Control::touchesEnded(touches, event);
  if (!touches.empty() && isEnabled() && bounds().contains(touches.front()->locationInView(this))) {
    becomeFirstResponder();
  }
}

void TextField::describeSelf(std::string& out) const {
  if (!text_.empty()) out += " text=\"" + (secure_ ? std::string(text_.size(), '*') : text_) + "\"";
  if (!placeholder_.empty()) out += " placeholder=\"" + placeholder_ + "\"";
  if (isFirstResponder()) out += " editing";
  if (!isEnabled()) out += " disabled";
}

// Follows the text field's order of steps, but sends no control events, as a TextView is a View
// and not a Control.
bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
  if (!takeFocusFromCurrent(this)) return false;
  setFirstResponder(keep);
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
  if (isFirstResponder()) Keyboard::show();
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = shared_from_this();
  setFirstResponder(nullptr);
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
  if (!currentFirstResponder()) Keyboard::hide();
  return true;
}

bool TextView::replace(Range range, const std::string& replacement) {
  if (!isFirstResponder()) return false;
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->shouldChangeTextInRange(*this, range, replacement)) return false;
  text_ = replacingRange(text_, range, replacement);
  // The delegate takes the place of the editing-changed event here, and is told once text_ holds
  // the new value.
  if (auto d = delegate()) d->textViewDidChange(*this);
  return true;
}

bool TextView::insertText(const std::string& text) { return replace({utf16Length(text_), 0}, text); }

bool TextView::deleteBackward() {
  if (text_.empty()) return false;
  return replace(lastCharacterRange(text_), "");
}

void TextView::touchesEnded(const TouchSet& touches, const Event&) {
  if (!touches.empty() && bounds().contains(touches.front()->locationInView(this))) becomeFirstResponder();
}

}  // namespace ui
