// The recorder's fixed rules (container, codec mapping, decoder configuration, time stamps),
// kept apart from libavformat so they can be checked as tables.
#pragma once

#include <cstddef>
#include <cstdint>

namespace se_media {

constexpr int kVideoClock = 90000;

// -1 no path or a negative size, -2 bad video type, -3 audio that cannot be stored, else 0.
int checkStartArguments(const char* path, int width, int height, int videoType,
                        int audioSampleRate, int audioChannels, int audioCodec);

// "mp4" for H.264 with no audio or AAC, "mov" otherwise. videoType 1 is MJPEG.
const char* containerFor(int videoType, int audioCodec);

// The libavformat codec id for an audio codec argument 256..259; AV_CODEC_ID_NONE otherwise.
int audioCodecIdFor(int audioCodec);

// Index of `rate` in the MPEG-4 sampling-frequency table, or -1.
int mpeg4SampleRateIndex(int rate);

// The 2-byte AudioSpecificConfig of AAC-LC. False (nothing written) for a rate outside the table.
bool aacAudioSpecificConfig(int rate, int channels, uint8_t out[2]);

// Video time stamp in 1/90000 s: 90 for the first frame, (t - first) x 90 after it; a time
// stamp before the first gives 0 (the strictly-increasing rule then places it).
int64_t videoTimeStamp(uint32_t ts, uint32_t first);

// Audio time stamp in 1/rate s: t = ts - first when ts is after the last audio time stamp, else
// last - first + 1; then t x (rate / 1000), at least 1.
int64_t audioTimeStamp(uint32_t ts, uint32_t first, uint32_t lastAudio, int rate);

// Time stamps given to the muxer strictly increase within a stream: max(computed, last + 1).
inline int64_t nextStrictlyIncreasing(int64_t computed, int64_t last) {
  return computed > last ? computed : last + 1;
}

// The longest step between two pictures, in ticks of the picture clock: the file stores
// durations in 32 bits, and the muxer needs a step strictly below 2^31 - 1.
constexpr int64_t kMaxPictureStep = INT32_MAX - 1;
// The longest step between two sound frames, in ticks of the sound clock. A sound frame that
// starts a fragment after the pictures ran ahead is placed where the sound before it ended and
// lasts up to its own time plus its step: about twice the step must fit the 32 bits.
constexpr int64_t kMaxSoundStep = (int64_t{1} << 30) - 1;
// Whether a sample at `pts` may follow one at `last` (-1: none yet) in a track whose longest
// step is `maxStep`.
inline bool fitsOneStep(int64_t pts, int64_t last, int64_t maxStep) {
  return last < 0 || pts - last <= maxStep;
}
// Length of the ADTS header at the start of an AAC frame (7, or 9 with a CRC), 0 when the
// frame does not start with an ADTS sync word.
size_t adtsHeaderLength(const uint8_t* data, size_t size);

}  // namespace se_media
