#include "core/cloud_link.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "testkit/cloud/cloud_server.h"
#include "testkit/cloud/stalled_listener.h"

using namespace std::chrono_literals;
using fnd::MainQueue;
using fnd::VirtualTime;
using testkit::Bytes;
using testkit::bytesOf;
using testkit::CloudServer;
using testkit::StalledListener;
using testkit::cloudFrame;
using testkit::cloudHead;

namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Screen : singelSocketDelegate {
  std::vector<std::string> got;
  std::function<void(const std::string&)> onData;
  void dataFromServer(const std::vector<uint8_t>& data, int64_t) override {
    got.emplace_back(data.begin(), data.end());
    if (onData) onData(got.back());
  }
};

struct TableResolver : net::Resolver {
  std::map<std::string, std::vector<std::string>> table;
  std::vector<net::SocketAddress> resolve(const std::string& host, uint16_t port) override {
    std::vector<net::SocketAddress> out;
    if (auto it = table.find(host); it != table.end()) {
      for (auto& t : it->second) out.push_back({asio::ip::make_address(t), port});
    }
    return out;
  }
};

bool runUntil(const std::function<bool()>& done) { return MainQueue::main().runUntil(done, 5s); }

class CloudLinkIntegration : public ::testing::Test {
 protected:
  VirtualTime vt;
  CloudServer server;
  std::shared_ptr<Screen> screen = std::make_shared<Screen>();
  std::vector<fnd::Notification> notes;
  fnd::ObserverToken token;

  void SetUp() override {
    SingelSocket::useServer({"127.0.0.1", server.port(), nullptr});
    token = fnd::NotificationCenter::defaultCenter().addObserver(
        kTcpConnectStatusNotification, [this](const fnd::Notification& n) { notes.push_back(n); });
  }
  void TearDown() override {
    SingelSocket::destroySharedInstance();
    SingelSocket::useServer(SingelSocket::defaultServer());
  }

  const SingelSocket::Statistics& stats() { return SingelSocket::sharedInstance()->statistics(); }

  std::shared_ptr<SingelSocket> connect(bool withScreen = true) {
    auto link = SingelSocket::sharedInstance();
    if (withScreen) link->setDelegate(screen);
    EXPECT_TRUE(runUntil([&] {
      return link->state() == SingelSocket::State::Connected && server.openConnections() == 1;
    }));
    return link;
  }

  // Sends the stream cut at the given sizes (the last size repeats), each chunk only once the link
  // has read everything before it, so the link sees exactly these chunks.
  void sendInChunks(const Bytes& stream, std::vector<std::size_t> sizes) {
    const uint64_t base = stats().bytesRead;
    std::size_t at = 0, i = 0;
    while (at < stream.size()) {
      std::size_t n = std::min(sizes[std::min(i++, sizes.size() - 1)], stream.size() - at);
      ASSERT_TRUE(server.send(std::span<const uint8_t>(stream.data() + at, n)));
      at += n;
      ASSERT_TRUE(runUntil([&] { return stats().bytesRead == base + at; }));
    }
  }

  // Runs until nothing more is to be handed out.
  void drain() { MainQueue::main().runUntilIdle(); }
};

TEST_F(CloudLinkIntegration, FramesArriveWholeOnceAndInOrderForEveryChunking) {
  auto link = connect();
  EXPECT_EQ(SingelSocket::sharedInstance(), link) << "one link per process";
  const std::string a = R"({"Keyword":12544,"Active":0,"Result":1})";
  const std::string b = "text with @QIN\x05\x00\x00\x00 inside the payload";
  const std::string c(300, 'c');
  const Bytes stream = cat({cloudFrame(a), cloudFrame(b), cloudFrame(c)});
  const std::size_t fa = 8 + a.size(), fb = 8 + b.size();
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"whole", {stream.size()}},
      {"1-byte pieces", {1}},
      {"two frames per chunk", {fa + fb, stream.size()}},
      {"tail plus next head", {fa - 4, 4 + 5, stream.size()}},
      {"5-byte head fragments", {5}},
      {"one frame and 5 bytes of the next", {fa + 5, 3, stream.size()}},
  };
  for (auto& tc : cases) {
    screen->got.clear();
    sendInChunks(stream, tc.sizes);
    ASSERT_TRUE(runUntil([&] { return screen->got.size() >= 3; })) << tc.name;
    drain();
    EXPECT_EQ(screen->got, (std::vector<std::string>{a, b, c})) << tc.name;
  }
  EXPECT_EQ(stats().bytesSkipped, 0u);
  EXPECT_EQ(stats().framesDropped, 0u);
  EXPECT_EQ(stats().losses, 0u);
}

