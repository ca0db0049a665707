// Reliable channels end to end: the client engine against the camera's engine, on loopback in
// virtual time, clean and through the lossy link.
#include <gtest/gtest.h>

#include <thread>

#include "camera-sdk/p2p/tests/p2p_world.h"

using namespace pppp;
using namespace pppp_test;

namespace {

// Writes the streams and reads the echoes back from every channel in turn; returns per-channel
// hashes of what came back, stopping at the first error.
struct StreamResult {
  std::vector<uint64_t> hash;
  std::vector<size_t> got;
  int error = 0;
};

StreamResult echoStreams(int h, const std::vector<std::vector<char>>& data, int64_t budgetMs, Clock& clock) {
  const size_t n = data.size();
  StreamResult r;
  r.hash.assign(n, 1469598103934665603ull);
  r.got.assign(n, 0);
  std::vector<size_t> written(n, 0);
  const int64_t start = clock.nowMs();
  std::vector<char> buf(64 * 1024);
  bool done = false;
  while (!done && clock.nowMs() - start < budgetMs) {
    done = true;
    for (size_t c = 0; c < n; ++c) {
      unsigned toSend = 0;
      int toRead = 0;
      int e = PPPP_Check_Buffer(h, static_cast<unsigned char>(c), &toSend, &toRead);
      if (e != 0) {
        r.error = e;
        return r;
      }
      if (written[c] < data[c].size() && toSend < 256 * 1024) {
        size_t chunk = std::min<size_t>(7777, data[c].size() - written[c]);
        int w = PPPP_Write(h, static_cast<unsigned char>(c), data[c].data() + written[c], static_cast<int>(chunk));
        if (w < 0) {
          r.error = w;
          return r;
        }
        written[c] += chunk;
      }
      if (r.got[c] < data[c].size()) {
        int size = static_cast<int>(std::min(buf.size(), data[c].size() - r.got[c]));
        int e2 = PPPP_Read(h, static_cast<unsigned char>(c), buf.data(), &size, 0);
        if (size > 0) {
          r.hash[c] = fnv(buf.data(), static_cast<size_t>(size), r.hash[c]);
          r.got[c] += static_cast<size_t>(size);
        }
        if (e2 != 0 && e2 != -3) {
          r.error = e2;
          return r;
        }
      }
      if (r.got[c] < data[c].size()) done = false;
    }
  }
  return r;
}

int connectLan(World& w) {
  w.allServers([](testkit::P2PServer& s) { s.setSilent(true); });
  return PPPP_ConnectByDID(kDid, 1, 0);
}

}  // namespace

TEST(ChannelsIntegration, AllEightChannelsAtOnce) {
  World w;
  int h = connectLan(w);
  ASSERT_GE(h, 0);
  uint64_t seed = testSeed();
  SCOPED_TRACE("seed=" + std::to_string(seed));
  std::vector<std::vector<char>> data;
  for (int c = 0; c < 8; ++c) data.push_back(randomBytes(static_cast<size_t>(60000 + c * 13001), seed + c));
  StreamResult r = echoStreams(h, data, 60000, *w.clock);
  EXPECT_EQ(r.error, 0);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(r.got[c], data[c].size()) << c;
    EXPECT_EQ(r.hash[c], fnv(data[c].data(), data[c].size())) << c;
  }
  EXPECT_EQ(PPPP_Close(h), 0);
}

TEST(ChannelsIntegration, ReadTimeOutsAndPartialReads) {
  World w;
  int h = connectLan(w);
  ASSERT_GE(h, 0);
  char buf[100];
  int size = 10;
  const int64_t t0 = w.now();
  EXPECT_EQ(PPPP_Read(h, 4, buf, &size, 0), -3);  // nothing there: one 10 ms step
  EXPECT_EQ(size, 0);
  EXPECT_EQ(w.now() - t0, 10);
  ASSERT_EQ(PPPP_Write(h, 4, "hello", 5), 5);
  size = 100;
  EXPECT_EQ(PPPP_Read(h, 4, buf, &size, 300), -3);  // only 5 of 100 arrive
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(PPPP_Close(h), 0);
}

