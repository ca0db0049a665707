#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using fnd::Notification;
using fnd::NotificationCenter;

namespace {

TEST(NotificationCenter, DeliversSynchronouslyByNameAndSender) {
  NotificationCenter nc;
  std::vector<std::string> log;
  int sender = 0, other = 0;
  auto a = nc.addObserver("TCP ConnectStatu", [&](const Notification& n) {
    log.push_back("a:" + n.userInfo["isConnect"].get<std::string>());
  });
  auto b = nc.addObserver("TCP ConnectStatu", [&](const Notification&) { log.push_back("b"); }, &sender);
  auto all = nc.addObserver("", [&](const Notification& n) { log.push_back("all:" + n.name); });
  nc.post("TCP ConnectStatu", &other, {{"isConnect", "NO"}});
  EXPECT_EQ(log, (std::vector<std::string>{"a:NO", "all:TCP ConnectStatu"}));
  log.clear();
  nc.post("TCP ConnectStatu", &sender, {{"isConnect", "NO"}});
  EXPECT_EQ(log, (std::vector<std::string>{"a:NO", "b", "all:TCP ConnectStatu"}));
}

TEST(NotificationCenter, ObserverIsNeverCalledAfterRemovalOrRelease) {
  NotificationCenter nc;
  int first = 0, second = 0;
  std::optional<fnd::ObserverToken> t2;
  auto t1 = nc.addObserver("change", [&](const Notification&) {
    ++first;
    t2.reset();  // removed by an earlier observer during the same post
  });
  t2 = nc.addObserver("change", [&](const Notification&) { ++second; });
  nc.post("change");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  t1.remove();
  nc.post("change");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(nc.observerCount(), 0u);
}

// An observer usually captures what its owner destroys right after removing it, so a removal
// returns only once a call already running on another thread has ended.
TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread) {
  NotificationCenter nc;
  std::atomic<bool> entered{false}, removing{false}, finished{false};
  auto token = nc.addObserver("status", [&](const Notification&) {
    entered = true;
    while (!removing) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    finished = true;
  });
  std::thread poster([&] { nc.post("status"); });
  while (!entered) std::this_thread::yield();
  removing = true;
  token.remove();
  EXPECT_TRUE(finished);
  poster.join();

  // A removal from inside the running call itself does not wait for it.
  std::optional<fnd::ObserverToken> self;
  int calls = 0;
  self = nc.addObserver("status", [&](const Notification&) {
    ++calls;
    self.reset();
  });
  std::thread again([&] { nc.post("status"); });
  again.join();
  nc.post("status");
  EXPECT_EQ(calls, 1);
}

// Two observers running on two threads, each removing the other: neither waits for the other.
TEST(NotificationCenter, ObserversOfTwoPostsMayRemoveEachOther) {
  NotificationCenter nc;
  std::optional<fnd::ObserverToken> a, b;
  std::atomic<int> inside{0};
  auto meetThenRemove = [&](std::optional<fnd::ObserverToken>& other) {
    ++inside;
    while (inside < 2) std::this_thread::yield();
    other.reset();
  };
  a = nc.addObserver("a", [&](const Notification&) { meetThenRemove(b); });
  b = nc.addObserver("b", [&](const Notification&) { meetThenRemove(a); });
  std::thread first([&] { nc.post("a"); });
  std::thread second([&] { nc.post("b"); });
  first.join();
  second.join();
  EXPECT_EQ(nc.observerCount(), 0u);
}

}  // namespace
