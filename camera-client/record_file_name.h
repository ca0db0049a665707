// Names of local recordings: "<DID>_yyyy-MM-dd_HH:mm:ss<extension>" by the local time of a wall
// clock reading (milliseconds since the epoch).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace local_record {

inline std::string localTimeText(int64_t wallMs, const char* format) {
  std::time_t t = static_cast<std::time_t>(wallMs / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

inline std::string recordFileName(const std::string& did, int64_t wallMs, const char* extension) {
  return did + "_" + localTimeText(wallMs, "%Y-%m-%d_%H:%M:%S") + extension;
}

}  // namespace local_record
