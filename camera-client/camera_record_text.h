// Reading reply records: a text field is read up to its first zero byte and never past its
// width, and a record is taken only when the payload holds it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace camera_record {

inline std::string text(const char* field, size_t width) {
  const void* end = std::memchr(field, 0, width);
  return std::string(field, end ? static_cast<const char*>(end) - field : width);
}

// The record at the start of the payload, or false when the payload is shorter.
template <class T>
bool read(const std::vector<char>& payload, T& out) {
  if (payload.size() < sizeof(T)) return false;
  std::memcpy(&out, payload.data(), sizeof(T));
  return true;
}

}  // namespace camera_record
