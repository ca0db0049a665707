#include "camera-sdk/media/mp4_record_rules.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "camera-sdk/media/SE_MP4Record.h"

namespace se_media {

int checkStartArguments(const char* path, int width, int height, int videoType,
                        int audioSampleRate, int audioChannels, int audioCodec) {
  if (path == nullptr || path[0] == '\0' || width < 0 || height < 0) return -1;
  if (videoType < 1 || videoType > 259) return -2;
  if (audioCodec > 0) {
    // Raw IMA ADPCM frames carry no block header, so no container codec describes them; a file
    // claiming them would not play back. Refuse rather than write a broken file.
    if (audioCodec < SE_MP4RECORD_AUDIO_G726 || audioCodec > SE_MP4RECORD_AUDIO_AAC) return -3;
    // A rate below 1000 Hz would give every audio frame the same time stamp.
    if (audioSampleRate < 1000 || audioChannels < 1 || audioChannels > 2) return -3;
    if (audioCodec == SE_MP4RECORD_AUDIO_AAC && mpeg4SampleRateIndex(audioSampleRate) < 0) {
      return -3;
    }
  }
  return 0;
}

const char* containerFor(int videoType, int audioCodec) {
  const bool h264 = videoType != SE_MP4RECORD_VIDEO_MJPEG;
  if (h264 && (audioCodec <= 0 || audioCodec == SE_MP4RECORD_AUDIO_AAC)) return "mp4";
  return "mov";
}

int audioCodecIdFor(int audioCodec) {
  switch (audioCodec) {
    case SE_MP4RECORD_AUDIO_ADPCM: return AV_CODEC_ID_ADPCM_IMA_WAV;
    case SE_MP4RECORD_AUDIO_G726: return AV_CODEC_ID_ADPCM_G726;
    case SE_MP4RECORD_AUDIO_G711A: return AV_CODEC_ID_PCM_ALAW;
    case SE_MP4RECORD_AUDIO_AAC: return AV_CODEC_ID_AAC;
    default: return AV_CODEC_ID_NONE;
  }
}

int mpeg4SampleRateIndex(int rate) {
  static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                               22050, 16000, 12000, 11025, 8000,  7350};
  for (int i = 0; i < 13; ++i) {
    if (kRates[i] == rate) return i;
  }
  return -1;
}

bool aacAudioSpecificConfig(int rate, int channels, uint8_t out[2]) {
  const int i = mpeg4SampleRateIndex(rate);
  if (i < 0) return false;
  out[0] = static_cast<uint8_t>(0x10 | (i >> 1));  // object type 2 (AAC-LC) in the top 5 bits
  out[1] = static_cast<uint8_t>(((i & 1) << 7) | ((channels & 0x0F) << 3));
  return true;
}

int64_t videoTimeStamp(uint32_t ts, uint32_t first) {
  if (ts == first) return 90;
  if (ts < first) return 0;
  return static_cast<int64_t>(ts - first) * 90;
}

int64_t audioTimeStamp(uint32_t ts, uint32_t first, uint32_t lastAudio, int rate) {
  const int64_t t = ts > lastAudio ? static_cast<int64_t>(ts) - first
                                   : static_cast<int64_t>(lastAudio) - first + 1;
  const int64_t pts = t * (rate / 1000);
  return pts < 1 ? 1 : pts;
}

size_t adtsHeaderLength(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 7 || data[0] != 0xFF || (data[1] & 0xF0) != 0xF0) return 0;
  const bool crc = (data[1] & 0x01) == 0;  // protection_absent clear: 2 CRC bytes follow
  return crc ? 9 : 7;
}

}  // namespace se_media
