// H.264 access units -> packed I420 through libavcodec's send/receive interface.
#include "camera-sdk/media/VideoFrameDecoder.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "camera-sdk/media/h264_decoder_setup.h"
#include "camera-sdk/media/yuv_to_rgb_kernels.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

struct VideoFrameDecoder {
  unsigned char type = 0;
  AVCodecContext* context = nullptr;  // null when the H.264 decoder could not be opened
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;    // the picture of the current call, released before it returns
  AVFrame* pending = nullptr;  // scratch for draining the decoder
  std::vector<uint8_t> rows;   // a full-range row pair mapped to studio range (DecodeToRgb24)
};

namespace {

// Copies `rows` rows of `width` bytes from a plane with its own line size into a packed plane.
void copyPlane(uint8_t* dst, const uint8_t* src, int lineSize, size_t width, size_t rows) {
  if (static_cast<size_t>(lineSize) == width) {
    std::memcpy(dst, src, width * rows);
    return;
  }
  for (size_t r = 0; r < rows; ++r) {
    std::memcpy(dst + r * width, src + r * static_cast<ptrdiff_t>(lineSize), width);
  }
}

// Full-range samples (0..255) to studio range (luma 16..235, chroma 16..240 around 128), rounded
// to nearest, so that the studio-range RGB conversion holds for full-range cameras too.
struct RangeTables {
  uint8_t luma[256];
  uint8_t chroma[256];
  RangeTables() {
    for (int v = 0; v < 256; ++v) {
      luma[v] = static_cast<uint8_t>(16 + (v * 219 + 127) / 255);
      // 128 + (v - 128) * 224 / 255, rounded half away from zero, so 128 stays 128.
      const int d = (v - 128) * 224;
      chroma[v] = static_cast<uint8_t>(128 + (d >= 0 ? (d + 127) / 255 : -((-d + 127) / 255)));
    }
  }
};

const RangeTables& rangeTables() {
  static const RangeTables tables;
  return tables;
}

// The tables' mapping in 16-bit fixed point, exact for every byte value: with x = v * 257 (the
// byte widened to 16 bits), out = 16 + ((x * k >> 16) + c >> 8); an exhaustive search found these
// constants, and the tests hold decoded lossless ramps of every level to the tables' values.
constexpr uint16_t kLumaK = 56062, kLumaC = 129;
constexpr uint16_t kChromaK = 57344, kChromaC = 16;

// copyPlane through the mapping: 16 samples at a time where the processor allows, the table for
// the rest.
void mapPlane(uint8_t* dst, const uint8_t* src, int lineSize, size_t width, size_t rows,
              const uint8_t* table, uint16_t k, uint16_t c) {
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t* s = src + r * static_cast<ptrdiff_t>(lineSize);
    uint8_t* d = dst + r * width;
    size_t x = 0;
#ifdef __SSE2__
    const __m128i kk = _mm_set1_epi16(static_cast<short>(k));
    const __m128i cc = _mm_set1_epi16(static_cast<short>(c));
    const __m128i base = _mm_set1_epi8(16);
    for (; x + 16 <= width; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
      __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(v, v), kk);
      __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(v, v), kk);
      lo = _mm_srli_epi16(_mm_add_epi16(lo, cc), 8);
      hi = _mm_srli_epi16(_mm_add_epi16(hi, cc), 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                       _mm_add_epi8(_mm_packus_epi16(lo, hi), base));
    }
#else
    (void)k;
    (void)c;
#endif
    for (; x < width; ++x) d[x] = table[s[x]];
  }
}

bool isFullRange(const AVFrame* f) {
  return f->format == AV_PIX_FMT_YUVJ420P || f->color_range == AVCOL_RANGE_JPEG;
}

bool isPlanar420(int format) {
  // Full-range 4:2:0 is common in cameras; its planes are laid out like studio-range 4:2:0.
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

}  // namespace

extern "C" int VideoFrameDecoder_Create(unsigned char type, VideoFrameDecoder** handle) {
  if (handle == nullptr || type != VIDEO_FRAME_DECODER_TYPE_H264) return 0;
  auto* d = new VideoFrameDecoder;
  d->type = type;
  d->context = se_media::openLowDelayH264Decoder();
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  d->pending = av_frame_alloc();
  if (d->packet == nullptr || d->frame == nullptr || d->pending == nullptr) {
    // Without its buffers the decoder cannot work; it stays a valid object whose every decode
    // reports no picture, like one whose codec could not be opened.
    avcodec_free_context(&d->context);
  }
  *handle = d;
  return 1;
}

extern "C" void VideoFrameDecoder_Destroy(VideoFrameDecoder* handle) {
  if (handle == nullptr) return;
  avcodec_free_context(&handle->context);
  av_packet_free(&handle->packet);
  av_frame_free(&handle->frame);
  av_frame_free(&handle->pending);
  delete handle;
}

