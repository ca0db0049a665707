// A peer's receive thread: waits in the shared clock on its sockets and a wake-up pipe, so a
// peer takes part in virtual time and stops at once when asked.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "camera-sdk/p2p/clock.h"

namespace testkit {

class PeerLoop {
 public:
  // onReadable(index of the readable fd); onTick() when the wait for nextDeadlineMs ended.
  // nextDeadlineMs returns the absolute clock time of the next timed job, or -1.
  PeerLoop(std::shared_ptr<pppp::Clock> clock, std::function<std::vector<int>()> fds, std::function<void(int)> onReadable,
           std::function<int64_t()> nextDeadlineMs = {}, std::function<void()> onTick = {});
  ~PeerLoop();
  void stop();

 private:
  void run();
  std::shared_ptr<pppp::Clock> clock_;
  std::function<std::vector<int>()> fds_;
  std::function<void(int)> onReadable_;
  std::function<int64_t()> next_;
  std::function<void()> onTick_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testkit
