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

// The length is tested first, so a buffer under eight bytes never reaches the compare.
bool isPng(std::span<const uint8_t> b) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

bool isJpeg(std::span<const uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// Goes through libpng's simplified API: the begin call parses only the header, so the size can be
// judged before the pixel buffer is allocated.
ImagePtr decodePng(std::span<const uint8_t> bytes) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return nullptr;
  // A picture of 8192 x 8192 is exactly at the limit and passes; its RGBA buffer takes 256 MiB.
  if (img.width == 0 || img.height == 0 || long(img.width) * long(img.height) > kMaxDecodedPixels) {
    png_image_free(&img);
    return nullptr;
  }
  // Must come after the begin call, which fills in the file's own format, and before
  // PNG_IMAGE_SIZE, which counts channels from it. libpng then converts grey, palette or 16-bit
  // input to this layout.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(img));
  // Row stride 0 means rows without padding, which the Image constructor needs: it empties the
  // picture if the buffer is not exactly width * height * 4 bytes.
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) {
    png_image_free(&img);
    return nullptr;
  }
  return std::make_shared<Image>(int(img.width), int(img.height), std::move(out));
}

ImagePtr decodeJpeg(std::span<const uint8_t> bytes) {
  // The library takes the length as unsigned long, which is 32 bits on some platforms; a longer
  // buffer would be cut silently.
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

// Applies no pixel limit, so callers that go on to decode must set their own. The outputs are
// written only on success.
bool pngSize(std::span<const uint8_t> bytes, int* width, int* height) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return false;
  const bool ok = img.width > 0 && img.height > 0 && img.width <= uint32_t(std::numeric_limits<int>::max()) &&
                  img.height <= uint32_t(std::numeric_limits<int>::max());
  if (ok) {
    *width = int(img.width);
    *height = int(img.height);
  }
  // No finish call follows here to release the reader's state, so it is released by hand on both
  // outcomes.
  png_image_free(&img);
  return ok;
}

// The caller owns the handle and must already have checked that the length fits an unsigned long.
bool jpegSize(tjhandle h, std::span<const uint8_t> bytes, int* width, int* height) {
  int w = 0, hgt = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(h, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &hgt, &subsamp,
                          &colorspace) != 0 ||
      w <= 0 || hgt <= 0)
    return false;
  *width = w;
  *height = hgt;
  return true;
}

}  // namespace

bool Image::sizeOfData(std::span<const uint8_t> bytes, int* width, int* height) {
  if (!width || !height) return false;
  if (isPng(bytes)) return pngSize(bytes, width, height);
  if (!isJpeg(bytes) || bytes.size() > std::numeric_limits<unsigned long>::max()) return false;
  tjhandle h = tjInitDecompress();
  if (!h) return false;
  const bool ok = jpegSize(h, bytes, width, height);
  tjDestroy(h);
  return ok;
}

ImagePtr Image::imageWithDataScaled(std::span<const uint8_t> bytes, Size atLeast, long maxPixels) {
  if (isPng(bytes)) {
    int w = 0, hgt = 0;
    // maxPixels is tested on the header alone; decodePng then parses the header again and also
    // applies kMaxDecodedPixels.
    if (!pngSize(bytes, &w, &hgt) || long(w) * long(hgt) > maxPixels) return nullptr;
    return decodePng(bytes);
  }
  if (!isJpeg(bytes) || bytes.size() > std::numeric_limits<unsigned long>::max()) return nullptr;
  tjhandle h = tjInitDecompress();
  if (!h) return nullptr;
  ImagePtr result;
  int w = 0, hgt = 0;
  if (jpegSize(h, bytes, &w, &hgt)) {
    // The decoder's scales from the smallest up: the first that keeps atLeast is taken.
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    // Full size is the fallback, so a picture already smaller than atLeast is decoded as it is and
    // never enlarged.
    tjscalingfactor chosen{1, 1};
    double chosenRatio = 1.0;
    for (int i = 0; factors && i < count; ++i) {
      const double ratio = double(factors[i].num) / factors[i].denom;
      if (ratio > 1.0 || ratio < 1.0 / 8) continue;
      // Both sides must reach atLeast, and the lowest ratio wins whatever order the list has. For
      // 4000 x 3000 and atLeast 600 x 400, 1/8 gives 500 x 375 and fails, so 1/4 with 1000 x 750
      // is taken.
      if (TJSCALED(w, factors[i]) >= atLeast.width && TJSCALED(hgt, factors[i]) >= atLeast.height &&
          ratio < chosenRatio) {
        chosen = factors[i];
        chosenRatio = ratio;
      }
    }
    // The decoder is not told the factor: it works it out from the width and height passed to it,
    // so these must be rounded by the same macro.
    const int sw = TJSCALED(w, chosen), sh = TJSCALED(hgt, chosen);
    if (sw > 0 && sh > 0 && long(sw) * long(sh) <= maxPixels) {
      std::vector<uint8_t> out(std::size_t(sw) * sh * 4);
      // Whole streams only: a cut or damaged one is refused rather than shown half grey.
      if (tjDecompress2(h, bytes.data(), static_cast<unsigned long>(bytes.size()), out.data(), sw, 0, sh, TJPF_RGBA,
                        TJFLAG_STOPONWARNING) == 0)
        result = std::make_shared<Image>(sw, sh, std::move(out));
    }
  }
  tjDestroy(h);
  return result;
}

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
  // Quality 0.85 becomes 85; 0 is raised to 1, the lowest the library accepts, and anything above
  // 1 ends at 100.
  const int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
  std::vector<uint8_t> out;
  // A video picture is compressed from its packed RGB as it is.
  const bool packed = packedRgb();
  // With buf null the library allocates the output itself, hence the tjFree below. Choosing rgb()
  // here also keeps a packed picture from building and holding its RGBA copy; for other images the
  // alpha is dropped.
  if (tjCompress2(h, packed ? rgb().data() : rgba().data(), width_, 0, height_, packed ? TJPF_RGB : TJPF_RGBA, &buf,
                  &size, TJSAMP_420, q,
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
  const auto& pixels = rgba();
  // The null buffer makes this a measuring pass that only sets size. The second call takes size as
  // the capacity and sets it to the bytes written, to which the buffer is then trimmed.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace ui
