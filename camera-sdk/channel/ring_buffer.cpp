/*
 * A fixed-size byte queue over one vector, wrapping at its end; each public call holds lock_
 * throughout. The fill level is kept apart from the two positions, because read_ equals write_
 * both when the ring is empty and when it is full. Allocate must come before the first data is
 * put, since a ring of size 0 has no room.
 */
#include "camera-sdk/channel/ring_buffer.h"

#include <cstring>

int SE_CRingBuffer::Allocate(int size) {
  std::lock_guard<std::mutex> g(lock_);
  buf_.clear();
  used_ = read_ = write_ = 0;
  if (size <= 0) return 0;
  buf_.assign(static_cast<size_t>(size), 0);
  return 1;
}

int SE_CRingBuffer::Put(const void* data, int n) {
  std::lock_guard<std::mutex> g(lock_);
  int size = static_cast<int>(buf_.size());
  if (n < 0 || size - used_ < n) return 0;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // With size 10, write_ 8 and n 5, two bytes go to 8 and 9, three to 0 to 2, and write_ becomes
  // 3.
  int first = std::min(n, size - write_);
  if (first > 0) std::memcpy(&buf_[write_], p, first);
  if (n > first) std::memcpy(&buf_[0], p + first, n - first);
  if (size > 0) write_ = (write_ + n) % size;
  used_ += n;
  return n;
}

int SE_CRingBuffer::copyOutLocked(void* dest, int n) {
  int size = static_cast<int>(buf_.size());
  if (n < 0 || used_ < n) return 0;
  unsigned char* p = static_cast<unsigned char*>(dest);
  int first = std::min(n, size - read_);
  if (first > 0) std::memcpy(p, &buf_[read_], first);
  if (n > first) std::memcpy(p + first, &buf_[0], n - first);
  return n;
}

int SE_CRingBuffer::Peek(void* dest, int n) {
  std::lock_guard<std::mutex> g(lock_);
  return copyOutLocked(dest, n);
}

int SE_CRingBuffer::Get(void* dest, int n) {
  std::lock_guard<std::mutex> g(lock_);
  // A request for 0 bytes also leaves here, so the modulo below never runs on an unallocated ring,
  // whose size is 0.
  if (!copyOutLocked(dest, n)) return 0;
  read_ = (read_ + n) % static_cast<int>(buf_.size());
  used_ -= n;
  return n;
}

int SE_CRingBuffer::Used() {
  std::lock_guard<std::mutex> g(lock_);
  return used_;
}

int SE_CRingBuffer::Size() {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(buf_.size());
}

void SE_CRingBuffer::Reset() {
  std::lock_guard<std::mutex> g(lock_);
  used_ = read_ = write_ = 0;
}

void SE_CRingBuffer::Free() {
  std::lock_guard<std::mutex> g(lock_);
  buf_.clear();
  buf_.shrink_to_fit();
  used_ = read_ = write_ = 0;
}
