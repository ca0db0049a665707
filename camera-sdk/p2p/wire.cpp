/*
 * Turns P2P messages into byte buffers and back, without sockets or stored state. Most builders
 * fill a payload through the put helpers and pass it to frame(), which adds the header; the two
 * DRW builders write header and payload straight into one buffer. On receipt, parseDatagram()
 * comes first, and its payload and size then go to the reader for that type, which uses the same
 * offsets as the builder. Numbers travel big-endian except inside the address field, which is
 * little-endian.
 */
#include "camera-sdk/p2p/wire.h"

#include <arpa/inet.h>

#include <cstring>

namespace pppp {

namespace {

// Shifting gives the same bytes on any host: 1234 (0x04D2) becomes 04 D2.
void put16be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void put32be(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
uint16_t get16be(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t get32be(const uint8_t* p) {
  // The casts come before the shifts because a byte promotes to signed int, and 0x80 or more
  // shifted by 24 would reach the sign bit.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Messages whose whole payload is one ID record, or one address field.
Bytes idMsg(uint8_t type, const DeviceId& id) {
  uint8_t p[kIdRecordSize];
  putIdRecord(p, id);
  return frame(type, p, sizeof p);
}
Bytes addrMsg(uint8_t type, const Endpoint& ep) {
  uint8_t p[kAddrFieldSize];
  putAddrField(p, ep);
  return frame(type, p, sizeof p);
}

}  // namespace

std::string Endpoint::text() const {
  // The longest text, four three-digit numbers and a five-digit port, takes 21 characters and a
  // terminator, so 32 bytes suffice.
  char b[32];
  snprintf(b, sizeof b, "%u.%u.%u.%u:%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255, port);
  return b;
}

Endpoint loopback(uint16_t port) { return Endpoint{0x7F000001u, port}; }

std::optional<Endpoint> parseEndpoint(const std::string& dotted, uint16_t port) {
  in_addr a{};
  // inet_pton takes numeric dotted addresses only, so a host name gives nullopt. Its result is in
  // network order, hence the ntohl below.
  if (inet_pton(AF_INET, dotted.c_str(), &a) != 1) return std::nullopt;
  return Endpoint{ntohl(a.s_addr), port};
}

// Compares all 8 bytes of each text, including those after the terminator; make() leaves these
// zero, so equal texts built there compare equal.
bool DeviceId::operator==(const DeviceId& o) const {
  return memcmp(prefix, o.prefix, 8) == 0 && serial == o.serial && memcmp(check, o.check, 8) == 0;
}

std::optional<DeviceId> DeviceId::make(const std::string& prefix, uint32_t serial, const std::string& check) {
  // Seven characters at most keep the eighth byte zero, so both texts stay terminated.
  if (prefix.size() > 7 || check.size() > 7) return std::nullopt;
  DeviceId id;
  memcpy(id.prefix, prefix.data(), prefix.size());
  memcpy(id.check, check.data(), check.size());
  id.serial = serial;
  return id;
}

// Fills exactly 20 bytes of out: prefix at 0, serial at 8, check at 12.
void putIdRecord(uint8_t* out, const DeviceId& id) {
  memcpy(out, id.prefix, 8);
  put32be(out + 8, id.serial);
  memcpy(out + 12, id.check, 8);
}

std::optional<DeviceId> readIdRecord(const uint8_t* p, size_t n) {
  if (n < kIdRecordSize) return std::nullopt;
  DeviceId id;
  memcpy(id.prefix, p, 8);
  id.serial = get32be(p + 8);
  memcpy(id.check, p + 12, 8);
  return id;
}

// Port and address go out low byte first: port 8000 (0x1F40) is written as 40 1F, and loopback
// 0x7F000001 as 01 00 00 7F. Keep this in step with readAddrField().
void putAddrField(uint8_t* out, const Endpoint& ep) {
  // Callers pass uninitialised stack arrays, so clearing all 16 bytes keeps stray memory out of
  // the unused positions 0, 1 and 8 to 15.
  memset(out, 0, kAddrFieldSize);
  out[2] = static_cast<uint8_t>(ep.port);
  out[3] = static_cast<uint8_t>(ep.port >> 8);
  out[4] = static_cast<uint8_t>(ep.ip);
  out[5] = static_cast<uint8_t>(ep.ip >> 8);
  out[6] = static_cast<uint8_t>(ep.ip >> 16);
  out[7] = static_cast<uint8_t>(ep.ip >> 24);
}

std::optional<Endpoint> readAddrField(const uint8_t* p, size_t n) {
  if (n < kAddrFieldSize) return std::nullopt;
  Endpoint ep;
  ep.port = static_cast<uint16_t>(p[2] | p[3] << 8);
  ep.ip = static_cast<uint32_t>(p[4]) | static_cast<uint32_t>(p[5]) << 8 | static_cast<uint32_t>(p[6]) << 16 |
          static_cast<uint32_t>(p[7]) << 24;
  return ep;
}

// The header's size field has 16 bits, so size must not exceed 65535; parseDatagram() accepts no
// more than 1436 payload bytes after the header.
Bytes frame(uint8_t type, const uint8_t* payload, size_t size) {
  Bytes b(kHeaderSize + size);
  b[0] = kMagic;
  b[1] = type;
  put16be(&b[2], static_cast<uint16_t>(size));
  // With no payload the buffer ends at the header, so b[4] does not exist and payload may be null.
  if (size) memcpy(&b[4], payload, size);
  return b;
}

Bytes msgHello() { return frame(MSG_HELLO); }
Bytes msgHelloAck(const Endpoint& seen) { return addrMsg(MSG_HELLO_ACK, seen); }
Bytes msgP2pReq(const DeviceId& id, const Endpoint& local) {
  uint8_t p[36];
  putIdRecord(p, id);
  putAddrField(p + 20, local);
  return frame(MSG_P2P_REQ, p, sizeof p);
}
Bytes msgP2pReqAck(int8_t result) {
  // A negative result travels as two's complement: -1 is sent as 0xFF.
  uint8_t p[4] = {static_cast<uint8_t>(result), 0, 0, 0};
  return frame(MSG_P2P_REQ_ACK, p, sizeof p);
}
Bytes msgLanHello() { return frame(MSG_LAN_HELLO); }
Bytes msgPunchTo(const Endpoint& target) { return addrMsg(MSG_PUNCH_TO, target); }
Bytes msgPunchPkt(const DeviceId& id) { return idMsg(MSG_PUNCH_PKT, id); }
Bytes msgP2pRdy(const DeviceId& id) { return idMsg(MSG_P2P_RDY, id); }
Bytes msgListReq(const DeviceId& id) { return idMsg(MSG_LIST_REQ1, id); }
Bytes msgListReqAck(const std::vector<Endpoint>& relays) {
  // The count takes byte 0, three zero bytes follow, and the entries start at offset 4. Two relays
  // give 36 payload bytes with entries at 4 and 20. At most 89 relays fit the 1440 bytes that
  // parseDatagram() accepts.
  Bytes p(4 + 16 * relays.size());
  p[0] = static_cast<uint8_t>(relays.size());
  for (size_t i = 0; i < relays.size(); ++i) putAddrField(&p[4 + 16 * i], relays[i]);
  return frame(MSG_LIST_REQ_ACK, p.data(), p.size());
}
Bytes msgRlyHello() { return frame(MSG_RLY_HELLO); }
Bytes msgRlyHelloAck() { return frame(MSG_RLY_HELLO_ACK); }
Bytes msgRlyPort() { return frame(MSG_RLY_PORT); }
Bytes msgRlyPortAck(uint32_t magic, uint16_t port) {
  uint8_t p[8] = {};
  put32be(p, magic);
  // This port is big-endian, unlike the one in an address field; the last two bytes stay zero.
  put16be(p + 4, port);
  return frame(MSG_RLY_PORT_ACK, p, sizeof p);
}
Bytes msgRlyReq(const DeviceId& id, const Endpoint& relay, uint32_t magic) {
  uint8_t p[40];
  putIdRecord(p, id);
  putAddrField(p + 20, relay);
  put32be(p + 36, magic);
  return frame(MSG_RLY_REQ, p, sizeof p);
}
Bytes msgRlyReqAck(uint8_t result) {
  uint8_t p[4] = {result, 0, 0, 0};
  return frame(MSG_RLY_REQ_ACK, p, sizeof p);
}
Bytes msgRlyTo(const Endpoint& relay, uint32_t magic) {
  uint8_t p[20];
  putAddrField(p, relay);
  put32be(p + 16, magic);
  return frame(MSG_RLY_TO, p, sizeof p);
}
Bytes msgRlyPkt(uint32_t magic, const DeviceId& id, uint8_t role) {
  // The fields end at byte 25 (4 + 20 + 1); zeros pad the payload to 28, while readRlyPkt() needs
  // only the 25.
  uint8_t p[28] = {};
  put32be(p, magic);
  putIdRecord(p + 4, id);
  p[24] = role;
  return frame(MSG_RLY_PKT, p, sizeof p);
}
Bytes msgRlyRdy(const DeviceId& id) { return idMsg(MSG_RLY_RDY, id); }
Bytes msgDevLgnAck(uint8_t result) {
  uint8_t p[4] = {result, 0, 0, 0};
  return frame(MSG_DEV_LGN_ACK, p, sizeof p);
}
// The size field counts the 4-byte sub-header too: a 1024-byte block gives payload size 1028 and a
// datagram of 1032 bytes.
Bytes msgDrw(uint8_t channel, uint16_t index, const uint8_t* data, size_t size) {
  Bytes b(kHeaderSize + 4 + size);
  b[0] = kMagic;
  b[1] = MSG_DRW;
  put16be(&b[2], static_cast<uint16_t>(4 + size));
  b[4] = 0xD1;
  b[5] = channel;
  put16be(&b[6], index);
  if (size) memcpy(&b[8], data, size);
  return b;
}
Bytes msgDrwAck(uint8_t channel, const uint16_t* indexes, size_t count) {
  // Each acknowledged index takes two bytes: three of them give payload size 10 and a datagram of
  // 14 bytes.
  Bytes b(kHeaderSize + 4 + 2 * count);
  b[0] = kMagic;
  b[1] = MSG_DRW_ACK;
  put16be(&b[2], static_cast<uint16_t>(4 + 2 * count));
  b[4] = 0xD1;
  b[5] = channel;
  put16be(&b[6], static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) put16be(&b[8 + 2 * i], indexes[i]);
  return b;
}
Bytes msgAlive() { return frame(MSG_ALIVE); }
Bytes msgAliveAck() { return frame(MSG_ALIVE_ACK); }
Bytes msgClose() { return frame(MSG_CLOSE); }

// Writes out only on success. out.payload points into data, so it is valid only as long as the
// caller's buffer.
int parseDatagram(const uint8_t* data, size_t len, size_t bufSize, Datagram& out) {
  // The length test must come first: it makes the header bytes readable and keeps len -
  // kHeaderSize below from wrapping.
  if (len < kHeaderSize || data[0] != kMagic) return -3;
  size_t size = get16be(data + 2);
  if (len > kMaxDatagram || size != len - kHeaderSize) return -4;
  // The limit depends on the receiver: a 1300-byte payload gives -5 with kProtoPayloadBuf (1280)
  // but passes with kDataPayloadBuf (1600).
  if (size > bufSize) return -5;
  out.type = data[1];
  out.payload = data + kHeaderSize;
  out.size = size;
  return 0;
}

// The value is not compared with n: for an acknowledgement, the caller must check that 4 + 2 *
// value bytes are present before reading the indexes.
std::optional<DrwHeader> readDrwHeader(const uint8_t* p, size_t n) {
  if (n < 4 || p[0] != 0xD1) return std::nullopt;
  return DrwHeader{p[1], get16be(p + 2)};
}

std::optional<PortAck> readRlyPortAck(const uint8_t* p, size_t n) {
  if (n < 6) return std::nullopt;
  return PortAck{get32be(p), get16be(p + 4)};
}

std::optional<RlyTo> readRlyTo(const uint8_t* p, size_t n) {
  if (n < 20) return std::nullopt;
  // Dereferencing is valid because the 20 bytes checked above cover the 16 that readAddrField()
  // requires; the readers below rely on their own length checks in the same way.
  return RlyTo{*readAddrField(p, n), get32be(p + 16)};
}

std::optional<RlyPkt> readRlyPkt(const uint8_t* p, size_t n) {
  if (n < 25) return std::nullopt;
  return RlyPkt{get32be(p), *readIdRecord(p + 4, n - 4), p[24]};
}

std::optional<RlyReq> readRlyReq(const uint8_t* p, size_t n) {
  if (n < 40) return std::nullopt;
  return RlyReq{*readIdRecord(p, n), *readAddrField(p + 20, n - 20), get32be(p + 36)};
}

std::optional<P2pReq> readP2pReq(const uint8_t* p, size_t n) {
  if (n < 36) return std::nullopt;
  return P2pReq{*readIdRecord(p, n), *readAddrField(p + 20, n - 20)};
}

std::vector<Endpoint> readRelayList(const uint8_t* p, size_t n) {
  std::vector<Endpoint> out;
  if (n < 1) return out;
  // Read as signed, a count byte of 0xFF is -1 and gives an empty list.
  int count = static_cast<int8_t>(p[0]);
  for (int i = 0; i < count; ++i) {
    size_t off = 4 + 16 * static_cast<size_t>(i);
    // With a count of 3 and n = 40, the entries at 4 and 20 are read; the one at 36 would end at
    // 52, so the list stops at two.
    if (off + kAddrFieldSize > n) break;
    out.push_back(*readAddrField(p + off, n - off));
  }
  return out;
}

}  // namespace pppp
