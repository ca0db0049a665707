// The colour of one pixel of an image, as a colour wheel reads it: the pixel under the point (the
// point floors to a pixel), its red, green, blue and alpha each an 8-bit value over 255, the colour
// components premultiplied by alpha (as a one-pixel RGBA drawing gives them). A point outside
// [0, width) x [0, height) gives nothing.
#pragma once

#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace ui {

std::optional<Color> colorAtPoint(const Image& image, Point point);

}  // namespace ui
