#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/ui/image.h"

using namespace ui;

namespace {

// A 4 x 2 picture of distinct colours.
ImagePtr fixture() {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 8; ++i) {
    rgb.push_back(uint8_t(i * 30));
    rgb.push_back(uint8_t(255 - i * 30));
    rgb.push_back(uint8_t(i % 2 ? 200 : 10));
  }
  return Image::fromRGB24(rgb, 4, 2);
}

// Each form of the RGB-to-RGBA copy gives the same bytes for every row length, reading no byte
// past the row (the buffers are exactly the row's size, so the sanitizer build sees any overread).
TEST(Image, EveryFormOfTheRgbaCopyGivesTheSameBytesAtEveryLength) {
  for (RgbaCopy form : {RgbaCopy::Plain, RgbaCopy::Wide, RgbaCopy::Best}) {
    for (std::size_t n : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 63, 64, 65, 1921}) {
      std::vector<uint8_t> rgb(n * 3);
      for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37 + 11);
      std::vector<uint8_t> want(n * 4);
      for (std::size_t i = 0; i < n; ++i) {
        want[i * 4] = rgb[i * 3];
        want[i * 4 + 1] = rgb[i * 3 + 1];
        want[i * 4 + 2] = rgb[i * 3 + 2];
        want[i * 4 + 3] = 255;
      }
      std::vector<uint8_t> got(n * 4, 0x5A);
      if (!rgb24ToRgba(rgb.data(), got.data(), n, form)) {
        EXPECT_EQ(form, RgbaCopy::Wide);  // only the wide form may be missing on this processor
        continue;
      }
      EXPECT_EQ(got, want) << "form " << int(form) << ", " << n << " pixels";
    }
  }
}

TEST(Image, FromRGB24ToPixelsAndShortBuffers) {
  auto img = fixture();
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->size(), (Size{4, 2}));
  EXPECT_EQ(img->pixelAt(1, 0), (Pixel{30, 225, 200, 255}));
  EXPECT_EQ(img->pixelAt(3, 1), (Pixel{210, 45, 200, 255}));
  EXPECT_EQ(img->pixelAt(4, 0), Pixel{});  // outside
  std::vector<uint8_t> shortBuf(4 * 2 * 3 - 1);
  EXPECT_EQ(Image::fromRGB24(shortBuf, 4, 2), nullptr);
  EXPECT_EQ(Image::fromRGB24(shortBuf, 0, 2), nullptr);
  EXPECT_EQ(Image::fromRGB24(shortBuf, -4, -2), nullptr);
}

