// The SDK's small OS layer: its time seam, the mark of its own threads and the trace sink.
// Every sleep and every clock reading of the channel layer goes through sep2p::clock(), so tests
// can run the reconnect waits and polling loops in shortened time.
#pragma once

#include <cstdint>
#include <memory>

namespace sep2p {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void sleepMs(int ms) = 0;
  // Monotonic milliseconds.
  virtual int64_t nowMs() = 0;
  // Wall-clock milliseconds, truncated to 32 bits (the time stamp of live video frames).
  virtual uint32_t wallClockMs() = 0;
};

class RealClock : public Clock {
 public:
  void sleepMs(int ms) override;
  int64_t nowMs() override;
  uint32_t wallClockMs() override;
};

// Real time, every sleep divided by `divisor` (at least 50 us): the threads keep their order of
// events while a 5.9 s reconnect wait costs a fraction of it.
class ScaledClock : public Clock {
 public:
  explicit ScaledClock(int divisor) : divisor_(divisor < 1 ? 1 : divisor) {}
  void sleepMs(int ms) override;
  int64_t nowMs() override;
  uint32_t wallClockMs() override;

 private:
  int divisor_;
};

// The clock of the whole SDK; set it before SEP2P_Initialize (tests only).
void setClock(std::shared_ptr<Clock> c);
Clock& sdkClock();
std::shared_ptr<Clock> clockPtr();

// Threads the SDK starts mark themselves, so calls made from a callback can avoid waiting for
// the very thread they run on.
bool onSdkThread();
class SdkThreadMark {
 public:
  SdkThreadMark();
  ~SdkThreadMark();
};

// Diagnostic lines (category mask: 2 LAN search, 4 commands, 8 audio and talk, 16 video,
// 32 alarm, 64 start and stop). Kept silent.
void trace(int category, const char* fmt, ...);

// True while SMARTHOME_LOOPBACK_ONLY is set: no datagram may leave for an address outside
// 127.0.0.0/8.
bool loopbackOnly();

}  // namespace sep2p
