// The system output volume (0 to 1), which the hardware volume keys change. Each change posts
// "AVSystemController_SystemVolumeDidChangeNotification" on the default notification centre, on the
// main queue, with {"AVSystemController_AudioVolumeNotificationParameter": the volume as a float},
// once per change and with the value exactly as set (a value above 1 is passed on as it is; the
// observers decide). Here the volume is a local source: tests and the application set it.
#pragma once

namespace media {

inline constexpr const char* kSystemVolumeDidChangeNotification =
    "AVSystemController_SystemVolumeDidChangeNotification";
inline constexpr const char* kAudioVolumeNotificationParameter = "AVSystemController_AudioVolumeNotificationParameter";

class SystemVolume {
 public:
  static SystemVolume& shared();
  float volume() const;
  // Stores the volume and posts the change on the main queue (from any thread).
  void setVolume(float volume);

 private:
  SystemVolume() = default;
};

}  // namespace media
