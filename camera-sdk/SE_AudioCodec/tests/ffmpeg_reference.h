// libavcodec as the reference coder of the audio tests.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace se_audio_test {

struct ReferenceSettings {
  AVCodecID id;
  int sampleRate = 8000;
  int64_t bitRate = 0;
  int bitsPerCodedSample = 0;
};

// Decodes one packet of data (then drains); returns the 16-bit samples, empty on failure.
std::vector<int16_t> referenceDecode(const ReferenceSettings& s, const std::vector<uint8_t>& data);

// Encodes 16-bit samples in frames of frameSamples (0: the encoder's own frame size, or all
// samples for a coder without one); returns the concatenated packets.
std::vector<uint8_t> referenceEncode(const ReferenceSettings& s, const std::vector<int16_t>& pcm,
                                     int frameSamples = 0);

// 16-bit samples of a sine wave.
std::vector<int16_t> sine(int samples, double frequency, double sampleRate, double amplitude);

// Signal-to-noise ratio of decoded against original, in dB, skipping the first `skip` samples.
double snrDb(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded,
             size_t skip = 0);

// Bytes of a sample vector and back (native byte order).
std::vector<uint8_t> toBytes(const std::vector<int16_t>& samples);
std::vector<int16_t> toSamples(const uint8_t* bytes, size_t len);

}  // namespace se_audio_test
