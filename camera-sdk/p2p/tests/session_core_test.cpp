#include "camera-sdk/p2p/session_core.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "camera-sdk/p2p/tests/test_util.h"

using namespace pppp;

namespace {

struct Capture : Sender {
  std::vector<std::pair<Endpoint, Bytes>> sent;
  void send(const Endpoint& to, const Bytes& b) override { sent.push_back({to, b}); }
  std::vector<Bytes> ofType(uint8_t type) const {
    std::vector<Bytes> v;
    for (const auto& s : sent)
      if (s.second.size() >= 2 && s.second[1] == type) v.push_back(s.second);
    return v;
  }
  void clear() { sent.clear(); }
};

struct SessionCoreFixture : ::testing::Test {
  SessionCore s;
  Capture out;
  Endpoint peer = loopback(4000);
  void SetUp() override { s.peer = peer; }
  void deliver(const Bytes& b, Endpoint from = {}) {
    s.onDatagram(from.empty() ? peer : from, b.data(), b.size(), out);
  }
  void ack(int ch, std::vector<uint16_t> idx) { deliver(msgDrwAck(static_cast<uint8_t>(ch), idx.data(), idx.size())); }
  void sendData(int ch, uint16_t idx, size_t size = 10) {
    Bytes d(size, static_cast<uint8_t>(idx));
    deliver(msgDrw(static_cast<uint8_t>(ch), idx, d.data(), d.size()));
  }
  // Puts indexes straight into Sent as the send thread would leave them.
  void sent(int ch, std::vector<uint16_t> idx) {
    for (uint16_t i : idx) s.ch[ch].sent.insert(Packet{i, 1, Bytes(4, 0)});
  }
  std::vector<uint16_t> indexes(const PacketList& l) {
    std::vector<uint16_t> v;
    for (const auto& p : l.items()) v.push_back(p.index);
    return v;
  }
  std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
  }
};

}  // namespace

TEST_F(SessionCoreFixture, WriteStaging) {
  auto a = bytes(1024, 1);
  EXPECT_EQ(s.write(0, a.data(), a.size()), 1024);
  EXPECT_EQ(s.ch[0].writeBufLen, 1024);
  EXPECT_TRUE(s.ch[0].write.empty());

  auto b = bytes(1025, 2);
  EXPECT_EQ(s.write(1, b.data(), b.size()), 1025);
  EXPECT_EQ(s.ch[1].write.count(), 1);
  EXPECT_EQ(s.ch[1].writeBufLen, 1);

  auto pre = bytes(100, 3), big = bytes(3000, 4);
  s.write(2, pre.data(), pre.size());
  EXPECT_EQ(s.write(2, big.data(), big.size()), 3000);
  ASSERT_EQ(s.ch[2].write.count(), 3);
  EXPECT_EQ(s.ch[2].writeBufLen, 28);
  // The first block is the 100 staged bytes and the first 924 of the data, then straight blocks.
  std::vector<uint8_t> expect(pre);
  expect.insert(expect.end(), big.begin(), big.end());
  size_t off = 0;
  uint16_t idx = 0;
  for (const auto& p : s.ch[2].write.items()) {
    EXPECT_EQ(p.index, idx++);
    ASSERT_EQ(p.data.size(), 1024u);
    EXPECT_TRUE(std::equal(p.data.begin(), p.data.end(), expect.begin() + off));
    off += 1024;
  }
  EXPECT_TRUE(std::equal(s.ch[2].writeBuf, s.ch[2].writeBuf + 28, expect.begin() + off));
}

TEST_F(SessionCoreFixture, SendCycleFlushesStagingAndRespectsTheWindow) {
  auto d = bytes(30 * 1024 + 5, 9);
  s.write(0, d.data(), d.size());
  s.sendCycle(out);
  // Window base 0: the first packet, then while Sent holds no more than 10.
  EXPECT_EQ(out.ofType(MSG_DRW).size(), 11u);
  EXPECT_EQ(out.ofType(MSG_ALIVE).size(), 1u);  // the first cycle carries a keep-alive
  EXPECT_EQ(s.ch[0].writeBufLen, 0);
  EXPECT_EQ(s.ch[0].sent.count(), 11);
  EXPECT_EQ(s.ch[0].toSend.count(), 20);  // 31 blocks in all
  out.clear();
  s.sendCycle(out);
  // Over the window: only the one packet each cycle still sends.
  EXPECT_EQ(out.ofType(MSG_DRW).size(), 1u);
  EXPECT_TRUE(out.ofType(MSG_ALIVE).empty());
}

