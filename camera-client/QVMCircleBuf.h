// A byte ring with all-or-nothing writes and reads, the hand-over between the SDK's delivery
// threads and the camera client's loops. It never blocks and never overwrites: a write that does
// not fit stores nothing, a read of more than is stored takes nothing.
//
// The frame rings hold entries of a 24-byte stream head followed by exactly the head's frame
// length of bytes, each written in one piece; the talk ring holds plain PCM bytes.
#pragma once

#include <cstdint>
#include <mutex>

class QVMCircleBuf {
 public:
  QVMCircleBuf() = default;
  // Releases the storage.
  ~QVMCircleBuf();
  QVMCircleBuf(const QVMCircleBuf&) = delete;
  QVMCircleBuf& operator=(const QVMCircleBuf&) = delete;

  // size <= 0: clears the created flag and returns false, any old storage stays. Otherwise
  // replaces the storage with size empty bytes. Only while no loop uses the ring.
  bool Create(int32_t size);
  // Frees the storage; size, stock and positions become 0.
  void Release();
  // n bytes or nothing: 0 when stock + n exceeds the size (or no storage, or n <= 0).
  int32_t Write(const void* data, int32_t n);
  // n bytes or nothing: 0 when fewer than n are stored.
  int32_t Read(void* destination, int32_t n);
  // Like Read, but the bytes stay.
  int32_t Peek(void* destination, int32_t n);
  int32_t GetStock();
  // Empties the ring; the storage stays.
  void Reset();

  bool created();
  int32_t size();

 private:
  int32_t copyOut(void* destination, int32_t n, bool take);

  uint8_t* buffer_ = nullptr;
  int32_t size_ = 0;
  int32_t stock_ = 0;
  int32_t readPos_ = 0;
  int32_t writePos_ = 0;
  std::mutex lock_;
  bool created_ = false;
};
