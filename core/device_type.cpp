/*
 * Maps device codes to the fixed texts screens look up: a storyboard identifier or a localisation
 * key. Both functions return views of string literals, which stay valid for the whole run.
 */
#include "core/device_type.h"

std::string_view deviceScreenIdentifier(int64_t code) {
  switch (code) {
    case DeviceCurtain:
    case DeviceRollingScreen: return "CurtainViewController";
    case DeviceDvd: return "DVDViewController";
    case DeviceAmplifier: return "SoundViewController";
    case DeviceProjector: return "ShadowViewController";
    case DeviceTelevision: return "TVViewController";
    case DeviceAirConditioner: return "AirViewController";
    case DeviceWarmWhiteLight: return "Warm";
    case DeviceColourLight: return "RGB";
    default: return {};
  }
}

std::string_view sensorNameKey(int64_t code) {
  switch (code) {
    case DeviceMagneticSensor: return "magnetic";
    case DeviceSmokeSensor: return "smoke_sense";
    case DeviceGasSensor: return "gas_flu";
    case DeviceInfraredSensor: return "infrared_shooting";
    case DeviceRainSensor: return "rain_feel";
    case DeviceFingerprintLock: return "fingerprint_lock";
    case DeviceOtherSensor: return "others";
    // A code inside the sensor range can still end here: 406 passes isSecuritySensorType but has
    // no key.
    default: return {};
  }
}
