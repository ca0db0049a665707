// A playback stream's times on the client clock, in two placements of its stamps:
// - paced: by the stream's first frame after a start (stream_time_base.h); the loop of the
//   stream paces its frames by these, so a frame is held back by as much as its stamp is after
//   the first one's;
// - quickest: by the quickest of the stream's recent frames (the one that came earliest against
//   the paced line), which tells where the sender's clock lies on ours. The first frame of a
//   stream may come late (a large key frame slow on the link, sound held up at the start), and the
//   paced times of the two streams then differ by that lateness for the whole file; placed by
//   their quickest frames they can be compared. Only the frames of the last half to whole second
//   count, so the placement follows a sender whose stamps run a little slower or faster than it
//   sends, as pictures stamped on their arrival do.
// `quickerBy` is how much earlier the quickest placement puts the stream's frames than the paced
// one: a frame's paced time minus it is its time by the quickest placement. The stream handler
// writes it (under the camera object's lock); the loops read it at any time.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "camera-client/stream_time_base.h"

struct QVMPlaybackStreamTime {
  static constexpr int64_t kWindowMs = 500;  // the quickest frame of this and the window before

  QVMStreamTimeBase paced;
  std::atomic<int32_t> quickerBy{0};

  // The paced time of a frame stamped so and arriving now.
  int64_t map(uint32_t stamp, int64_t nowMs) {
    const int64_t t = paced.map(stamp, nowMs);
    // How much later than its paced time the frame came (0 for the first frame of a line).
    const int64_t late = nowMs - t;
    if (!windowed_ || paced.offset != line_) {
      // A new line (a start, or a stream whose clock jumped): its frames alone count.
      windowed_ = true;
      line_ = paced.offset;
      windowFrom_ = nowMs;
      earliest_ = previousEarliest_ = late;
    } else if (nowMs - windowFrom_ >= kWindowMs) {
      previousEarliest_ = earliest_;
      earliest_ = late;
      windowFrom_ = nowMs;
    } else {
      earliest_ = std::min(earliest_, late);
    }
    const int64_t by = -std::min(earliest_, previousEarliest_);
    quickerBy = static_cast<int32_t>(std::clamp<int64_t>(by, -QVMStreamTimeBase::kMaxDriftMs,
                                                         QVMStreamTimeBase::kMaxDriftMs));
    return t;
  }
  void reset() {
    paced.reset();
    windowed_ = false;
    quickerBy = 0;
  }

 private:
  bool windowed_ = false;
  int64_t line_ = 0;
  int64_t windowFrom_ = 0;
  int64_t earliest_ = 0, previousEarliest_ = 0;
};
