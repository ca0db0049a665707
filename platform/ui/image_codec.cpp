// JPEG (libjpeg-turbo) and PNG (libpng) encoding and decoding of images.
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/ui/image.h"

namespace ui {
namespace {

// Larger pictures than this are refused when decoding: nothing the application shows comes close,
// and a damaged header must not make us allocate gigabytes.
constexpr long kMaxDecodedPixels = 64L * 1024 * 1024;

bool isPng(std::span<const uint8_t> b) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

bool isJpeg(std::span<const uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

ImagePtr decodePng(std::span<const uint8_t> bytes) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return nullptr;
  if (img.width == 0 || img.height == 0 || long(img.width) * long(img.height) > kMaxDecodedPixels) {
    png_image_free(&img);
    return nullptr;
  }
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) {
    png_image_free(&img);
    return nullptr;
  }
  return std::make_shared<Image>(int(img.width), int(img.height), std::move(out));
}

ImagePtr decodeJpeg(std::span<const uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<unsigned long>::max()) return nullptr;
  tjhandle h = tjInitDecompress();
  if (!h) return nullptr;
  int w = 0, hgt = 0, subsamp = 0, colorspace = 0;
  ImagePtr result;
  if (tjDecompressHeader3(h, bytes.data(), bytes.size(), &w, &hgt, &subsamp, &colorspace) == 0 &&
      w > 0 && hgt > 0 && long(w) * long(hgt) <= kMaxDecodedPixels) {
    std::vector<uint8_t> out(std::size_t(w) * hgt * 4);
    // A truncated stream decodes with a warning only; the missing part stays grey, as on the phone.
    if (tjDecompress2(h, bytes.data(), bytes.size(), out.data(), w, 0, hgt, TJPF_RGBA, 0) == 0 ||
        tjGetErrorCode(h) == TJERR_WARNING) {
      result = std::make_shared<Image>(w, hgt, std::move(out));
    }
  }
  tjDestroy(h);
  return result;
}

}  // namespace

ImagePtr Image::imageWithData(std::span<const uint8_t> bytes) {
  if (isPng(bytes)) return decodePng(bytes);
  if (isJpeg(bytes)) return decodeJpeg(bytes);
  return nullptr;
}

std::vector<uint8_t> Image::jpegData(double quality) const {
  if (empty()) return {};
  tjhandle h = tjInitCompress();
  if (!h) return {};
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
  std::vector<uint8_t> out;
  if (tjCompress2(h, rgba_.data(), width_, 0, height_, TJPF_RGBA, &buf, &size, TJSAMP_420, q,
                  TJFLAG_ACCURATEDCT) == 0) {
    out.assign(buf, buf + size);
  }
  tjFree(buf);
  tjDestroy(h);
  return out;
}

std::vector<uint8_t> Image::pngData() const {
  if (empty()) return {};
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = width_;
  img.height = height_;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba_.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba_.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace ui
