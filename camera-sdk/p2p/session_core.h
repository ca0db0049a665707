// The reliable byte channels of one ready session, as a state machine without sockets or clock:
// datagrams in, datagrams out through a Sender. The session threads call it under the library
// lock: the send thread once per 10 ms cycle, the receive thread per datagram or receive time-out.
#pragma once

#include <atomic>
#include <cstdint>

#include "camera-sdk/p2p/packet_list.h"
#include "camera-sdk/p2p/wire.h"

namespace pppp {

constexpr int kChannels = 8;
constexpr int kAckSlots = 82;
constexpr int kMustAck = 79;            // acknowledge at once when this many are pending
constexpr int kMaxInFlightLists = 256;  // ToSend + Sent taken from the write queue
constexpr int kRecvHoldBytes = 0x20000; // receive buffering per channel before refusing
// ... and in packets: a peer's tiny packets would otherwise hold far more memory in list entries
// than in data. A sender that follows the protocol leaves at most one short block per 10 ms cycle.
constexpr int kRecvHoldPackets = 1024;
constexpr int kMaxWindow = 100;
constexpr int kWindowSlack = 10;
constexpr int kAliveEveryCycles = 100;
constexpr int kAliveEveryTimeouts = 25;
constexpr int kAliveLimit = 7;

class Sender {
 public:
  virtual ~Sender() = default;
  virtual void send(const Endpoint& to, const Bytes& datagram) = 0;
};

struct ChannelState {
  PacketList write, toSend, sent, recv;
  uint16_t writeIndex = 0;
  uint16_t readIndex = 0;
  uint8_t writeBuf[kBlockSize] = {};
  uint16_t writeBufLen = 0;
  // Holds the packet being read; a packet may carry more than one block's worth and is kept whole.
  Bytes readBuf;
  size_t readBufPos = 0;
  uint16_t ackIndex[kAckSlots] = {};
  uint16_t ackCount = 0;
  uint16_t slidWindowSize = 0;
};

struct SessionStats {
  uint64_t drwSent = 0;
  uint64_t drwResent = 0;
  uint64_t foreignDropped = 0;
  uint64_t unacknowledgedDrops = 0;
  uint64_t packetsAcknowledged = 0;  // sent packets the peer acknowledged
  uint64_t outOfWindowDrops = 0;     // data indexes too far ahead of the next one to read
};

class SessionCore {
 public:
  Endpoint peer;  // the camera, or the relay in relay mode

  std::atomic<bool> sessionExit{false};
  std::atomic<bool> timeoutClose{false};
  std::atomic<bool> remoteClose{false};
  std::atomic<bool> callClose{false};
  std::atomic<bool> noMemory{false};

  ChannelState ch[kChannels];
  int timeOutCounter = 0;
  int aliveCounter = 0;
  uint64_t cycles = 0;
  SessionStats stats;

  // Stages and queues written bytes. Returns size, -20 when a block cannot be allocated, -5 when
  // the queue would outgrow what the index order can keep (nothing is taken then).
  int write(int channel, const uint8_t* data, size_t size);
  // One 10 ms cycle of the send thread.
  void sendCycle(Sender& out);
  // One datagram for the receive thread.
  void onDatagram(const Endpoint& from, const uint8_t* data, size_t len, Sender& out);
  // A 40 ms receive time-out (or socket error).
  void onRecvTimeout(Sender& out);

  // Copies up to want bytes that are deliverable in order; returns the count.
  size_t readSome(int channel, uint8_t* dst, size_t want);
  bool deliverable(int channel) const;
  void pending(int channel, uint32_t* toSend, int* toRead) const;
  bool drained() const;
  void freeAll();

 private:
  bool queueBlock(ChannelState& c, const uint8_t* data, size_t size);
  void sendAck(int channel, Sender& out);
  void handleDrw(const uint8_t* p, size_t n, Sender& out);
  void handleAck(const uint8_t* p, size_t n);
};

}  // namespace pppp
