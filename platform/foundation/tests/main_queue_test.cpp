/*
 * Drives the main queue and the global queues, mostly on a clock that moves only when a test
 * advances it, so delays of seconds cost no real time. The main queue is one shared object. The
 * tests on the virtual clock therefore create their VirtualTime before posting, which also drops
 * what an earlier test left queued. The last test runs on the real clock instead.
 */
#include "platform/foundation/main_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using fnd::MainQueue;
using fnd::VirtualTime;

namespace {

TEST(MainQueue, RunsPostedTasksInOrderEachInItsOwnTurn) {
  VirtualTime vt;
  auto& q = MainQueue::main();
  std::string log;
  q.post([&] {
    log += "a";
    q.post([&] { log += "c"; });  // queued behind b
  });
  q.post([&] { log += "b"; });
  // Counts the task posted while running too: a, b and c make 3.
  EXPECT_EQ(q.runUntilIdle(), 3u);
  EXPECT_EQ(log, "abc");
}

TEST(MainQueue, DelayedTasksRunInDeadlineOrderInVirtualTime) {
  VirtualTime vt;
  auto& q = MainQueue::main();
  std::vector<std::pair<int, long>> ran;
  auto at = [&](int id) {
    // The id is copied because the parameter is gone once this outer lambda returns, while the
    // timer runs later.
    return [&, id] {
      ran.emplace_back(id, std::chrono::duration_cast<std::chrono::milliseconds>(vt.elapsed()).count());
    };
  };
  q.postAfter(3s, at(3));
  q.postAfter(1s, at(1));
  q.postAfter(1s, at(2));  // same deadline: in the order posted
  q.postAfter(10s, at(4));
  // The clock stops at each deadline on its way: timers 1 and 2 read 1000 ms, not the 2000 ms the
  // advance ends on.
  vt.advance(2s);
  EXPECT_EQ(ran, (std::vector<std::pair<int, long>>{{1, 1000}, {2, 1000}}));
  vt.advance(1s);
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(ran.back(), (std::pair<int, long>{3, 3000}));
  EXPECT_EQ(vt.elapsed(), 3s);
  EXPECT_EQ(q.pendingTimers(), 1u);
}

TEST(MainQueue, CancelledTimerNeverRunsAndRepeatRunsUntilCancelled) {
  VirtualTime vt;
  auto& q = MainQueue::main();
  int once = 0, ticks = 0;
  auto h = q.postAfter(1s, [&] { ++once; });
  EXPECT_TRUE(h.pending());
  h.cancel();
  EXPECT_FALSE(h.pending());
  // Declared before the timer starts so the callback can refer to it; the handle is filled in when
  // repeat returns.
  fnd::TimerHandle r;
  r = q.repeat(500ms, [&] {
    if (++ticks == 4) r.cancel();  // a repeating timer may cancel itself
  });
  // Leaves room for 20 ticks of 500 ms, but the cancel in the fourth, at 2 s, ends them.
  vt.advance(10s);
  EXPECT_EQ(once, 0);
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(q.pendingTimers(), 0u);
}

TEST(MainQueue, TimerCancelledAfterItFellDueButBeforeItRanDoesNotRun) {
  VirtualTime vt;
  auto& q = MainQueue::main();
  int ran = 0;
  fnd::TimerHandle later;
  q.postAfter(1s, [&] { later.cancel(); });  // same deadline, runs first
  later = q.postAfter(1s, [&] { ++ran; });
  vt.advance(1s);
  EXPECT_EQ(ran, 0);
}

TEST(MainQueue, TasksPostedByTimersRunWithinTheSameAdvance) {
  VirtualTime vt;
  auto& q = MainQueue::main();
  std::vector<int> seen;
  q.postAfter(1s, [&] {
    seen.push_back(1);
    q.post([&] { seen.push_back(2); });
    q.postAfter(1s, [&] { seen.push_back(3); });
  });
  // The inner timer is set at 1 s and falls due at 1 + 1 = 2 s, so a deadline equal to the end of
  // the advance still runs.
  vt.advance(2s);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, VirtualTimeDiscardsLeftoversOfAnEarlierTest) {
  int ran = 0;
  {
    VirtualTime vt;
    MainQueue::main().post([&] { ++ran; });
    MainQueue::main().postAfter(1s, [&] { ++ran; });
  }
  VirtualTime vt;
  vt.advance(5s);
  EXPECT_EQ(ran, 0);
}

TEST(MainQueue, GlobalQueuesRunOnTheDrivingThreadInVirtualTime) {
  VirtualTime vt;
  std::vector<std::string> seen;
  auto self = std::this_thread::get_id();
  fnd::globalQueue(fnd::QueuePriority::High).postAfter(100ms, [&] {
    EXPECT_EQ(std::this_thread::get_id(), self);
    seen.push_back("high");
  });
  fnd::globalQueue().post([&] { seen.push_back("default"); });
  vt.advance(100ms);
  EXPECT_EQ(seen, (std::vector<std::string>{"default", "high"}));
}

TEST(MainQueue, PostAndWaitFromAnotherThreadRunsOnTheMainThread) {
  VirtualTime vt;
  auto& q = MainQueue::main();
  auto main = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  std::thread t([&] {
    q.postAndWait([&] { ranOn = std::this_thread::get_id(); });
    done = true;
  });
  // Must come before the join: the worker is blocked until this thread runs its task, so joining
  // first would hang.
  EXPECT_TRUE(q.runUntil([&] { return done.load(); }));
  t.join();
  EXPECT_EQ(ranOn, main);
  int inline_ = 0;
  q.postAndWait([&] { ++inline_; });  // on the main thread: runs at once
  EXPECT_EQ(inline_, 1);
}

TEST(MainQueueSlow, RealTimersFireOnTheMainThread) {
  auto& q = MainQueue::main();
  auto main = std::this_thread::get_id();
  std::atomic<int> fired{0};
  bool onMain = false;
  q.postAfter(20ms, [&] {
    onMain = std::this_thread::get_id() == main;
    ++fired;
  });
  std::atomic<int> bg{0};
  fnd::globalQueue().postAfter(10ms, [&] { ++bg; });
  // Waits for both tasks, since both write to locals of this test.
  EXPECT_TRUE(q.runUntil([&] { return fired == 1 && bg == 1; }, 2s));
  EXPECT_TRUE(onMain);
}

}  // namespace
