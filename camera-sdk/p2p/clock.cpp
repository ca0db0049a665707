#include "camera-sdk/p2p/clock.h"

#include <poll.h>

#include <cstdio>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "camera-sdk/p2p/udp.h"

namespace pppp {

namespace {

// Index of the first readable fd, -1 when none is readable within timeoutMs.
int pollFds(std::span<const int> fds, int timeoutMs) {
  // Most waits are on one socket: keep them free of allocations.
  pollfd small[8];
  std::vector<pollfd> large;
  pollfd* p = small;
  const size_t n = fds.size();
  if (n > 8) {
    large.resize(n);
    p = large.data();
  }
  for (size_t i = 0; i < n; ++i) p[i] = pollfd{fds[i], POLLIN, 0};
  int r = ::poll(p, n, timeoutMs);
  if (r <= 0) return -1;
  for (size_t i = 0; i < n; ++i)
    if (p[i].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) return static_cast<int>(i);
  return -1;
}

}  // namespace

int64_t RealClock::nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t RealClock::epochSeconds() { return static_cast<uint32_t>(::time(nullptr)); }

void RealClock::sleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int RealClock::waitReadable(std::span<const int> fds, int timeoutMs) {
  if (fds.empty()) {
    sleepMs(timeoutMs);
    return -1;
  }
  return pollFds(fds, timeoutMs < 0 ? -1 : timeoutMs);
}

void joinInTime(Clock& c, std::thread& t, const std::atomic<bool>& done) {
  if (!t.joinable()) return;
  if (c.isVirtual())
    while (!done) c.sleepMs(1);
  t.join();
}

std::shared_ptr<Clock> realClock() {
  static std::shared_ptr<Clock> c = std::make_shared<RealClock>();
  return c;
}

struct VirtualClock::Impl {
  struct Waiter {
    int64_t deadline = 0;
    std::vector<int> fds;
    bool woken = false;
    bool idle = false;
    int result = -1;
    std::condition_variable cv;
  };

  std::mutex m;
  int64_t now = 0;
  uint32_t epoch = 0;
  int participants = 0;
  int expected = 0;  // threads announced by expectAttach that have not attached yet
  std::list<Waiter*> waiters;
  std::unordered_map<std::thread::id, int> attached;  // attach depth per thread
  std::unordered_map<std::thread::id, std::unique_ptr<Waiter>> idle;
  // Time held for a datagram on its way between two sockets, since holdSince (real time).
  bool holding = false;
  std::chrono::steady_clock::time_point holdSince;
  Waiter* watcher = nullptr;
  static constexpr std::chrono::seconds kGiveUpAfter{2};

  bool isAttached() {
    auto it = attached.find(std::this_thread::get_id());
    return it != attached.end() && it->second > 0;
  }

  void wake(Waiter* w, int result) {
    if (watcher == w) watcher = nullptr;
    w->woken = true;
    w->result = result;
    waiters.remove(w);
    w->cv.notify_one();
  }

  // Called under m whenever a thread starts waiting or leaves time. Moves time on when nobody runs.
  void maybeAdvance() {
    if (waiters.empty() || static_cast<int>(waiters.size()) < participants) {
      endHold();  // a running thread decides again when it waits
      return;
    }
    bool any = false;
    for (auto it = waiters.begin(); it != waiters.end();) {
      Waiter* w = *it++;
      if (w->fds.empty()) continue;
      int r = pollFds(w->fds, 0);
      if (r >= 0) {
        wake(w, r);
        any = true;
      }
    }
    if (any) {
      endHold();
      return;
    }
    // Every awaited socket is empty now, but a datagram another peer has sent to one of them may
    // still be inside the kernel: time stands still until it has arrived.
    if (datagramsOnTheWay()) {
      hold();
      return;
    }
    endHold();
    int64_t next = INT64_MAX;
    for (Waiter* w : waiters)
      if (!w->idle && w->deadline < next) next = w->deadline;
    if (next == INT64_MAX) return;
    if (next > now) now = next;
    for (auto it = waiters.begin(); it != waiters.end();) {
      Waiter* w = *it++;
      if (!w->idle && w->deadline <= now) wake(w, -1);
    }
  }

