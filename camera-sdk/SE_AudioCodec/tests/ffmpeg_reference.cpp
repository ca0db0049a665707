/*
 * Runs PCM and coded data through libavcodec directly, giving tests a result to compare with, and
 * supplies the tones, conversions and noise measure they use. Both directions open a mono context,
 * send data, drain the output, then send null to flush what the codec still holds and drain again.
 * A codec that is absent or refuses its settings yields an empty vector, so callers should check
 * for that.
 */
#include "camera-sdk/SE_AudioCodec/tests/ffmpeg_reference.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace se_audio_test {

namespace {

// The caller owns the returned context and frees it.
AVCodecContext* openContext(const AVCodec* codec, const ReferenceSettings& s, bool encoder) {
  if (codec == nullptr) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  av_channel_layout_copy(&ctx->ch_layout, &mono);
  ctx->sample_rate = s.sampleRate;
  ctx->bit_rate = s.bitRate;
  ctx->bits_per_coded_sample = s.bitsPerCodedSample;
  // An encoder must be told its input format before opening; a decoder chooses its own output
  // format.
  if (encoder) ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  // Freeing also sets ctx to null, so a failed open returns null.
  if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  return ctx;
}

// Stops at any negative code, whether the decoder wants more input, has ended or failed. Samples
// are read from the first plane as 16-bit values, so the decoder must produce that format.
void drainFrames(AVCodecContext* ctx, AVFrame* frame, std::vector<int16_t>& out) {
  while (avcodec_receive_frame(ctx, frame) >= 0) {
    auto* p = reinterpret_cast<const int16_t*>(frame->data[0]);
    out.insert(out.end(), p, p + frame->nb_samples);
    av_frame_unref(frame);
  }
}

void drainPackets(AVCodecContext* ctx, AVPacket* pkt, std::vector<uint8_t>& out) {
  while (avcodec_receive_packet(ctx, pkt) >= 0) {
    out.insert(out.end(), pkt->data, pkt->data + pkt->size);
    av_packet_unref(pkt);
  }
}

}  // namespace

std::vector<int16_t> referenceDecode(const ReferenceSettings& s, const std::vector<uint8_t>& data) {
  std::vector<int16_t> out;
  AVCodecContext* ctx = openContext(avcodec_find_decoder(s.id), s, false);
  if (ctx == nullptr) return out;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Allocates the padding after the data that libavcodec's decoders may read into.
  av_new_packet(pkt, static_cast<int>(data.size()));
  std::memcpy(pkt->data, data.data(), data.size());
  if (avcodec_send_packet(ctx, pkt) >= 0) drainFrames(ctx, frame, out);
  avcodec_send_packet(ctx, nullptr);
  drainFrames(ctx, frame, out);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

std::vector<uint8_t> referenceEncode(const ReferenceSettings& s, const std::vector<int16_t>& pcm,
                                     int frameSamples) {
  std::vector<uint8_t> out;
  AVCodecContext* ctx = openContext(avcodec_find_encoder(s.id), s, true);
  if (ctx == nullptr) return out;
  // Zero means the encoder's own frame size, or the whole input as one frame if it has none. With
  // 320, an input of 1000 samples goes in as 320, 320, 320 and 40.
  if (frameSamples == 0) frameSamples = ctx->frame_size > 0 ? ctx->frame_size : static_cast<int>(pcm.size());
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (size_t pos = 0; pos < pcm.size(); pos += static_cast<size_t>(frameSamples)) {
    int n = static_cast<int>(std::min(pcm.size() - pos, static_cast<size_t>(frameSamples)));
    frame->nb_samples = n;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = s.sampleRate;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&frame->ch_layout, &mono);
    // The buffer size is worked out from the sample count, format and layout, so those must be set
    // first.
    av_frame_get_buffer(frame, 0);
    std::memcpy(frame->data[0], pcm.data() + pos, static_cast<size_t>(n) * 2);
    if (avcodec_send_frame(ctx, frame) >= 0) drainPackets(ctx, pkt, out);
    // This releases the buffer and resets the fields, which is why each round fills them in again.
    av_frame_unref(frame);
  }
  avcodec_send_frame(ctx, nullptr);
  drainPackets(ctx, pkt, out);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

// The amplitude must not exceed 32767, or the samples do not fit 16 bits.
std::vector<int16_t> sine(int samples, double frequency, double sampleRate, double amplitude) {
  std::vector<int16_t> v(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i)
    v[static_cast<size_t>(i)] =
        static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / sampleRate)));
  return v;
}

double snrDb(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, size_t skip) {
  double signal = 0, noise = 0;
  size_t n = std::min(original.size(), decoded.size());
  // The first skip samples are left out, so a coder's settling does not count. Noise at a
  // hundredth of the signal's energy gives 20 dB.
  for (size_t i = skip; i < n; ++i) {
    double d = static_cast<double>(original[i]) - decoded[i];
    signal += static_cast<double>(original[i]) * original[i];
    noise += d * d;
  }
  // Identical samples would divide by zero, so they get a fixed high value; so does a skip that
  // leaves nothing to compare.
  if (noise == 0) return 200.0;
  return 10 * std::log10(signal / noise);
}

std::vector<uint8_t> toBytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b(samples.size() * 2);
  std::memcpy(b.data(), samples.data(), b.size());
  return b;
}

std::vector<int16_t> toSamples(const uint8_t* bytes, size_t len) {
  // An odd last byte is dropped: 5 bytes give 2 samples.
  std::vector<int16_t> s(len / 2);
  std::memcpy(s.data(), bytes, s.size() * 2);
  return s;
}

}  // namespace se_audio_test
