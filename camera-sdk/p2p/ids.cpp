/*
 * Converts device IDs and server lists between text and parsed values. parseDid runs normaliseDid
 * first, so it splits only upper-case text with hyphens at the letter and digit boundaries.
 * formatDid and didFits use the same format string, which keeps the length test in step with the
 * text produced. serverNames reads the plain text that decodeServerString returns. No function
 * keeps state between calls.
 */
#include "camera-sdk/p2p/ids.h"

#include <cstdio>

namespace pppp {

int normaliseDid(const char* text, std::string& out) {
  out.clear();
  if (!text) return -4;
  // Starting as if after a letter puts a hyphen before a leading digit: "123ABC" becomes
  // "-123-ABC", which parseDid then refuses for its first character.
  bool lastWasLetter = true;
  auto put = [&](char c) {
    if (out.size() + 1 >= kDidTextMax) return false;
    out.push_back(c);
    return true;
  };
  for (size_t i = 0; i < kDidTextMax && text[i]; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      if (lastWasLetter) {
        if (!put('-')) return -4;
        lastWasLetter = false;
      }
      if (!put(c)) return -4;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      if (!lastWasLetter) {
        if (!put('-')) return -4;
        lastWasLetter = true;
      }
      if (!put(c >= 'a' ? static_cast<char>(c - 32) : c)) return -4;
    } else if (c == '-') {
      continue;
    } else {
      break;
    }
  }
  return 0;
}

int parseDid(const char* text, DidParts& out) {
  std::string n;
  if (normaliseDid(text, n) != 0) return -4;
  if (n.empty() || n[0] < 'A' || n[0] > 'Z') return -4;
  size_t h1 = n.find('-');
  if (h1 == std::string::npos) return -4;
  size_t h2 = n.find('-', h1 + 1);
  // For "ABC-123456-XYZ" h1 is 3 and h2 is 10, so the serial is the six characters from position
  // 4.
  if (h2 == std::string::npos || n.find('-', h2 + 1) != std::string::npos) return -4;
  std::string serial = n.substr(h1 + 1, h2 - h1 - 1);
  if (serial.empty()) return -4;
  long long v = 0;
  for (char c : serial) {
    if (c < '0' || c > '9') return -4;
    v = v * 10 + (c - '0');
    // Testing after each digit stops a long serial before v can overflow; out is still untouched
    // on every failure.
    if (v > 0x7FFFFFFF) return -4;
  }
  out.prefix = n.substr(0, h1);
  out.serial = static_cast<int>(v);
  out.check = n.substr(h2 + 1);
  return 0;
}

std::string formatDid(const std::string& prefix, int serial, const std::string& check) {
  char b[kDidFieldSize];
  snprintf(b, sizeof b, "%s-%06d-%s", prefix.c_str(), serial, check.c_str());
  return b;
}

bool didFits(const std::string& prefix, int serial, const std::string& check) {
  // With a null buffer snprintf only returns the length, without the terminating zero, so 23
  // characters fit and 24 do not.
  int n = snprintf(nullptr, 0, "%s-%06d-%s", prefix.c_str(), serial, check.c_str());
  return n >= 0 && static_cast<size_t>(n) < kDidFieldSize;
}

std::string encodeServerString(const std::string& plain) {
  std::string out;
  out.reserve(plain.size() * 2);
  // The unsigned type keeps c >> 4 within 0..15 for bytes above 127; 0x61 becomes "GB".
  for (unsigned char c : plain) {
    out.push_back(static_cast<char>('A' + (c >> 4)));
    out.push_back(static_cast<char>('A' + (c & 15)));
  }
  return out;
}

std::optional<std::string> decodeServerString(const std::string& encoded) {
  if (encoded.size() % 2 != 0 || encoded.size() / 2 > 1024) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < encoded.size(); i += 2) {
    int hi = encoded[i] - 'A', lo = encoded[i + 1] - 'A';
    if (hi < 0 || hi > 15 || lo < 0 || lo > 15) return std::nullopt;
    char c = static_cast<char>(hi << 4 | lo);
    if (c == 0) return std::nullopt;
    out.push_back(c);
  }
  return out;
}

std::vector<ServerName> serverNames(const std::string& plain) {
  std::vector<ServerName> out;
  size_t start = 0;
  while (out.size() < 3) {
    size_t comma = plain.find(',', start);
    if (comma == std::string::npos) break;
    std::string name = plain.substr(start, comma - start);
    // Advance before the port checks, because their continue would otherwise read the same entry
    // again.
    start = comma + 1;
    ServerName s;
    size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
      long port = 0;
      // The colon and at most five digits may follow the host, so port cannot overflow before the
      // range test.
      bool ok = colon + 1 < name.size() && name.size() - colon <= 6;
      for (size_t i = colon + 1; ok && i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') ok = false;
        else port = port * 10 + (name[i] - '0');
      }
      if (!ok || port == 0 || port > 65535) continue;  // a damaged entry names no server
      s.port = static_cast<uint16_t>(port);
      name.resize(colon);
    }
    s.host = name;
    out.push_back(s);
  }
  return out;
}

}  // namespace pppp
