#pragma once
// Pictures for the QR capture: codes as a camera would see them, drawn black on white.
//   qrPicture   a QR code of the bytes (8-bit mode, error correction M), `scale` pixels per
//               module, with the 4-module quiet zone; null when the bytes do not fit a code
//   ean13Picture a drawn EAN-13 bar code of 12 digits (the check digit is computed)
//   blankFrame  a plain grey frame
//   onFrame     a picture centred on a white frame of the given size (a camera frame)
#include <string>
#include <string_view>

#include "platform/ui/image.h"

namespace testkit {

ui::ImagePtr qrPicture(std::string_view bytes, int scale = 4);
ui::ImagePtr ean13Picture(std::string_view twelveDigits, int scale = 3);
ui::ImagePtr blankFrame(int width, int height, uint8_t grey = 200);
ui::ImagePtr onFrame(const ui::Image& picture, int width, int height);

}  // namespace testkit
