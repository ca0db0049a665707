// The function code of an appliance remote's key: sent as "Active" of a key request and kept as
// `fun` of an automation action. A digit or a temperature is 100 plus its value; each named key has
// one code on every remote that shows it. 110-117, 119, 121, 123 and 125 never occur.
#pragma once

#include <cstdint>

namespace ApplianceKeyCode {

inline constexpr int64_t kDigitBase = 100;        // 100-109: digits 0-9
inline constexpr int64_t kTemperatureBase = 100;  // 118-130: 18, 20, 22, 24, 26-30 degrees
inline constexpr int64_t kOn = 131;
inline constexpr int64_t kOff = 132;
inline constexpr int64_t kPause = 133;
inline constexpr int64_t kLeft = 134;
inline constexpr int64_t kRight = 135;
inline constexpr int64_t kUp = 136;
inline constexpr int64_t kDown = 137;
inline constexpr int64_t kOk = 138;
inline constexpr int64_t kVolumeUp = 139;
inline constexpr int64_t kVolumeDown = 140;
inline constexpr int64_t kBack = 141;
inline constexpr int64_t kSettings = 142;
inline constexpr int64_t kHdmi = 143;
inline constexpr int64_t kInput = 144;
inline constexpr int64_t kMute = 145;
inline constexpr int64_t kMicUp = 146;
inline constexpr int64_t kMicDown = 147;
inline constexpr int64_t kSource = 148;
inline constexpr int64_t kResync = 149;
inline constexpr int64_t kVga = 150;
inline constexpr int64_t kVideo = 151;
inline constexpr int64_t kAvMute = 152;
inline constexpr int64_t kTvAv = 153;
inline constexpr int64_t kChannelUp = 154;
inline constexpr int64_t kChannelDown = 155;
inline constexpr int64_t kFanSpeed1 = 156;  // 156-159: fan speeds 1-3 and high
inline constexpr int64_t kFanSpeed2 = 157;
inline constexpr int64_t kFanSpeed3 = 158;
inline constexpr int64_t kFanSpeedHigh = 159;
inline constexpr int64_t kCooling = 160;  // 160-163: cooling, heating, drying, ventilation
inline constexpr int64_t kHeating = 161;
inline constexpr int64_t kDrying = 162;
inline constexpr int64_t kVentilation = 163;

constexpr int64_t digit(int64_t d) { return kDigitBase + d; }
constexpr int64_t temperature(int64_t degrees) { return kTemperatureBase + degrees; }

// Whether the code is one a remote can produce.
constexpr bool isValid(int64_t code) {
  if (code >= 100 && code <= 109) return true;
  if (code == 118 || code == 120 || code == 122 || code == 124) return true;
  if (code >= 126 && code <= 130) return true;
  return code >= kOn && code <= kVentilation;
}

}  // namespace ApplianceKeyCode
