// The codec object: picks the coder by type and keeps one lock per direction.
#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "camera-sdk/SE_AudioCodec/Src/AAC/aac_codec.h"
#include "camera-sdk/SE_AudioCodec/Src/ADPCM/ima_adpcm.h"
#include "camera-sdk/SE_AudioCodec/Src/G711/g711.h"
#include "camera-sdk/SE_AudioCodec/Src/G726/g726.h"

// One object carries both directions, and creation fills in only the coder state its type needs;
// the other pointers stay null. Encoder and decoder state are separate, so one call in each
// direction may run at once, while calls in the same direction take turns.
struct SE_AudioCodec {
  int type = 0;
  std::mutex encodeLock;
  std::mutex decodeLock;
  g726_state* g726Encoder = nullptr;
  g726_state* g726Decoder = nullptr;
  std::unique_ptr<se_audio::AacEncoder> aacEncoder;
  std::unique_ptr<se_audio::AacDecoder> aacDecoder;

  // This also runs when creation fails halfway and for types that never set these pointers, so
  // either may be null here.
  ~SE_AudioCodec() {
    g726_state_destroy(&g726Encoder);
    g726_state_destroy(&g726Decoder);
  }
};

// The caller's handle is written only on success; on a failed return the unique_ptr deletes the
// partly built object.
extern "C" int SE_AudioCodec_Create(int type, SE_AudioCodec** handle) {
  if (handle == nullptr || type < SE_AUDIOCODEC_ADPCM || type > SE_AUDIOCODEC_AAC) return 0;
  std::unique_ptr<SE_AudioCodec> codec(new (std::nothrow) SE_AudioCodec());
  if (!codec) return 0;
  codec->type = type;
  if (type == SE_AUDIOCODEC_G726) {
    if (!g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &codec->g726Encoder) ||
        !g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &codec->g726Decoder))
      return 0;
  } else if (type == SE_AUDIOCODEC_AAC) {
    codec->aacDecoder = se_audio::AacDecoder::create();
    codec->aacEncoder = se_audio::AacEncoder::create();
    if (!codec->aacDecoder || !codec->aacEncoder) return 0;
  }
  *handle = codec.release();
  return 1;
}

// Deleting null does nothing. No call may still be running on the object, since its locks go with
// it.
extern "C" void SE_AudioCodec_Destroy(SE_AudioCodec* handle) { delete handle; }

extern "C" int SE_AudioCodec_Encode(SE_AudioCodec* handle, const unsigned char* pcm, int len,
                                    unsigned char* out, int* outLen) {
  if (handle == nullptr || pcm == nullptr || out == nullptr) return 0;
  std::lock_guard<std::mutex> lock(handle->encodeLock);
  // AAC must branch off before the checks below: it answers a missing outLen with its own result,
  // and it reads outLen as the room in out, which clearing would destroy.
  if (handle->type == SE_AUDIOCODEC_AAC) return handle->aacEncoder->encode(pcm, len, out, outLen);
  if (outLen == nullptr || len < 0 || len > INT_MAX / 2) return 0;
  *outLen = 0;
  switch (handle->type) {
    case SE_AUDIOCODEC_ADPCM: {
      // Each call starts from a zero state, so a buffer coded in one call must also be decoded in
      // one call; splitting it would reset the decoder midway.
      ima_adpcm_state state{0, 0};
      *outLen = ima_adpcm_encode(&state, pcm, len, out);
      return 1;
    }
    case SE_AUDIOCODEC_G726:
      // One byte holds no whole sample, so the call succeeds with length 0.
      if (len >= 2) g726_encode(handle->g726Encoder, pcm, len, out, outLen);
      return 1;
    case SE_AUDIOCODEC_G711:
      // An odd last byte is ignored: 5 bytes give 2 codes. The memcpy lets pcm start at any
      // address.
      for (int k = 0; k < len / 2; ++k) {
        int16_t s;
        std::memcpy(&s, pcm + 2 * k, sizeof s);
        out[k] = g711_alaw_encode(s);
      }
      *outLen = len / 2;
      return 1;
  }
  return 0;
}

extern "C" int SE_AudioCodec_Decode(SE_AudioCodec* handle, const unsigned char* data, int len,
                                    unsigned char* out, int* outLen) {
  // Beyond INT_MAX / 8 input bytes the output length of G.726 would not fit an int.
  if (handle == nullptr || data == nullptr || out == nullptr || outLen == nullptr || len < 0 ||
      len > INT_MAX / 8)
    return 0;
  std::lock_guard<std::mutex> lock(handle->decodeLock);
  switch (handle->type) {
    case SE_AUDIOCODEC_ADPCM: {
      ima_adpcm_state state{0, 0};
      *outLen = ima_adpcm_decode(&state, data, len, out);
      return 1;
    }
    case SE_AUDIOCODEC_G726: {
      *outLen = 0;
      // Empty input gives 0 here, while ADPCM and G.711 return 1 for it.
      if (len == 0) return 0;
      return g726_decode(handle->g726Decoder, data, len, out, outLen);
    }
    case SE_AUDIOCODEC_G711:
      // Each code becomes two bytes, so out must have room for 2 * len: 160 codes fill 320 bytes.
      for (int k = 0; k < len; ++k) {
        int16_t s = g711_alaw_decode(data[k]);
        std::memcpy(out + 2 * k, &s, sizeof s);
      }
      *outLen = 2 * len;
      return 1;
    case SE_AUDIOCODEC_AAC:
      return handle->aacDecoder->decode(data, len, out, outLen);
  }
  return 0;
}
