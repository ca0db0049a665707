// AAC-LC through libavcodec's send/receive interface, with our own ADTS framing on the way out
// and ADTS frame splitting on the way in.
#include "camera-sdk/SE_AudioCodec/Src/AAC/aac_codec.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace se_audio {

namespace {

constexpr int kSampleRate = 16000;
constexpr int kBitRate = 16000;

// ADTS: MPEG-2 AAC-LC, no CRC, sampling frequency index 8 (16000 Hz), channel configuration 1,
// buffer fullness 0x7FF, one raw data block. Bytes 3-5 also carry the frame length.
void writeAdtsHeader(uint8_t* out, int frameLength) {
  out[0] = 0xFF;
  out[1] = 0xF9;
  out[2] = 0x60;
  out[3] = static_cast<uint8_t>(0x40 | ((frameLength >> 11) & 3));
  out[4] = static_cast<uint8_t>((frameLength >> 3) & 0xFF);
  out[5] = static_cast<uint8_t>(((frameLength & 7) << 5) | 0x1F);
  out[6] = 0xFC;
}

// Length of the ADTS frame starting at p (at least 7 bytes readable), or 0 when p does not
// start a plausible frame header.
int adtsFrameLength(const uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return 0;  // sync word and layer 0
  if (((p[2] >> 2) & 15) > 12) return 0;                 // sampling frequency index
  int header = (p[1] & 1) ? 7 : 9;                       // 9 with a CRC
  int length = ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);
  if (length < header) return 0;
  return length;
}

}  // namespace

std::unique_ptr<AacEncoder> AacEncoder::create() {
  if (avcodec_find_encoder(AV_CODEC_ID_AAC) == nullptr) return nullptr;
  return std::unique_ptr<AacEncoder>(new AacEncoder());
}

// Opened at the first encode, not at creation: most codec objects never talk, and an encoder
// closed unused only prints its statistics of nothing.
bool AacEncoder::open() {
  if (opened_) return ctx_ != nullptr;
  opened_ = true;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  bool ok = codec != nullptr && (ctx_ = avcodec_alloc_context3(codec)) != nullptr;
  if (ok) {
    ctx_->profile = FF_PROFILE_AAC_LOW;
    ctx_->bit_rate = kBitRate;
    ctx_->sample_rate = kSampleRate;
    ctx_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    ok = av_channel_layout_copy(&ctx_->ch_layout, &mono) >= 0 && avcodec_open2(ctx_, codec, nullptr) >= 0 &&
         // The store arithmetic assumes the encoder's frame of 1024 samples.
         ctx_->frame_size * 2 == kAacFrameBytes;
  }
  if (ok) {
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    ok = frame_ != nullptr && packet_ != nullptr;
  }
  if (ok) {
    frame_->nb_samples = ctx_->frame_size;
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->sample_rate = kSampleRate;
    ok = av_channel_layout_copy(&frame_->ch_layout, &mono) >= 0 && av_frame_get_buffer(frame_, 0) >= 0 &&
         swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_FLTP, kSampleRate, &mono, AV_SAMPLE_FMT_S16, kSampleRate, 0,
                             nullptr) >= 0 &&
         swr_init(swr_) >= 0;
  }
  if (!ok) close();
  return ok;
}

void AacEncoder::close() {
  // Drain what the encoder still holds, so closing it does not complain about a full queue.
  if (ctx_ != nullptr && packet_ != nullptr && avcodec_is_open(ctx_) && avcodec_send_frame(ctx_, nullptr) >= 0) {
    while (avcodec_receive_packet(ctx_, packet_) >= 0) av_packet_unref(packet_);
  }
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  swr_free(&swr_);
}

AacEncoder::~AacEncoder() { close(); }

int AacEncoder::encode(const uint8_t* pcm, int len, uint8_t* out, int* room) {
  if (room == nullptr) return kAacBadArgument;
  int capacity = *room;
  *room = 0;
  if (len < 0 || len > kAacFrameBytes) return kAacBadArgument;
  // An encoder that cannot be opened codes nothing.
  if (!open()) return kAacNoPacket;

  if (stored_ < kAacFrameBytes) {
    std::memcpy(store_ + stored_, pcm, static_cast<size_t>(len));
    stored_ += len;
    return kAacOk;
  }

  // Code the oldest frame of the store; the new input only joins the store.
  bool coded = av_frame_make_writable(frame_) >= 0;
  if (coded) {
    const uint8_t* in = store_;
    coded = swr_convert(swr_, frame_->data, frame_->nb_samples, &in, frame_->nb_samples) ==
            frame_->nb_samples;
  }
  frame_->pts = nextPts_;
  nextPts_ += frame_->nb_samples;
  if (coded) coded = avcodec_send_frame(ctx_, frame_) >= 0;
  std::memmove(store_, store_ + kAacFrameBytes, static_cast<size_t>(stored_ - kAacFrameBytes));
  stored_ -= kAacFrameBytes;
  std::memcpy(store_ + stored_, pcm, static_cast<size_t>(len));
  stored_ += len;
  if (!coded || avcodec_receive_packet(ctx_, packet_) < 0) return kAacNoPacket;

  int frameLength = packet_->size + kAdtsHeaderBytes;
  int result = kAacBadArgument;  // a frame that does not fit the caller's room is dropped
  if (frameLength <= capacity) {
    writeAdtsHeader(out, frameLength);
    std::memcpy(out + kAdtsHeaderBytes, packet_->data, static_cast<size_t>(packet_->size));
    *room = frameLength;
    result = kAacOk;
  }
  av_packet_unref(packet_);
  return result;
}

