/*
 * Makes small H.264 streams for tests and measures how close a decoded picture is to its source.
 * encodeH264() takes each picture from sourcePicture() or from the options, copies it into one
 * reused frame, sends it to the encoder and drains the packets into the result. psnr() compares
 * raw bytes, so both buffers need the same packing. A static object sets the codec log level for
 * the whole process.
 */
#include "testkit/media/h264_fixture.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace se_media_test {

std::vector<uint8_t> sourcePicture(int width, int height, int index, bool yuv444) {
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  // Chroma rounds up for odd sizes: 175 wide gives 88 chroma bytes a row.
  const size_t cw = yuv444 ? w : (w + 1) / 2;
  const size_t ch = yuv444 ? h : (h + 1) / 2;
  std::vector<uint8_t> p(w * h + 2 * cw * ch);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      // Smooth gradients plus a moving bar: easy to code well, so the decoded picture must come
      // close to the source.
      const bool bar = ((x + 4 * index) / 16) % 4 == 0;
      // The bar is 16 pixels wide, repeats every 64 and moves 4 pixels left per index: at index 0
      // it covers x 0 to 15, at index 1 x 0 to 11 and 60 to 75. Elsewhere luma stays within 40 to
      // 167.
      p[y * w + x] = static_cast<uint8_t>(bar ? 220 : 40 + (x + y) % 128);
    }
  }
  uint8_t* u = p.data() + w * h;
  uint8_t* v = u + cw * ch;
  for (size_t y = 0; y < ch; ++y) {
    for (size_t x = 0; x < cw; ++x) {
      u[y * cw + x] = static_cast<uint8_t>(64 + (x * 2 + index) % 128);
      v[y * cw + x] = static_cast<uint8_t>(192 - (y * 2) % 128);
    }
  }
  return p;
}

std::vector<H264Frame> encodeH264(const H264StreamOptions& o) {
  std::vector<H264Frame> out;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) return out;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  const bool yuv444 = o.pixelFormat == "yuv444p";
  ctx->width = o.width;
  ctx->height = o.height;
  ctx->time_base = AVRational{1, 25};
  ctx->framerate = AVRational{25, 1};
  ctx->pix_fmt = yuv444                       ? AV_PIX_FMT_YUV444P
                 : o.pixelFormat == "yuvj420p" ? AV_PIX_FMT_YUVJ420P  // full range, as many cameras
                                               : AV_PIX_FMT_YUV420P;
  ctx->gop_size = o.keyInterval;
  // Without B-frames, packets come out in the order the pictures went in.
  ctx->max_b_frames = 0;
  ctx->thread_count = 1;
  av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
  av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
  // Every IDR a real IDR with its parameter sets in front, as cameras send them.
  std::string params = "keyint=" + std::to_string(o.keyInterval) + ":min-keyint=" +
                       std::to_string(o.keyInterval) + ":scenecut=0:repeat-headers=1";
  if (o.accessUnitDelimiters) params += ":aud=1";
  if (o.lossless) params += ":qp=0";
  av_opt_set(ctx->priv_data, "x264-params", params.c_str(), 0);
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return out;
  }
  AVFrame* frame = av_frame_alloc();
  frame->width = o.width;
  frame->height = o.height;
  frame->format = ctx->pix_fmt;
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  const size_t w = static_cast<size_t>(o.width);
  const size_t h = static_cast<size_t>(o.height);
  const size_t cw = yuv444 ? w : w / 2;
  const size_t ch = yuv444 ? h : h / 2;

  auto drain = [&]() {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      H264Frame f;
      f.data.assign(pkt->data, pkt->data + pkt->size);
      f.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
      out.push_back(std::move(f));
      av_packet_unref(pkt);
    }
  };
  for (int i = 0; i < o.frames; ++i) {
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    av_frame_make_writable(frame);
    const std::vector<uint8_t> src =
        o.picture.empty() ? sourcePicture(o.width, o.height, i, yuv444) : o.picture;
    // Rows are copied one by one because linesize may be wider than the picture.
    for (size_t y = 0; y < h; ++y) std::memcpy(frame->data[0] + y * frame->linesize[0], &src[y * w], w);
    for (size_t y = 0; y < ch; ++y) {
      std::memcpy(frame->data[1] + y * frame->linesize[1], &src[w * h + y * cw], cw);
      std::memcpy(frame->data[2] + y * frame->linesize[2], &src[w * h + cw * ch + y * cw], cw);
    }
    frame->pts = i;
    if (avcodec_send_frame(ctx, frame) < 0) break;
    drain();
  }
  // A null frame tells the encoder that input has ended, so the last drain() gets whatever it
  // still holds.
  avcodec_send_frame(ctx, nullptr);
  drain();
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

double psnr(const std::vector<uint8_t>& a, const uint8_t* b, size_t size) {
  if (a.size() != size || size == 0) return 0;
  double se = 0;
  for (size_t i = 0; i < size; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    se += d * d;
  }
  // Equal buffers would divide by zero, so 99 stands for a perfect match. For scale, every byte
  // off by one gives 10*log10(65025), about 48.1 dB.
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(size) / se);
}

}  // namespace se_media_test

namespace {
// libavcodec's and libx264's progress notes would bury the test output; errors still show.
struct QuietCodecLogs {
  QuietCodecLogs() { av_log_set_level(AV_LOG_FATAL); }
} quietCodecLogs;
}  // namespace
