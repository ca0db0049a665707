// AAC-LC in ADTS at 16000 Hz mono, through libavcodec. Internal to SE_AudioCodec (C++).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace se_audio {

// Error results shared with SE_AudioCodec_Encode / SE_AudioCodec_Decode.
enum AacResult {
  kAacNoPacket = 0,
  kAacOk = 1,
  kAacBadArgument = -1,      // encoder: out length missing, input above 2048 bytes, no room
  kAacFrameAlloc = -1,       // decoder: frame allocation failed
  kAacTooMuchInput = -2,     // decoder: pending plus input above the 1056-byte buffer
  kAacResamplerFailed = -5,  // decoder: resampler set-up or sample buffer failed
  kAacConvertFailed = -6,    // decoder: sample conversion failed
  kAacOutputTooSmall = -7,   // decoder: output larger than the caller's room
};

// 1024 samples of 16-bit PCM per encoder frame.
constexpr int kAacFrameBytes = 2048;
constexpr int kAacStoreBytes = 4096;
constexpr int kAacDecodeBufferBytes = 1056;
constexpr int kAdtsHeaderBytes = 7;

class AacEncoder {
 public:
  // Null when libavcodec has no AAC encoder. The encoder is opened by the first encode.
  static std::unique_ptr<AacEncoder> create();
  ~AacEncoder();

  // Stores PCM and codes the oldest 2048 stored bytes once the store holds that many.
  // room: in, the room of out; out, the frame length written (0 when none).
  int encode(const uint8_t* pcm, int len, uint8_t* out, int* room);

 private:
  AacEncoder() = default;
  // Opens the encoder, its frame and its resampler once; false when that failed.
  bool open();
  void close();
  bool opened_ = false;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwrContext* swr_ = nullptr;
  int64_t nextPts_ = 0;
  uint8_t store_[kAacStoreBytes];
  int stored_ = 0;
};

class AacDecoder {
 public:
  static std::unique_ptr<AacDecoder> create();
  ~AacDecoder();

  // Appends data to the pending bytes and decodes every whole ADTS frame among them.
  // outLen: in, the room of out; out, the PCM bytes written. Returns the bytes consumed
  // or a negative AacResult.
  int decode(const uint8_t* data, int len, uint8_t* out, int* outLen);

 private:
  AacDecoder() = default;
  int setUpResampler();
  // Decodes one whole frame into out at *written. Returns 0, or a negative AacResult, or 1
  // when the decoder refused the frame.
  int decodeFrame(const uint8_t* frame, int size, uint8_t* out, int room, int* written);

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwrContext* swr_ = nullptr;  // set up by the first decode; null until then or after a failure
  std::vector<int16_t> samples_;
  uint8_t pending_[kAacDecodeBufferBytes];
  int pendingLen_ = 0;
};

}  // namespace se_audio
