#pragma once
// Flat colours per button state: a 1 x 1 image of the colour as the state's background image.
#include <cstdint>

#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"

ui::ImagePtr imageWithColor(const ui::Color& color);
void setBackgroundColor(ui::Button& button, const ui::Color& color, uint32_t state);