TEST_F(SessionCoreFixture, WriteQueueFeedsAtMost256InFlight) {
  auto d = bytes(300 * 1024, 1);
  s.write(3, d.data(), d.size());
  s.sendCycle(out);
  EXPECT_EQ(s.ch[3].toSend.count() + s.ch[3].sent.count(), 256);
  EXPECT_EQ(s.ch[3].write.count(), 44);
}

// A peer that stays alive but stops acknowledging (its reader stalled) while the writer keeps
// sending small pieces: every cycle turns the staged bytes into a block. The writer must be
// refused (-5) before the queue outgrows what the lists can order; no block it was told went
// out may vanish, or the peer would wait for its index for ever.
TEST_F(SessionCoreFixture, WriterFarAheadIsRefusedAndLosesNoBlock) {
  auto big = bytes(21000 * 1024, 5);
  ASSERT_EQ(s.write(4, big.data(), big.size()), static_cast<int>(big.size()));
  const uint8_t piece[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  int refused = 0;
  for (int cycle = 0; cycle < 2000 && refused == 0; ++cycle) {
    int r = s.write(4, piece, sizeof piece);
    if (r == -5) refused++;
    else ASSERT_EQ(r, static_cast<int>(sizeof piece));
    s.sendCycle(out);
  }
  EXPECT_EQ(refused, 1);
  const ChannelState& c = s.ch[4];
  // Every index handed out is still queued: nothing was acknowledged.
  EXPECT_EQ(c.write.count() + c.toSend.count() + c.sent.count(), static_cast<int>(c.writeIndex));
  EXPECT_EQ(c.writeBufLen, 0);
}

TEST_F(SessionCoreFixture, AckRemovesAndRequeuesPassedOverPackets) {
  sent(0, {7, 8, 9, 10});
  ack(0, {10});
  EXPECT_EQ(indexes(s.ch[0].toSend), (std::vector<uint16_t>{7, 8, 9}));
  EXPECT_TRUE(s.ch[0].sent.empty());
}

TEST_F(SessionCoreFixture, WindowGrowthTable) {
  struct Case {
    uint16_t before;
    int count;
    uint16_t after;
  };
  const Case cases[] = {{0, 8, 1}, {0, 7, 0}, {100, 78, 100}, {10, 15, 13}, {90, 71, 100}, {50, 42, 50}};
  for (const auto& c : cases) {
    SessionCore t;
    t.peer = peer;
    t.ch[1].slidWindowSize = c.before;
    std::vector<uint16_t> idx(c.count);
    std::iota(idx.begin(), idx.end(), 0);
    Bytes a = msgDrwAck(1, idx.data(), idx.size());
    t.onDatagram(peer, a.data(), a.size(), out);
    EXPECT_EQ(t.ch[1].slidWindowSize, c.after) << c.before << " with " << c.count;
  }
}

TEST_F(SessionCoreFixture, WindowShrinksOnAFarGap) {
  s.ch[0].slidWindowSize = 20;
  sent(0, {100});
  // ToSend: 101 goes (the first), then 200 is not 102 and lies more than 30 after 100.
  for (uint16_t i : {101, 200}) s.ch[0].toSend.insert(Packet{i, 0, Bytes(4, 0)});
  s.sendCycle(out);
  EXPECT_EQ(s.ch[0].slidWindowSize, 16);
  EXPECT_EQ(indexes(s.ch[0].toSend), (std::vector<uint16_t>{200}));
}

TEST_F(SessionCoreFixture, BadAcknowledgements) {
  sent(2, {1, 2, 3});
  // Announces 3 indexes but carries 2: not used, but it is still traffic.
  Bytes shortAck = msgDrwAck(2, std::vector<uint16_t>{1, 2, 3}.data(), 3);
  shortAck.resize(shortAck.size() - 2);
  shortAck[3] -= 2;
  s.timeOutCounter = 5;
  deliver(shortAck);
  EXPECT_EQ(s.ch[2].sent.count(), 3);
  EXPECT_EQ(s.timeOutCounter, 0);
  EXPECT_FALSE(s.remoteClose);
  // 82 indexes, or channel 8: the peer is broken.
  std::vector<uint16_t> many(82, 1);
  ack(2, many);
  EXPECT_TRUE(s.remoteClose);
  SessionCore t;
  t.peer = peer;
  Bytes ch8 = msgDrwAck(8, many.data(), 1);
  t.onDatagram(peer, ch8.data(), ch8.size(), out);
  EXPECT_TRUE(t.remoteClose && t.sessionExit);
}

TEST_F(SessionCoreFixture, ReceiveStoresAcknowledgesAndDelivers) {
  sendData(0, 1);
  sendData(0, 0);
  sendData(0, 1);  // duplicate: acknowledged again
  EXPECT_EQ(s.ch[0].recv.count(), 2);
  EXPECT_EQ(s.ch[0].ackCount, 3);
  uint8_t buf[64];
  EXPECT_EQ(s.readSome(0, buf, sizeof buf), 20u);
  EXPECT_EQ(s.ch[0].readIndex, 2);
  sendData(0, 0);  // already delivered: acknowledged, not stored
  EXPECT_EQ(s.ch[0].recv.count(), 0);
  EXPECT_EQ(s.ch[0].ackCount, 4);
  s.sendCycle(out);
  auto acks = out.ofType(MSG_DRW_ACK);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(pppp_test::hex(acks[0]), pppp_test::hex(pppp_test::unhex("F1 D1 00 0C D1 00 00 04 00 01 00 00 00 01 00 00")));
}

TEST_F(SessionCoreFixture, ReceiveRejectionRules) {
  // Shorter than sub-header plus one byte: ignored.
  deliver(pppp_test::unhex("F1 D0 00 04 D1 00 00 00"));
  // A first sub-header byte other than D1: ignored.
  deliver(pppp_test::unhex("F1 D0 00 05 D2 00 00 00 01"));
  EXPECT_EQ(s.ch[0].ackCount, 0);
  EXPECT_FALSE(s.remoteClose);
  // From anyone but the peer: dropped and counted.
  Bytes d(8, 1);
  deliver(msgDrw(0, 0, d.data(), d.size()), loopback(4001));
  EXPECT_EQ(s.stats.foreignDropped, 1u);
  EXPECT_EQ(s.ch[0].recv.count(), 0);
  // Too far ahead to be ordered: neither stored nor acknowledged.
  sendData(0, 5);
  sendData(0, 5 + 21846);
  EXPECT_EQ(s.ch[0].recv.count(), 1);
  EXPECT_EQ(s.ch[0].ackCount, 1);
  // Channel 8: the peer is broken.
  deliver(msgDrw(8, 0, d.data(), d.size()));
  EXPECT_TRUE(s.remoteClose);
}

// A peer's index far ahead of the next one to read, arriving first, must not stall the channel:
// it is refused unacknowledged, and the packets in the window behind it are stored, acknowledged
// and delivered.
TEST_F(SessionCoreFixture, AnIndexFarAheadIsRefusedAndTheChannelGoesOn) {
  struct Case {
    uint16_t next, far;
  } cases[] = {{0, 30000}, {0, 21846}, {65534, (65534 + 30000) & 0xffff}, {40000, 40000 + 21846 + 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE("next " + std::to_string(c.next) + ", far " + std::to_string(c.far));
    SessionCore core;
    core.peer = peer;
    core.ch[3].readIndex = c.next;
    Capture acks;
    auto drw = [&](uint16_t idx) {
      Bytes d(10, static_cast<uint8_t>(idx));
      Bytes b = msgDrw(3, idx, d.data(), d.size());
      core.onDatagram(peer, b.data(), b.size(), acks);
    };
    drw(c.far);
    for (int k = 0; k < 3; ++k) drw(static_cast<uint16_t>(c.next + k));
    EXPECT_EQ(core.stats.outOfWindowDrops, 1u);
    EXPECT_EQ(core.ch[3].ackCount, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(core.ch[3].ackIndex[k], static_cast<uint16_t>(c.next + k));
    uint8_t buf[64];
    EXPECT_EQ(core.readSome(3, buf, sizeof buf), 30u);
    EXPECT_EQ(buf[29], static_cast<uint8_t>(c.next + 2));
  }
}

TEST_F(SessionCoreFixture, BigPacketsAreKeptWhole) {
  Bytes d(1400);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i * 13);
  deliver(msgDrw(4, 0, d.data(), d.size()));
  std::vector<uint8_t> got(2000);
  EXPECT_EQ(s.readSome(4, got.data(), got.size()), 1400u);
  EXPECT_TRUE(std::equal(d.begin(), d.end(), got.begin()));
}

TEST_F(SessionCoreFixture, ReceiveBufferLimitStillTakesTheNextExpected) {
  for (uint16_t i = 1; i <= 130; ++i) sendData(6, i, 1024);  // index 0 missing: nothing deliverable
  EXPECT_GT(s.ch[6].recv.bytes(), kRecvHoldBytes);
  int before = s.ch[6].recv.count();
  sendData(6, 200, 1024);
  EXPECT_EQ(s.ch[6].recv.count(), before);  // dropped unacknowledged
  sendData(6, 0, 1024);
  EXPECT_EQ(s.ch[6].recv.count(), before + 1);
}

TEST_F(SessionCoreFixture, ReceiveBufferLimitCountsPacketsToo) {
  // Tiny packets far below the byte limit: each one costs a list entry, so their number is
  // bounded as well (what is refused is not acknowledged and comes again later).
  for (uint16_t i = 1; i <= 3000; ++i) sendData(6, i, 1);
  EXPECT_LT(s.ch[6].recv.bytes(), kRecvHoldBytes);
  EXPECT_EQ(s.ch[6].recv.count(), kRecvHoldPackets);
  EXPECT_EQ(s.stats.unacknowledgedDrops, 3000u - kRecvHoldPackets);
  sendData(6, 0, 1);  // the next expected one is still taken
  EXPECT_EQ(s.ch[6].recv.count(), kRecvHoldPackets + 1);
}

TEST_F(SessionCoreFixture, MustAckAt79) {
  for (uint16_t i = 0; i < 79; ++i) sendData(0, i);
  auto acks = out.ofType(MSG_DRW_ACK);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].size(), 4u + 4 + 2 * 79);
  EXPECT_EQ(s.ch[0].ackCount, 0);
}