namespace {

// Sends one access unit and keeps its picture, if any, in handle->frame (the caller releases it).
// 1 with a picture; otherwise Decode's result for the case (0 bad arguments, -3 no picture).
int receivePicture(VideoFrameDecoder* handle, const unsigned char* data, int size) {
  if (handle == nullptr || data == nullptr || size < 0 || handle->type != VIDEO_FRAME_DECODER_TYPE_H264) {
    return 0;
  }
  // An empty packet would put the decoder into draining for good; playback sends empty
  // end-of-file frames, so they must not reach it.
  if (size == 0 || handle->context == nullptr) return -3;

  // A packet that owns no buffer: libavcodec takes its own padded copy inside send_packet, so
  // the caller's bytes are read only during this call and never past `size`.
  AVPacket* pkt = handle->packet;
  av_packet_unref(pkt);
  pkt->data = const_cast<uint8_t*>(data);
  pkt->size = size;

  const int sent = avcodec_send_packet(handle->context, pkt);
  pkt->data = nullptr;
  pkt->size = 0;
  if (sent < 0) return -3;

  // Take every picture this access unit produced; the last one is this unit's picture.
  bool got = false;
  while (avcodec_receive_frame(handle->context, handle->pending) == 0) {
    av_frame_unref(handle->frame);
    av_frame_move_ref(handle->frame, handle->pending);
    got = true;
  }
  return got ? 1 : -3;
}

// A picture that is not 4:2:0 (or has no size): released, sizes cleared, -2.
bool refuseUnlessPlanar420(AVFrame* f, int* outSize, int* width, int* height) {
  if (VideoFrameDecoder_I420Size(f->width, f->height) != 0 && isPlanar420(f->format)) return false;
  av_frame_unref(f);
  *outSize = 0;
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  return true;
}

}  // namespace

extern "C" int VideoFrameDecoder_Decode(VideoFrameDecoder* handle, const unsigned char* data,
                                        int size, unsigned char* out, int* outSize, int* width,
                                        int* height) {
  if (out == nullptr || outSize == nullptr) return 0;
  const int received = receivePicture(handle, data, size);
  if (received != 1) return received;

  // The picture goes back to the decoder's pool as soon as it is copied (or refused), so the
  // next picture can reuse buffers that are still in the cache.
  AVFrame* f = handle->frame;
  if (refuseUnlessPlanar420(f, outSize, width, height)) return -2;
  const long long need = VideoFrameDecoder_I420Size(f->width, f->height);
  if (static_cast<long long>(*outSize) < need) {
    av_frame_unref(f);
    return -1;
  }

  const size_t w = static_cast<size_t>(f->width);
  const size_t h = static_cast<size_t>(f->height);
  const size_t cw = (w + 1) / 2;
  const size_t ch = (h + 1) / 2;
  if (isFullRange(f)) {
    const RangeTables& t = rangeTables();
    mapPlane(out, f->data[0], f->linesize[0], w, h, t.luma, kLumaK, kLumaC);
    mapPlane(out + w * h, f->data[1], f->linesize[1], cw, ch, t.chroma, kChromaK, kChromaC);
    mapPlane(out + w * h + cw * ch, f->data[2], f->linesize[2], cw, ch, t.chroma, kChromaK,
             kChromaC);
  } else {
    copyPlane(out, f->data[0], f->linesize[0], w, h);
    copyPlane(out + w * h, f->data[1], f->linesize[1], cw, ch);
    copyPlane(out + w * h + cw * ch, f->data[2], f->linesize[2], cw, ch);
  }
  *outSize = static_cast<int>(need);
  if (width != nullptr) *width = f->width;
  if (height != nullptr) *height = f->height;
  av_frame_unref(f);
  return 1;
}

extern "C" int VideoFrameDecoder_DecodeToRgb24(VideoFrameDecoder* handle, const unsigned char* data,
                                               int size, unsigned char* rgb, int* rgbSize,
                                               int* width, int* height) {
  if (rgb == nullptr || rgbSize == nullptr) return 0;
  const int received = receivePicture(handle, data, size);
  if (received != 1) return received;

  AVFrame* f = handle->frame;
  if (refuseUnlessPlanar420(f, rgbSize, width, height)) return -2;
  const long long need = 3LL * f->width * f->height;
  if (static_cast<long long>(*rgbSize) < need) {
    av_frame_unref(f);
    return -1;
  }

  const se_media::RgbKernel kernel = se_media::bestRgbKernel();
  const int w = f->width, h = f->height;
  if (isFullRange(f)) {
    // Mapped to studio range a row pair at a time into a small scratch, then converted: the
    // same samples as the I420 that Decode writes, without a picture-sized copy.
    const RangeTables& t = rangeTables();
    const size_t cw = (static_cast<size_t>(w) + 1) / 2;
    std::vector<uint8_t>& rows = handle->rows;
    rows.resize(2 * static_cast<size_t>(w) + 2 * cw);
    uint8_t* yRows = rows.data();
    uint8_t* uRow = yRows + 2 * static_cast<size_t>(w);
    uint8_t* vRow = uRow + cw;
    for (int row = 0; row < h; row += 2) {
      const int n = std::min(2, h - row);
      mapPlane(yRows, f->data[0] + row * static_cast<ptrdiff_t>(f->linesize[0]), f->linesize[0],
               static_cast<size_t>(w), static_cast<size_t>(n), t.luma, kLumaK, kLumaC);
      mapPlane(uRow, f->data[1] + (row / 2) * static_cast<ptrdiff_t>(f->linesize[1]), f->linesize[1],
               cw, 1, t.chroma, kChromaK, kChromaC);
      mapPlane(vRow, f->data[2] + (row / 2) * static_cast<ptrdiff_t>(f->linesize[2]), f->linesize[2],
               cw, 1, t.chroma, kChromaK, kChromaC);
      se_media::planesToRgb24(kernel, yRows, w, uRow, static_cast<int>(cw), vRow, static_cast<int>(cw),
                              rgb + static_cast<size_t>(row) * w * 3, w, n);
    }
  } else {
    se_media::planesToRgb24(kernel, f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                            f->linesize[2], rgb, w, h);
  }
  *rgbSize = static_cast<int>(need);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  av_frame_unref(f);
  return 1;
}
