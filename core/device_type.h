// DeviceTypeCode: the device kinds of the home, in the "device_type" of every device record and
// device message, the "type" of alarm sensors and the "d_type" of automation actions.
//
// The ranges below are the only place that knows which codes form a group; screens choose lists,
// commands, icons and device screens through them.
#pragma once

#include <cstdint>
#include <string_view>

enum DeviceTypeCode : int64_t {
  DeviceLight = 100,              // switch only
  DeviceDoorAccess = 200,
  DeviceCurtain = 300,
  DeviceRollingScreen = 301,
  DeviceMagneticSensor = 402,
  DeviceSmokeSensor = 403,
  DeviceGasSensor = 404,
  DeviceInfraredSensor = 405,
  DeviceRainSensor = 407,
  DeviceFingerprintLock = 408,
  DeviceOtherSensor = 499,
  DeviceDvd = 501,
  DeviceAmplifier = 502,
  DeviceProjector = 503,
  DeviceTelevision = 504,
  DeviceAirConditioner = 505,
  DeviceAlarmBell = 506,
  DeviceInfraredUnit = 604,
  DeviceSingleLight = 700,        // switch only
  DeviceWarmWhiteLight = 701,
  DeviceColourLight = 702,
  DeviceOtherAppliance = 999,
};

// 100 and 700-702: switches send KeywordLight.
constexpr bool isLightType(int64_t code) { return code == 100 || (code >= 700 && code <= 702); }
// 300-301: commands use KeywordCurtain.
constexpr bool isCurtainType(int64_t code) { return code == 300 || code == 301; }
// 400-499: alarm entries of the store, never device records.
constexpr bool isSecuritySensorType(int64_t code) { return code >= 400 && code <= 499; }
// 500-506 and 999: switches send KeywordAppliance. 500 is no kind of its own but lies in the range.
constexpr bool isApplianceType(int64_t code) {
  return (code >= 500 && code <= 506) || code == 999;
}
constexpr bool isDoorAccessType(int64_t code) { return code == 200; }
// 600-699: units the home lists leave out (604, the infrared unit, shows in the room device list).
constexpr bool isUnitType(int64_t code) { return code >= 600 && code <= 699; }

// The home screen's list of all devices: every code but 200, 400-499 and 600-699, and among codes
// of 600 and more only 700-702 and 999.
constexpr bool isInAllDevicesList(int64_t code) {
  if (code == 200 || isSecuritySensorType(code)) return false;
  if (code >= 600) return (code >= 700 && code <= 702) || code == 999;
  return true;
}

// The group a KeywordAllSwitch request names: 100 lights, 300 curtains, 400 sensors.
inline constexpr int64_t kAllSwitchLights = 100;
inline constexpr int64_t kAllSwitchCurtains = 300;
inline constexpr int64_t kAllSwitchSecurity = 400;

// The storyboard identifier of the screen a home row of this kind opens; empty when it opens none.
// (A rolling screen opens only for a super user; that check is the caller's.)
std::string_view deviceScreenIdentifier(int64_t code);

// The localisation key of a sensor kind's name; empty for codes that are not sensor kinds.
std::string_view sensorNameKey(int64_t code);
