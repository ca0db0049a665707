// Byte ring with its own lock; every put and get is all or nothing.
#pragma once

#include <mutex>
#include <vector>

class SE_CRingBuffer {
 public:
  // 0 when size is not positive, else 1; drops any old contents.
  int Allocate(int size);
  // n when all n bytes fit, else 0 (nothing written).
  int Put(const void* data, int n);
  // n when n bytes were there, else 0 (nothing taken).
  int Get(void* dest, int n);
  // Copies n bytes without taking them; n or 0.
  int Peek(void* dest, int n);
  int Used();
  int Size();
  void Reset();
  void Free();

 private:
  // Copies n bytes from the read position (under lock_); n or 0.
  int copyOutLocked(void* dest, int n);

  std::mutex lock_;
  std::vector<unsigned char> buf_;
  int used_ = 0;
  int read_ = 0;
  int write_ = 0;
};