TEST(ChannelsIntegration, RemoteCloseLeavesReceivedBytesReadable) {
  World w;
  auto data = randomBytes(5000, 3);
  w.camera->onSession([&](Engine& e, int dh) {
    e.write(dh, 2, data.data(), static_cast<int>(data.size()));
    w.camera->closeSession();
  });
  int h = connectLan(w);
  ASSERT_GE(h, 0);
  w.clock->sleepMs(2000);  // the camera has sent everything and closed
  unsigned ws;
  int rs = 0;
  EXPECT_EQ(PPPP_Check_Buffer(h, 2, &ws, &rs), -12);
  std::vector<char> got(5000);
  int size = 5000;
  EXPECT_EQ(PPPP_Read(h, 2, got.data(), &size, 1000), 0);
  EXPECT_EQ(size, 5000);
  EXPECT_EQ(got, data);
  size = 10;
  EXPECT_EQ(PPPP_Read(h, 2, got.data(), &size, 1000), -12);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(PPPP_Close(h), 0);
}

TEST(ChannelsIntegration, CloseFlagsAreStickyAndTheSlotIsFreedOnlyByClose) {
  World w;
  int h = connectLan(w);
  ASSERT_GE(h, 0);
  EXPECT_EQ(PPPP_ForceClose(h), 0);
  char b[4];
  int size = 4;
  st_PPPP_SessionInfo i;
  EXPECT_EQ(PPPP_Check(h, &i), -11);  // freed
  EXPECT_EQ(PPPP_Read(h, 0, b, &size, 0), -11);
}

TEST(ChannelsIntegration, DatagramsFromStrangersAreDropped) {
  World w;
  int h = connectLan(w);
  ASSERT_GE(h, 0);
  st_PPPP_SessionInfo i;
  ASSERT_EQ(PPPP_Check(h, &i), 0);
  UdpSocket stranger;
  ASSERT_TRUE(stranger.open() && stranger.bind(0));
  const uint8_t evil[] = {'e', 'v', 'i', 'l'};
  stranger.sendTo(loopback(ntohs(i.MyLocalAddr.sin_port)), msgDrw(0, 0, evil, 4));
  stranger.sendTo(loopback(ntohs(i.MyLocalAddr.sin_port)), msgClose());
  w.clock->sleepMs(100);
  SessionSnapshot snap;
  ASSERT_TRUE(globalEngine().snapshot(h, snap));
  EXPECT_EQ(snap.stats.foreignDropped, 2u);
  unsigned ws;
  int rs = -1;
  EXPECT_EQ(PPPP_Check_Buffer(h, 0, &ws, &rs), 0);  // not closed by a stranger's MSG_CLOSE
  EXPECT_EQ(rs, 0);
  EXPECT_EQ(PPPP_Close(h), 0);
}

namespace {

// The camera behind a lossy link: the LAN search goes to the link, the link to the camera.
struct LossyWorld {
  std::unique_ptr<World> w;
  std::unique_ptr<testkit::LossyLink> link;
  LossyWorld(uint64_t seed, testkit::LinkRules there, testkit::LinkRules back,
             testkit::CameraDevice::Serve serve = testkit::CameraDevice::Serve::Echo) {
    // The link needs the camera's address and the world needs the link's: build in two steps.
    w = std::make_unique<World>(true, std::vector<Endpoint>{loopback(9)}, serve);
    link = std::make_unique<testkit::LossyLink>(w->clock, w->camera->endpoint(), seed, there, back);
    PPPP_DeInitialize();
    EngineOptions o = globalEngine().options();
    o.lanTargets = {link->front()};
    globalEngine().setOptions(o);
    PPPP_Initialize(w->init.c_str());
    w->allServers([](testkit::P2PServer& s) { s.setSilent(true); });
  }
  ~LossyWorld() {
    PPPP_DeInitialize();
    link.reset();
    w.reset();
  }
};

void streamThroughLink(const testkit::LinkRules& rules, size_t bytes) {
  uint64_t seed = testSeed();
  SCOPED_TRACE("seed=" + std::to_string(seed));
  LossyWorld lw(seed, rules, rules);
  // The handshake crosses the same link: a burst can swallow every LAN hello of one attempt, and
  // the connect then times out (-3) as a caller's retry expects. Three attempts as a caller's
  // reconnect makes; the stream is what is under test here.
  int h = -3;
  for (int attempt = 0; attempt < 3 && h == -3; ++attempt) h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  std::vector<std::vector<char>> data = {randomBytes(bytes, seed), randomBytes(bytes / 2, seed + 1)};
  StreamResult r = echoStreams(h, data, 600000, *lw.w->clock);
  // Every byte arrives in order, or the session reports why it ended.
  if (r.error == 0) {
    for (size_t c = 0; c < data.size(); ++c) {
      EXPECT_EQ(r.got[c], data[c].size()) << c;
      EXPECT_EQ(r.hash[c], fnv(data[c].data(), data[c].size())) << c;
    }
  } else {
    EXPECT_TRUE(r.error == -13 || r.error == -12) << r.error;
  }
  EXPECT_EQ(r.error, 0);
  PPPP_Close(h);
}

}  // namespace

