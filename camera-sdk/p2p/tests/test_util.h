// Small helpers shared by the P2P tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera-sdk/p2p/wire.h"

namespace pppp_test {

inline std::string hex(const std::vector<uint8_t>& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < b.size(); ++i) {
    // The space goes before each byte except the first, so the text has no trailing blank and two
    // dumps compare equal exactly when their bytes do.
    if (i) s += ' ';
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

// "F1 00 00 00" -> bytes; "00*8" repeats a byte.
inline std::vector<uint8_t> unhex(const std::string& text) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // Two characters are taken as one hex byte; std::stoi throws when they don't start with a hex
    // digit, so a typo in a test string ends the test.
    uint8_t v = static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16));
    i += 2;
    int count = 1;
    if (i < text.size() && text[i] == '*') {
      size_t j = i + 1;
      while (j < text.size() && text[j] != ' ') ++j;
      // The repeat count is decimal and runs to the next space or the end: "00*5" gives five zero
      // bytes.
      count = std::stoi(text.substr(i + 1, j - i - 1));
      i = j;
    }
    out.insert(out.end(), count, v);
  }
  return out;
}

inline pppp::DeviceId abc() { return *pppp::DeviceId::make("ABC", 123456, "XYZ"); }

}  // namespace pppp_test
