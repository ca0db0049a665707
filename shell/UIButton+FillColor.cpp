/*
 * Turns a plain colour into a button background, so each state can differ.
 */
#include "shell/UIButton+FillColor.h"

ui::ImagePtr imageWithColor(const ui::Color& color) { return ui::Image::imageWithColor(color, {1, 1}); }

void setBackgroundColor(ui::Button& button, const ui::Color& color, uint32_t state) {
  button.setBackgroundImage(imageWithColor(color), state);
}
