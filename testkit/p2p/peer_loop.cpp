/*
 * Runs one thread that asks its owner for descriptors and a deadline, waits on them in the clock,
 * then calls back. stop() sets the flag first and then writes to the pipe, so a wait in progress
 * ends and the thread can be joined.
 */
#include "testkit/p2p/peer_loop.h"

#include <fcntl.h>
#include <unistd.h>

namespace testkit {

PeerLoop::PeerLoop(std::shared_ptr<pppp::Clock> clock, std::function<std::vector<int>()> fds,
                   std::function<void(int)> onReadable, std::function<int64_t()> nextDeadlineMs,
                   std::function<void()> onTick)
    : clock_(std::move(clock)), fds_(std::move(fds)), onReadable_(std::move(onReadable)), next_(std::move(nextDeadlineMs)),
      onTick_(std::move(onTick)) {
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  clock_->expectAttach();
  thread_ = std::thread(&PeerLoop::run, this);
}

PeerLoop::~PeerLoop() {
  stop();
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

void PeerLoop::stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  char c = 1;
  if (::write(wake_[1], &c, 1) < 0) {
  }
  pppp::ClockIdle idle(*clock_);
  thread_.join();
}

void PeerLoop::run() {
  pppp::ClockAttach attached(*clock_);
  while (!stop_) {
    std::vector<int> fds = fds_();
    fds.push_back(wake_[0]);
    int timeout = 1000;
    if (next_) {
      int64_t d = next_();
      if (d >= 0) {
        int64_t left = d - clock_->nowMs();
        // A deadline of 500 at time 620 leaves -120, which becomes 0: no waiting.
        timeout = left < 0 ? 0 : static_cast<int>(left);
      }
    }
    int r = clock_->waitReadable(fds, timeout);
    if (stop_) break;
    // The pipe is last, so with two sockets index 2 is a wake-up and is not passed on.
    if (r >= 0 && r < static_cast<int>(fds.size()) - 1) onReadable_(r);
    if (onTick_) onTick_();
  }
}

}  // namespace testkit
