// The camera client's clock: playback pacing, the time bases of the streams and the names of
// local recordings read it, so tests script time instead of waiting for it.
#pragma once

#include <cstdint>
#include <memory>

class QVMCameraClock {
 public:
  virtual ~QVMCameraClock() = default;
  // Monotonic milliseconds.
  virtual int64_t nowMs() = 0;
  // Milliseconds since the epoch (the phone's wall clock; local time comes from it).
  virtual int64_t wallClockMs() = 0;
  virtual void sleepMs(int ms) = 0;

  // The clock of every camera object: the real one unless a test set another (null: real).
  static void set(std::shared_ptr<QVMCameraClock> clock);
  static std::shared_ptr<QVMCameraClock> current();
};