TEST_F(CloudLinkIntegration, DamagedStreamsLoseOnlyTheDamagedBytes) {
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<std::string> frames;
    uint64_t skipped, damagedHeads;
  } cases[] = {
      {"garbage before a head", cat({bytesOf("HTTP/1.1 400\r\n"), cloudFrame("A")}), {"A"}, 14, 0},
      {"negative length", cat({cloudHead(-8), cloudFrame("A"), cloudFrame("B")}), {"A", "B"}, 8, 1},
      {"huge length", cat({cloudFrame("A"), cloudHead(0x7ffffff0), cloudFrame("B")}), {"A", "B"}, 8, 1},
      {"length just above the maximum",
       cat({cloudHead(int32_t(CloudFrame::kMaxPayload) + 1), cloudFrame("A")}), {"A"}, 8, 1},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    screen->got.clear();
    auto link = connect();
    for (std::size_t piece : {tc.stream.size(), std::size_t(3)}) {
      sendInChunks(tc.stream, {piece});
      ASSERT_TRUE(runUntil([&] { return screen->got.size() >= tc.frames.size(); }));
      drain();
    }
    std::vector<std::string> twice = tc.frames;
    twice.insert(twice.end(), tc.frames.begin(), tc.frames.end());
    EXPECT_EQ(screen->got, twice);
    EXPECT_EQ(stats().bytesSkipped, 2 * tc.skipped);
    EXPECT_EQ(stats().damagedHeads, 2 * tc.damagedHeads);
    SingelSocket::destroySharedInstance();
    ASSERT_TRUE(runUntil([&] { return server.openConnections() == 0; }));
  }
}

TEST_F(CloudLinkIntegration, ANewConnectionStartsWithAnEmptyBuffer) {
  auto link = connect();
  // Half a frame, then the connection drops: its bytes must not join the next connection's.
  sendInChunks(cat({cloudHead(10), bytesOf("abc")}), {100});
  server.dropConnections();
  ASSERT_TRUE(runUntil([&] { return stats().connects == 2 && server.openConnections() == 1; }));
  sendInChunks(cloudFrame("B"), {100});
  ASSERT_TRUE(runUntil([&] { return !screen->got.empty(); }));
  drain();
  EXPECT_EQ(screen->got, (std::vector<std::string>{"B"}));
  EXPECT_EQ(stats().bytesSkipped, 0u);
}

