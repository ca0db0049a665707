// Reading QR codes from pictures: the capture session's decoder, usable on its own.
//
// A picture is reduced to its luma (8 bits per pixel, rows top to bottom) and scanned for QR codes
// only; other symbologies (EAN, UPC, Code 128, ...) are never reported. Code contents are taken as
// raw bytes: bytes that form UTF-8 are passed unchanged, any other bytes are read as ISO-8859-1 and
// given as UTF-8, so every text handed out is valid UTF-8.
//
// A QrDecoder keeps one scanner and is not safe for use by two threads at once; make one per
// thread (the capture session keeps one per session and runs one frame at a time).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/image.h"

namespace svc {

// The luma of an RGBA picture (BT.601 weights, alpha ignored): width * height bytes.
std::vector<uint8_t> lumaOf(const ui::Image& picture);

// The texts of a byte string as the decoder hands them out (see above).
std::string textFromCodeBytes(std::string_view bytes);

class QrDecoder {
 public:
  QrDecoder();
  ~QrDecoder();
  QrDecoder(const QrDecoder&) = delete;
  QrDecoder& operator=(const QrDecoder&) = delete;

  // The texts of every QR code in the luma plane, in the scanner's order. A plane whose size does
  // not match width * height, or a side of 0, gives nothing.
  std::vector<std::string> scanLuma(std::span<const uint8_t> luma, int width, int height);
  // The same for a picture.
  std::vector<std::string> scan(const ui::Image& picture);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace svc
