// Datagrams of the P2P protocol: a 4-byte header (0xF1, type, big-endian payload size) and a
// payload. Builders give the exact bytes; readers check every length before they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pppp {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kMagic = 0xF1;
constexpr size_t kHeaderSize = 4;
constexpr size_t kMaxDatagram = 1440;     // longer datagrams are never accepted
constexpr size_t kProtoPayloadBuf = 1280;  // payload room of the connect-time receiver
constexpr size_t kDataPayloadBuf = 1600;   // payload room of the session receiver
constexpr size_t kBlockSize = 1024;        // data bytes per block as written

enum MsgType : uint8_t {
  MSG_HELLO = 0x00,
  MSG_HELLO_ACK = 0x01,
  MSG_DEV_LGN_ACK = 0x11,
  MSG_DEV_LGN_ACK_CRC = 0x13,
  MSG_P2P_REQ = 0x20,
  MSG_P2P_REQ_ACK = 0x21,
  MSG_LAN_HELLO = 0x30,
  MSG_PUNCH_TO = 0x40,
  MSG_PUNCH_PKT = 0x41,
  MSG_P2P_RDY = 0x42,
  MSG_LIST_REQ1 = 0x67,
  MSG_LIST_REQ_ACK = 0x69,
  MSG_RLY_HELLO = 0x70,
  MSG_RLY_HELLO_ACK = 0x71,
  MSG_RLY_PORT = 0x72,
  MSG_RLY_PORT_ACK = 0x73,
  MSG_RLY_REQ = 0x80,
  MSG_RLY_REQ_ACK = 0x81,
  MSG_RLY_TO = 0x82,
  MSG_RLY_PKT = 0x83,
  MSG_RLY_RDY = 0x84,
  MSG_SDEV_RUN = 0x90,
  MSG_DRW = 0xD0,
  MSG_DRW_ACK = 0xD1,
  MSG_ALIVE = 0xE0,
  MSG_ALIVE_ACK = 0xE1,
  MSG_CLOSE = 0xF0,
};

// An IPv4 endpoint in host byte order.
struct Endpoint {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
  bool empty() const { return ip == 0 && port == 0; }
  std::string text() const;
};
Endpoint loopback(uint16_t port);
std::optional<Endpoint> parseEndpoint(const std::string& dotted, uint16_t port);

// The device ID as it travels: prefix and check code of at most 7 characters, serial number.
struct DeviceId {
  char prefix[8] = {};
  uint32_t serial = 0;
  char check[8] = {};
  bool operator==(const DeviceId& o) const;
  static std::optional<DeviceId> make(const std::string& prefix, uint32_t serial, const std::string& check);
};

constexpr size_t kIdRecordSize = 20;
constexpr size_t kAddrFieldSize = 16;

void putIdRecord(uint8_t* out, const DeviceId& id);
std::optional<DeviceId> readIdRecord(const uint8_t* p, size_t n);
void putAddrField(uint8_t* out, const Endpoint& ep);
std::optional<Endpoint> readAddrField(const uint8_t* p, size_t n);

// One whole datagram with header.
Bytes frame(uint8_t type, const uint8_t* payload = nullptr, size_t size = 0);

Bytes msgHello();
Bytes msgHelloAck(const Endpoint& seen);
Bytes msgP2pReq(const DeviceId& id, const Endpoint& local);
Bytes msgP2pReqAck(int8_t result);
Bytes msgLanHello();
Bytes msgPunchTo(const Endpoint& target);
Bytes msgPunchPkt(const DeviceId& id);
Bytes msgP2pRdy(const DeviceId& id);
Bytes msgListReq(const DeviceId& id);
Bytes msgListReqAck(const std::vector<Endpoint>& relays);
Bytes msgRlyHello();
Bytes msgRlyHelloAck();
Bytes msgRlyPort();
Bytes msgRlyPortAck(uint32_t magic, uint16_t port);
Bytes msgRlyReq(const DeviceId& id, const Endpoint& relay, uint32_t magic);
Bytes msgRlyReqAck(uint8_t result);
Bytes msgRlyTo(const Endpoint& relay, uint32_t magic);
Bytes msgRlyPkt(uint32_t magic, const DeviceId& id, uint8_t role);
Bytes msgRlyRdy(const DeviceId& id);
Bytes msgDevLgnAck(uint8_t result);
Bytes msgDrw(uint8_t channel, uint16_t index, const uint8_t* data, size_t size);
Bytes msgDrwAck(uint8_t channel, const uint16_t* indexes, size_t count);
Bytes msgAlive();
Bytes msgAliveAck();
Bytes msgClose();

// The receiver's verdict on one datagram (the codes of the receive step):
//  0 accepted, -3 first byte is not 0xF1 (or shorter than a header), -4 the header's size differs
//  from what arrived (also anything longer than 1440 bytes), -5 the payload exceeds bufSize.
struct Datagram {
  uint8_t type = 0;
  const uint8_t* payload = nullptr;
  size_t size = 0;
};
int parseDatagram(const uint8_t* data, size_t len, size_t bufSize, Datagram& out);

// Sub-headers of MSG_DRW (channel, index) and MSG_DRW_ACK (channel, count).
struct DrwHeader {
  uint8_t channel = 0;
  uint16_t value = 0;  // index for MSG_DRW, count for MSG_DRW_ACK
};
std::optional<DrwHeader> readDrwHeader(const uint8_t* p, size_t n);

struct PortAck {
  uint32_t magic = 0;
  uint16_t port = 0;
};
std::optional<PortAck> readRlyPortAck(const uint8_t* p, size_t n);
struct RlyTo {
  Endpoint relay;
  uint32_t magic = 0;
};
std::optional<RlyTo> readRlyTo(const uint8_t* p, size_t n);
struct RlyPkt {
  uint32_t magic = 0;
  DeviceId id;
  uint8_t role = 0;
};
std::optional<RlyPkt> readRlyPkt(const uint8_t* p, size_t n);
struct RlyReq {
  DeviceId id;
  Endpoint relay;
  uint32_t magic = 0;
};
std::optional<RlyReq> readRlyReq(const uint8_t* p, size_t n);
struct P2pReq {
  DeviceId id;
  Endpoint local;
};
std::optional<P2pReq> readP2pReq(const uint8_t* p, size_t n);
// Relay list: the signed count, used only as far as the payload holds address fields.
std::vector<Endpoint> readRelayList(const uint8_t* p, size_t n);

}  // namespace pppp
