/*
 * Supplies the clock that sleeps and time readings go through, and a per-thread count that tells
 * whether the caller runs on a thread marked by SdkThreadMark. One process-wide clock sits behind
 * a mutex; setClock swaps it and readers take a shared copy, so a clock in use outlives its
 * replacement. The environment switch is read afresh on each call.
 */
#include "camera-sdk/channel/os.h"

#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace sep2p {

void RealClock::sleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t RealClock::nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t RealClock::wallClockMs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  // The product is formed in 64 bits and then cut to 32, so the value wraps about every 49.7 days.
  return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + tv.tv_usec / 1000);
}

void ScaledClock::sleepMs(int ms) {
  if (ms <= 0) return;
  int64_t us = static_cast<int64_t>(ms) * 1000 / divisor_;
  // A 5900 ms sleep with divisor 100 lasts 59000 us; 1 ms would give 10 us and is raised to 50.
  if (us < 50) us = 50;
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

int64_t ScaledClock::nowMs() { return RealClock().nowMs(); }
uint32_t ScaledClock::wallClockMs() { return RealClock().wallClockMs(); }

namespace {
std::mutex g_clockLock;
std::shared_ptr<Clock> g_clock = std::make_shared<RealClock>();
thread_local int t_sdkThread = 0;
}  // namespace

void setClock(std::shared_ptr<Clock> c) {
  std::lock_guard<std::mutex> g(g_clockLock);
  g_clock = c ? std::move(c) : std::make_shared<RealClock>();
}

std::shared_ptr<Clock> clockPtr() {
  std::lock_guard<std::mutex> g(g_clockLock);
  return g_clock;
}

Clock& sdkClock() {
  // Threads hold the clock through clockPtr() for as long as they run; the reference returned
  // here stays valid because setClock is only called while no SDK thread runs.
  static thread_local std::shared_ptr<Clock> keep;
  keep = clockPtr();
  return *keep;
}

bool onSdkThread() { return t_sdkThread > 0; }
SdkThreadMark::SdkThreadMark() { ++t_sdkThread; }
SdkThreadMark::~SdkThreadMark() { --t_sdkThread; }

void trace(int, const char*, ...) {}

bool loopbackOnly() {
  const char* v = std::getenv("SMARTHOME_LOOPBACK_ONLY");
  // Only the first character counts: "1" turns it on; unset, empty or "0" leaves it off.
  return v && *v && *v != '0';
}

}  // namespace sep2p
