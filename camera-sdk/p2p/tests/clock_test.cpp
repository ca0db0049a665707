#include "camera-sdk/p2p/clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "camera-sdk/p2p/udp.h"

using namespace pppp;

TEST(VirtualTime, SleepsAdvanceExactlyAndNothingElseDoes) {
  VirtualClock c;
  ClockAttach a(c);
  EXPECT_EQ(c.nowMs(), 0);
  c.sleepMs(6000);
  EXPECT_EQ(c.nowMs(), 6000);
  EXPECT_EQ(c.epochSeconds(), 1700000006u);
  c.sleepMs(0);
  EXPECT_EQ(c.nowMs(), 6000);
}

TEST(VirtualTime, TimeWaitsForEveryAttachedThread) {
  VirtualClock c;
  ClockAttach a(c);
  std::atomic<int> phase{0};
  c.expectAttach();
  std::thread t([&] {
    ClockAttach b(c);
    c.sleepMs(100);
    phase = 1;
    c.sleepMs(100);
    phase = 2;
  });
  c.sleepMs(150);
  EXPECT_EQ(phase.load(), 1);
  EXPECT_EQ(c.nowMs(), 150);
  c.sleepMs(100);
  EXPECT_EQ(phase.load(), 2);
  {
    ClockIdle idle(c);
    t.join();
  }
}

TEST(VirtualTime, AReadableSocketWakesItsWaiterBeforeTimeMoves) {
  VirtualClock c;
  ClockAttach a(c);
  UdpSocket rx, tx;
  ASSERT_TRUE(rx.open() && rx.bind(0));
  ASSERT_TRUE(tx.open() && tx.bind(0));
  std::atomic<int64_t> wokeAt{-1};
  c.expectAttach();
  std::thread t([&] {
    ClockAttach b(c);
    if (c.waitReadable(rx.fd(), 5000) == 0) wokeAt = c.nowMs();
  });
  c.sleepMs(40);
  uint8_t x = 1;
  tx.sendTo(loopback(rx.localPort()), &x, 1);
  c.sleepMs(10);
  {
    ClockIdle idle(c);
    t.join();
  }
  EXPECT_EQ(wokeAt.load(), 40);
  EXPECT_EQ(rx.fd() >= 0, true);
}

TEST(LoopbackRule, RefusesOtherDestinations) {
  // The test main sets SMARTHOME_LOOPBACK_ONLY.
  ASSERT_TRUE(loopbackOnly());
  UdpSocket s;
  ASSERT_TRUE(s.open() && s.bind(0));
  uint8_t b = 0;
  uint64_t before = refusedSends();
  EXPECT_EQ(s.sendTo(*parseEndpoint("192.168.1.255", 32108), &b, 1), -1);
  EXPECT_EQ(s.sendTo(*parseEndpoint("8.8.8.8", 32100), &b, 1), -1);
  EXPECT_EQ(s.sendTo(Endpoint{0, 32100}, &b, 1), -1);  // an unresolved address
  EXPECT_EQ(refusedSends() - before, 3u);
  EXPECT_EQ(s.sendTo(*parseEndpoint("127.0.0.2", 9), &b, 1), 1);
  // Names are never looked up on a name server while the rule holds.
  EXPECT_FALSE(resolveHost("p2p.example.invalid"));
  EXPECT_TRUE(resolveHost("127.0.0.1"));
}