// A video's pictures through a recycler: storage comes back only when the last holder lets its
// picture go, so a picture someone holds is never written again and a weak pointer to a released
// picture cannot be locked to see its storage rewritten. At most `keep` storages wait; pictures
// may outlive the recycler. 37 x 3 pictures take the vector conversion and its scalar tail.
TEST(Image, ARecyclerReusesOnlyPicturesNobodyHolds) {
  auto frame = [](int w, int h, uint8_t seed) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(seed + i * 7);
    return rgb;
  };
  auto matches = [](const ImagePtr& img, const std::vector<uint8_t>& rgb, int w, int h) {
    if (!img || img->width() != w || img->height() != h) return false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        if (img->pixelAt(x, y) != Pixel{p[0], p[1], p[2], 255}) return false;
      }
    return true;
  };
  auto pictures = std::make_unique<ImageRecycler>(2);
  const auto a = frame(37, 3, 1), b = frame(37, 3, 2), c = frame(37, 3, 3), d = frame(7, 2, 4),
             e = frame(37, 3, 5), f = frame(37, 3, 6);
  ImagePtr shown = pictures->fromRGB24(a, 37, 3);
  ImagePtr pending = pictures->fromRGB24(b, 37, 3);
  ImagePtr extra = pictures->fromRGB24(c, 37, 3);
  EXPECT_TRUE(matches(shown, a, 37, 3));
  EXPECT_TRUE(matches(pending, b, 37, 3));
  EXPECT_TRUE(matches(extra, c, 37, 3));
  EXPECT_EQ(pictures->recycled(), 0);
  // The view lets the first go: the next picture is built in its storage, the held ones stay,
  // and a weak pointer to the released picture finds nothing.
  const uint8_t* storage = shown->rgb().data();
  std::weak_ptr<const Image> watcher = shown;
  shown.reset();
  ImagePtr next = pictures->fromRGB24(e, 37, 3);
  EXPECT_EQ(pictures->recycled(), 1);
  EXPECT_EQ(next->rgb().data(), storage);
  EXPECT_TRUE(matches(next, e, 37, 3));
  EXPECT_EQ(watcher.lock(), nullptr);
  // Everything held: storage of its own, nothing held is touched.
  ImagePtr fresh = pictures->fromRGB24(f, 37, 3);
  EXPECT_EQ(pictures->recycled(), 1);
  EXPECT_TRUE(matches(fresh, f, 37, 3));
  EXPECT_TRUE(matches(pending, b, 37, 3));
  EXPECT_TRUE(matches(extra, c, 37, 3));
  EXPECT_TRUE(matches(next, e, 37, 3));
  // Another size in a freed one; a buffer too short gives nothing and touches nothing.
  pending.reset();
  ImagePtr resized = pictures->fromRGB24(d, 7, 2);
  EXPECT_EQ(pictures->recycled(), 2);
  EXPECT_TRUE(matches(resized, d, 7, 2));
  EXPECT_EQ(pictures->fromRGB24(std::vector<uint8_t>(37 * 3 * 3 - 1), 37, 3), nullptr);
  EXPECT_TRUE(matches(next, e, 37, 3));
  EXPECT_TRUE(matches(extra, c, 37, 3));
  EXPECT_TRUE(matches(fresh, f, 37, 3));
  // Three let go, two kept: the oldest given back is freed, the latest comes first, the third
  // picture is new.
  const uint8_t* extraStorage = extra->rgb().data();
  const uint8_t* freshStorage = fresh->rgb().data();
  next.reset();
  extra.reset();
  fresh.reset();
  ImagePtr p1 = pictures->fromRGB24(a, 37, 3);
  ImagePtr p2 = pictures->fromRGB24(b, 37, 3);
  ImagePtr p3 = pictures->fromRGB24(c, 37, 3);
  EXPECT_EQ(p1->rgb().data(), freshStorage);
  EXPECT_EQ(p2->rgb().data(), extraStorage);
  EXPECT_EQ(pictures->recycled(), 4);
  EXPECT_TRUE(matches(p1, a, 37, 3) && matches(p2, b, 37, 3) && matches(p3, c, 37, 3));
  // The recycler goes first: its pictures stay whole and free their own storage.
  pictures.reset();
  EXPECT_TRUE(matches(p3, c, 37, 3));
  EXPECT_TRUE(matches(resized, d, 7, 2));
}

