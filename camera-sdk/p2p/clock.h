// Time seam of the P2P library. Every sleep and every timed socket wait of the library goes
// through a Clock, so the same threads run on real time in the application and on virtual time
// in tests (a 6 s keep-alive time-out then costs no real time).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <atomic>
#include <thread>

namespace pppp {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds.
  virtual int64_t nowMs() = 0;
  // Seconds since the epoch (session connect time, detection age).
  virtual uint32_t epochSeconds() = 0;
  virtual void sleepMs(int ms) = 0;
  // Waits until one of fds is readable or timeoutMs has passed. Returns the index of a readable
  // fd, or -1 on time-out.
  virtual int waitReadable(std::span<const int> fds, int timeoutMs) = 0;
  int waitReadable(int fd, int timeoutMs) { return waitReadable(std::span<const int>(&fd, 1), timeoutMs); }

  // A thread that takes part in time: while it runs (is not inside a wait), virtual time stands
  // still. Real time ignores these.
  virtual void attach() {}
  virtual void detach() {}
  // Called by a thread about to start another thread that will attach: time waits for the new
  // thread from this moment, not only from when it gets to run.
  virtual void expectAttach() {}
  // Marks the calling thread as blocked on something outside the clock (a join) for a while.
  virtual void beginIdle() {}
  virtual void endIdle() {}
  virtual bool isVirtual() const { return false; }
};

class RealClock : public Clock {
 public:
  int64_t nowMs() override;
  uint32_t epochSeconds() override;
  void sleepMs(int ms) override;
  int waitReadable(std::span<const int> fds, int timeoutMs) override;
  using Clock::waitReadable;
};

std::shared_ptr<Clock> realClock();

// Discrete-event time: it advances only when every attached thread waits, straight to the
// earliest deadline, unless a waited-on socket is readable.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(uint32_t epochStart = 1700000000);
  ~VirtualClock() override;
  int64_t nowMs() override;
  uint32_t epochSeconds() override;
  void sleepMs(int ms) override;
  int waitReadable(std::span<const int> fds, int timeoutMs) override;
  using Clock::waitReadable;
  void attach() override;
  void detach() override;
  void expectAttach() override;
  void beginIdle() override;
  void endIdle() override;
  bool isVirtual() const override { return true; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Joins a thread of the library. The thread sets done as its last step while still attached;
// waiting for that flag in clock time (rather than idling in the join) keeps virtual time from
// running on between the thread's end and the joiner's return.
void joinInTime(Clock& c, std::thread& t, const std::atomic<bool>& done);

// RAII helpers.
class ClockAttach {
 public:
  explicit ClockAttach(Clock& c) : c_(c) { c_.attach(); }
  ~ClockAttach() { c_.detach(); }
  ClockAttach(const ClockAttach&) = delete;
  ClockAttach& operator=(const ClockAttach&) = delete;

 private:
  Clock& c_;
};

class ClockIdle {
 public:
  explicit ClockIdle(Clock& c) : c_(c) { c_.beginIdle(); }
  ~ClockIdle() { c_.endIdle(); }
  ClockIdle(const ClockIdle&) = delete;
  ClockIdle& operator=(const ClockIdle&) = delete;

 private:
  Clock& c_;
};

}  // namespace pppp
