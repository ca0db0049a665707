// The microphone of the phone stand-in: 16-bit signed mono PCM in native byte order, delivered
// in buffers of a fixed size on a thread of the source's own.
//
// Contract of every source:
// - open() prepares capture at a rate with a buffer size; false when no capture device opens.
// - start() begins delivery; each callback gets one whole buffer.
// - stop() ends delivery: once it returns no callback runs and none is under way. It may be
//   called from any thread but the callback's own, and more than once.
//
// The real source captures through OpenAL (alcCaptureOpenDevice). Tests install a source of their
// own through setMicrophoneFactory (testkit/media's PcmMicrophone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace media {

class MicrophoneSource {
 public:
  using Callback = std::function<void(const uint8_t* pcm, size_t bytes)>;
  virtual ~MicrophoneSource() = default;
  virtual bool open(int sampleRate, size_t bufferBytes) = 0;
  virtual bool start(Callback callback) = 0;
  virtual void stop() = 0;
};

// The OpenAL capture source.
std::unique_ptr<MicrophoneSource> makeOpenALMicrophone();

using MicrophoneFactory = std::function<std::unique_ptr<MicrophoneSource>()>;
// Installs where new recorders get their microphone; empty goes back to the OpenAL source.
void setMicrophoneFactory(MicrophoneFactory factory);
std::unique_ptr<MicrophoneSource> openMicrophone();

}  // namespace media
