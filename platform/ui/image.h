#pragma once
// Images hold real pixels: RGBA, 8 bits per component, not premultiplied, rows top to bottom, one
// pixel per point. An image also keeps the name it was asked for by, so a missing resource still
// tells which image a view was meant to show.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace ui {

class Image;
using ImagePtr = std::shared_ptr<const Image>;

struct Pixel {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Pixel&) const = default;
};

// Where named images are looked up. Set once at start-up (the application's resources folder).
void setResourcesFolder(const std::filesystem::path& folder);
std::filesystem::path resourcesFolder();

class Image {
 public:
  Image() = default;
  Image(int width, int height, std::vector<uint8_t> rgba, std::string name = {});

  // The resource of that name: "<name>", "<name>.png", "<name>@2x.png", "<name>.jpg" in the
  // resources folder, in this order. A missing or unreadable one gives an empty image that keeps
  // the name (never null).
  static ImagePtr imageNamed(const std::string& name);
  // A file of any supported kind (PNG or JPEG, by content); null when it cannot be read.
  static ImagePtr imageWithContentsOfFile(const std::filesystem::path& file);
  // Decodes PNG or JPEG bytes (recognised by their signature); null for anything else or damage.
  static ImagePtr imageWithData(std::span<const uint8_t> bytes);
  // The picture size that PNG or JPEG bytes announce in their header, read without decoding;
  // false for anything else or a header that cannot be read.
  static bool sizeOfData(std::span<const uint8_t> bytes, int* width, int* height);
  // A picture for showing small: JPEG is decoded at the smallest of the decoder's reduced scales
  // (1/8 to 1/1) that still gives at least atLeast, PNG at its size. Null when that decoded size
  // exceeds maxPixels (nothing is decoded then), or when the bytes do not decode whole (a damaged
  // or cut stream).
  static ImagePtr imageWithDataScaled(std::span<const uint8_t> bytes, Size atLeast, long maxPixels);
  // Packed RGB24 (width * height * 3 bytes); null when the buffer is too short or a side is not
  // positive.
  static ImagePtr fromRGB24(std::span<const uint8_t> rgb, int width, int height);
  // Packed I420: the Y plane, then U and V planes of half width and height (rounded up), converted
  // with the limited-range BT.601 matrix. Null when the buffer is too short.
  static ImagePtr fromI420(std::span<const uint8_t> yuv, int width, int height);
  // An image of the given size filled with one colour (1 x 1 by default).
  static ImagePtr imageWithColor(const Color& color, Size size = {1, 1});

  int width() const { return width_; }
  int height() const { return height_; }
  Size size() const { return {double(width_), double(height_)}; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  const std::string& name() const { return name_; }
  // The RGBA pixels. A packed RGB picture makes them on the first call (once, from any thread)
  // and keeps them, so a video picture that is only shown never pays for them.
  const std::vector<uint8_t>& rgba() const;
  // Video pictures built by an ImageRecycler keep their packed RGB bytes (three a pixel, rows top
  // to bottom, width * height * 3 of them); other images give an empty span.
  bool packedRgb() const { return rgb_.bytes != nullptr; }
  std::span<const uint8_t> rgb() const;
  // Out of range gives a transparent black pixel.
  Pixel pixelAt(int x, int y) const;

  // Drawn into a context of another size: stretched to fill it (proportions not kept), bilinear.
  ImagePtr drawnInSize(Size size) const;
  // The part inside rect (clipped to the image); null when nothing remains.
  ImagePtr cropped(const Rect& rect) const;
  // Turned clockwise about its centre onto a canvas of the same size; uncovered pixels are
  // transparent. Quarter turns of a square image are exact.
  ImagePtr rotated(double radians) const;

  // Encodings; an empty image gives an empty buffer. quality 0 to 1.
  std::vector<uint8_t> jpegData(double quality) const;
  std::vector<uint8_t> pngData() const;

 private:
  friend class ImageRecycler;
  // Storage of a packed RGB picture: at least width * height * 3 bytes, not zero-filled.
  struct RgbBlock {
    std::unique_ptr<uint8_t[]> bytes;
    std::size_t capacity = 0;
  };
  int width_ = 0, height_ = 0;
  mutable std::vector<uint8_t> rgba_;  // made once from rgb_ for a packed RGB picture
  mutable std::once_flag rgbaMade_;
  RgbBlock rgb_;
  std::string name_;
};

// Pictures of a video, one after another, without a new buffer for each: a picture is a packed
// RGB picture built in the storage of an earlier one whose last holder let it go, so no page is
// faulted in again. Storage comes back only when the last shared pointer to its picture is
// released (the picture's deleter hands it back): a picture anyone still holds (a view showing
// it, a picture waiting for the main queue) is never written, and a weak pointer to a released
// picture can no longer be locked, so it never sees the storage rewritten. Up to `keep` free
// storages wait for the next pictures, the latest given back first; the oldest beyond that are
// freed. Pictures may outlive the recycler. Any thread.
class ImageRecycler {
 public:
  explicit ImageRecycler(std::size_t keep = 4);
  ImageRecycler(const ImageRecycler&) = delete;
  ImageRecycler& operator=(const ImageRecycler&) = delete;
  // As Image::fromRGB24, the bytes copied as they are.
  ImagePtr fromRGB24(std::span<const uint8_t> rgb, int width, int height);
  // A picture written in place, so not even one copy is made: fill gets storage of `capacity`
  // bytes, writes packed RGB into it and gives the picture's width and height. Null, with the
  // storage kept for the next picture, when fill returns false or the size it gives is not
  // positive or does not fit.
  using Fill = std::function<bool(uint8_t* rgb, std::size_t capacity, int* width, int* height)>;
  ImagePtr packedRgb(std::size_t capacity, const Fill& fill);
  // Pictures built in recycled storage (for tests and benchmarks).
  long recycled() const;

 private:
  struct Storage;
  std::shared_ptr<Storage> storage_;
};

// n packed RGB pixels to opaque RGBA, as pictures are built. `Best` takes the widest form this
// processor runs; the others name one form (tests hold each to the same bytes). `Wide` returns
// false where the processor lacks it and writes nothing.
enum class RgbaCopy { Best, Plain, Wide };
bool rgb24ToRgba(const uint8_t* rgb, uint8_t* rgba, std::size_t n, RgbaCopy form = RgbaCopy::Best);

}  // namespace ui
