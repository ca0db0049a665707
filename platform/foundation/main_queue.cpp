/*
 * Runs main-queue tasks, timers and a two-thread background pool through one Scheduler object.
 * Posted main tasks wait in a deque until runUntilIdle() pops them on the driving thread, in turn
 * with asio handlers. Timers sit in a map sorted by deadline; due ones are posted to their queue
 * by a detached thread in real time and by runUntilIdle() in virtual time. Virtual mode also sends
 * background tasks to the main deque and replaces the clock with a value that
 * VirtualTime::advance() moves, so one thread runs what is posted meanwhile.
 */
#include "platform/foundation/main_queue.h"

#include <asio/post.hpp>

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fnd {

namespace {
// MainQueue::queueId() returns a literal 0, so both must change together; otherwise main-queue
// timers would go to the pool.
constexpr int kMain = 0;
constexpr int kGlobalDefault = 1;
constexpr int kGlobalHigh = 2;
constexpr int kPoolThreads = 2;
using Key = std::pair<TimePoint, std::uint64_t>;
}  // namespace

namespace detail {
struct TimerState {
  std::atomic<bool> cancelled{false};
  bool scheduled = false;  // guarded by the scheduler's mutex
  Key key{};
  int queue = kMain;
  Duration interval{0};  // > 0 for repeating timers
  Task task;             // shared by every firing of a repeating timer
};
}  // namespace detail

namespace {

// Everything the queues share: ready tasks of the main queue, the timer table, the clock mode, the
// global pool. One mutex guards it; tasks always run outside it.
class Scheduler {
 public:
  static Scheduler& get() {
    static Scheduler* s = new Scheduler();  // never destroyed: pool threads may outlive main()
    return *s;
  }

  // ---- clock
  TimePoint now() {
    if (virtual_.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> l(m_);
      return vnow_;
    }
    return std::chrono::steady_clock::now();
  }
  bool isVirtual() const { return virtual_.load(std::memory_order_acquire); }

  // ---- main queue
  asio::io_context& io() { return io_; }

  void postMain(Task t) {
    bool wake;
    {
      std::lock_guard<std::mutex> l(m_);
      // An empty handler is posted only when the deque was empty, since a non-empty one has
      // already woken the loop. Three posts before the loop pops any give one wake-up.
      wake = ready_.empty();
      ready_.push_back(std::move(t));
    }
    if (wake) asio::post(io_, [] {});
  }

  bool popMain(Task& out) {
    std::lock_guard<std::mutex> l(m_);
    if (ready_.empty()) return false;
    out = std::move(ready_.front());
    ready_.pop_front();
    return true;
  }

  std::size_t readyCount() {
    std::lock_guard<std::mutex> l(m_);
    return ready_.size();
  }

  std::size_t timerCount() {
    std::lock_guard<std::mutex> l(m_);
    return timers_.size();
  }

  // ---- global queues
  void postGlobal(int queue, Task t) {
    if (isVirtual()) {
      postMain(std::move(t));
      return;
    }
    {
      std::lock_guard<std::mutex> l(poolM_);
      startPoolLocked();
      (queue == kGlobalHigh ? high_ : normal_).push_back(std::move(t));
    }
    poolCv_.notify_one();
  }

  void post(int queue, Task t) {
    if (queue == kMain) {
      postMain(std::move(t));
    } else {
      postGlobal(queue, std::move(t));
    }
  }

  // ---- timers
  TimerHandle schedule(int queue, Duration delay, Duration interval, Task t) {
    auto st = std::make_shared<detail::TimerState>();
    st->queue = queue;
    st->interval = interval;
    st->task = std::move(t);
    {
      std::lock_guard<std::mutex> l(m_);
      // The clock is read here directly: now() would lock m_ again in virtual mode, and the mode
      // cannot change while m_ is held.
      TimePoint base = virtual_ ? vnow_ : std::chrono::steady_clock::now();
      insertLocked(st, base + (delay.count() > 0 ? delay : Duration::zero()));
      startTimerThreadLocked();
    }
    timerCv_.notify_one();
    return TimerHandle(st);
  }

  void cancel(const std::shared_ptr<detail::TimerState>& st) {
    std::lock_guard<std::mutex> l(m_);
    st->cancelled.store(true, std::memory_order_release);
    // A one-shot timer that has fired is no longer in the table; only the flag stops its queued
    // firing.
    if (st->scheduled) {
      timers_.erase(st->key);
      st->scheduled = false;
    }
  }

  bool pending(const std::shared_ptr<detail::TimerState>& st) {
    std::lock_guard<std::mutex> l(m_);
    return st->scheduled && !st->cancelled.load();
  }

  // Hands every timer due at `at` to its queue. Returns how many fired.
  std::size_t fireDue(TimePoint at) {
    std::vector<std::shared_ptr<detail::TimerState>> due;
    {
      std::lock_guard<std::mutex> l(m_);
      while (!timers_.empty() && timers_.begin()->first.first <= at) {
        auto st = timers_.begin()->second;
        timers_.erase(timers_.begin());
        st->scheduled = false;
        if (st->interval.count() > 0) {
          // With a 10 ms interval and a deadline of 100, firing at 105 gives 110; firing at 137
          // gives 147, not 110. The result lies past `at`, which lets this while loop end.
          TimePoint next = st->key.first + st->interval;
          if (next <= at) next = at + st->interval;  // skip firings missed while late
          insertLocked(st, next);
        }
        due.push_back(std::move(st));
      }
    }
    // Posting waits until m_ is released because postMain() locks it again.
    for (auto& st : due) {
      post(st->queue, [st] {
        // Catches a cancel() made after the hand-over but before the task starts. The captured st
        // keeps the timer alive without any handle.
        if (st->cancelled.load(std::memory_order_acquire)) return;
        st->task();
      });
    }
    return due.size();
  }

  bool nextDeadline(TimePoint& out) {
    std::lock_guard<std::mutex> l(m_);
    if (timers_.empty()) return false;
    out = timers_.begin()->first.first;
    return true;
  }

  // ---- virtual time
  void enterVirtual() {
    // Filled by the swaps below and destroyed after m_ is released, since a captured object's
    // destructor may call back into the scheduler.
    std::deque<Task> dropTasks;
    std::map<Key, std::shared_ptr<detail::TimerState>> dropTimers;
    {
      std::lock_guard<std::mutex> l(m_);
      if (virtual_) throw std::logic_error("VirtualTime: only one may be alive at a time");
      vnow_ = TimePoint(std::chrono::hours(1000));
      vstart_ = vnow_;
      virtual_.store(true, std::memory_order_release);
      dropTasks.swap(ready_);
      dropTimers.swap(timers_);
      for (auto& [k, st] : dropTimers) st->scheduled = false;
    }
    // Gets the timer thread out of a wait for a dropped deadline, so that it sees the new mode.
    timerCv_.notify_all();
  }

  void leaveVirtual() {
    std::deque<Task> dropTasks;
    std::map<Key, std::shared_ptr<detail::TimerState>> dropTimers;
    {
      std::lock_guard<std::mutex> l(m_);
      dropTasks.swap(ready_);
      dropTimers.swap(timers_);
      for (auto& [k, st] : dropTimers) st->scheduled = false;
      virtual_.store(false, std::memory_order_release);
    }
    timerCv_.notify_all();
  }

  void setVirtualNow(TimePoint t) {
    std::lock_guard<std::mutex> l(m_);
    // Virtual time never steps back here: a target before vnow_, as from a negative advance(),
    // changes nothing.
    if (t > vnow_) vnow_ = t;
  }
  TimePoint virtualStart() {
    std::lock_guard<std::mutex> l(m_);
    return vstart_;
  }

  std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};

 private:
  Scheduler() = default;

  // Needs m_ held. The sequence number keeps keys unique and orders equal deadlines: keys (50, 7)
  // and (50, 8) fire in the order they were inserted.
  void insertLocked(const std::shared_ptr<detail::TimerState>& st, TimePoint at) {
    st->key = Key(at, nextSeq_++);
    st->scheduled = true;
    timers_.emplace(st->key, st);
  }

  // Real time: one thread hands due timers to their queues.
  void startTimerThreadLocked() {
    if (timerThreadStarted_) return;
    timerThreadStarted_ = true;
    std::thread([this] { timerLoop(); }).detach();
  }

  void timerLoop() {
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
      // The waits have no predicate; each wake-up returns here and re-reads the mode and the
      // earliest deadline, so spurious ones do no harm.
      if (virtual_ || timers_.empty()) {
        timerCv_.wait(l);
        continue;
      }
      TimePoint next = timers_.begin()->first.first;
      TimePoint n = std::chrono::steady_clock::now();
      if (next > n) {
        timerCv_.wait_until(l, next);
        continue;
      }
      l.unlock();
      fireDue(std::chrono::steady_clock::now());
      l.lock();
    }
  }

  void startPoolLocked() {
    if (poolStarted_) return;
    poolStarted_ = true;
    for (int i = 0; i < kPoolThreads; ++i) std::thread([this] { poolLoop(); }).detach();
  }

  void poolLoop() {
    for (;;) {
      Task t;
      {
        std::unique_lock<std::mutex> l(poolM_);
        poolCv_.wait(l, [this] { return !high_.empty() || !normal_.empty(); });
        auto& q = !high_.empty() ? high_ : normal_;
        t = std::move(q.front());
        q.pop_front();
      }
      t();
    }
  }

  std::mutex m_;
  std::atomic<bool> virtual_{false};
  TimePoint vnow_{};
  TimePoint vstart_{};
  std::deque<Task> ready_;
  std::map<Key, std::shared_ptr<detail::TimerState>> timers_;
  std::uint64_t nextSeq_ = 0;
  bool timerThreadStarted_ = false;
  std::condition_variable timerCv_;

  // Guards the pool's deques and start flag; not held together with m_, so the two have no lock
  // order.
  std::mutex poolM_;
  std::condition_variable poolCv_;
  std::deque<Task> normal_, high_;
  bool poolStarted_ = false;

  asio::io_context io_;
};

