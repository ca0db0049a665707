// A microphone for tests: feeds a known PCM ramp (pcmRamp) in 16-bit mono buffers, at real-time
// pace or faster, and counts what it delivered. The ramp goes on across sources, so what a camera
// heard over several talks is one run of it when nothing was lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/microphone.h"

namespace testkit {

// Sample i of the ramp: steep enough that a lost or repeated stretch of a few samples shows.
inline int16_t pcmRampSample(int64_t i) { return static_cast<int16_t>(static_cast<uint16_t>(i * 251)); }
std::vector<int16_t> pcmRamp(int64_t first, size_t count);

class PcmMicrophone {
 public:
  // pace: 1 feeds in real time, 4 four times as fast, 0 as fast as the receiver takes it.
  explicit PcmMicrophone(double pace = 1.0);
  ~PcmMicrophone();

  // New recorders get a source of this microphone (media::setMicrophoneFactory).
  void install();
  void uninstall();
  // The next opens fail, as with no capture device.
  void setUnavailable(bool unavailable) { unavailable_ = unavailable; }

  int opens() const { return opens_.load(); }
  int starts() const { return starts_.load(); }
  int buffers() const { return buffers_.load(); }
  // The ramp index of the next sample to be fed.
  int64_t nextSample() const { return next_.load(); }
  // Callbacks that ran after their source's stop() returned (must stay 0).
  int lateCallbacks() const { return late_.load(); }
  int lastSampleRate() const { return rate_.load(); }
  size_t lastBufferBytes() const { return bufferBytes_.load(); }

  std::unique_ptr<media::MicrophoneSource> makeSource();

 private:
  class Source;
  double pace_;
  std::atomic<bool> unavailable_{false};
  std::atomic<bool> installed_{false};
  std::atomic<int> opens_{0}, starts_{0}, buffers_{0}, late_{0}, rate_{0};
  std::atomic<size_t> bufferBytes_{0};
  std::atomic<int64_t> next_{0};
  std::mutex feed_;  // one source feeds at a time, so the ramp stays in order
};

}  // namespace testkit