// A picture written in place by its maker (the video loop's conversion) reads as any other image:
// its pixels, its RGBA form made on first ask, encodings and drawing give what the same RGB bytes
// give through fromRGB24. A refused or impossible fill gives nothing and keeps the storage.
TEST(Image, APackedPictureWrittenInPlaceReadsAsAnyOtherImage) {
  constexpr int w = 13, h = 5;
  std::vector<uint8_t> rgb(w * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 11 + 3);
  const ImagePtr plain = Image::fromRGB24(rgb, w, h);
  ImageRecycler pictures(2);
  const uint8_t* written = nullptr;
  ImagePtr packed = pictures.packedRgb(4096, [&](uint8_t* out, std::size_t capacity, int* width, int* height) {
    EXPECT_EQ(capacity, 4096u);
    std::copy(rgb.begin(), rgb.end(), out);
    written = out;
    *width = w;
    *height = h;
    return true;
  });
  ASSERT_TRUE(packed && packed->packedRgb());
  EXPECT_EQ(packed->rgb().data(), written);
  EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), packed->rgb().begin(), packed->rgb().end()));
  EXPECT_EQ(packed->size(), plain->size());
  EXPECT_EQ(packed->pixelAt(12, 4), plain->pixelAt(12, 4));
  EXPECT_EQ(packed->rgba(), plain->rgba());
  EXPECT_EQ(packed->pngData(), plain->pngData());
  auto back = Image::imageWithData(packed->jpegData(1.0));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), plain->size());
  EXPECT_EQ(packed->drawnInSize({7, 3})->rgba(), plain->drawnInSize({7, 3})->rgba());
  EXPECT_EQ(packed->cropped({{2, 1}, {5, 3}})->rgba(), plain->cropped({{2, 1}, {5, 3}})->rgba());
  EXPECT_EQ(packed->rotated(1.5707963267948966)->rgba(), plain->rotated(1.5707963267948966)->rgba());
  // Fills that give no picture: the storage stays for the next one.
  packed.reset();
  const long before = pictures.recycled();
  using Fill = ImageRecycler::Fill;
  const Fill refused = [](uint8_t*, std::size_t, int*, int*) { return false; };
  const Fill tooLarge = [](uint8_t*, std::size_t, int* width, int* height) {
    *width = 40, *height = 35;  // 4200 bytes in 4096
    return true;
  };
  const Fill noSide = [](uint8_t*, std::size_t, int* width, int* height) {
    *width = 0, *height = 5;
    return true;
  };
  for (const Fill* fill : {&refused, &tooLarge, &noSide}) EXPECT_EQ(pictures.packedRgb(4096, *fill), nullptr);
  EXPECT_EQ(pictures.packedRgb(0, refused), nullptr);
  ImagePtr again = pictures.packedRgb(4096, [&](uint8_t* out, std::size_t, int* width, int* height) {
    EXPECT_EQ(out, written);
    *width = 1, *height = 1;
    return true;
  });
  ASSERT_TRUE(again);
  EXPECT_EQ(pictures.recycled(), before + 4);
}

TEST(Image, FromI420UsesTheLimitedRangeMatrix) {
  // 2 x 2: Y = 16 (black), 235 (white), 81/90/240 red-ish chroma in the one U/V sample.
  std::vector<uint8_t> yuv = {16, 235, 16, 235, 128, 128};
  auto img = Image::fromI420(yuv, 2, 2);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->pixelAt(0, 0), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(img->pixelAt(1, 1), (Pixel{255, 255, 255, 255}));
  std::vector<uint8_t> red = {81, 81, 81, 81, 90, 240};
  auto r = Image::fromI420(red, 2, 2);
  const Pixel p = r->pixelAt(0, 0);
  EXPECT_GE(p.r, 250);
  EXPECT_LE(p.g, 5);
  EXPECT_LE(p.b, 5);
  EXPECT_EQ(Image::fromI420(std::vector<uint8_t>(5), 2, 2), nullptr);
  // Odd sizes round the chroma planes up: 3 x 3 needs 9 + 2 * 4 bytes.
  EXPECT_EQ(Image::fromI420(std::vector<uint8_t>(16, 128), 3, 3), nullptr);
  EXPECT_NE(Image::fromI420(std::vector<uint8_t>(17, 128), 3, 3), nullptr);
}

TEST(Image, PngRoundTripIsExactAndJpegIsClose) {
  auto img = fixture()->drawnInSize({64, 32});
  const auto png = img->pngData();
  auto back = Image::imageWithData(png);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->rgba(), img->rgba());

  auto flat = Image::imageWithColor(Color::colorWithRed(0.2, 0.4, 0.6), {32, 16});
  const auto jpg = flat->jpegData(0.9);
  auto decoded = Image::imageWithData(jpg);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->size(), (Size{32, 16}));
  const Pixel p = decoded->pixelAt(10, 10);
  EXPECT_NEAR(p.r, 51, 3);
  EXPECT_NEAR(p.g, 102, 3);
  EXPECT_NEAR(p.b, 153, 3);
}

