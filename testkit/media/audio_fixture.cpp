/*
 * Builds test audio from the PCM ramp by running it through the SDK's codecs. quietRamp() scales
 * the ramp down, encodePcm() pushes PCM through one encoder and joins the output, and
 * encodeRampAudio() pairs an encoder with a decoder so that a frame is decoded as soon as it is
 * made. A codec that can't be created shows as an empty result, not as an error.
 */
#include "testkit/media/audio_fixture.h"

#include <cstring>

#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"
#include "testkit/media/pcm_microphone.h"

namespace testkit {

std::vector<int16_t> quietRamp(int64_t first, size_t count) {
  auto v = pcmRamp(first, count);
  for (auto& s : v) s = static_cast<int16_t>(s / 4);
  return v;
}

std::vector<uint8_t> encodePcm(int type, const std::vector<int16_t>& pcm, int chunkBytes) {
  std::vector<uint8_t> out;
  SE_AudioCodec* codec = nullptr;
  if (SE_AudioCodec_Create(type, &codec) != 1) return out;
  std::vector<uint8_t> buf(8192);
  const auto* bytes = reinterpret_cast<const unsigned char*>(pcm.data());
  const size_t total = pcm.size() * 2;
  // Whole chunks only: 1,000 bytes in chunks of 320 encode three chunks and leave the last 40
  // bytes out. chunkBytes must be above zero, or the loop never advances.
  for (size_t at = 0; at + static_cast<size_t>(chunkBytes) <= total; at += static_cast<size_t>(chunkBytes)) {
    int len = static_cast<int>(buf.size());
    if (SE_AudioCodec_Encode(codec, bytes + at, chunkBytes, buf.data(), &len) > 0 && len > 0)
      out.insert(out.end(), buf.begin(), buf.begin() + len);
  }
  SE_AudioCodec_Destroy(codec);
  return out;
}

EncodedAudio encodeRampAudio(int codecId, int frameCount, int64_t firstSample) {
  EncodedAudio a;
  const int type = codecId - 255;
  int samples = 0;
  switch (codecId) {
    case 256: samples = 512; break;
    case 257: case 258: samples = 320; break;
    case 259: samples = 1024; break;
    default: return a;
  }
  SE_AudioCodec* enc = nullptr;
  SE_AudioCodec* dec = nullptr;
  if (SE_AudioCodec_Create(type, &enc) != 1 || SE_AudioCodec_Create(type, &dec) != 1) {
    SE_AudioCodec_Destroy(enc);
    SE_AudioCodec_Destroy(dec);
    return a;
  }
  std::vector<uint8_t> out(8192), pcmOut(65536);
  int64_t next = firstSample;
  // AAC gives its first frame one coding step late: feed until enough frames came out.
  for (int guard = 0; static_cast<int>(a.frames.size()) < frameCount && guard < frameCount + 8; ++guard) {
    auto pcm = quietRamp(next, static_cast<size_t>(samples));
    // The ramp moves on even when the encoder gives nothing back, so its input has no gap or
    // repeat.
    next += samples;
    // len goes in as the buffer's capacity and comes back as the encoded size, so it is set again
    // on each pass.
    int len = static_cast<int>(out.size());
    int r = SE_AudioCodec_Encode(enc, reinterpret_cast<const unsigned char*>(pcm.data()), samples * 2, out.data(), &len);
    if (r <= 0 || len <= 0) continue;
    a.frames.emplace_back(out.begin(), out.begin() + len);
    int pcmLen = static_cast<int>(pcmOut.size());
    if (SE_AudioCodec_Decode(dec, out.data(), len, pcmOut.data(), &pcmLen) > 0 && pcmLen > 0) {
      size_t at = a.decoded.size();
      a.decoded.resize(at + static_cast<size_t>(pcmLen) / 2);
      std::memcpy(&a.decoded[at], pcmOut.data(), static_cast<size_t>(pcmLen / 2) * 2);
    }
  }
  SE_AudioCodec_Destroy(enc);
  SE_AudioCodec_Destroy(dec);
  return a;
}

}  // namespace testkit
