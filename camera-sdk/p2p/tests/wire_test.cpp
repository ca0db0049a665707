/*
 * Checks the wire format in both directions without any socket. Builder output is compared with
 * hex strings written out by hand, then the field readers are run on such bytes and on built
 * messages. The remaining tests feed parseDatagram and the readers wrong lengths, markers and
 * counts, and expect a specific error code or an empty result. Field readers take the payload
 * alone, so built messages are passed from offset 4, past the header.
 */
#include "camera-sdk/p2p/wire.h"

#include <gtest/gtest.h>

#include "camera-sdk/p2p/tests/test_util.h"

using namespace pppp;
using pppp_test::abc;
using pppp_test::hex;
using pppp_test::unhex;

namespace {

// 20 bytes: the prefix padded to 8, the number as 4 bytes high byte first (123456 is 0x0001E240),
// then the suffix padded to 8.
const char* kId = "41 42 43 00*5 00 01 E2 40 58 59 5A 00*5";  // ABC-123456-XYZ
const char* kAddr = "00 00 6C 7D 14 01 A8 C0 00*8";             // 192.168.1.20:32108

Endpoint lanAddr() { return *parseEndpoint("192.168.1.20", 32108); }

struct Golden {
  const char* name;
  Bytes built;
  std::string expected;
};

}  // namespace

TEST(WireGolden, EveryMessageTypeAsBuilt) {
  const uint16_t idx[] = {7, 0xFFFF};
  const uint8_t data[] = {0xAA, 0xBB};
  const std::string id = kId, addr = kAddr;
  // Header bytes 2 and 3 hold the payload length, high byte first: "p2p req" has 00 24, which is
  // 36, a 20-byte id plus a 16-byte address. Byte order varies by field: the port in "relay port
  // ack" is 7D 6C, the reverse of its order inside an address field.
  const Golden table[] = {
      {"hello", msgHello(), "F1 00 00 00"},
      {"hello ack", msgHelloAck(lanAddr()), "F1 01 00 10 " + addr},
      {"p2p req", msgP2pReq(abc(), lanAddr()), "F1 20 00 24 " + id + " " + addr},
      {"p2p req ack", msgP2pReqAck(-2), "F1 21 00 04 FE 00 00 00"},
      {"lan hello", msgLanHello(), "F1 30 00 00"},
      {"punch to", msgPunchTo(lanAddr()), "F1 40 00 10 " + addr},
      {"punch pkt", msgPunchPkt(abc()), "F1 41 00 14 " + id},
      {"p2p rdy", msgP2pRdy(abc()), "F1 42 00 14 " + id},
      {"list req", msgListReq(abc()), "F1 67 00 14 " + id},
      {"list req ack", msgListReqAck({lanAddr()}), "F1 69 00 14 01 00 00 00 " + addr},
      {"relay hello", msgRlyHello(), "F1 70 00 00"},
      {"relay hello ack", msgRlyHelloAck(), "F1 71 00 00"},
      {"relay port", msgRlyPort(), "F1 72 00 00"},
      {"relay port ack", msgRlyPortAck(0x01020304, 0x7D6C), "F1 73 00 08 01 02 03 04 7D 6C 00 00"},
      {"relay req", msgRlyReq(abc(), lanAddr(), 0xA1B2C3D4), "F1 80 00 28 " + id + " " + addr + " A1 B2 C3 D4"},
      {"relay req ack", msgRlyReqAck(0), "F1 81 00 04 00 00 00 00"},
      {"relay to", msgRlyTo(lanAddr(), 0xA1B2C3D4), "F1 82 00 14 " + addr + " A1 B2 C3 D4"},
      {"relay pkt", msgRlyPkt(0xA1B2C3D4, abc(), 1), "F1 83 00 1C A1 B2 C3 D4 " + id + " 01 00 00 00"},
      {"relay rdy", msgRlyRdy(abc()), "F1 84 00 14 " + id},
      {"login ack", msgDevLgnAck(1), "F1 11 00 04 01 00 00 00"},
      {"drw", msgDrw(3, 0x1234, data, 2), "F1 D0 00 06 D1 03 12 34 AA BB"},
      {"drw ack", msgDrwAck(5, idx, 2), "F1 D1 00 08 D1 05 00 02 00 07 FF FF"},
      {"alive", msgAlive(), "F1 E0 00 00"},
      {"alive ack", msgAliveAck(), "F1 E1 00 00"},
      {"close", msgClose(), "F1 F0 00 00"},
  };
  // The expected text goes through unhex and hex too, which expands the "*" repeats and makes a
  // failure print two comparable dumps.
  for (const auto& g : table) EXPECT_EQ(hex(g.built), hex(unhex(g.expected))) << g.name;
}

TEST(WireGolden, SizesOfFixedMessagesAndFullBlock) {
  EXPECT_EQ(msgP2pReq(abc(), {}).size(), 40u);
  EXPECT_EQ(msgRlyReq(abc(), {}, 0).size(), 44u);
  EXPECT_EQ(msgPunchPkt(abc()).size(), 24u);
  EXPECT_EQ(msgRlyPortAck(0, 0).size(), 12u);
  EXPECT_EQ(msgRlyPkt(0, abc(), 0).size(), 32u);
  Bytes block(1024, 0x5A);
  Bytes drw = msgDrw(0, 0, block.data(), block.size());
  // 4 header bytes, 4 sub-header bytes and 1024 of data; the length field counts the last two,
  // 1028 or 0x0404.
  EXPECT_EQ(drw.size(), 1032u);
  EXPECT_EQ(drw[2], 0x04);
  EXPECT_EQ(drw[3], 0x04);
}

