// One stream's time base: a frame's head time stamp mapped onto the client clock's milliseconds.
//
// The SDK stamps video with the phone's wall clock (or with the camera's seconds), audio with the
// camera's own clock, so the two streams of one camera share no time line. Each stream is mapped
// by its own offset, taken at the stream's first frame after a start (the clock now minus the
// stamp), and taken again whenever a mapped time lands more than 10 s from the clock (a frame
// stamped in seconds, a clock that jumped, a 32-bit stamp that wrapped). The offset before such
// a change is kept for one more try, so a single odd frame does not move the frames after it.
// Mapped times of the two streams can then be compared and recorded together.
#pragma once

#include <cstdint>

struct QVMStreamTimeBase {
  static constexpr int64_t kMaxDriftMs = 10000;

  bool has = false;
  int64_t offset = 0;
  bool hasPrevious = false;
  int64_t previous = 0;

  static bool near(int64_t mapped, int64_t nowMs) {
    const int64_t drift = mapped - nowMs;
    return drift <= kMaxDriftMs && drift >= -kMaxDriftMs;
  }

  int64_t map(uint32_t stamp, int64_t nowMs) {
    const int64_t s = static_cast<int64_t>(stamp);
    if (has && near(s + offset, nowMs)) return s + offset;
    if (has && hasPrevious && near(s + previous, nowMs)) {
      offset = previous;
      hasPrevious = false;
      return s + offset;
    }
    if (has) {
      previous = offset;
      hasPrevious = true;
    }
    offset = nowMs - s;
    has = true;
    return nowMs;
  }
  void reset() {
    has = false;
    hasPrevious = false;
  }
};
