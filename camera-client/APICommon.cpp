/*
 * Builds pictures from packed RGB, planar YUV or a stored file, answering null for input it
 * rejects. The raw conversions check the sizes, work out the byte count and hand over a span; YUV
 * is first converted into a temporary RGB buffer. A stored file is loaded, then resized by
 * imageWithImage.
 */
#include "camera-client/APICommon.h"

#include <mutex>
#include <vector>

#include "camera-sdk/media/VideoFrameDecoder.h"
#include "platform/foundation/files.h"

namespace {
std::mutex& classLock() {
  static std::mutex m;
  return m;
}

// Takes no lock itself: YUV420ToImage calls it with classLock() held, and one thread cannot lock a
// std::mutex twice.
ui::ImagePtr rgbImage(const uint8_t* rgb, int width, int height) {
  if (!rgb || width <= 0 || height <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(width) * 3 * static_cast<size_t>(height);
  return ui::Image::fromRGB24(std::span<const uint8_t>(rgb, bytes), width, height);
}
}  // namespace

ui::ImagePtr APICommon::RGB888toImage(const uint8_t* rgb, int width, int height) {
  std::lock_guard<std::mutex> g(classLock());
  return rgbImage(rgb, width, height);
}

ui::ImagePtr APICommon::RGB888toImage(const uint8_t* rgb, int width, int height, ui::ImageRecycler& pictures) {
  if (!rgb || width <= 0 || height <= 0) return nullptr;
  const size_t bytes = static_cast<size_t>(width) * 3 * static_cast<size_t>(height);
  return pictures.fromRGB24(std::span<const uint8_t>(rgb, bytes), width, height);
}

ui::ImagePtr APICommon::YUV420ToImage(const uint8_t* yuv, int size, int width, int height) {
  std::lock_guard<std::mutex> g(classLock());
  // The cap keeps the RGB size within int: 2^28 pixels x 3 = 805,306,368 bytes, below
  // 2,147,483,647. The product is taken in long long so the test itself cannot overflow.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > (1LL << 28)) return nullptr;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  int rgbSize = static_cast<int>(rgb.size());
  if (yuv420ToRgb24(yuv, size, rgb.data(), &rgbSize, width, height) != 1) return nullptr;
  return rgbImage(rgb.data(), width, height);
}

ui::ImagePtr APICommon::imageWithImage(const ui::ImagePtr& image, ui::Size size) {
  if (!image) return nullptr;
  auto drawn = image->drawnInSize(size);
  if (!drawn) return nullptr;
  return ui::Image::imageWithData(drawn->jpegData(1.0));
}

ui::ImagePtr APICommon::GetImageByNameFromImage(const std::string& folder, const std::string& filename) {
  if (folder.empty() || filename.empty()) return nullptr;
  auto image = ui::Image::imageWithContentsOfFile(fnd::documentsDirectory() / folder / filename);
  if (!image) return nullptr;
  return imageWithImage(image, {75, 75});
}