TEST(Image, DamagedDataIsRefusedWithoutACrash) {
  auto img = fixture()->drawnInSize({40, 40});
  const auto png = img->pngData();
  const auto jpg = img->jpegData(0.8);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"not an image", {'h', 'e', 'l', 'l', 'o'}},
      {"png signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
      {"png cut in half", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
      {"jpeg header only", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 3)},
  };
  // A PNG header claiming a giant picture.
  auto giant = png;
  giant[16] = 0x7F;  // width's high byte
  cases.push_back({"png of absurd width", giant});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Image::imageWithData(c.bytes), nullptr);
  }
  // Files that are no image file: missing, or a folder.
  const auto dir = std::filesystem::temp_directory_path() / ("image-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder.png" / "inside");
  EXPECT_EQ(Image::imageWithContentsOfFile(dir / "folder.png"), nullptr);
  EXPECT_EQ(Image::imageWithContentsOfFile(dir / "missing.png"), nullptr);
  std::filesystem::remove_all(dir);
  // A JPEG cut short still decodes what it holds, at its full size.
  auto cut = Image::imageWithData(std::vector<uint8_t>(jpg.begin(), jpg.begin() + jpg.size() * 2 / 3));
  if (cut) {
    EXPECT_EQ(cut->size(), (Size{40, 40}));
  }
}

TEST(Image, ScalingCroppingAndRotating) {
  auto img = fixture();
  // Doubling keeps the corner pixels.
  auto big = img->drawnInSize({8, 4});
  EXPECT_EQ(big->pixelAt(0, 0), img->pixelAt(0, 0));
  EXPECT_EQ(big->pixelAt(7, 3), img->pixelAt(3, 1));
  // Stretching to a strip averages.
  auto one = Image::imageWithColor(Color::whiteColor(), {2, 1})->drawnInSize({5, 5});
  EXPECT_EQ(one->pixelAt(4, 4), (Pixel{255, 255, 255, 255}));
  auto part = img->cropped(Rect(1, 1, 2, 5));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->size(), (Size{2, 1}));
  EXPECT_EQ(part->pixelAt(0, 0), img->pixelAt(1, 1));
  EXPECT_EQ(img->cropped(Rect(10, 10, 2, 2)), nullptr);

  // A quarter turn clockwise of a square: the bottom-left pixel goes to the top-left.
  auto sq = img->cropped(Rect(0, 0, 2, 2));
  auto turned = sq->rotated(std::numbers::pi / 2);
  EXPECT_EQ(turned->pixelAt(0, 0), sq->pixelAt(0, 1));
  EXPECT_EQ(turned->pixelAt(1, 0), sq->pixelAt(0, 0));
  EXPECT_EQ(turned->pixelAt(1, 1), sq->pixelAt(1, 0));
}

TEST(Image, ColourImagesAndNamedResources) {
  auto c = Image::imageWithColor(Color::colorWithRed(1, 0, 0, 0.5));
  EXPECT_EQ(c->size(), (Size{1, 1}));
  EXPECT_EQ(c->pixelAt(0, 0), (Pixel{255, 0, 0, 128}));

  const auto dir = std::filesystem::temp_directory_path() / ("ui-resources-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    const auto png = fixture()->pngData();
    std::ofstream(dir / "HUD_YES.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    std::ofstream(dir / "broken.png", std::ios::binary) << "not a png";
  }
  setResourcesFolder(dir);
  auto yes = Image::imageNamed("HUD_YES");
  EXPECT_EQ(yes->name(), "HUD_YES");
  EXPECT_EQ(yes->size(), (Size{4, 2}));
  // Missing and unreadable names give empty images that keep their names.
  for (const char* name : {"HUD_NO", "broken", "../etc/passwd"}) {
    auto img = Image::imageNamed(name);
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(img->empty());
    EXPECT_EQ(img->name(), name);
  }
  setResourcesFolder({});
  std::filesystem::remove_all(dir);
}

}  // namespace
