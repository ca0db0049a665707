#include "platform/ui/image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace ui {
namespace {

std::mutex resourcesMutex;
std::filesystem::path resourcesPath;

uint8_t clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

void setResourcesFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(resourcesMutex);
  resourcesPath = folder;
}

std::filesystem::path resourcesFolder() {
  std::lock_guard lock(resourcesMutex);
  return resourcesPath;
}

Image::Image(int width, int height, std::vector<uint8_t> rgba, std::string name)
    : width_(width), height_(height), rgba_(std::move(rgba)), name_(std::move(name)) {
  if (width_ <= 0 || height_ <= 0 ||
      rgba_.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4) {
    width_ = height_ = 0;
    rgba_.clear();
  }
}

ImagePtr Image::imageNamed(const std::string& name) {
  const auto folder = resourcesFolder();
  if (!name.empty() && !folder.empty() && name.find("..") == std::string::npos) {
    for (const char* suffix : {"", ".png", "@2x.png", ".jpg"}) {
      const auto file = folder / (name + suffix);
      std::error_code ec;
      if (!std::filesystem::is_regular_file(file, ec)) continue;
      if (auto img = imageWithContentsOfFile(file)) {
        return std::make_shared<Image>(img->width_, img->height_, img->rgba_, name);
      }
    }
  }
  return std::make_shared<Image>(0, 0, std::vector<uint8_t>{}, name);
}

ImagePtr Image::imageWithContentsOfFile(const std::filesystem::path& file) {
  // Only a regular file is read: a folder opens as a stream whose first read throws.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return nullptr;
  }
  return imageWithData(bytes);
}

namespace {

// n packed RGB pixels to RGBA, opaque. Four bytes are moved at a time: all but the last pixel
// read one byte of the next pixel, which the alpha then covers.
void rgbToRgbaScalar(const uint8_t* rgb, uint8_t* rgba, std::size_t n) {
  if (n == 0) return;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    uint32_t v;
    std::memcpy(&v, rgb + i * 3, 4);
    if constexpr (std::endian::native == std::endian::little) {
      v |= 0xFF000000u;
    } else {
      v = (v & 0xFFFFFF00u) | 0xFFu;
    }
    std::memcpy(rgba + i * 4, &v, 4);
  }
  uint8_t* last = rgba + (n - 1) * 4;
  const uint8_t* from = rgb + (n - 1) * 3;
  last[0] = from[0];
  last[1] = from[1];
  last[2] = from[2];
  last[3] = 255;
}

#if defined(__x86_64__) || defined(__i386__)
#define UI_HAVE_AVX2 1
// Eight pixels a step: each 128-bit half loads the 12 bytes of four pixels (the lower half from
// the first pixel, the upper half from 8 bytes in, so no load passes the eighth pixel's last
// byte) and one byte shuffle spreads them over 16, the alpha or-ed in. A video picture is
// converted at memory speed; the rest of the row goes the scalar way.
__attribute__((target("avx2"))) void rgbToRgbaAvx2(const uint8_t* rgb, uint8_t* rgba, std::size_t n) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(rgb + 3 * i + 8),
                                          reinterpret_cast<const __m128i*>(rgb + 3 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + 4 * i),
                        _mm256_or_si256(_mm256_shuffle_epi8(v, spread), alpha));
  }
  rgbToRgbaScalar(rgb + 3 * i, rgba + 4 * i, n - i);
}
#endif

bool haveAvx2() {
#if defined(UI_HAVE_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

void rgbToRgba(const uint8_t* rgb, uint8_t* rgba, std::size_t n) { rgb24ToRgba(rgb, rgba, n); }

}  // namespace

bool rgb24ToRgba(const uint8_t* rgb, uint8_t* rgba, std::size_t n, RgbaCopy form) {
  if (form == RgbaCopy::Plain || (form == RgbaCopy::Best && !haveAvx2())) {
    rgbToRgbaScalar(rgb, rgba, n);
    return true;
  }
  if (!haveAvx2()) return false;
#if defined(UI_HAVE_AVX2)
  rgbToRgbaAvx2(rgb, rgba, n);
#endif
  return true;
}

namespace {

bool rgb24Fits(std::span<const uint8_t> rgb, int width, int height, std::size_t* pixels) {
  if (width <= 0 || height <= 0) return false;
  *pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  return rgb.size() >= *pixels * 3;
}

}  // namespace

