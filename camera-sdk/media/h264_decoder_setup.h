// The one way this library opens an H.264 decoder, shared by the frame decoder, the recorder's
// picture-size probe and the benchmark's bare-libavcodec reference.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace se_media {

// An opened H.264 decoder that hands out every picture on the call that delivered its access
// unit: one thread (frame threads would hold pictures back), low-delay flag set. The live loop
// pairs each picture with its frame's own time stamp, so no output delay is acceptable.
// Returns null when libavcodec has no H.264 decoder or cannot open it.
inline AVCodecContext* openLowDelayH264Decoder() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (codec == nullptr) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (ctx == nullptr) return nullptr;
  ctx->thread_count = 1;
  ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace se_media
