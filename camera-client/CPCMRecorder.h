// Captures 16-bit mono PCM from the microphone in buffers of up to 2,048 bytes (half a second at
// most) and hands each to its input callback on the microphone's own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/media/microphone.h"

using CPCMRecorderInputCallback = void (*)(void* userData, const uint8_t* pcm, size_t bytes);

class CPCMRecorder {
 public:
  struct Format {
    double sampleRate = 0;
    int bytesPerPacket = 2, framesPerPacket = 1, bytesPerFrame = 2, channelsPerFrame = 1, bitsPerChannel = 16;
  };

  // Opens the microphone at sampleRate; when no capture device opens it says so on standard
  // output ("can't establish new queue") and captures nothing.
  CPCMRecorder(CPCMRecorderInputCallback callback, void* userData, int sampleRate);
  // Stops first.
  ~CPCMRecorder();
  CPCMRecorder(const CPCMRecorder&) = delete;
  CPCMRecorder& operator=(const CPCMRecorder&) = delete;

  // True when running (already, or now).
  bool Start();
  // Once it returns no callback runs. True when it was not running, or is stopped now.
  bool Stop();

  const Format& format() const { return format_; }
  size_t bufferSize() const { return bufferSize_; }
  bool hasQueue() const { return queue_ != nullptr; }
  int running() const { return running_; }

 private:
  Format format_;
  std::unique_ptr<media::MicrophoneSource> queue_;
  size_t bufferSize_ = 0;
  int running_ = 0;
  CPCMRecorderInputCallback callback_;
  void* userData_;
};
