#include "camera-sdk/p2p/clock.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

TEST(VirtualTimeIntegration, AReadableSocketWakesItsWaiterBeforeTimeMoves) {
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

namespace {

// Stands in for a kernel that delivers a loopback datagram late: the send is counted at once, the
// datagram itself goes out afterMs later from a socket outside the count.
std::thread lateDelivery(uint16_t port, int afterMs) {
  noteLoopbackSend(loopback(port));
  return std::thread([port, afterMs] {
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = toSockaddr(loopback(port));
    uint8_t x = 7;
    ::sendto(fd, &x, 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::close(fd);
  });
}

}  // namespace

TEST(VirtualTimeIntegration, TimeHoldsWhileADatagramIsOnItsWay) {
  VirtualClock c;
  ClockAttach a(c);
  UdpSocket rx;
  ASSERT_TRUE(rx.open() && rx.bind(0));
  std::thread kernel = lateDelivery(rx.localPort(), 30);
  // Every thread waits and the socket is empty, yet the time-out must not pass: the datagram
  // is still inside the kernel.
  EXPECT_EQ(c.waitReadable(rx.fd(), 5000), 0);
  EXPECT_EQ(c.nowMs(), 0);
  uint8_t buf[4];
  Endpoint from;
  EXPECT_EQ(rx.recvFrom(buf, sizeof buf, from), 1);
  EXPECT_EQ(loopbackInFlight(rx.fd()), 0u);
  // Once it has arrived, time moves as before.
  EXPECT_EQ(c.waitReadable(rx.fd(), 50), -1);
  EXPECT_EQ(c.nowMs(), 50);
  kernel.join();
}

TEST(VirtualTimeIntegration, DatagramsDroppedByAFullSocketHoldNothing) {
  VirtualClock c;
  ClockAttach a(c);
  UdpSocket rx, tx;
  ASSERT_TRUE(rx.open() && rx.bind(0));
  ASSERT_TRUE(tx.open() && tx.bind(0));
  int small = 1;  // the kernel's minimum: a few datagrams
  ASSERT_EQ(setsockopt(rx.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  std::vector<uint8_t> d(1000, 1);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(tx.sendTo(loopback(rx.localPort()), d), 1000);
  uint8_t buf[1500];
  Endpoint from;
  int got = 0;
  while (c.waitReadable(rx.fd(), 10) == 0)
    while (rx.recvFrom(buf, sizeof buf, from) > 0) got++;
  EXPECT_GT(got, 0);
  EXPECT_LT(got, 50);
  EXPECT_EQ(loopbackInFlight(rx.fd()), 0u);  // the rest count as dropped, not as on their way
  EXPECT_EQ(c.nowMs(), 10);
}

// A datagram the kernel never delivers (its backlog overflowed) holds time only for a bounded
// real while; then the peer sees it lost, as on any network.
TEST(VirtualTimeSlow, ADatagramLostOnLoopbackIsWrittenOff) {
  VirtualClock c;
  ClockAttach a(c);
  UdpSocket rx;
  ASSERT_TRUE(rx.open() && rx.bind(0));
  noteLoopbackSend(loopback(rx.localPort()));
  EXPECT_EQ(c.waitReadable(rx.fd(), 50), -1);
  EXPECT_EQ(c.nowMs(), 50);
  EXPECT_EQ(loopbackInFlight(rx.fd()), 0u);
}

TEST(LoopbackRuleIntegration, RefusesOtherDestinations) {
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