TEST_F(SessionCoreFixture, KeepAliveAndCloseByTimeout) {
  // 40 ms time-outs: a keep-alive on the first and every 25th; the 7th unanswered one closes.
  int timeouts = 0;
  while (!s.timeoutClose && timeouts < 1000) {
    s.onRecvTimeout(out);
    ++timeouts;
  }
  EXPECT_EQ(timeouts, 151);  // 6 x 25 + 1: about 6 s of silence
  EXPECT_EQ(out.ofType(MSG_ALIVE).size(), 7u);
  EXPECT_TRUE(s.sessionExit);

  SessionCore t;
  t.peer = peer;
  for (int i = 0; i < 140; ++i) t.onRecvTimeout(out);
  Bytes aa = msgAliveAck();
  t.onDatagram(peer, aa.data(), aa.size(), out);
  for (int i = 0; i < 140; ++i) t.onRecvTimeout(out);
  EXPECT_FALSE(t.timeoutClose);  // an answered keep-alive starts the count again
}

TEST_F(SessionCoreFixture, PeerKeepAliveResendsTheTwoOldest) {
  sent(0, {1, 2, 3});
  sent(5, {9});
  deliver(msgAlive());
  EXPECT_EQ(indexes(s.ch[0].toSend), (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(indexes(s.ch[5].toSend), (std::vector<uint16_t>{9}));
  EXPECT_EQ(out.ofType(MSG_ALIVE_ACK).size(), 1u);
}

TEST_F(SessionCoreFixture, CloseFromThePeer) {
  deliver(msgClose());
  EXPECT_TRUE(s.remoteClose);
  EXPECT_TRUE(s.sessionExit);
}

TEST_F(SessionCoreFixture, PendingCountsAllListsAndTheReadBuffer) {
  auto d = bytes(2100, 1);
  s.write(0, d.data(), d.size());
  uint32_t toSend = 0;
  int toRead = -1;
  s.pending(0, &toSend, &toRead);
  EXPECT_EQ(toSend, 2048u);  // staging not counted
  EXPECT_EQ(toRead, 0);
  sendData(0, 0, 100);
  sendData(0, 1, 50);
  uint8_t b[30];
  s.readSome(0, b, 30);
  s.pending(0, nullptr, &toRead);
  EXPECT_EQ(toRead, 120);
}
