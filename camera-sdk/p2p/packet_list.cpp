/*
 * Keeps packets sorted by wrapping index, so the front is the next one popFront hands out. insert
 * places a packet by comparing indexes through indexOrder, while find and remove match the exact
 * index by a linear search. Every change to the list adjusts bytes_ by the payload size.
 */
#include "camera-sdk/p2p/packet_list.h"

namespace pppp {

int indexOrder(uint16_t a, uint16_t b) {
  int d = static_cast<int>(a) - static_cast<int>(b);
  // Crossing the wrap: 2 against 65535 gives -65533, which becomes 3, so 2 comes after 65535.
  if (d > 32768) d -= 65536;
  if (d < -32768) d += 65536;
  if (d == 32768 || d == -32768) return a > b ? 32768 : -32768;
  return d;
}

InsertResult PacketList::insert(Packet&& p) {
  const uint16_t k = p.index;
  // Taken now because p.data may be moved away before bytes_ is updated.
  const int size = static_cast<int>(p.data.size());
  if (items_.empty()) {
    items_.push_back(std::move(p));
    bytes_ += size;
    return InsertResult::Stored;
  }
  const uint16_t f = items_.front().index;
  const uint16_t l = items_.back().index;
  // With front 10 and back 20, index 21855 is accepted and 21856 is refused. A refused or
  // duplicate packet is not moved from.
  if (indexOrder(k, f) > kListReach || indexOrder(l, k) > kListReach) return InsertResult::Refused;
  if (k == f || k == l) return InsertResult::Duplicate;
  if (indexBefore(k, f)) {
    items_.push_front(std::move(p));
  } else if (indexAfter(k, l)) {
    items_.push_back(std::move(p));
  } else if (indexOrder(k, f) <= indexOrder(l, k)) {
    // k is nearer the front, so walk from there; the other branch walks from the back.
    auto it = items_.begin();
    while (it != items_.end() && indexBefore(it->index, k)) ++it;
    if (it != items_.end() && it->index == k) return InsertResult::Duplicate;
    items_.insert(it, std::move(p));
  } else {
    auto it = items_.end();
    while (it != items_.begin()) {
      auto prev = std::prev(it);
      if (prev->index == k) return InsertResult::Duplicate;
      if (indexBefore(prev->index, k)) break;
      it = prev;
    }
    items_.insert(it, std::move(p));
  }
  bytes_ += size;
  return InsertResult::Stored;
}

const Packet* PacketList::find(uint16_t index) const {
  for (const auto& p : items_)
    if (p.index == index) return &p;
  return nullptr;
}

bool PacketList::remove(uint16_t index) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->index == index) {
      bytes_ -= static_cast<int>(it->data.size());
      items_.erase(it);
      return true;
    }
  }
  return false;
}

std::optional<Packet> PacketList::popFront() {
  if (items_.empty()) return std::nullopt;
  Packet p = std::move(items_.front());
  items_.pop_front();
  bytes_ -= static_cast<int>(p.data.size());
  return p;
}

void PacketList::clear() {
  items_.clear();
  bytes_ = 0;
}

}  // namespace pppp
