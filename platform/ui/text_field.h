#pragma once
// Text fields and text views: text typed through the keyboard path (the delegate is asked first,
// then the text changes and editing-changed is sent), focus (first responder) and the keyboard.
#include <memory>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"

namespace ui {

class TextField;
class TextView;

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual bool textFieldShouldReturn(TextField&) { return true; }
  virtual bool shouldChangeCharactersInRange(TextField&, Range, const std::string& /*replacement*/) { return true; }
};

class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool shouldChangeTextInRange(TextView&, Range, const std::string& /*replacement*/) { return true; }
  virtual void textViewDidChange(TextView&) {}
};

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress, DecimalPad };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control {
 public:
  explicit TextField(const Rect& frame = {}) : Control(frame) {}

  const std::string& text() const { return text_; }
  // Setting the text in code sends no event and asks no delegate, as on the phone.
  void setText(std::string t) { text_ = std::move(t); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
  const Color& placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(const Color& c) { placeholderColor_ = c; }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool s) { secure_ = s; }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
  bool isEditing() const { return isFirstResponder(); }

  // Accessory views sit inside the field at its left and right edges and take touches.
  const std::shared_ptr<View>& leftView() const { return leftView_; }
  void setLeftView(std::shared_ptr<View> v);
  TextFieldViewMode leftViewMode() const { return leftMode_; }
  void setLeftViewMode(TextFieldViewMode m);
  const std::shared_ptr<View>& rightView() const { return rightView_; }
  void setRightView(std::shared_ptr<View> v);
  TextFieldViewMode rightViewMode() const { return rightMode_; }
  void setRightViewMode(TextFieldViewMode m);

  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // The keyboard's keys (the first responder's keyboard sends them). Each returns false when the
  // delegate refused the change or the field is not being edited.
  bool insertText(const std::string& text);
  bool deleteBackward();
  // The return key: asks textFieldShouldReturn; when it agrees, editing-did-end-on-exit is sent.
  bool returnKey();

  void touchesEnded(const TouchSet& touches, const Event& event) override;
  std::string shownText() const override { return text_.empty() ? placeholder_ : text_; }

 protected:
  void describeSelf(std::string& out) const override;

 private:
  bool replace(Range range, const std::string& replacement);
  void layoutAccessories();
  std::string text_, placeholder_;
  Color placeholderColor_ = Color::colorWithWhite(0.7);
  Font font_;
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Left;
  bool secure_ = false;
  KeyboardType keyboardType_ = KeyboardType::Default;
  std::shared_ptr<View> leftView_, rightView_;
  TextFieldViewMode leftMode_ = TextFieldViewMode::Never, rightMode_ = TextFieldViewMode::Never;
  std::weak_ptr<TextFieldDelegate> delegate_;
};

class TextView : public View {
 public:
  explicit TextView(const Rect& frame = {}) : View(frame) {}

  const std::string& text() const { return text_; }
  void setText(std::string t) { text_ = std::move(t); }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  bool isEditable() const { return editable_; }
  void setEditable(bool e) { editable_ = e; }
  void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }

  bool canBecomeFirstResponder() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool insertText(const std::string& text);
  bool deleteBackward();

  // A text view keeps the touches that land on it (a tap focuses it).
  void touchesBegan(const TouchSet&, const Event&) override {}
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  std::string shownText() const override { return text_; }

 private:
  bool replace(Range range, const std::string& replacement);
  std::string text_;
  Font font_ = Font::systemFontOfSize(12);
  Color textColor_ = Color::blackColor();
  bool editable_ = true;
  std::weak_ptr<TextViewDelegate> delegate_;
};

// The UTF-16 range of the last character of s (empty at location 0 when s is empty).
Range lastCharacterRange(std::string_view s);

}  // namespace ui
