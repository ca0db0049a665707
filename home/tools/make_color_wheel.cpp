// Writes the colour-light screen's wheel image: make_color_wheel <file.png>. The application's
// resources hold its output as "circle_rgb1.png".
#include <cstdio>
#include <fstream>

#include "home/color_wheel.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_color_wheel <file.png>\n");
    return 2;
  }
  const auto png = home::makeColorWheelImage()->pngData();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return out ? 0 : 1;
}
