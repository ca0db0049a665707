// One stream's time base: a frame's head time stamp mapped onto the client clock's milliseconds.
//
// The SDK stamps an 'L' series camera's video and sound with the camera's clock; other families'
// video with the phone's wall clock at arrival (or with the camera's seconds) and their sound with
// the camera's own clock. A stream is mapped by an offset (the clock now minus the stamp):
// - taken at the stream's first frame after a start, or handed over from the other stream of the
//   same clock (`adopt`), so both streams of an 'L' camera are placed by one base;
// - or, in `smallest` mode, the smallest seen since then, so one frame that came late (the first
//   sound frame after a stall) does not move the frames after it: the quickest frame tells where
//   the camera's clock lies on ours. A local recording follows the smallest only while it holds a
//   stream's first frames, then turns it off: frames written later never shift against earlier.
// The offset is taken again whenever a mapped time lands more than 10 s from the clock (a frame
// stamped in seconds, a clock that jumped, a 32-bit stamp that wrapped). The offset before such a
// change is kept for one more try, so a single odd frame does not move the frames after it.
// Mapped times of the two streams can then be compared and recorded together.
#pragma once

#include <cstdint>

struct QVMStreamTimeBase {
  static constexpr int64_t kMaxDriftMs = 10000;

  bool smallest = false;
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
    if (has && near(s + offset, nowMs)) return follow(s, nowMs);
    if (has && hasPrevious && near(s + previous, nowMs)) {
      offset = previous;
      hasPrevious = false;
      return follow(s, nowMs);
    }
    if (has) {
      previous = offset;
      hasPrevious = true;
    }
    offset = nowMs - s;
    has = true;
    return nowMs;
  }
  // A stream with no offset yet takes the other stream's, when that places this stamp near the
  // clock (both streams stamped by the same clock).
  void adopt(const QVMStreamTimeBase& other, uint32_t stamp, int64_t nowMs) {
    if (has || !other.has || !near(static_cast<int64_t>(stamp) + other.offset, nowMs)) return;
    offset = other.offset;
    has = true;
  }
  void reset() {
    has = false;
    hasPrevious = false;
  }

 private:
  int64_t follow(int64_t s, int64_t nowMs) {
    if (smallest && nowMs - s < offset) offset = nowMs - s;
    return s + offset;
  }
};
