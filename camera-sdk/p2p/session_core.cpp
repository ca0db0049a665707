#include "camera-sdk/p2p/session_core.h"

#include <cstring>
#include <new>

namespace pppp {

bool SessionCore::queueBlock(ChannelState& c, const uint8_t* data, size_t size) {
  try {
    Packet p;
    p.index = c.writeIndex;
    p.data.assign(data, data + size);
    c.write.insert(std::move(p));
  } catch (const std::bad_alloc&) {
    return false;
  }
  c.writeIndex++;
  return true;
}

int SessionCore::write(int channel, const uint8_t* data, size_t size) {
  ChannelState& c = ch[channel];
  // Blocks the staged bytes and this write become, the last partial one included (the send
  // cycle turns it into a block of its own). The lists order indexes only within a third of the
  // ring, so a writer that runs that far ahead of its peer is refused instead of losing blocks;
  // small writes count too, or the cycle would queue blocks the list then refuses.
  size_t blocks = (c.writeBufLen + size + kBlockSize - 1) / kBlockSize;
  size_t queued = static_cast<size_t>(c.write.count() + c.toSend.count() + c.sent.count());
  if (queued + blocks >= static_cast<size_t>(kListReach)) return -5;
  if (size <= kBlockSize - c.writeBufLen) {
    memcpy(c.writeBuf + c.writeBufLen, data, size);
    c.writeBufLen = static_cast<uint16_t>(c.writeBufLen + size);
    return static_cast<int>(size);
  }
  size_t first = kBlockSize - c.writeBufLen;
  memcpy(c.writeBuf + c.writeBufLen, data, first);
  bool ok = queueBlock(c, c.writeBuf, kBlockSize);
  size_t off = first;
  while (ok && size - off >= kBlockSize) {
    ok = queueBlock(c, data + off, kBlockSize);
    off += kBlockSize;
  }
  if (!ok) {
    noMemory = true;
    sessionExit = true;
    return -20;
  }
  c.writeBufLen = static_cast<uint16_t>(size - off);
  memcpy(c.writeBuf, data + off, c.writeBufLen);
  return static_cast<int>(size);
}

void SessionCore::sendAck(int channel, Sender& out) {
  ChannelState& c = ch[channel];
  out.send(peer, msgDrwAck(static_cast<uint8_t>(channel), c.ackIndex, c.ackCount));
  c.ackCount = 0;
}

void SessionCore::sendCycle(Sender& out) {
  if (cycles++ % kAliveEveryCycles == 0) out.send(peer, msgAlive());
  for (int n = 0; n < kChannels; ++n) {
    ChannelState& c = ch[n];
    if (c.writeBufLen != 0) {
      if (!queueBlock(c, c.writeBuf, c.writeBufLen)) {
        noMemory = true;
        sessionExit = true;
        return;
      }
      c.writeBufLen = 0;
    }
    while (!c.write.empty() && c.toSend.count() + c.sent.count() < kMaxInFlightLists) {
      c.toSend.insert(*c.write.popFront());
    }
    bool first = true;
    uint16_t prev = 0;
    while (!c.toSend.empty()) {
      uint16_t idx = c.toSend.front()->index;
      if (!first && idx != static_cast<uint16_t>(prev + 1)) {
        // A gap far ahead of the oldest unacknowledged packet: the link loses packets, so the
        // window shrinks before more is pushed into it.
        if (!c.sent.empty() && indexOrder(idx, c.sent.front()->index) > c.slidWindowSize + kWindowSlack)
          c.slidWindowSize = static_cast<uint16_t>(c.slidWindowSize * 4 / 5);
        break;
      }
      Packet p = *c.toSend.popFront();
      out.send(peer, msgDrw(static_cast<uint8_t>(n), p.index, p.data.data(), p.data.size()));
      stats.drwSent++;
      if (p.sends++ > 0) stats.drwResent++;
      c.sent.insert(std::move(p));
      prev = idx;
      first = false;
      if (c.sent.count() > c.slidWindowSize + kWindowSlack) break;
    }
    if (c.ackCount != 0) sendAck(n, out);
  }
}

void SessionCore::handleDrw(const uint8_t* p, size_t n, Sender& out) {
  auto h = readDrwHeader(p, n);
  if (!h) return;
  if (h->channel >= kChannels) {
    remoteClose = true;
    sessionExit = true;
    return;
  }
  if (n < 5) return;
  ChannelState& c = ch[h->channel];
  const uint16_t idx = h->value;
  // The receive window: from the next index to read up to a third of the ring ahead, the reach
  // the lists order safely. An index beyond it is refused and not acknowledged; stored, it would
  // make the list refuse the very packets the reader waits for, and the channel would stall.
  if (indexOrder(idx, c.readIndex) > kListReach) {
    stats.outOfWindowDrops++;
    return;
  }
  if ((c.recv.bytes() > kRecvHoldBytes || c.recv.count() >= kRecvHoldPackets) && indexAfter(idx, c.readIndex)) {
    stats.unacknowledgedDrops++;
    return;
  }
  bool acknowledge = true;
  if (!indexBefore(idx, c.readIndex)) {
    try {
      Packet pk;
      pk.index = idx;
      pk.data.assign(p + 4, p + n);
      // A refused index is not acknowledged: the peer keeps it and sends it again later.
      acknowledge = c.recv.insert(std::move(pk)) != InsertResult::Refused;
    } catch (const std::bad_alloc&) {
      noMemory = true;
      sessionExit = true;
      return;
    }
  }
  if (!acknowledge) {
    stats.unacknowledgedDrops++;
    return;
  }
  c.ackIndex[c.ackCount++] = idx;
  if (c.ackCount >= kMustAck) sendAck(h->channel, out);
}

void SessionCore::handleAck(const uint8_t* p, size_t n) {
  auto h = readDrwHeader(p, n);
  if (!h) return;
  if (h->channel >= kChannels || h->value >= kAckSlots) {
    remoteClose = true;
    sessionExit = true;
    return;
  }
  const size_t count = h->value;
  if (n < 4 + 2 * count) return;  // announces more indexes than it carries
  ChannelState& c = ch[h->channel];
  // More than 70 % of the limit acknowledged at once, in integers so the edge is exact.
  if (count * 10 > static_cast<size_t>(c.slidWindowSize + kWindowSlack) * 7) {
    int grown = c.slidWindowSize * 6 / 5 + 1;
    c.slidWindowSize = static_cast<uint16_t>(grown > kMaxWindow ? kMaxWindow : grown);
  }
  for (size_t k = 0; k < count; ++k) {
    uint16_t i = static_cast<uint16_t>(p[4 + 2 * k] << 8 | p[5 + 2 * k]);
    // Whichever list holds it lets go of it.
    const bool wasSent = c.sent.remove(i);
    const bool wasQueued = c.toSend.remove(i);
    if (wasSent || wasQueued) stats.packetsAcknowledged++;
    // Everything still unacknowledged up to i was passed over by the peer: send it again.
    while (!c.sent.empty() && !indexAfter(c.sent.front()->index, i)) c.toSend.insert(*c.sent.popFront());
  }
}

void SessionCore::onDatagram(const Endpoint& from, const uint8_t* data, size_t len, Sender& out) {
  Datagram d;
  if (parseDatagram(data, len, kDataPayloadBuf, d) != 0) return;
  if (!(from == peer)) {
    stats.foreignDropped++;
    return;
  }
  switch (d.type) {
    case MSG_DRW:
      handleDrw(d.payload, d.size, out);
      timeOutCounter = 0;
      aliveCounter = 0;
      break;
    case MSG_DRW_ACK:
      handleAck(d.payload, d.size);
      timeOutCounter = 0;
      aliveCounter = 0;
      break;
    case MSG_ALIVE:
      out.send(peer, msgAliveAck());
      for (auto& c : ch) {
        for (int k = 0; k < 2 && !c.sent.empty(); ++k) c.toSend.insert(*c.sent.popFront());
      }
      aliveCounter = 0;
      break;
    case MSG_ALIVE_ACK:
      aliveCounter = 0;
      break;
    case MSG_CLOSE:
      remoteClose = true;
      sessionExit = true;
      break;
    default:
      break;
  }
}

void SessionCore::onRecvTimeout(Sender& out) {
  if (timeOutCounter % kAliveEveryTimeouts == 0) {
    out.send(peer, msgAlive());
    if (++aliveCounter >= kAliveLimit) {
      timeoutClose = true;
      sessionExit = true;
    }
  }
  timeOutCounter++;
}

size_t SessionCore::readSome(int channel, uint8_t* dst, size_t want) {
  ChannelState& c = ch[channel];
  size_t got = 0;
  while (got < want) {
    if (c.readBufPos < c.readBuf.size()) {
      size_t n = c.readBuf.size() - c.readBufPos;
      if (n > want - got) n = want - got;
      memcpy(dst + got, c.readBuf.data() + c.readBufPos, n);
      c.readBufPos += n;
      got += n;
      continue;
    }
    const Packet* f = c.recv.front();
    if (!f || f->index != c.readIndex) break;
    c.readBuf = std::move(c.recv.popFront()->data);
    c.readBufPos = 0;
    c.readIndex++;
  }
  return got;
}

bool SessionCore::deliverable(int channel) const {
  const ChannelState& c = ch[channel];
  if (c.readBufPos < c.readBuf.size()) return true;
  const Packet* f = c.recv.front();
  return f && f->index == c.readIndex;
}

void SessionCore::pending(int channel, uint32_t* toSend, int* toRead) const {
  const ChannelState& c = ch[channel];
  if (toSend) *toSend = static_cast<uint32_t>(c.write.bytes() + c.toSend.bytes() + c.sent.bytes());
  if (toRead) *toRead = c.recv.bytes() + static_cast<int>(c.readBuf.size() - c.readBufPos);
}

bool SessionCore::drained() const {
  for (const auto& c : ch)
    if (c.writeBufLen || !c.write.empty() || !c.toSend.empty() || !c.sent.empty()) return false;
  return true;
}

void SessionCore::freeAll() {
  for (auto& c : ch) {
    c.write.clear();
    c.toSend.clear();
    c.sent.clear();
    c.recv.clear();
    c.readBuf.clear();
    c.readBufPos = 0;
  }
}

}  // namespace pppp