std::unique_ptr<AacDecoder> AacDecoder::create() {
  std::unique_ptr<AacDecoder> d(new AacDecoder());
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) return nullptr;
  d->ctx_ = avcodec_alloc_context3(codec);
  if (d->ctx_ == nullptr) return nullptr;
  // No extradata: the decoder takes its configuration from each frame's ADTS header.
  if (avcodec_open2(d->ctx_, codec, nullptr) < 0) return nullptr;
  d->packet_ = av_packet_alloc();
  if (d->packet_ == nullptr) return nullptr;
  return d;
}

AacDecoder::~AacDecoder() {
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  swr_free(&swr_);
}

int AacDecoder::setUpResampler() {
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_S16, kSampleRate, &mono,
                          AV_SAMPLE_FMT_FLTP, kSampleRate, 0, nullptr) < 0 ||
      swr_init(swr_) < 0) {
    swr_free(&swr_);
    return kAacResamplerFailed;
  }
  return 0;
}

int AacDecoder::decodeFrame(const uint8_t* frame, int size, uint8_t* out, int room, int* written) {
  packet_->data = const_cast<uint8_t*>(frame);  // not reference counted: libavcodec copies it
  packet_->size = size;
  int r = avcodec_send_packet(ctx_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  if (r < 0) return 1;
  for (;;) {
    r = avcodec_receive_frame(ctx_, frame_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return 1;
    int n = frame_->nb_samples;
    // Only planar float comes out of the AAC decoder; a frame of several channels gives its
    // first one.
    if (frame_->format != AV_SAMPLE_FMT_FLTP || n <= 0) {
      av_frame_unref(frame_);
      return 1;
    }
    if (samples_.size() < static_cast<size_t>(std::max(4096, n))) {
      samples_.resize(static_cast<size_t>(std::max(4096, n)));
    }
    uint8_t* dst = reinterpret_cast<uint8_t*>(samples_.data());
    int got = swr_convert(swr_, &dst, n, const_cast<const uint8_t**>(frame_->extended_data), n);
    av_frame_unref(frame_);
    if (got < 0) return kAacConvertFailed;
    if (got * 2 > room - *written) return kAacOutputTooSmall;
    std::memcpy(out + *written, samples_.data(), static_cast<size_t>(got) * 2);
    *written += got * 2;
  }
}

int AacDecoder::decode(const uint8_t* data, int len, uint8_t* out, int* outLen) {
  int room = *outLen;
  *outLen = 0;
  if (swr_ == nullptr) {
    int r = setUpResampler();
    if (r != 0) return r;
  }
  if (frame_ == nullptr) {
    frame_ = av_frame_alloc();
    if (frame_ == nullptr) return kAacFrameAlloc;
  }
  if (len > kAacDecodeBufferBytes - pendingLen_) {
    pendingLen_ = 0;
    return kAacTooMuchInput;
  }
  std::memcpy(pending_ + pendingLen_, data, static_cast<size_t>(len));
  pendingLen_ += len;

  int pos = 0;
  int written = 0;
  while (pendingLen_ - pos >= kAdtsHeaderBytes) {
    int length = adtsFrameLength(pending_ + pos);
    if (length == 0) {
      ++pos;  // not a frame start: look for the next sync word
      continue;
    }
    if (length > pendingLen_ - pos) {
      // The rest comes with a later call; a frame longer than the buffer never will.
      if (length > kAacDecodeBufferBytes) {
        ++pos;
        continue;
      }
      break;
    }
    int r = decodeFrame(pending_ + pos, length, out, room, &written);
    if (r < 0) {
      pendingLen_ = 0;
      return r;
    }
    // A frame the decoder refused is dropped like a decoded one, so it cannot hold back the
    // frames behind it.
    pos += length;
  }
  std::memmove(pending_, pending_ + pos, static_cast<size_t>(pendingLen_ - pos));
  pendingLen_ -= pos;
  *outLen = written;
  return pos;
}

}  // namespace se_audio
