/*
 * Draws the wheel into an RGBA buffer: makeColorWheelImage() turns a pixel's offset from the
 * centre into an angle, snaps it near the pure colours, and hueToRgb() turns it into bytes. The
 * buffer starts zeroed, so skipped pixels stay transparent.
 */
#include "home/color_wheel.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace home {

namespace {

// Hue in degrees [0, 360) at full saturation and value, as 8-bit components.
void hueToRgb(double hue, uint8_t& r, uint8_t& g, uint8_t& b) {
  const double h = hue / 60.0;
  const int sector = static_cast<int>(std::floor(h)) % 6;
  // Position within the 60-degree sector: hue 90 gives sector 1 and f 0.5, hence (128, 255, 0).
  const double f = h - std::floor(h);
  const auto up = static_cast<uint8_t>(std::lround(255 * f));
  const auto down = static_cast<uint8_t>(std::lround(255 * (1 - f)));
  switch (sector) {
    case 0: r = 255, g = up, b = 0; break;
    case 1: r = down, g = 255, b = 0; break;
    case 2: r = 0, g = 255, b = up; break;
    case 3: r = 0, g = down, b = 255; break;
    case 4: r = up, g = 0, b = 255; break;
    default: r = 255, g = 0, b = down; break;
  }
}

}  // namespace

ui::ImagePtr makeColorWheelImage(int side) {
  if (side <= 0) return nullptr;
  std::vector<uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 0);
  const double c = side / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      if (std::hypot(dx, dy) > c) continue;  // outside the disc: transparent
      // Image y grows downward, hence -dy; due right gives 90, due left -90, which becomes 270.
      double hue = std::atan2(dx, -dy) * 180 / std::numbers::pi;
      if (hue < 0) hue += 360;
      for (double pure : {0.0, 120.0, 240.0, 360.0}) {
        // Red's band straddles the wrap: 358 snaps to 360, stored as 0.
        if (std::fabs(hue - pure) <= kPureBandDegrees) hue = pure == 360.0 ? 0 : pure;
      }
      uint8_t* p = &rgba[(static_cast<std::size_t>(y) * side + x) * 4];
      hueToRgb(hue, p[0], p[1], p[2]);
      p[3] = 255;
    }
  }
  return std::make_shared<ui::Image>(side, side, std::move(rgba), "circle_rgb1");
}

}  // namespace home
