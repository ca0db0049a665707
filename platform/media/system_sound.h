// System sounds: the short sounds a tap plays. Nothing is played here (the stand-in has no
// speaker of its own for them); each play is counted per sound id, so tests can see that a tap
// played its sound. kSystemSoundVibrate asks for the vibration, which this machine does not have.
#pragma once

#include <cstdint>

namespace media {

inline constexpr uint32_t kSystemSoundVibrate = 4095;

void playSystemSound(uint32_t soundId);
// How many times the sound has been played since the last reset.
int systemSoundPlays(uint32_t soundId);
void resetSystemSoundPlays();

}  // namespace media