TEST(ImpairedIntegration, LossReorderingAndDuplication) {
  testkit::LinkRules r;
  r.loss = 0.05;
  r.reorder = 0.05;
  r.duplicate = 0.03;
  r.delayMs = 10;
  r.jitterMs = 5;
  streamThroughLink(r, 150000);
}

TEST(ImpairedIntegration, BurstLoss) {
  testkit::LinkRules r;
  r.burstEnter = 0.01;
  r.burstExit = 0.3;
  r.delayMs = 25;
  streamThroughLink(r, 150000);
}

TEST(ImpairedIntegration, TargetedDropsOfDataAndAcknowledgements) {
  uint64_t seed = testSeed();
  SCOPED_TRACE("seed=" + std::to_string(seed));
  testkit::LinkRules there, back;
  there.dropDataChannel = 1;
  there.dropDataNth = 3;
  back.dropAcksFromMs = 0;
  back.dropAcksUntilMs = 3000;
  LossyWorld lw(seed, there, back);
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  std::vector<std::vector<char>> data = {randomBytes(100, 1), randomBytes(40000, 2)};
  StreamResult r = echoStreams(h, data, 120000, *lw.w->clock);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.hash[1], fnv(data[1].data(), data[1].size()));
  EXPECT_GE(lw.link->counters(true).dropped, 1u);
  SessionSnapshot snap;
  ASSERT_TRUE(globalEngine().snapshot(h, snap));
  EXPECT_GT(snap.stats.drwResent, 0u);
  PPPP_Close(h);
}

TEST(ImpairedIntegration, PeerCloseWithAGapDeliversWhatIsInOrderThenReportsTheClose) {
  uint64_t seed = testSeed();
  SCOPED_TRACE("seed=" + std::to_string(seed));
  testkit::LinkRules there, back;
  there.delayMs = back.delayMs = 200;
  back.dropDataChannel = 2;  // the camera's third block never arrives
  back.dropDataNth = 2;
  LossyWorld lw(seed, there, back);
  auto data = randomBytes(5000, 9);  // blocks 0..4
  Clock& clock = *lw.w->clock;
  lw.w->camera->onSession([&](Engine& e, int dh) {
    clock.sleepMs(1000);  // the client's session threads run by now
    e.write(dh, 2, data.data(), static_cast<int>(data.size()));
    clock.sleepMs(100);  // sent, not yet acknowledged: nothing will send block 2 again
    e.forceClose(dh);
  });
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  lw.w->clock->sleepMs(2000);
  unsigned ws;
  int rs = 0;
  ASSERT_EQ(PPPP_Check_Buffer(h, 2, &ws, &rs), -12);
  // Blocks 0 and 1 are delivered; 3 and 4 wait behind the gap for ever, so the close is
  // reported instead of a wait for them.
  std::vector<char> got(5000);
  int size = 5000;
  EXPECT_EQ(PPPP_Read(h, 2, got.data(), &size, 1000), 0);
  ASSERT_EQ(size, 2048);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2048, data.begin()));
  size = 10;
  const int64_t t0 = lw.w->now();
  EXPECT_EQ(PPPP_Read(h, 2, got.data(), &size, 60000), -12);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(lw.w->now(), t0);
  EXPECT_EQ(PPPP_Close(h), 0);
}

TEST(ImpairedIntegration, BlackholeEndsTheSessionByTimeOut) {
  uint64_t seed = testSeed();
  SCOPED_TRACE("seed=" + std::to_string(seed));
  testkit::LinkRules r;
  r.blackholeFromMs = 8000;  // after detection (5 s, servers silent) and the LAN steps
  LossyWorld lw(seed, r, r);
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  ASSERT_LT(lw.w->now(), 8000);
  lw.w->clock->sleepMs(static_cast<int>(8000 - lw.w->now()));
  auto data = randomBytes(3000, 5);
  ASSERT_EQ(PPPP_Write(h, 0, data.data(), 3000), 3000);
  const int64_t t0 = lw.w->now();
  std::vector<char> back(3000);
  int size = 3000;
  int e = PPPP_Read(h, 0, back.data(), &size, 60000);
  EXPECT_EQ(e, -13);
  EXPECT_EQ(size, 0);
  // About six seconds of silence: seven unanswered keep-alives.
  EXPECT_GT(lw.w->now() - t0, 5000);
  EXPECT_LT(lw.w->now() - t0, 8000);
  // The session has ended already with the written data unacknowledged: the close returns at
  // once and says the data did not get through.
  const int64_t t1 = lw.w->now();
  EXPECT_EQ(PPPP_Close(h), -3);
  EXPECT_LT(lw.w->now() - t1, 200);
}

