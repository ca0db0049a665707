// The colour wheel the colour-light screen samples ("circle_rgb1"): a disc whose hue is the angle
// clockwise from straight up (red up, green at 120 degrees, blue at 240), at full saturation and
// value; exact red, green and blue in a band of a few degrees around those three directions, so
// a tap near them gives the pure colour; transparent outside the disc.
#pragma once

#include "platform/ui/image.h"

namespace home {

inline constexpr int kColorWheelSide = 240;   // the wheel view's size in points, drawn at scale 1
inline constexpr double kPureBandDegrees = 3;

ui::ImagePtr makeColorWheelImage(int side = kColorWheelSide);

}  // namespace home