  bool datagramsOnTheWay() {
    const bool late = holding && std::chrono::steady_clock::now() - holdSince > kGiveUpAfter;
    for (Waiter* w : waiters)
      for (int fd : w->fds) {
        if (loopbackInFlight(fd) == 0) continue;
        if (!late) return true;
        // The kernel lost it (its backlog overflowed): the peer sees a lost datagram, as on any
        // network, rather than every thread waiting for ever.
        uint64_t n = writeOffInFlight(fd);
        fprintf(stderr, "virtual clock: %llu datagram(s) to fd %d lost on loopback; time moves on\n",
                static_cast<unsigned long long>(n), fd);
      }
    return false;
  }

  // Someone has to look again shortly, as no socket event wakes a waiter: the first thread that
  // waits on its own condition (not one idling in a join) watches.
  void hold() {
    if (!holding) {
      holding = true;
      holdSince = std::chrono::steady_clock::now();
    }
    if (watcher) return;
    for (Waiter* w : waiters)
      if (!w->idle) {
        watcher = w;
        w->cv.notify_one();
        return;
      }
  }

  void endHold() {
    holding = false;
    watcher = nullptr;
  }
};

VirtualClock::VirtualClock(uint32_t epochStart) : impl_(std::make_unique<Impl>()) {
  impl_->epoch = epochStart;
  // Made before the sockets whose datagrams it waits for, so every one of them is counted.
  countLoopbackDatagrams();
}
VirtualClock::~VirtualClock() = default;

int64_t VirtualClock::nowMs() {
  std::lock_guard<std::mutex> l(impl_->m);
  return impl_->now;
}

uint32_t VirtualClock::epochSeconds() {
  std::lock_guard<std::mutex> l(impl_->m);
  return impl_->epoch + static_cast<uint32_t>(impl_->now / 1000);
}

void VirtualClock::sleepMs(int ms) {
  if (ms <= 0) return;
  waitReadable(std::span<const int>(), ms);
}

int VirtualClock::waitReadable(std::span<const int> fds, int timeoutMs) {
  if (!fds.empty()) {
    int r = pollFds(fds, 0);
    if (r >= 0 || timeoutMs == 0) return r;
  } else if (timeoutMs <= 0) {
    return -1;
  }
  std::unique_lock<std::mutex> l(impl_->m);
  bool temporary = !impl_->isAttached();
  if (temporary) impl_->participants++;
  Impl::Waiter w;
  w.deadline = timeoutMs < 0 ? INT64_MAX : impl_->now + timeoutMs;
  w.fds.assign(fds.begin(), fds.end());
  impl_->waiters.push_back(&w);
  impl_->maybeAdvance();
  while (!w.woken) {
    if (impl_->watcher != &w) {
      w.cv.wait(l);
      continue;
    }
    // Watching a held clock: the datagram usually lands within microseconds.
    w.cv.wait_for(l, std::chrono::microseconds(100));
    if (!w.woken && impl_->watcher == &w) impl_->maybeAdvance();
  }
  if (temporary) {
    impl_->participants--;
    impl_->maybeAdvance();
  }
  return w.result;
}

void VirtualClock::attach() {
  std::lock_guard<std::mutex> l(impl_->m);
  if (impl_->attached[std::this_thread::get_id()]++ == 0) {
    if (impl_->expected > 0)
      impl_->expected--;
    else
      impl_->participants++;
  }
}

void VirtualClock::expectAttach() {
  std::lock_guard<std::mutex> l(impl_->m);
  impl_->participants++;
  impl_->expected++;
}

void VirtualClock::detach() {
  std::lock_guard<std::mutex> l(impl_->m);
  auto it = impl_->attached.find(std::this_thread::get_id());
  if (it == impl_->attached.end()) return;
  if (--it->second == 0) {
    impl_->attached.erase(it);
    impl_->participants--;
    impl_->maybeAdvance();
  }
}

void VirtualClock::beginIdle() {
  std::lock_guard<std::mutex> l(impl_->m);
  if (!impl_->isAttached()) return;
  auto w = std::make_unique<Impl::Waiter>();
  w->idle = true;
  impl_->waiters.push_back(w.get());
  impl_->idle[std::this_thread::get_id()] = std::move(w);
  impl_->maybeAdvance();
}

void VirtualClock::endIdle() {
  std::lock_guard<std::mutex> l(impl_->m);
  auto it = impl_->idle.find(std::this_thread::get_id());
  if (it == impl_->idle.end()) return;
  impl_->waiters.remove(it->second.get());
  impl_->idle.erase(it);
}

}  // namespace pppp
