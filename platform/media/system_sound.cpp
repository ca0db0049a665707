/*
 * Counts plays per sound id in a map that one mutex guards for all callers.
 */
#include "platform/media/system_sound.h"

#include <map>
#include <mutex>

namespace media {

namespace {
std::mutex gMutex;
std::map<uint32_t, int> gPlays;
}  // namespace

void playSystemSound(uint32_t soundId) {
  std::lock_guard lock(gMutex);
  ++gPlays[soundId];
}

int systemSoundPlays(uint32_t soundId) {
  std::lock_guard lock(gMutex);
  // A lookup with [] would add an entry for an unplayed id.
  const auto it = gPlays.find(soundId);
  return it == gPlays.end() ? 0 : it->second;
}

void resetSystemSoundPlays() {
  std::lock_guard lock(gMutex);
  gPlays.clear();
}

}  // namespace media
