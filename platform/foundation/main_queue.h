#pragma once
// The main queue (the main thread's run loop) and the global queues.
//
// - MainQueue::main() is the one main queue. Screens, the cloud link, the model store, the HUD and
//   notifications run on it and take no locks. post() may be called from any thread; the task runs
//   on the main thread in its own turn, after everything already posted.
// - Socket readiness: io() is the asio io_context whose handlers the main loop runs, so socket
//   callbacks arrive on the main queue like any posted task.
// - Timers: postAfter() (cancellable through its handle) and repeat(), on the process's Clock.
// - globalQueue(priority): the concurrent background queues (default and high priority). In the
//   application they run on a small pool of threads. Under VirtualTime they run on the thread that
//   drives the time, in order, so tests are deterministic.
// - VirtualTime (tests): while alive, time is virtual; advance(d) runs everything that falls due
//   within d, in deadline order, and everything those tasks post.
#include <asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/clock.h"

namespace fnd {

using Task = std::function<void()>;

namespace detail {
struct TimerState;
}

// Handle of a delayed or repeating task. Copies share the timer. Destroying a handle does not
// cancel the timer; cancel() does, from any thread. A task cancelled on its own queue's thread
// before it has started never runs.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<detail::TimerState> s) : state_(std::move(s)) {}
  void cancel();
  // Scheduled and not cancelled; a one-shot timer stops being pending once it has been handed to
  // its queue.
  bool pending() const;
  explicit operator bool() const { return state_ != nullptr; }

 private:
  std::shared_ptr<detail::TimerState> state_;
};

class DispatchQueue {
 public:
  virtual ~DispatchQueue() = default;
  virtual void post(Task task) = 0;
  // Runs task once, delay from now (a zero or negative delay: as soon as possible, after what is
  // already queued).
  TimerHandle postAfter(Duration delay, Task task);
  // Runs task every interval, the first time one interval from now, until cancelled.
  TimerHandle repeat(Duration interval, Task task);

 protected:
  virtual int queueId() const = 0;
};

class MainQueue final : public DispatchQueue {
 public:
  static MainQueue& main();

  void post(Task task) override;
  // Runs task on the main queue and waits for it. Called on the main thread it runs the task at
  // once. Never call it while holding a lock the main thread may want.
  void postAndWait(Task task);
  // True on the main thread (the thread that last ran this queue's loop; the first user before).
  bool isCurrent() const;

  asio::io_context& io();

  // The application's loop: runs until stop().
  void run();
  void stop();
  // Runs everything that is ready now (tasks, socket handlers, timers already due) until nothing is
  // left. Returns the number of tasks run. Does not wait.
  std::size_t runUntilIdle();
  // Runs the loop, waiting for sockets and timers in real time, until done() is true or realLimit
  // has passed. Under VirtualTime, virtual time stands still meanwhile. Returns done().
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds realLimit = std::chrono::seconds(5));

  // Tasks queued and timers waiting (for tests and diagnostics).
  std::size_t pendingTasks() const;
  std::size_t pendingTimers() const;

 protected:
  int queueId() const override { return 0; }

 private:
  MainQueue();
};

enum class QueuePriority { Default, High };
DispatchQueue& globalQueue(QueuePriority priority = QueuePriority::Default);

// Switches the process to virtual time for its lifetime (tests). Construction and destruction
// discard every queued task and timer, so one test's leftovers never run in the next. Only one may
// be alive at a time. Must be created on the thread that then drives the main queue.
class VirtualTime {
 public:
  VirtualTime();
  ~VirtualTime();
  VirtualTime(const VirtualTime&) = delete;
  VirtualTime& operator=(const VirtualTime&) = delete;

  // Runs what is ready, then moves the clock to each due deadline in turn (never past now() + d),
  // running what falls due and what it posts, and ends at exactly now() + d.
  void advance(Duration d);
  TimePoint now() const;
  // Time since this VirtualTime began.
  Duration elapsed() const;
};

}  // namespace fnd
