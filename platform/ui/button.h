#pragma once
// Buttons: title, title colour, image and background image per state; the current values follow
// the state (highlighted, disabled, selected) and fall back to those of the normal state.
// Switch-like buttons are buttons whose selected state is the switch.
#include <map>
#include <memory>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui {

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
 public:
  explicit Button(const Rect& frame = {}, ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> buttonWithType(ButtonType type) { return std::make_shared<Button>(Rect{}, type); }

  ButtonType buttonType() const { return type_; }

  void setTitle(std::string title, uint32_t state);
  void setTitleColor(const Color& color, uint32_t state);
  void setImage(ImagePtr image, uint32_t state);
  void setBackgroundImage(ImagePtr image, uint32_t state);
  // The value set for exactly that state, or none.
  std::string titleForState(uint32_t state) const;
  Color titleColorForState(uint32_t state) const;
  ImagePtr imageForState(uint32_t state) const;
  ImagePtr backgroundImageForState(uint32_t state) const;

  // The values for the current state.
  std::string currentTitle() const;
  Color currentTitleColor() const;
  ImagePtr currentImage() const;
  ImagePtr currentBackgroundImage() const;

  // The label that shows the current title (its font and alignment may be set) and the image view
  // that shows the current image. Neither is part of subviews(): the button shows them itself.
  Label& titleLabel();
  ImageView& imageView();

  void setEnabled(bool e) override;
  void setSelected(bool s) override;
  void setHighlighted(bool h) override;

  std::string shownText() const override { return currentTitle(); }
  ImagePtr shownImage() const override;
  Size sizeThatFits(Size size) const override;

 private:
  template <class V>
  static const V* lookup(const std::map<uint32_t, V>& m, uint32_t state);
  void refresh();

  ButtonType type_;
  std::map<uint32_t, std::string> titles_;
  std::map<uint32_t, Color> titleColors_;
  std::map<uint32_t, ImagePtr> images_, backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
};

}  // namespace ui
