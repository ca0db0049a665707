/*
 * Turns colour components into bytes and text.
 */
#include "platform/ui/color.h"

#include <cmath>
#include <cstdio>

namespace ui {

uint8_t Color::toByte(double v) {
  // Written as a negation so that NaN gives 0 too.
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(std::lround(v * 255));
}

std::string Color::describe() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X/%g", red8(), green8(), blue8(), alpha);
  return buf;
}

}  // namespace ui
