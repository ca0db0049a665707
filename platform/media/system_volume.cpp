/*
 * Keeps the volume in one atomic and announces each set from the main queue. The posted task
 * carries its own value: after quick sets to 0.3 and 0.7, the first notification still says 0.3.
 */
#include "platform/media/system_volume.h"

#include <atomic>

#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"

namespace media {

namespace {
std::atomic<float> gVolume{0.5f};
}  // namespace

SystemVolume& SystemVolume::shared() {
  static SystemVolume volume;
  return volume;
}

float SystemVolume::volume() const { return gVolume.load(); }

void SystemVolume::setVolume(float volume) {
  gVolume.store(volume);
  fnd::MainQueue::main().post([volume] {
    fnd::Value info = fnd::Value::object();
    info[kAudioVolumeNotificationParameter] = volume;
    fnd::NotificationCenter::defaultCenter().post(kSystemVolumeDidChangeNotification, nullptr, info);
  });
}

}  // namespace media
