/*
 * Keeps colours as plain doubles, stored as given; limiting to the range 0 to 1 happens only in
 * toByte(), when bytes are read.
 */
#pragma once
// Colours as red, green, blue and alpha components from 0 to 1.
#include <cstdint>
#include <string>

namespace ui {

struct Color {
  // A default colour is transparent black, equal to clearColor().
  double red = 0, green = 0, blue = 0, alpha = 0;

  static Color colorWithRed(double r, double g, double b, double a = 1.0) { return {r, g, b, a}; }
  static Color colorWithWhite(double w, double a = 1.0) { return {w, w, w, a}; }
  static Color clearColor() { return {0, 0, 0, 0}; }
  static Color blackColor() { return {0, 0, 0, 1}; }
  static Color whiteColor() { return {1, 1, 1, 1}; }
  static Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
  static Color lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
  static Color darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
  static Color redColor() { return {1, 0, 0, 1}; }
  static Color greenColor() { return {0, 1, 0, 1}; }
  static Color blueColor() { return {0, 0, 1, 1}; }

  Color colorWithAlphaComponent(double a) const { return {red, green, blue, a}; }
  // Components as bytes, rounded (for pixels).
  uint8_t red8() const { return toByte(red); }
  // Halves round up: 0.5 gives 127.5 and so 128.
  uint8_t green8() const { return toByte(green); }
  uint8_t blue8() const { return toByte(blue); }
  uint8_t alpha8() const { return toByte(alpha); }
  std::string describe() const;
  // Compares the exact doubles, so colours that describe themselves alike can still differ.
  bool operator==(const Color&) const = default;

 private:
  static uint8_t toByte(double v);
};

}  // namespace ui
