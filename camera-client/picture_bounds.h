// The largest picture a camera of this system sends: 2304 x 1296, the size the live video loop's
// picture buffers are made for. A JPEG picture that announces more pixels in its header is
// forged or broken, and is refused before anything is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ui/image.h"

namespace camera_picture {

constexpr long kMaxPixels = 2304L * 1296L;

// True when the bytes' header announces a picture of more than kMaxPixels (a header that cannot
// be read announces nothing: false).
inline bool announcesTooManyPixels(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  if (!ui::Image::sizeOfData(std::span<const uint8_t>(data, size), &width, &height)) return false;
  return static_cast<long>(width) * height > kMaxPixels;
}

}  // namespace camera_picture
