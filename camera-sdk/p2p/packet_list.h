// Ordered packet lists of one channel. Indexes are 16-bit and wrap; the lists keep them in
// wrap-around order and refuse an index too far from their ends to be ordered safely.
#pragma once

#include <cstdint>
#include <list>
#include <optional>

#include "camera-sdk/p2p/wire.h"

namespace pppp {

// a - b brought into -32768..32768; exactly half the ring counts as "after" when a > b
// numerically and as "before" otherwise.
int indexOrder(uint16_t a, uint16_t b);
inline bool indexAfter(uint16_t a, uint16_t b) { return indexOrder(a, b) > 0; }
inline bool indexBefore(uint16_t a, uint16_t b) { return indexOrder(a, b) < 0; }

constexpr int kListReach = 21845;  // a third of the index ring

struct Packet {
  uint16_t index = 0;
  uint16_t sends = 0;  // times sent, for resend statistics
  Bytes data;
};

enum class InsertResult { Stored, Duplicate, Refused };

class PacketList {
 public:
  InsertResult insert(Packet&& p);
  const Packet* front() const { return items_.empty() ? nullptr : &items_.front(); }
  const Packet* back() const { return items_.empty() ? nullptr : &items_.back(); }
  const Packet* find(uint16_t index) const;
  bool remove(uint16_t index);
  std::optional<Packet> popFront();
  void clear();
  int count() const { return static_cast<int>(items_.size()); }
  int bytes() const { return bytes_; }
  bool empty() const { return items_.empty(); }
  const std::list<Packet>& items() const { return items_; }

 private:
  std::list<Packet> items_;
  int bytes_ = 0;
};

}  // namespace pppp
