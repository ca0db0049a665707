/*
 * Drives the connect logic without sockets or a clock. Datagrams built by the message helpers are
 * parsed and handed to handleProto, which updates a ConnectState and queues the packets to send,
 * and the tests compare both. The state carries over from one datagram to the next within a test,
 * so the order of the feeds is part of what is tested. Mode decoding, the relay step function and
 * the mapping to a result code are checked as plain functions on values set by hand.
 */
#include "camera-sdk/p2p/connect_core.h"

#include <gtest/gtest.h>

#include "camera-sdk/p2p/tests/test_util.h"

using namespace pppp;
using pppp_test::abc;

namespace {

struct ProtoFixture : ::testing::Test {
  ConnectState s;
  std::vector<ProtoAction> out;
  Endpoint server = loopback(32100), relay = loopback(5000), camera = loopback(6000);
  void SetUp() override { s.id = abc(); }
  // The action list is cleared before handling, so out holds the answers to the latest datagram
  // alone, while s accumulates. A failed parse leaves this helper early but not the calling test,
  // which would then look at the previous actions.
  void feed(const Bytes& b, const Endpoint& from) {
    Datagram d;
    ASSERT_EQ(parseDatagram(b.data(), b.size(), kProtoPayloadBuf, d), 0);
    out.clear();
    handleProto(s, from, d, out);
  }
  DeviceId other() { return *DeviceId::make("ABC", 123457, "XYZ"); }
};

}  // namespace

TEST(ConnectMode, Decoding) {
  struct Case {
    uint8_t mode;
    bool lan;
    int steps;
  };
  // The cases fit this reading: bit 0 asks for the LAN search, and bits 1 to 4 form a number v. 0
  // gives the default of 45 steps, 15 gives none, and other values give 10 * v. 0x1C has v = 14,
  // so 140 steps; 0xE1 has v = 0, so its top three bits change nothing.
  const Case cases[] = {{0x00, false, 45}, {0x01, true, 45}, {0x1E, false, 0}, {0x1F, true, 0},
                        {0x02, false, 10}, {0x05, true, 20}, {0xE1, true, 45}, {0x1C, false, 140}};
  for (const auto& c : cases) {
    ConnectPlan p = decodeConnectMode(c.mode);
    EXPECT_EQ(p.lanFirst, c.lan) << int(c.mode);
    EXPECT_EQ(p.p2pSteps, c.steps) << int(c.mode);
  }
}

TEST_F(ProtoFixture, PunchInstructionSendsFourPunches) {
  feed(msgPunchTo(camera), server);
  ASSERT_EQ(out.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(out[k].to, camera);
    EXPECT_EQ(out[k].delayMs, k == 0 ? 0 : 10);
    EXPECT_EQ(out[k].bytes, msgPunchPkt(abc()));
  }
}

// A client that hears a punch with its own id answers it but is not yet connected. The ready
// message completes the connect, and its sender becomes the remote address. Messages with another
// id must leave the state alone.
TEST_F(ProtoFixture, ClientEchoesPunchAndBecomesReadyOnRdy) {
  feed(msgPunchPkt(other()), camera);
  EXPECT_TRUE(out.empty());
  feed(msgPunchPkt(abc()), camera);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, camera);
  EXPECT_FALSE(s.ready);
  feed(msgP2pRdy(other()), camera);
  EXPECT_FALSE(s.ready);
  feed(msgP2pRdy(abc()), camera);
  EXPECT_TRUE(s.ready);
  EXPECT_EQ(s.remote, camera);
  EXPECT_EQ(s.mode, kModeP2p);
}

// Unlike the client, the device is ready as soon as a punch with its id arrives, and its fourth
// packet tells the client so. The LAN hello has no id in it, so the answering punch is what names
// the device.
TEST_F(ProtoFixture, DeviceAnswersLanHelloAndPunch) {
  s.role = kDevice;
  feed(msgLanHello(), camera);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes, msgPunchPkt(abc()));
  feed(msgPunchPkt(abc()), camera);
  EXPECT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3].bytes, msgP2pRdy(abc()));
  EXPECT_TRUE(s.ready);
}

// "Not online" (-2) from one server may still be replaced by a better answer from another, but
// once 0 is stored a later -1 cannot undo it.
TEST_F(ProtoFixture, ServerResultOnlyWhilePendingOrNotOnline) {
  feed(msgP2pReqAck(-2), server);
  EXPECT_EQ(s.p2pReqResult, -2);
  feed(msgP2pReqAck(0), server);
  EXPECT_EQ(s.p2pReqResult, 0);
  feed(msgP2pReqAck(-1), server);
  EXPECT_EQ(s.p2pReqResult, 0);
}