ImagePtr Image::fromRGB24(std::span<const uint8_t> rgb, int width, int height) {
  std::size_t n = 0;
  if (!rgb24Fits(rgb, width, height, &n)) return nullptr;
  std::vector<uint8_t> out(n * 4);
  rgbToRgba(rgb.data(), out.data(), n);
  return std::make_shared<Image>(width, height, std::move(out));
}

const std::vector<uint8_t>& Image::rgba() const {
  if (rgb_.bytes) {
    std::call_once(rgbaMade_, [this] {
      const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
      rgba_.resize(n * 4);
      rgbToRgba(rgb_.bytes.get(), rgba_.data(), n);
    });
  }
  return rgba_;
}

std::span<const uint8_t> Image::rgb() const {
  if (!rgb_.bytes) return {};
  return {rgb_.bytes.get(), static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3};
}

// Storage given back by the deleters of the recycler's pictures. The deleters hold it weakly: a
// picture that outlives its recycler just frees its storage.
struct ImageRecycler::Storage {
  explicit Storage(std::size_t keep) : keep(keep) {}
  const std::size_t keep;
  std::mutex m;
  std::vector<Image::RgbBlock> free;  // the most recently given back last
  long recycled = 0;

  // The latest given back that holds `bytes` (likeliest still in the cache), else a new one.
  Image::RgbBlock take(std::size_t bytes) {
    {
      std::lock_guard<std::mutex> g(m);
      for (auto pick = free.rbegin(); pick != free.rend(); ++pick) {
        if (pick->capacity < bytes) continue;
        Image::RgbBlock block = std::move(*pick);
        free.erase(std::next(pick).base());
        ++recycled;
        return block;
      }
    }
    // Not zero-filled: every byte a picture shows is written before anyone reads it.
    return {std::unique_ptr<uint8_t[]>(new uint8_t[bytes]), bytes};
  }
  // A block too small for later pictures ages out as the others come back.
  void giveBack(Image::RgbBlock block) {
    std::lock_guard<std::mutex> g(m);
    free.push_back(std::move(block));
    if (free.size() > keep) free.erase(free.begin());
  }
};

ImageRecycler::ImageRecycler(std::size_t keep) : storage_(std::make_shared<Storage>(keep)) {}

ImagePtr ImageRecycler::fromRGB24(std::span<const uint8_t> rgb, int width, int height) {
  std::size_t n = 0;
  if (!rgb24Fits(rgb, width, height, &n)) return nullptr;
  return packedRgb(n * 3, [&](uint8_t* out, std::size_t, int* w, int* h) {
    std::memcpy(out, rgb.data(), n * 3);
    *w = width;
    *h = height;
    return true;
  });
}

ImagePtr ImageRecycler::packedRgb(std::size_t capacity, const Fill& fill) {
  if (capacity == 0) return nullptr;
  Image::RgbBlock block = storage_->take(capacity);
  int width = 0, height = 0;
  if (!fill(block.bytes.get(), capacity, &width, &height) || width <= 0 || height <= 0 ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > capacity / 3) {
    storage_->giveBack(std::move(block));
    return nullptr;
  }
  auto* image = new Image;
  image->width_ = width;
  image->height_ = height;
  image->rgb_ = std::move(block);
  // The deleter runs once the last holder has let the picture go (the count's release orders every
  // read of it before this), and the recycler's mutex orders the hand-back before the next
  // picture's writes.
  return ImagePtr(image, [home = std::weak_ptr<Storage>(storage_)](const Image* released) {
    std::unique_ptr<Image> owned(const_cast<Image*>(released));
    if (auto storage = home.lock()) storage->giveBack(std::move(owned->rgb_));
  });
}

long ImageRecycler::recycled() const {
  std::lock_guard<std::mutex> g(storage_->m);
  return storage_->recycled;
}

ImagePtr Image::fromI420(std::span<const uint8_t> yuv, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const std::size_t w = width, h = height, cw = (w + 1) / 2, ch = (h + 1) / 2;
  if (yuv.size() < w * h + 2 * cw * ch) return nullptr;
  const uint8_t* Y = yuv.data();
  const uint8_t* U = Y + w * h;
  const uint8_t* V = U + cw * ch;
  std::vector<uint8_t> out(w * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const int c = 298 * (Y[y * w + x] - 16);
      const int d = U[(y / 2) * cw + x / 2] - 128;
      const int e = V[(y / 2) * cw + x / 2] - 128;
      uint8_t* p = &out[(y * w + x) * 4];
      p[0] = clamp8((c + 409 * e + 128) >> 8);
      p[1] = clamp8((c - 100 * d - 208 * e + 128) >> 8);
      p[2] = clamp8((c + 516 * d + 128) >> 8);
      p[3] = 255;
    }
  }
  return std::make_shared<Image>(width, height, std::move(out));
}