// Close waits while acknowledgements still come, however long the data takes: 2 MB written over
// a link of 50 ms each way with 5 % loss, then closed at once, all arrive and the close returns 0.
TEST(ImpairedIntegration, CloseWaitsForEverythingWhileAcknowledgementsCome) {
  uint64_t seed = testSeed();
  SCOPED_TRACE("seed=" + std::to_string(seed));
  testkit::LinkRules r;
  r.delayMs = 50;
  r.loss = 0.05;
  LossyWorld lw(seed, r, r, testkit::CameraDevice::Serve::Sink);
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  const auto data = randomBytes(2 << 20, seed);
  ASSERT_EQ(PPPP_Write(h, 1, data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
  const int64_t t0 = lw.w->now();
  EXPECT_EQ(PPPP_Close(h), 0);
  EXPECT_GT(lw.w->now() - t0, 6000) << "longer than the old fixed linger";
  // The camera reads what arrived once it sees the close.
  for (int i = 0; i < 500 && lw.w->camera->received(1) < data.size(); ++i) lw.w->clock->sleepMs(10);
  EXPECT_EQ(lw.w->camera->received(1), data.size());
  EXPECT_EQ(lw.w->camera->receivedHash(1), fnv(data.data(), data.size()));
}

// Against a peer that goes silent the close gives up about 6 s after the last acknowledgement
// and says so.
TEST(ImpairedIntegration, CloseGivesUpOnASilentPeerWithATimeOut) {
  uint64_t seed = testSeed();
  SCOPED_TRACE("seed=" + std::to_string(seed));
  LossyWorld lw(seed, {}, {}, testkit::CameraDevice::Serve::Sink);
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  testkit::LinkRules silent;
  silent.blackholeFromMs = 0;
  lw.link->setRules(true, silent);
  lw.link->setRules(false, silent);
  auto data = randomBytes(20000, 5);
  ASSERT_EQ(PPPP_Write(h, 0, data.data(), 20000), 20000);
  const int64_t t0 = lw.w->now();
  EXPECT_EQ(PPPP_Close(h), -3);
  EXPECT_GE(lw.w->now() - t0, 5000);
  EXPECT_LE(lw.w->now() - t0, 7000);
}

TEST(ImpairedIntegration, CloseLingersAtMostTheKeepAliveTime) {
  uint64_t seed = testSeed();
  SCOPED_TRACE("seed=" + std::to_string(seed));
  testkit::LinkRules there, back;
  back.dropAcksFromMs = 0;  // the camera's acknowledgements never come back
  LossyWorld lw(seed, there, back);
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  auto data = randomBytes(20000, 5);
  ASSERT_EQ(PPPP_Write(h, 0, data.data(), 20000), 20000);
  const int64_t t0 = lw.w->now();
  EXPECT_EQ(PPPP_Close(h), -3);  // 6 s without an acknowledgement: the data did not get through
  EXPECT_LE(lw.w->now() - t0, 6300);  // the linger, then the session threads' last waits
  EXPECT_GE(lw.w->now() - t0, 5900);
}

TEST(ImpairedIntegration, DeInitializeWaitsForACloseAlreadyUnderWay) {
  uint64_t seed = testSeed();
  SCOPED_TRACE("seed=" + std::to_string(seed));
  testkit::LinkRules there, back;
  back.dropAcksFromMs = 0;  // the close lingers for acknowledgements that never come
  LossyWorld lw(seed, there, back);
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  auto data = randomBytes(20000, 5);
  ASSERT_EQ(PPPP_Write(h, 0, data.data(), 20000), 20000);
  Clock& clock = *lw.w->clock;
  clock.expectAttach();
  std::thread closer([&] {
    ClockAttach at(clock);
    EXPECT_EQ(PPPP_Close(h), -3);
  });
  st_PPPP_SessionInfo info;
  while (PPPP_Check(h, &info) != -14) clock.sleepMs(1);
  // The library may only be let go once that close has stopped the session's threads.
  const int64_t t0 = clock.nowMs();
  EXPECT_EQ(PPPP_DeInitialize(), 0);
  EXPECT_GE(clock.nowMs() - t0, 5000);
  {
    ClockIdle idle(clock);
    closer.join();
  }
}