TEST_F(CloudLinkIntegration, FramesAreReassembledWhetherOrNotAScreenHoldsTheLink) {
  auto link = connect(false);
  // Whole while no screen holds the link: that one frame is dropped.
  sendInChunks(cloudFrame("nobody"), {100});
  ASSERT_TRUE(runUntil([&] { return stats().framesDropped == 1; }));
  // A frame split across the moment a screen takes the link arrives whole.
  auto split = cloudFrame("split");
  sendInChunks(Bytes(split.begin(), split.begin() + 6), {100});
  drain();
  link->setDelegate(screen);
  sendInChunks(Bytes(split.begin() + 6, split.end()), {100});
  ASSERT_TRUE(runUntil([&] { return screen->got.size() == 1; }));
  EXPECT_EQ(screen->got[0], "split");

  // A released screen is never called; its frame is dropped and the stream stays aligned.
  {
    auto gone = std::make_shared<Screen>();
    link->setDelegate(gone);
  }
  EXPECT_EQ(link->delegate(), nullptr);
  sendInChunks(cloudFrame("to a released screen"), {7});
  ASSERT_TRUE(runUntil([&] { return stats().framesDropped == 2; }));

  // The delegate is read at each delivery: the first of two frames in one chunk hands the link
  // to another screen, which gets the second.
  auto next = std::make_shared<Screen>();
  link->setDelegate(screen);
  screen->onData = [&](const std::string&) { link->setDelegate(next); };
  sendInChunks(cat({cloudFrame("one"), cloudFrame("two")}), {100});
  ASSERT_TRUE(runUntil([&] { return next->got.size() == 1; }));
  EXPECT_EQ(screen->got, (std::vector<std::string>{"split", "one"}));
  EXPECT_EQ(next->got, (std::vector<std::string>{"two"}));
  EXPECT_EQ(stats().framesDelivered, 3u);
  EXPECT_EQ(stats().bytesSkipped, 0u);
}

TEST_F(CloudLinkIntegration, OneFramePerMainQueueTurn) {
  auto link = connect();
  std::vector<std::string> order;
  screen->onData = [&](const std::string& p) {
    order.push_back(p);
    MainQueue::main().post([&order] { order.push_back("other work"); });
  };
  sendInChunks(cat({cloudFrame("1"), cloudFrame("2"), cloudFrame("3")}), {100});
  ASSERT_TRUE(runUntil([&] { return screen->got.size() == 3; }));
  drain();
  EXPECT_EQ(order, (std::vector<std::string>{"1", "other work", "2", "other work", "3", "other work"}));
}

