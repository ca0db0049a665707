#include "platform/services/qr_decoder.h"

#include <zbar.h>

#include "platform/foundation/text.h"

namespace svc {

std::vector<uint8_t> lumaOf(const ui::Image& picture) {
  const int w = picture.width(), h = picture.height();
  std::vector<uint8_t> luma(std::size_t(w) * std::size_t(h));
  const uint8_t* p = picture.rgba().data();
  for (std::size_t i = 0; i < luma.size(); ++i, p += 4) {
    // Fixed-point BT.601: 0.299 R + 0.587 G + 0.114 B.
    luma[i] = uint8_t((77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8);
  }
  return luma;
}

std::string textFromCodeBytes(std::string_view bytes) {
  if (fnd::isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

struct QrDecoder::Impl {
  zbar::zbar_image_scanner_t* scanner = nullptr;
};

QrDecoder::QrDecoder() : impl_(std::make_unique<Impl>()) {
  impl_->scanner = zbar::zbar_image_scanner_create();
  // Every symbology off, then QR alone, in binary mode: without it the scanner re-encodes the
  // bytes by a charset it guesses, and a code's text would not arrive as it was written.
  zbar::zbar_image_scanner_set_config(impl_->scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(impl_->scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::zbar_image_scanner_set_config(impl_->scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
}

QrDecoder::~QrDecoder() {
  if (impl_->scanner) zbar::zbar_image_scanner_destroy(impl_->scanner);
}

std::vector<std::string> QrDecoder::scanLuma(std::span<const uint8_t> luma, int width, int height) {
  std::vector<std::string> texts;
  if (width <= 0 || height <= 0 || luma.size() != std::size_t(width) * std::size_t(height)) {
    return texts;
  }
  zbar::zbar_image_t* image = zbar::zbar_image_create();
  zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(image, unsigned(width), unsigned(height));
  // The scanner only reads the plane; no cleanup handler, the span outlives the image.
  zbar::zbar_image_set_data(image, luma.data(), luma.size(), nullptr);
  if (zbar::zbar_scan_image(impl_->scanner, image) > 0) {
    for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image); s;
         s = zbar::zbar_symbol_next(s)) {
      if (zbar::zbar_symbol_get_type(s) != zbar::ZBAR_QRCODE) continue;
      texts.push_back(textFromCodeBytes(
          std::string_view(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s))));
    }
  }
  zbar::zbar_image_destroy(image);
  return texts;
}

std::vector<std::string> QrDecoder::scan(const ui::Image& picture) {
  if (picture.empty()) return {};
  auto luma = lumaOf(picture);
  return scanLuma(luma, picture.width(), picture.height());
}

}  // namespace svc
