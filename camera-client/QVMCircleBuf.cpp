/*
 * Keeps bytes in one heap block with a read position, a write position and a stock count, all
 * under one mutex so that writer and reader may be different threads. Create has to succeed before
 * Write stores anything. Read and Peek share copyOut and differ only in whether the bytes are
 * consumed.
 */
#include "camera-client/QVMCircleBuf.h"

#include <cstring>
#include <new>

QVMCircleBuf::~QVMCircleBuf() { Release(); }

bool QVMCircleBuf::Create(int32_t size) {
  std::lock_guard<std::mutex> g(lock_);
  if (size <= 0) {
    created_ = false;
    return false;
  }
  // The new block is obtained before the old one is freed, so a failed allocation leaves the old
  // bytes in place and only clears the created flag.
  auto* storage = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
  if (!storage) {
    created_ = false;
    return false;
  }
  delete[] buffer_;
  buffer_ = storage;
  size_ = size;
  stock_ = readPos_ = writePos_ = 0;
  created_ = true;
  return true;
}

void QVMCircleBuf::Release() {
  std::lock_guard<std::mutex> g(lock_);
  created_ = false;
  delete[] buffer_;
  buffer_ = nullptr;
  size_ = stock_ = readPos_ = writePos_ = 0;
}

int32_t QVMCircleBuf::Write(const void* data, int32_t n) {
  std::lock_guard<std::mutex> g(lock_);
  // The sum is taken in 64 bits, so stock plus n cannot overflow.
  if (!buffer_ || n <= 0 || !data || static_cast<int64_t>(stock_) + n > size_) return 0;
  const auto* src = static_cast<const uint8_t*>(data);
  // With size 10, write position 8 and n 5, first is 2: two bytes go to the end, three to the
  // start, and the position becomes 3.
  int32_t first = size_ - writePos_ < n ? size_ - writePos_ : n;
  std::memcpy(buffer_ + writePos_, src, static_cast<size_t>(first));
  if (first < n) std::memcpy(buffer_, src + first, static_cast<size_t>(n - first));
  writePos_ = (writePos_ + n) % size_;
  stock_ += n;
  return n;
}

int32_t QVMCircleBuf::copyOut(void* destination, int32_t n, bool take) {
  std::lock_guard<std::mutex> g(lock_);
  if (!buffer_ || n <= 0 || !destination || stock_ < n) return 0;
  auto* dst = static_cast<uint8_t*>(destination);
  int32_t first = size_ - readPos_ < n ? size_ - readPos_ : n;
  std::memcpy(dst, buffer_ + readPos_, static_cast<size_t>(first));
  if (first < n) std::memcpy(dst + first, buffer_, static_cast<size_t>(n - first));
  if (take) {
    readPos_ = (readPos_ + n) % size_;
    stock_ -= n;
  }
  return n;
}

int32_t QVMCircleBuf::Read(void* destination, int32_t n) { return copyOut(destination, n, true); }

int32_t QVMCircleBuf::Peek(void* destination, int32_t n) { return copyOut(destination, n, false); }

int32_t QVMCircleBuf::GetStock() {
  std::lock_guard<std::mutex> g(lock_);
  return stock_;
}

void QVMCircleBuf::Reset() {
  std::lock_guard<std::mutex> g(lock_);
  stock_ = readPos_ = writePos_ = 0;
}

bool QVMCircleBuf::created() {
  std::lock_guard<std::mutex> g(lock_);
  return created_;
}

int32_t QVMCircleBuf::size() {
  std::lock_guard<std::mutex> g(lock_);
  return size_;
}
