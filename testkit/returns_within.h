// A guard for calls that may hang: a hang cannot be undone (a thread waits for a lock its waiter
// holds), so a call that has not returned within the limit is reported and the run ends there,
// rather than leaving the test binary stuck until the test driver's time-out.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testkit {

inline constexpr auto kHangLimit = std::chrono::seconds(20);

// Runs call on this thread; ends the process with a failure when it has not returned in time.
inline void returnsWithin(const std::string& what, const std::function<void()>& call,
                          std::chrono::milliseconds limit = kHangLimit) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> g(m);
    if (cv.wait_for(g, limit, [&] { return done; })) return;
    ADD_FAILURE() << what << " did not return: the process is stuck";
    std::fprintf(stderr, "%s did not return within %lld ms: the process is stuck\n", what.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  });
  call();
  {
    std::lock_guard<std::mutex> g(m);
    done = true;
  }
  cv.notify_all();
  watch.join();
}

}  // namespace testkit
