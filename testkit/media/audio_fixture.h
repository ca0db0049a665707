// Camera audio made from the known PCM ramp: frames of a camera's size in its codec, encoded with
// the SDK's own codecs, and what a fresh decoder makes of them (what a player should sound).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testkit {

// The ramp at a quarter of full scale, so mixing never clips it.
std::vector<int16_t> quietRamp(int64_t first, size_t count);

struct EncodedAudio {
  std::vector<std::vector<char>> frames;  // one camera frame each
  std::vector<int16_t> decoded;           // all frames through a fresh decoder, in order
};

// codecId 256 ADPCM (512 samples a frame), 257 G.726 (320), 258 G.711 A-law (320), 259 AAC
// (1,024 samples at 16 kHz, one ADTS frame each). Empty for another id.
EncodedAudio encodeRampAudio(int codecId, int frameCount, int64_t firstSample = 0);

// The SDK's encoder (type 1..4) over pcm in chunks of chunkBytes, outputs joined.
std::vector<uint8_t> encodePcm(int type, const std::vector<int16_t>& pcm, int chunkBytes);

}  // namespace testkit