class GlobalQueue final : public DispatchQueue {
 public:
  explicit GlobalQueue(int id) : id_(id) {}
  void post(Task task) override { Scheduler::get().postGlobal(id_, std::move(task)); }

 protected:
  int queueId() const override { return id_; }

 private:
  int id_;
};

std::atomic<bool> g_stop{false};

}  // namespace

// ---- clock

TimePoint now() { return Scheduler::get().now(); }
bool timeIsVirtual() { return Scheduler::get().isVirtual(); }

// ---- TimerHandle

void TimerHandle::cancel() {
  if (state_) Scheduler::get().cancel(state_);
}

bool TimerHandle::pending() const { return state_ && Scheduler::get().pending(state_); }

// ---- DispatchQueue

TimerHandle DispatchQueue::postAfter(Duration delay, Task task) {
  return Scheduler::get().schedule(queueId(), delay, Duration::zero(), std::move(task));
}

TimerHandle DispatchQueue::repeat(Duration interval, Task task) {
  // fireDue() reads an interval of zero as one-shot, so a repeating timer needs a positive one.
  if (interval.count() <= 0) interval = std::chrono::milliseconds(1);
  return Scheduler::get().schedule(queueId(), interval, interval, std::move(task));
}

DispatchQueue& globalQueue(QueuePriority priority) {
  static GlobalQueue* normal = new GlobalQueue(kGlobalDefault);
  static GlobalQueue* high = new GlobalQueue(kGlobalHigh);
  return priority == QueuePriority::High ? *high : *normal;
}