// A server that sends frames faster than screens take them fills its socket, not the link's
// memory: the link reads on only once the frames already whole have been handed out.
TEST_F(CloudLinkIntegration, AFloodOfFramesIsReadNoFasterThanItIsHandedOut) {
  auto link = connect();
  const Bytes one = cloudFrame("12345678");
  Bytes flood;
  for (int i = 0; i < 500'000; ++i) flood.insert(flood.end(), one.begin(), one.end());
  uint64_t handedOut = 0, mostBuffered = 0;
  screen->onData = [&](const std::string&) {
    handedOut += one.size();
    mostBuffered = std::max(mostBuffered, link->statistics().bytesRead - handedOut);
  };
  ASSERT_TRUE(server.send(flood));
  ASSERT_TRUE(MainQueue::main().runUntil([&] { return handedOut == flood.size(); }, 30s));
  EXPECT_LE(mostBuffered, net::TcpClient::kMaxReadChunk);
  EXPECT_EQ(stats().framesDelivered, 500'000u);
}

TEST_F(CloudLinkIntegration, WriteSendsOneFrameWithLittleEndianLength) {
  auto link = connect();
  Bytes payload(300);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>('a' + i % 26);
  link->writeData(payload, -1, 42);
  EXPECT_EQ(link->tag(), 42);
  ASSERT_TRUE(runUntil([&] { return server.received().size() == 308; }));
  EXPECT_EQ(server.received(), cat({Bytes{'@', 'Q', 'I', 'N', 0x2C, 0x01, 0x00, 0x00}, payload}));
  EXPECT_EQ(server.frames(), std::vector<Bytes>{payload});
  EXPECT_EQ(SingelSocket::combinationDataWith(payload), server.received());
}

TEST_F(CloudLinkIntegration, EveryLossPostsTheNotificationAndReconnectsAtOnce) {
  struct Case {
    const char* name;
    std::function<void(SingelSocket&)> drop;
  } cases[] = {
      {"server drops the link", [&](SingelSocket&) { server.dropConnections(); }},
      {"shutdown", [](SingelSocket& l) { l.shutdown(); }},
  };
  auto link = connect();
  uint64_t attemptsWhenPosted = 0;
  auto probe = fnd::NotificationCenter::defaultCenter().addObserver(
      kTcpConnectStatusNotification,
      [&](const fnd::Notification&) { attemptsWhenPosted = link->statistics().connectAttempts; });
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    notes.clear();
    const int accepted = server.acceptCount();
    vt.advance(SingelSocket::kSteadyConnection);  // a steady connection: no back-off after it
    const uint64_t attempts = stats().connectAttempts;
    tc.drop(*link);
    ASSERT_TRUE(runUntil([&] { return !notes.empty(); }));
    // Observers run before the new attempt, which starts in the same callback.
    EXPECT_EQ(attemptsWhenPosted, attempts);
    EXPECT_EQ(stats().connectAttempts, attempts + 1);
    EXPECT_EQ(notes[0].object, nullptr);
    EXPECT_TRUE(fnd::isEqual(notes[0].userInfo, fnd::Value::parse(R"({"isConnect":"NO"})")));
    // Reconnected without any time passing.
    ASSERT_TRUE(runUntil([&] {
      return server.acceptCount() == accepted + 1 && link->state() == SingelSocket::State::Connected;
    }));
    EXPECT_EQ(notes.size(), 1u);
  }
}

// Consecutive failures wait 0, 0.5, 1, 2, 4, 8, 8 s: against a port that refuses and against a
// server that accepts and closes at once.
TEST_F(CloudLinkIntegration, ConsecutiveFailuresBackOff) {
  const std::vector<fnd::Duration> delays = {0ms, 500ms, 1s, 2s, 4s, 8s, 8s};
  for (auto mode : {CloudServer::Mode::Refuse, CloudServer::Mode::CloseOnAccept}) {
    SCOPED_TRACE(mode == CloudServer::Mode::Refuse ? "refusing port" : "accepts and closes");
    server.setMode(mode);
    notes.clear();
    auto link = SingelSocket::sharedInstance();
    for (std::size_t k = 1; k <= delays.size(); ++k) {
      ASSERT_TRUE(runUntil([&] { return stats().losses >= k; })) << "loss " << k;
      const fnd::Duration d = delays[k - 1];
      if (d == 0ms) {
        // The next attempt started in the same callback (and may have failed already).
        EXPECT_GE(stats().connectAttempts, k + 1) << "loss " << k;
        continue;
      }
      EXPECT_EQ(stats().losses, k);
      EXPECT_EQ(link->state(), SingelSocket::State::WaitingToReconnect);
      EXPECT_EQ(stats().connectAttempts, k) << "loss " << k;
      vt.advance(d - 1ms);
      EXPECT_EQ(stats().connectAttempts, k) << "loss " << k;
      vt.advance(1ms);
      EXPECT_EQ(stats().connectAttempts, k + 1) << "loss " << k;
    }
    ASSERT_TRUE(runUntil([&] { return stats().losses == delays.size() + 1; }));
    EXPECT_EQ(link->state(), SingelSocket::State::WaitingToReconnect);
    EXPECT_EQ(notes.size(), delays.size() + 1);
    if (mode == CloudServer::Mode::CloseOnAccept) {
      EXPECT_GE(server.acceptCount(), static_cast<int>(delays.size()));
    }
    SingelSocket::destroySharedInstance();
  }
}

TEST_F(CloudLinkIntegration, ASteadyConnectionEndsTheBackOff) {
  server.setMode(CloudServer::Mode::Refuse);
  auto link = SingelSocket::sharedInstance();
  link->setDelegate(screen);
  ASSERT_TRUE(runUntil([&] {
    return stats().losses == 2 && link->state() == SingelSocket::State::WaitingToReconnect;
  }));
  server.setMode(CloudServer::Mode::Accept);
  vt.advance(SingelSocket::kFirstRetryDelay);
  ASSERT_TRUE(runUntil([&] { return link->state() == SingelSocket::State::Connected; }));

  struct Case {
    const char* name;
    std::function<void()> makeSteady;
  } cases[] = {
      {"lasted some seconds", [&] { vt.advance(SingelSocket::kSteadyConnection); }},
      {"delivered a frame",
       [&] {
         sendInChunks(cloudFrame("hello"), {100});
         ASSERT_TRUE(runUntil([&] { return !screen->got.empty(); }));
       }},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A short-lived connection first: it counts as a failure, so the one after waits.
    const uint64_t losses = stats().losses;
    ASSERT_TRUE(runUntil([&] { return server.openConnections() == 1; }));
    tc.makeSteady();
    server.dropConnections();
    ASSERT_TRUE(runUntil([&] { return stats().losses == losses + 1; }));
    EXPECT_NE(link->state(), SingelSocket::State::WaitingToReconnect) << "immediate attempt";
    ASSERT_TRUE(runUntil([&] { return link->state() == SingelSocket::State::Connected; }));
    // Dropped again at once: not steady, so the next attempt waits the first back-off.
    ASSERT_TRUE(runUntil([&] { return server.openConnections() == 1; }));
    server.dropConnections();
    ASSERT_TRUE(runUntil([&] { return stats().losses == losses + 2; }));
    EXPECT_EQ(link->state(), SingelSocket::State::WaitingToReconnect);
    vt.advance(SingelSocket::kFirstRetryDelay);
    ASSERT_TRUE(runUntil([&] { return link->state() == SingelSocket::State::Connected; }));
    screen->got.clear();
  }
}

TEST_F(CloudLinkIntegration, WritesWhileConnectingGoOutInOrderOnceConnected) {
  auto link = SingelSocket::sharedInstance();
  link->writeData(bytesOf("A"), -1, 1);  // during the first attempt
  link->writeData(bytesOf("B"), -1, 2);
  ASSERT_TRUE(runUntil([&] { return server.frames().size() == 2; }));
  vt.advance(SingelSocket::kSteadyConnection);
  server.dropConnections();
  ASSERT_TRUE(runUntil([&] { return stats().losses == 1; }));
  link->writeData(bytesOf("C"), -1, 3);  // during the immediate attempt after the loss
  link->writeData(bytesOf("D"), -1, 4);
  ASSERT_TRUE(runUntil([&] { return server.frames().size() == 4; }));
  link->writeData(bytesOf("E"), -1, 5);
  ASSERT_TRUE(runUntil([&] { return server.frames().size() == 5; }));
  EXPECT_EQ(server.frames(),
            (std::vector<Bytes>{bytesOf("A"), bytesOf("B"), bytesOf("C"), bytesOf("D"), bytesOf("E")}));
  EXPECT_FALSE(server.streamDamaged());
  EXPECT_EQ(link->tag(), 5);
  EXPECT_EQ(stats().writesDropped, 0u);
}

// A request made while the link is down is lost: a door-open tapped during a long
// outage must not open the door when the server comes back. The writer learns of each drop: at
// once for a write made during the wait, through onDropped for one the link had kept.
TEST_F(CloudLinkIntegration, WritesDuringALongOutageNeverReachTheServer) {
  auto link = connect();
  vt.advance(SingelSocket::kSteadyConnection);
  // Written as the connection is lost: kept for the immediate attempt, dropped once that fails
  // and the link has to wait. Its writer, told, writes again: the link waits by then.
  int told = 0;
  std::optional<bool> rewritten;
  auto onLoss = fnd::NotificationCenter::defaultCenter().addObserver(
      kTcpConnectStatusNotification, [&](const fnd::Notification&) {
        if (stats().losses != 1) return;
        EXPECT_TRUE(link->writeData(bytesOf("during the immediate attempt"), -1, 1, [&] {
          ++told;
          rewritten = link->writeData(bytesOf("again"), -1, 1, [&] { ++told; });
        }));
      });
  server.setMode(CloudServer::Mode::Refuse);
  server.dropConnections();
  ASSERT_TRUE(runUntil([&] { return link->state() == SingelSocket::State::WaitingToReconnect; }));
  EXPECT_EQ(stats().losses, 2u);
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(rewritten.has_value() && !*rewritten) << "a write made during the wait is refused";
  EXPECT_EQ(stats().writesDropped, 2u);
  // Ten minutes of outage, a tap every minute.
  int taps = 0;
  for (auto t = 0s; t < 600s; t += 1s) {
    if (t.count() % 60 == 0) {
      EXPECT_FALSE(link->writeData(bytesOf("open the door " + std::to_string(++taps)), -1, 2, [&] { ++told; }));
    }
    vt.advance(1s);
    ASSERT_TRUE(runUntil([&] { return link->state() != SingelSocket::State::Connecting; }));
  }
  EXPECT_EQ(stats().writesDropped, 2u + taps);
  EXPECT_EQ(told, 1) << "a write refused at once is not told again";
  server.setMode(CloudServer::Mode::Accept);
  vt.advance(SingelSocket::kMaxRetryDelay);
  ASSERT_TRUE(runUntil([&] {
    return link->state() == SingelSocket::State::Connected && server.openConnections() == 1;
  }));
  EXPECT_TRUE(link->writeData(bytesOf("after"), -1, 3));
  ASSERT_TRUE(runUntil([&] { return !server.frames().empty(); }));
  MainQueue::main().runUntil([] { return false; }, 50ms);
  EXPECT_EQ(server.frames(), std::vector<Bytes>{bytesOf("after")});
}

TEST_F(CloudLinkIntegration, PastOneMiBWaitingAWriteIsDropped) {
  auto link = SingelSocket::sharedInstance();
  ASSERT_EQ(link->state(), SingelSocket::State::Connecting);
  const Bytes a(400 << 10, 'a'), b(400 << 10, 'b'), c(400 << 10, 'c'), d(100, 'd');
  std::vector<bool> kept;
  for (const Bytes* w : {&a, &b, &c, &d}) kept.push_back(link->writeData(*w, -1, 1));
  EXPECT_EQ(kept, (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(stats().writesDropped, 1u);
  ASSERT_TRUE(runUntil([&] { return server.frames().size() == 3; }));
  EXPECT_EQ(server.frames(), (std::vector<Bytes>{a, b, d}));
}

// A write waits for a connect under way at most kWriteHold: one made 1 s before the connect
// succeeds goes out, one made 5 s before does not.
TEST_F(CloudLinkIntegration, AWriteWaitsForTheConnectionAtMostFiveSeconds) {
  StalledListener stalled;
  SingelSocket::useServer({"127.0.0.1", stalled.port(), nullptr});
  auto link = SingelSocket::sharedInstance();
  MainQueue::main().runUntil([] { return false; }, 50ms);
  ASSERT_EQ(link->state(), SingelSocket::State::Connecting);
  bool oldTold = false, newTold = false;
  EXPECT_TRUE(link->writeData(bytesOf("old"), -1, 1, [&] { oldTold = true; }));
  vt.advance(SingelSocket::kWriteHold - 1s);
  EXPECT_TRUE(link->writeData(bytesOf("new"), -1, 2, [&] { newTold = true; }));
  EXPECT_EQ(stats().writesDropped, 0u);
  EXPECT_FALSE(oldTold);
  vt.advance(1s);
  EXPECT_EQ(stats().writesDropped, 1u);
  EXPECT_TRUE(oldTold) << "its writer learns that it never went out";
  ASSERT_EQ(link->state(), SingelSocket::State::Connecting);
  stalled.release();
  ASSERT_TRUE(MainQueue::main().runUntil(
      [&] { return link->state() == SingelSocket::State::Connected; }, 10s));
  const Bytes want = cloudFrame("new");
  EXPECT_EQ(stalled.acceptAndRead(want.size() + 1, 300ms), want);
  EXPECT_FALSE(newTold);
}

// Frames already whole when a connection ends are all handed out, in order, before anything of
// the next connection; the statistics count them.
TEST_F(CloudLinkIntegration, FramesWholeWhenTheConnectionEndsAreAllDelivered) {
  struct Case {
    int count;
    std::size_t size;
  } cases[] = {{10, 10 << 10}, {100, 1000}, {1000, 1000}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::to_string(tc.count) + " frames of " + std::to_string(tc.size) + " bytes");
    screen->got.clear();
    auto link = connect();
    const uint64_t delivered = stats().framesDelivered;
    Bytes stream;
    std::vector<std::string> sent;
    for (int i = 0; i < tc.count; ++i) {
      std::string p = std::to_string(i) + ":";
      p.resize(tc.size, static_cast<char>('a' + i % 26));
      sent.push_back(p);
      auto f = cloudFrame(p);
      stream.insert(stream.end(), f.begin(), f.end());
    }
    // And the head of one more frame, unfinished when the connection ends: it never shows up.
    auto unfinished = cloudFrame(std::string(100, 'z'));
    stream.insert(stream.end(), unfinished.begin(), unfinished.begin() + 50);
    const int accepted = server.acceptCount();
    ASSERT_TRUE(server.sendAndClose(stream));
    // The next connection's first frame comes after all of them.
    ASSERT_TRUE(runUntil([&] {
      return server.acceptCount() == accepted + 1 && server.openConnections() == 1;
    }));
    ASSERT_TRUE(server.send(cloudFrame("next connection")));
    ASSERT_TRUE(MainQueue::main().runUntil(
        [&] { return screen->got.size() >= sent.size() + 1; }, 10s));
    drain();
    sent.push_back("next connection");
    EXPECT_EQ(screen->got, sent);
    EXPECT_EQ(stats().framesDelivered - delivered, sent.size());
    EXPECT_EQ(stats().unfinishedBytesDropped, 50u);
    SingelSocket::destroySharedInstance();
    ASSERT_TRUE(runUntil([&] { return server.openConnections() == 0; }));
  }
}

// Between shutdown() and the report of the end the connection is already gone: a write issued
// then waits for the next connection like any write issued while connecting.
TEST_F(CloudLinkIntegration, WriteRightAfterShutdownGoesOutOnTheNextConnection) {
  auto link = connect();
  link->shutdown();
  link->writeData(bytesOf("after shutdown"), -1, 7);
  ASSERT_TRUE(runUntil([&] { return server.frames().size() == 1; }));
  EXPECT_EQ(server.frames(), std::vector<Bytes>{bytesOf("after shutdown")});
  EXPECT_EQ(stats().losses, 1u);
  EXPECT_EQ(stats().connects, 2u);
}

// Whoever waits for an answer asks which connection carried its write and which one an answer or
// a loss belongs to: a kept write is carried by the connection that sends it, not by the one that
// ended while it waited.
TEST_F(CloudLinkIntegration, EachWriteFrameAndLossNamesItsConnection) {
  auto link = SingelSocket::sharedInstance();
  link->setDelegate(screen);
  std::vector<std::pair<std::string, ConnectionId>> carried;
  auto write = [&](const std::string& text) {
    EXPECT_TRUE(link->writeData(bytesOf(text), -1, 1, [] { ADD_FAILURE() << "dropped"; },
                                [&, text](ConnectionId c) { carried.emplace_back(text, c); }));
  };
  std::vector<ConnectionId> framesFrom, ended;
  screen->onData = [&](const std::string&) { framesFrom.push_back(link->frameConnection()); };
  auto probe = fnd::NotificationCenter::defaultCenter().addObserver(
      kTcpConnectStatusNotification,
      [&](const fnd::Notification&) { ended.push_back(link->endedConnection()); });

  write("kept");  // the first attempt is under way: carried once it connects
  EXPECT_TRUE(carried.empty());
  ASSERT_TRUE(runUntil([&] { return server.frames().size() == 1; }));
  EXPECT_EQ(link->connection(), 1u);
  write("connected");  // carried at once
  EXPECT_EQ(carried.back(), std::make_pair(std::string("connected"), ConnectionId{1}));

  // Frames keep their connection's number, also those handed out after its end.
  vt.advance(SingelSocket::kSteadyConnection);
  ASSERT_TRUE(server.sendAndClose(cat({cloudFrame("one"), cloudFrame("two")})));
  ASSERT_TRUE(runUntil([&] { return screen->got.size() == 2 && !ended.empty(); }));
  EXPECT_EQ(ended, std::vector<ConnectionId>{1});
  ASSERT_TRUE(runUntil([&] {
    return link->connection() == 2 && server.acceptCount() == 2 && server.openConnections() == 1;
  }));
  EXPECT_EQ(link->connection(), 2u);
  ASSERT_TRUE(server.send(cloudFrame("three")));
  ASSERT_TRUE(runUntil([&] { return screen->got.size() == 3; }));
  EXPECT_EQ(framesFrom, (std::vector<ConnectionId>{1, 1, 2}));
  EXPECT_EQ(link->frameConnection(), 0u);  // only while a frame is handed out

  // A write made between shutdown() and the end it causes is kept; the next connection carries it.
  vt.advance(SingelSocket::kSteadyConnection);
  link->shutdown();
  write("after shutdown");
  EXPECT_EQ(carried.size(), 2u);
  ASSERT_TRUE(runUntil([&] { return carried.size() == 3; }));
  EXPECT_EQ(ended, (std::vector<ConnectionId>{1, 2}));
  EXPECT_EQ(carried, (std::vector<std::pair<std::string, ConnectionId>>{
                         {"kept", 1}, {"connected", 1}, {"after shutdown", 3}}));
  EXPECT_EQ(link->endedConnection(), 0u);  // only while the notice is posted
}

// A connect attempt that fails carried nothing: its notice names no connection, also after one
// that did.
TEST_F(CloudLinkIntegration, AFailedAttemptEndsNoConnection) {
  auto link = connect();
  std::vector<ConnectionId> ended;
  auto probe = fnd::NotificationCenter::defaultCenter().addObserver(
      kTcpConnectStatusNotification,
      [&](const fnd::Notification&) { ended.push_back(link->endedConnection()); });
  server.setMode(CloudServer::Mode::Refuse);
  server.dropConnections();
  ASSERT_TRUE(runUntil([&] { return ended.size() >= 2; }));  // the loss, then the failed retry
  EXPECT_EQ(ended[0], 1u);
  for (std::size_t i = 1; i < ended.size(); ++i) EXPECT_EQ(ended[i], 0u) << "notice " << i;
  EXPECT_EQ(link->connection(), 0u);
}

TEST(CloudLinkAddress, TheLastIPv6AddressOfTheLookupWins) {
  TableResolver r;
  r.table["v4.test"] = {"127.0.0.1"};
  r.table["v6.test"] = {"64:ff9b::7f00:1", "127.0.0.1", "64:ff9b::7f00:2", "10.0.0.1"};
  struct Case {
    const char* address;
    const char* chosen;
  } cases[] = {
      {"v4.test", "v4.test"},        // IPv4-only network: the text unchanged
      {"unknown.test", "unknown.test"},  // failed lookup
      {"v6.test", "64:ff9b::7f00:2"},
  };
  for (auto& tc : cases) {
    EXPECT_EQ(SingelSocket::getProperIPWithAddress(r, tc.address, 10005), tc.chosen) << tc.address;
  }
  EXPECT_EQ(SingelSocket::defaultServer().port, 10005);
}

TEST_F(CloudLinkIntegration, ConnectsThroughTheChosenIPv6Address) {
  auto r = std::make_shared<TableResolver>();
  r->table["cloud.test"] = {"127.0.0.1", "64:ff9b::7f00:1", "::ffff:127.0.0.1"};
  SingelSocket::useServer({"cloud.test", server.port(), r});
  auto link = connect();
  ASSERT_TRUE(link->socket());
  EXPECT_EQ(link->socket()->connectedHost(), "::ffff:127.0.0.1");
}

}  // namespace