ImagePtr Image::imageWithColor(const Color& color, Size size) {
  const int w = static_cast<int>(std::ceil(size.width)), h = static_cast<int>(std::ceil(size.height));
  if (w <= 0 || h <= 0) return std::make_shared<Image>();
  std::vector<uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < out.size(); i += 4) {
    out[i] = color.red8();
    out[i + 1] = color.green8();
    out[i + 2] = color.blue8();
    out[i + 3] = color.alpha8();
  }
  return std::make_shared<Image>(w, h, std::move(out));
}

Pixel Image::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  if (rgb_.bytes) {
    const uint8_t* p = &rgb_.bytes[(static_cast<std::size_t>(y) * width_ + x) * 3];
    return {p[0], p[1], p[2], 255};
  }
  const uint8_t* p = &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

ImagePtr Image::drawnInSize(Size size) const {
  const int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
  if (w <= 0 || h <= 0) return std::make_shared<Image>();
  std::vector<uint8_t> out(static_cast<std::size_t>(w) * h * 4, 0);
  if (!empty()) {
    const auto& pixels = rgba();
    const double sx = double(width_) / w, sy = double(height_) / h;
    for (int y = 0; y < h; ++y) {
      // Sample at pixel centres, so scaling by whole factors keeps edges exact.
      const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(height_ - 1));
      const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, height_ - 1);
      const double wy = fy - y0;
      for (int x = 0; x < w; ++x) {
        const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(width_ - 1));
        const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, width_ - 1);
        const double wx = fx - x0;
        for (int k = 0; k < 4; ++k) {
          auto at = [&](int px, int py) { return double(pixels[(std::size_t(py) * width_ + px) * 4 + k]); };
          const double v = (at(x0, y0) * (1 - wx) + at(x1, y0) * wx) * (1 - wy) +
                           (at(x0, y1) * (1 - wx) + at(x1, y1) * wx) * wy;
          out[(std::size_t(y) * w + x) * 4 + k] = clamp8(static_cast<int>(std::lround(v)));
        }
      }
    }
  }
  return std::make_shared<Image>(w, h, std::move(out));
}

ImagePtr Image::cropped(const Rect& rect) const {
  const int x0 = std::max(0, static_cast<int>(std::floor(rect.minX())));
  const int y0 = std::max(0, static_cast<int>(std::floor(rect.minY())));
  const int x1 = std::min(width_, static_cast<int>(std::ceil(rect.maxX())));
  const int y1 = std::min(height_, static_cast<int>(std::ceil(rect.maxY())));
  if (x1 <= x0 || y1 <= y0) return nullptr;
  const auto& pixels = rgba();
  std::vector<uint8_t> out;
  out.reserve(std::size_t(x1 - x0) * (y1 - y0) * 4);
  for (int y = y0; y < y1; ++y) {
    const auto row = pixels.begin() + (std::size_t(y) * width_ + x0) * 4;
    out.insert(out.end(), row, row + std::size_t(x1 - x0) * 4);
  }
  return std::make_shared<Image>(x1 - x0, y1 - y0, std::move(out), name_);
}

ImagePtr Image::rotated(double radians) const {
  if (empty()) return std::make_shared<Image>(0, 0, std::vector<uint8_t>{}, name_);
  const auto& pixels = rgba();
  std::vector<uint8_t> out(pixels.size(), 0);
  const double cx = width_ / 2.0, cy = height_ / 2.0;
  const double c = std::cos(radians), s = std::sin(radians);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // Each target pixel centre is turned back to find its source pixel.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double sxf = c * dx + s * dy + cx, syf = -s * dx + c * dy + cy;
      const int sx = static_cast<int>(std::floor(sxf + 1e-9)), sy = static_cast<int>(std::floor(syf + 1e-9));
      if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_) continue;
      std::copy_n(&pixels[(std::size_t(sy) * width_ + sx) * 4], 4, &out[(std::size_t(y) * width_ + x) * 4]);
    }
  }
  return std::make_shared<Image>(width_, height_, std::move(out), name_);
}

}  // namespace ui
