/*
 * Reads the colour of the single pixel under a point, with red, green and blue scaled by alpha, or
 * gives nothing when the point lies off the image.
 */
#include "platform/ui/image_color.h"

#include <cmath>

namespace ui {

std::optional<Color> colorAtPoint(const Image& image, Point point) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
  const double fx = std::floor(point.x), fy = std::floor(point.y);
  // Compared as doubles, so a huge coordinate never reaches the int casts.
  if (fx < 0 || fy < 0 || fx >= image.width() || fy >= image.height()) return std::nullopt;
  const Pixel p = image.pixelAt(static_cast<int>(fx), static_cast<int>(fy));
  // Premultiplied, rounded as an 8-bit drawing stores it.
  auto premultiplied = [&](uint8_t c) { return std::round(c * p.a / 255.0) / 255.0; };
  return Color::colorWithRed(premultiplied(p.r), premultiplied(p.g), premultiplied(p.b), p.a / 255.0);
}

}  // namespace ui
