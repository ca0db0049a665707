#pragma once
// The one clock of the application. Every delay, timer and time-out of the main queue and the
// global queues is measured on it: the steady clock in the application, a virtual clock in tests
// (see VirtualTime in main_queue.h), so a test runs a 6-second time-out without waiting for it.
#include <chrono>

namespace fnd {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;

// The current time of the process: virtual while a VirtualTime is alive, steady otherwise.
TimePoint now();

// True while a VirtualTime is alive.
bool timeIsVirtual();

}  // namespace fnd
