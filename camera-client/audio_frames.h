// Sizes of camera sound frames on their way to the decoder.
#pragma once

#include <algorithm>
#include <cstddef>

namespace camera_audio {

// The AAC decoder refuses more than this many bytes in one call (pending bytes included).
constexpr std::size_t kAacInputLimit = 1056;

// The room an AAC frame of length bytes decodes into; 0 for a frame the decoder would refuse,
// so a camera's oversized frame never sizes an allocation.
inline std::size_t aacRoom(std::size_t length) {
  return length > kAacInputLimit ? 0 : std::max<std::size_t>(100 * length, 4097);
}

}  // namespace camera_audio