// ---- MainQueue

MainQueue::MainQueue() = default;

MainQueue& MainQueue::main() {
  static MainQueue* q = new MainQueue();
  return *q;
}

void MainQueue::post(Task task) { Scheduler::get().postMain(std::move(task)); }

bool MainQueue::isCurrent() const {
  return Scheduler::get().mainThread.load() == std::this_thread::get_id();
}

void MainQueue::postAndWait(Task task) {
  // Waiting here would block the very thread that has to run the task.
  if (isCurrent()) {
    task();
    return;
  }
  // std::function needs a copyable callable and std::promise is move-only, hence the shared
  // pointer.
  auto done = std::make_shared<std::promise<void>>();
  auto f = done->get_future();
  post([task = std::move(task), done] {
    task();
    done->set_value();
  });
  f.wait();
}

asio::io_context& MainQueue::io() { return Scheduler::get().io(); }

// Goes round tasks, asio handlers and, in virtual time, due timers until one full pass finds none,
// since each may produce more of the others. The result counts popped tasks, not handlers.
std::size_t MainQueue::runUntilIdle() {
  auto& s = Scheduler::get();
  s.mainThread.store(std::this_thread::get_id());
  std::size_t n = 0;
  for (;;) {
    bool did = false;
    Task t;
    while (s.popMain(t)) {
      t();
      // Frees the captures now; otherwise the next popMain() would destroy them while holding m_,
      // and a destructor that posts or cancels would lock m_ twice.
      t = nullptr;
      ++n;
      did = true;
    }
    // asio stops a context that runs out of work, and poll() then does nothing until restart().
    s.io().restart();
    if (s.io().poll() > 0) did = true;
    if (s.isVirtual() && s.fireDue(s.now()) > 0) did = true;
    if (!did) return n;
  }
}

