// Timing helpers of the camera picture-path benchmarks: frames are timed one by one, alternating
// with their reference, and compared by their medians.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace frame_timing {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double sinceUs(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace frame_timing