TEST(WireGolden, FieldsReadBackAsWritten) {
  auto id = readIdRecord(unhex(kId).data(), 20);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, abc());
  auto ep = readAddrField(unhex(kAddr).data(), 16);
  ASSERT_TRUE(ep);
  EXPECT_EQ(*ep, lanAddr());
  // Bytes 0-1 and 8-15 of an address field are ignored when read.
  Bytes noisy = unhex("FF FF 6C 7D 14 01 A8 C0 EE*8");
  EXPECT_EQ(*readAddrField(noisy.data(), 16), lanAddr());
  Bytes pa = msgRlyPortAck(0xDEADBEEF, 4242);
  auto a = readRlyPortAck(pa.data() + 4, pa.size() - 4);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->magic, 0xDEADBEEFu);
  EXPECT_EQ(a->port, 4242);
  Bytes pk = msgRlyPkt(7, abc(), 1);
  auto p = readRlyPkt(pk.data() + 4, pk.size() - 4);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->magic, 7u);
  EXPECT_EQ(p->id, abc());
  EXPECT_EQ(p->role, 1);
}

TEST(WireReceive, RejectionTable) {
  struct Case {
    const char* name;
    Bytes bytes;
    size_t buf;
    int expected;
  };
  // The size field agrees with the real length here, so only the 1440 limit can cause the
  // rejection.
  Bytes big(1441, 0);
  big[0] = 0xF1;
  big[2] = 0x05;
  big[3] = 0x9D;  // claims 1437 = 1441 - 4
  // Used in two rows: its 1436-byte payload (0x059C) fits a buffer of 1600 but not one of 1280,
  // which gives -5.
  Bytes max(1440, 0);
  max[0] = 0xF1;
  max[1] = 0xD0;
  max[2] = 0x05;
  max[3] = 0x9C;
  const Case cases[] = {
      {"alive is complete", unhex("F1 E0 00 00"), 1600, 0},
      {"hello is complete", unhex("F1 00 00 00"), 1280, 0},
      {"empty", {}, 1600, -3},
      {"shorter than a header", unhex("F1 E0 00"), 1600, -3},
      {"bad magic", unhex("F2 E0 00 00"), 1600, -3},
      {"size one more than payload", unhex("F1 21 00 05 00 00 00 00"), 1600, -4},
      {"size one less than payload", unhex("F1 21 00 03 00 00 00 00"), 1600, -4},
      {"longer than 1440", big, 1600, -4},
      {"1440 exactly", max, 1600, 0},
      {"payload exceeds buffer", max, 1280, -5},
  };
  for (const auto& c : cases) {
    Datagram d;
    EXPECT_EQ(parseDatagram(c.bytes.data(), c.bytes.size(), c.buf, d), c.expected) << c.name;
  }
}

TEST(WireReceive, ShortPayloadsAreNotRead) {
  // Only 20 bytes exist here, while some calls below claim 24, 35 or 39. The readers must
  // therefore refuse on the length before they touch the data.
  Bytes p = unhex(kId);
  EXPECT_FALSE(readIdRecord(p.data(), 19));
  EXPECT_FALSE(readAddrField(p.data(), 15));
  EXPECT_FALSE(readRlyPortAck(p.data(), 5));
  EXPECT_FALSE(readRlyTo(p.data(), 19));
  EXPECT_FALSE(readRlyPkt(p.data(), 24));
  EXPECT_FALSE(readRlyReq(p.data(), 39));
  EXPECT_FALSE(readP2pReq(p.data(), 35));
  EXPECT_FALSE(readDrwHeader(p.data(), 3));
  // Four bytes are enough for the sub-header, so the refusal comes from the first byte not being
  // D1.
  Bytes notD1 = unhex("D2 00 00 01");
  EXPECT_FALSE(readDrwHeader(notD1.data(), 4));
}

TEST(WireReceive, RelayListUsedAsFarAsItGoes) {
  Endpoint a = *parseEndpoint("127.0.0.1", 1000), b = *parseEndpoint("127.0.0.2", 2000);
  Bytes full = msgListReqAck({a, b});
  std::vector<Endpoint> two = readRelayList(full.data() + 4, full.size() - 4);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1], b);
  // Count says 5, payload holds one and a half entries.
  Bytes cut(full.begin() + 4, full.begin() + 4 + 4 + 16 + 8);
  cut[0] = 5;
  ASSERT_EQ(readRelayList(cut.data(), cut.size()).size(), 1u);
  // A negative count (0xFF) asks no relay.
  Bytes neg(full.begin() + 4, full.end());
  // Both entries are still present, so the empty result can only come from the count.
  neg[0] = 0xFF;
  EXPECT_TRUE(readRelayList(neg.data(), neg.size()).empty());
  EXPECT_TRUE(readRelayList(neg.data(), 0).empty());
}