void MainQueue::run() {
  auto& s = Scheduler::get();
  s.mainThread.store(std::this_thread::get_id());
  g_stop.store(false);
  // Keeps run_one_for waiting when no socket is open.
  auto guard = asio::make_work_guard(s.io());
  while (!g_stop.load()) {
    runUntilIdle();
    if (g_stop.load()) break;
    s.io().restart();
    // Returns early once a handler runs, such as the empty one posted by postMain() or stop().
    s.io().run_one_for(std::chrono::milliseconds(500));
  }
}

void MainQueue::stop() {
  g_stop.store(true);
  asio::post(io(), [] {});
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realLimit) {
  auto& s = Scheduler::get();
  s.mainThread.store(std::this_thread::get_id());
  auto end = std::chrono::steady_clock::now() + realLimit;
  auto guard = asio::make_work_guard(s.io());
  for (;;) {
    runUntilIdle();
    if (done()) return true;
    auto n = std::chrono::steady_clock::now();
    if (n >= end) return false;
    // Caps each wait so done() is tested again even when no handler arrives, as when another
    // thread changes its condition. With 3 ms left the wait is 3 ms, otherwise at most 5.
    auto wait = std::min<std::chrono::steady_clock::duration>(end - n, std::chrono::milliseconds(5));
    s.io().restart();
    s.io().run_one_for(wait);
  }
}

std::size_t MainQueue::pendingTasks() const { return Scheduler::get().readyCount(); }
std::size_t MainQueue::pendingTimers() const { return Scheduler::get().timerCount(); }

// ---- VirtualTime

VirtualTime::VirtualTime() {
  auto& s = Scheduler::get();
  s.enterVirtual();
  s.mainThread.store(std::this_thread::get_id());
}

VirtualTime::~VirtualTime() { Scheduler::get().leaveVirtual(); }

// Steps from deadline to deadline. With a 30 ms repeating timer just started, advance(100 ms)
// stops at 30, 60 and 90 and ends at 100.
void VirtualTime::advance(Duration d) {
  auto& s = Scheduler::get();
  auto& q = MainQueue::main();
  TimePoint target = s.now() + d;
  // Runs ready tasks first, so timers they create count from the starting time and can fall within
  // target.
  q.runUntilIdle();
  TimePoint next;
  while (s.nextDeadline(next) && next <= target) {
    // A task run here sees its own deadline as now: one at 30 that asks for 20 more runs at 50, in
    // the same advance() if target allows.
    s.setVirtualNow(next);
    q.runUntilIdle();
  }
  s.setVirtualNow(target);
  q.runUntilIdle();
}

TimePoint VirtualTime::now() const { return Scheduler::get().now(); }

Duration VirtualTime::elapsed() const { return now() - Scheduler::get().virtualStart(); }

}  // namespace fnd
