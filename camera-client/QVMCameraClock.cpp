/*
 * Keeps one process-wide clock behind a mutex; current() hands out a shared pointer, so a caller
 * still holding a clock keeps it alive after set() has put in another.
 */
#include "camera-client/QVMCameraClock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

class RealCameraClock : public QVMCameraClock {
 public:
  int64_t nowMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  int64_t wallClockMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  void sleepMs(int ms) override {
    // Zero and negative waits return at once.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

std::mutex gClockLock;
std::shared_ptr<QVMCameraClock>& clockSlot() {
  // Built on first use, so it exists even when a static initialiser in another file asks for it.
  static std::shared_ptr<QVMCameraClock> clock = std::make_shared<RealCameraClock>();
  return clock;
}

}  // namespace

void QVMCameraClock::set(std::shared_ptr<QVMCameraClock> clock) {
  std::lock_guard<std::mutex> g(gClockLock);
  clockSlot() = clock ? std::move(clock) : std::make_shared<RealCameraClock>();
}

std::shared_ptr<QVMCameraClock> QVMCameraClock::current() {
  std::lock_guard<std::mutex> g(gClockLock);
  return clockSlot();
}