// The state climbs -5, -4, -3, -2, -1 and then 1: list received, relay greeted, port assigned,
// request acknowledged, ready. An answer counts only in the state that waits for it.
TEST_F(ProtoFixture, RelayStateMachineStepByStep) {
  s.rlyReqResult = -5;
  // Out of order answers change nothing.
  feed(msgRlyHelloAck(), relay);
  feed(msgRlyPortAck(1, 2), relay);
  feed(msgRlyReqAck(0), server);
  feed(msgRlyRdy(abc()), relay);
  EXPECT_EQ(s.rlyReqResult, -5);
  EXPECT_FALSE(s.ready);
  // An empty list asks again later.
  feed(msgListReqAck({}), server);
  EXPECT_EQ(s.rlyReqResult, -5);
  std::vector<Endpoint> relays;
  for (uint16_t k = 0; k < 9; ++k) relays.push_back(loopback(static_cast<uint16_t>(5000 + k)));
  feed(msgListReqAck(relays), server);
  EXPECT_EQ(s.rlyReqResult, -4);
  // The server whose list was used is remembered, because the relay request further down must go
  // to that same server.
  EXPECT_EQ(s.p2pAddr, server);
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[6].delayMs, 0);
  EXPECT_EQ(out[7].delayMs, 500);  // a pause before the 8th greeting
  feed(msgRlyHelloAck(), relay);
  EXPECT_EQ(s.rlyReqResult, -3);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes, msgRlyPort());
  feed(msgRlyPortAck(0xABCD, 7000), relay);
  EXPECT_EQ(s.rlyReqResult, -2);
  // The port acknowledgement carries a number and a port but no host. The number 0xABCD has to
  // come back unchanged in the request to the server.
  EXPECT_EQ(s.rlyAddr, loopback(7000));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, server);
  EXPECT_EQ(out[0].bytes, msgRlyReq(abc(), loopback(7000), 0xABCD));
  // Ready only from the relay's forwarding address.
  feed(msgRlyRdy(abc()), relay);
  EXPECT_FALSE(s.ready);
  feed(frame(MSG_RLY_REQ_ACK), server);  // its result byte is never read: none is needed
  EXPECT_EQ(s.rlyReqResult, -1);
  feed(msgRlyRdy(abc()), loopback(7000));
  EXPECT_TRUE(s.ready);
  EXPECT_EQ(s.mode, kModeRelay);
  EXPECT_EQ(s.rlyReqResult, 1);
  EXPECT_EQ(s.remote, loopback(7000));
}

// UDP may deliver the relay's ready message ahead of the server's acknowledgement, so state -2
// with a matching forwarding address has to be enough.
TEST_F(ProtoFixture, RelayReadyWithoutRequestAcknowledgement) {
  s.rlyReqResult = -2;
  s.rlyAddr = loopback(7000);
  feed(msgRlyRdy(abc()), loopback(7000));
  EXPECT_TRUE(s.ready);
}

TEST_F(ProtoFixture, RelayInstructionIsFollowedWhenever) {
  s.rlyReqResult = -5;
  feed(msgRlyTo(loopback(7100), 0x42), server);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].to, loopback(7100));
  EXPECT_EQ(out[0].bytes, msgRlyPkt(0x42, abc(), kClient));
}

TEST_F(ProtoFixture, ShortPayloadsDoNothing) {
  for (uint8_t type : {MSG_HELLO_ACK, MSG_PUNCH_TO, MSG_PUNCH_PKT, MSG_P2P_RDY, MSG_RLY_TO, MSG_RLY_RDY, MSG_P2P_REQ_ACK}) {
    feed(frame(type), camera);
    EXPECT_TRUE(out.empty()) << int(type);
    EXPECT_FALSE(s.ready);
  }
  // 1 is the untouched starting value, so an acknowledgement without its result byte was not taken
  // for a result.
  EXPECT_EQ(s.p2pReqResult, 1);
}

// relayStep changes state, prev and n in place. It acts when n is divisible by 3: 60 sends, 59 and
// 58 only count down. A state that equals prev at a check has made no progress since the last one,
// which triggers the repeat.
TEST(RelayPhase, StepTable) {
  // Budget 60; every third step acts on the state.
  int state = -5, prev = -5, n = 60;
  RelayStep r = relayStep(state, prev, n);
  EXPECT_EQ(r.action, RelayAction::SendListReq);
  EXPECT_EQ(n, 59);
  r = relayStep(state, prev, n);
  EXPECT_EQ(r.action, RelayAction::None);
  EXPECT_EQ(n, 58);
  relayStep(state, prev, n);
  EXPECT_EQ(n, 57);
  // Stuck at -4 for two checks: ask for the list again, at once.
  state = -4;
  relayStep(state, prev, n);  // first check of -4
  EXPECT_EQ(state, -4);
  n = 54;
  r = relayStep(state, prev, n);
  EXPECT_EQ(state, -5);
  EXPECT_FALSE(r.sleep);
  // n stays at 54, still divisible by 3, so the next call can act on -5 without waiting for
  // another third step.
  EXPECT_EQ(n, 54);
  // -3 twice: greet the port again; -2 twice: request again.
  state = -3;
  prev = -3;
  n = 51;
  EXPECT_EQ(relayStep(state, prev, n).action, RelayAction::SendPort);
  state = -2;
  prev = -2;
  n = 48;
  EXPECT_EQ(relayStep(state, prev, n).action, RelayAction::SendRlyReq);
  // -1 twice: back to -2 without sleeping.
  state = -1;
  prev = -1;
  n = 45;
  r = relayStep(state, prev, n);
  EXPECT_EQ(state, -2);
  EXPECT_FALSE(r.sleep);
  // With prev left at -1, the next check sees -2 as a change and not as a state that is stuck.
  EXPECT_EQ(prev, -1);
}

// Ready beats everything, even a break. A negative server answer comes next, so -9 with a break
// still gives -3. The break's -19 shows when the answer is still the pending 1.
TEST(ConnectResultTest, ReadyWinsThenServerAnswers) {
  struct Case {
    bool ready;
    int8_t p2p;
    bool broken;
    int expected;
  };
  const Case cases[] = {
      {true, -3, false, 0},  {true, -1, true, 0},    {false, -3, false, -8}, {false, -2, false, -6},
      {false, -1, false, -4}, {false, -9, false, -3}, {false, -9, true, -3},  {false, 1, true, -19},
      {false, 0, false, -3}, {false, 1, false, -3},
  };
  for (const auto& c : cases) {
    ConnectState s;
    s.ready = c.ready;
    s.p2pReqResult = c.p2p;
    EXPECT_EQ(connectResult(s, c.broken), c.expected) << c.ready << " " << int(c.p2p) << " " << c.broken;
  }
}
