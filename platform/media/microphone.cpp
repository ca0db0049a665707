#include "platform/media/microphone.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace media {

namespace {

std::mutex& factoryLock() {
  static std::mutex m;
  return m;
}
MicrophoneFactory& factory() {
  static MicrophoneFactory f;
  return f;
}

// Capture through OpenAL: the device fills its own ring; a thread of ours drains it buffer by
// buffer as soon as a whole one is there.
class OpenALMicrophone : public MicrophoneSource {
 public:
  ~OpenALMicrophone() override {
    stop();
    if (device_) alcCaptureCloseDevice(device_);
  }

  bool open(int sampleRate, size_t bufferBytes) override {
    if (device_ || sampleRate <= 0 || bufferBytes < 2) return false;
    bufferBytes_ = bufferBytes & ~size_t{1};
    sampleRate_ = sampleRate;
    // Room for a quarter second beside the buffer being taken, so a late drain loses nothing.
    auto samples = static_cast<ALCsizei>(bufferBytes_ / 2 + static_cast<size_t>(sampleRate) / 4);
    device_ = alcCaptureOpenDevice(nullptr, static_cast<ALCuint>(sampleRate), AL_FORMAT_MONO16, samples);
    return device_ != nullptr;
  }

  bool start(Callback callback) override {
    if (!device_ || thread_.joinable() || !callback) return false;
    callback_ = std::move(callback);
    running_ = true;
    alcCaptureStart(device_);
    thread_ = std::thread([this] { drain(); });
    return true;
  }

  void stop() override {
    running_ = false;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (device_) alcCaptureStop(device_);
  }

 private:
  void drain() {
    std::vector<uint8_t> buffer(bufferBytes_);
    const ALCint want = static_cast<ALCint>(bufferBytes_ / 2);
    // Half a buffer's time between looks: a buffer never waits long once it is whole.
    auto pause = std::chrono::microseconds(500000LL * want / sampleRate_);
    while (running_) {
      ALCint available = 0;
      alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &available);
      if (available < want) {
        std::this_thread::sleep_for(pause);
        continue;
      }
      alcCaptureSamples(device_, buffer.data(), want);
      if (running_) callback_(buffer.data(), buffer.size());
    }
  }

  ALCdevice* device_ = nullptr;
  size_t bufferBytes_ = 0;
  int sampleRate_ = 8000;
  Callback callback_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<MicrophoneSource> makeOpenALMicrophone() { return std::make_unique<OpenALMicrophone>(); }

void setMicrophoneFactory(MicrophoneFactory f) {
  std::lock_guard<std::mutex> g(factoryLock());
  factory() = std::move(f);
}

std::unique_ptr<MicrophoneSource> openMicrophone() {
  MicrophoneFactory f;
  {
    std::lock_guard<std::mutex> g(factoryLock());
    f = factory();
  }
  return f ? f() : makeOpenALMicrophone();
}

}  // namespace media
