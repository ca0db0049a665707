/*
 * Draws QR codes, bar codes and plain frames as RGBA pictures held in memory. A code is first
 * worked out as modules, by libqrencode or from the bar tables, and then painted black on a white
 * Canvas, whose pixels are moved into the finished image. Sizes are the modules plus a quiet
 * margin on both sides, times the scale. A finished picture can be passed to onFrame, which copies
 * its colours into a larger or smaller frame.
 */
#include "testkit/services/qr_pictures.h"

#include <qrencode.h>

#include <algorithm>
#include <vector>

namespace testkit {

namespace {

// A canvas of one grey, with black squares painted in it.
struct Canvas {
  int w, h;
  std::vector<uint8_t> rgba;
  // Alpha is set to 255 here once; later painting writes only the three colour bytes, so the
  // picture stays opaque.
  Canvas(int width, int height, uint8_t grey) : w(width), h(height), rgba(std::size_t(width) * height * 4) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = rgba[i + 1] = rgba[i + 2] = grey;
      rgba[i + 3] = 255;
    }
  }
  // The rectangle is clipped to the canvas, so one that lies wholly outside paints nothing.
  void fill(int x0, int y0, int cw, int ch, uint8_t grey) {
    for (int y = std::max(0, y0); y < std::min(h, y0 + ch); ++y) {
      for (int x = std::max(0, x0); x < std::min(w, x0 + cw); ++x) {
        uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
        p[0] = p[1] = p[2] = grey;
      }
    }
  }
  // Moves the pixels out, so this must be the last use of the canvas.
  ui::ImagePtr image() { return std::make_shared<ui::Image>(w, h, std::move(rgba)); }
};

}  // namespace

ui::ImagePtr qrPicture(std::string_view bytes, int scale) {
  // The length is passed on its own, so zero bytes in the data are encoded too. Version 0 lets
  // libqrencode pick the smallest code that fits.
  QRcode* code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
                                   0, QR_ECLEVEL_M);
  if (!code) return nullptr;
  // A 21-module code at scale 4 gives (21 + 8) * 4 = 116 pixels a side.
  const int quiet = 4, modules = code->width, side = (modules + 2 * quiet) * scale;
  Canvas c(side, side, 255);
  for (int y = 0; y < modules; ++y) {
    for (int x = 0; x < modules; ++x) {
      // Only the lowest bit of a libqrencode module byte means black; the others tell the module's
      // role.
      if (code->data[y * modules + x] & 1) c.fill((x + quiet) * scale, (y + quiet) * scale, scale, scale, 0);
    }
  }
  QRcode_free(code);
  return c.image();
}

ui::ImagePtr ean13Picture(std::string_view twelveDigits, int scale) {
  static const char* kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};
  static const char* kG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                               "0111001", "0000101", "0010001", "0001001", "0010111"};
  static const char* kR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                               "1001110", "1010000", "1000100", "1001000", "1110100"};
  // Which of the left six digits use the G set, by the first digit.
  static const char* kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
  if (twelveDigits.size() != 12) return nullptr;
  int d[13];
  for (int i = 0; i < 12; ++i) {
    if (twelveDigits[i] < '0' || twelveDigits[i] > '9') return nullptr;
    d[i] = twelveDigits[i] - '0';
  }
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += d[i] * (i % 2 ? 3 : 1);
  // For 400638133393 the weighted sum is 89, so the check digit is 1. The outer modulo turns 10
  // into 0 when the sum ends in 0.
  d[12] = (10 - sum % 10) % 10;

  std::string bars = "101";
  for (int i = 1; i <= 6; ++i) bars += (kParity[d[0]][i - 1] == 'L' ? kL : kG)[d[i]];
  bars += "01010";
  for (int i = 7; i <= 12; ++i) bars += kR[d[i]];
  bars += "101";

  const int quiet = 11, height = 60 * scale;
  // The bars are 3 + 42 + 5 + 42 + 3 = 95 modules, so scale 3 gives (95 + 22) * 3 = 351 pixels
  // across.
  Canvas c(int(bars.size() + 2 * quiet) * scale, height + 20 * scale, 255);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (bars[i] == '1') c.fill(int(quiet + i) * scale, 10 * scale, scale, height, 0);
  }
  return c.image();
}

ui::ImagePtr blankFrame(int width, int height, uint8_t grey) { return Canvas(width, height, grey).image(); }

ui::ImagePtr onFrame(const ui::Image& picture, int width, int height) {
  Canvas c(width, height, 255);
  // A picture larger than the frame gets a negative offset: its middle shows and the test below
  // drops the edges.
  const int x0 = (width - picture.width()) / 2, y0 = (height - picture.height()) / 2;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const int tx = x0 + x, ty = y0 + y;
      if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
      auto p = picture.pixelAt(x, y);
      uint8_t* q = &c.rgba[(std::size_t(ty) * width + tx) * 4];
      q[0] = p.r;
      q[1] = p.g;
      q[2] = p.b;
    }
  }
  return c.image();
}

}  // namespace testkit
