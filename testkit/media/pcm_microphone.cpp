/*
 * Feeds consecutive ramp samples to a recorder from a thread per source. The installed factory
 * makes a Source, open() fixes the rate and buffer size, start() launches feed(), and feed()
 * claims the next stretch of the ramp, fills a buffer and hands it to the callback until stop().
 * Sources share the microphone's counters and ramp position, so the PcmMicrophone must outlive
 * them.
 */
#include "testkit/media/pcm_microphone.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace testkit {

std::vector<int16_t> pcmRamp(int64_t first, size_t count) {
  std::vector<int16_t> v(count);
  for (size_t k = 0; k < count; ++k) v[k] = pcmRampSample(first + static_cast<int64_t>(k));
  return v;
}

class PcmMicrophone::Source : public media::MicrophoneSource {
 public:
  explicit Source(PcmMicrophone& mic) : mic_(mic) {}
  ~Source() override { stop(); }

  bool open(int sampleRate, size_t bufferBytes) override {
    if (mic_.unavailable_ || sampleRate <= 0 || bufferBytes < 2) return false;
    ++mic_.opens_;
    mic_.rate_ = sampleRate;
    mic_.bufferBytes_ = bufferBytes;
    rate_ = sampleRate;
    // An odd size loses its last byte, so 641 becomes 640 and a buffer holds whole samples.
    bytes_ = bufferBytes & ~size_t{1};
    opened_ = true;
    return true;
  }

  bool start(Callback callback) override {
    std::lock_guard<std::mutex> g(m_);
    if (!opened_ || thread_.joinable() || !callback) return false;
    ++mic_.starts_;
    running_ = true;
    stopped_ = false;
    thread_ = std::thread([this, cb = std::move(callback)] { feed(cb); });
    return true;
  }

  void stop() override {
    std::thread t;
    {
      std::lock_guard<std::mutex> g(m_);
      running_ = false;
      cv_.notify_all();
      // The thread is joined outside the lock, because feed() needs m_ to see running_ go false. A
      // callback that calls stop() on the feeding thread can't join itself, so that thread stays
      // joinable for a later stop().
      if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) t = std::move(thread_);
    }
    if (t.joinable()) t.join();
    stopped_ = true;
  }

 private:
  void feed(const Callback& cb) {
    const size_t samples = bytes_ / 2;
    std::vector<uint8_t> buffer(bytes_);
    auto period = mic_.pace_ > 0 ? std::chrono::duration<double>(static_cast<double>(samples) / rate_ / mic_.pace_)
                                 : std::chrono::duration<double>(0);
    auto due = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::unique_lock<std::mutex> g(m_);
        // Counting from the previous due time keeps delays from adding up: 320 samples at 8,000 Hz
        // and pace 4 fall due every 10 ms.
        due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        cv_.wait_until(g, due, [this] { return !running_; });
        if (!running_) return;
      }
      // Held through the callback, so buffers of different sources arrive in ramp order.
      std::lock_guard<std::mutex> feed(mic_.feed_);
      int64_t first = mic_.next_.fetch_add(static_cast<int64_t>(samples));
      for (size_t k = 0; k < samples; ++k) {
        int16_t s = pcmRampSample(first + static_cast<int64_t>(k));
        std::memcpy(&buffer[2 * k], &s, 2);
      }
      ++mic_.buffers_;
      if (stopped_) ++mic_.late_;
      cb(buffer.data(), buffer.size());
    }
  }

  PcmMicrophone& mic_;
  int rate_ = 8000;
  size_t bytes_ = 0;
  bool opened_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  bool running_ = false;
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

PcmMicrophone::PcmMicrophone(double pace) : pace_(pace) {}

PcmMicrophone::~PcmMicrophone() { uninstall(); }

void PcmMicrophone::install() {
  installed_ = true;
  media::setMicrophoneFactory([this] { return makeSource(); });
}

void PcmMicrophone::uninstall() {
  if (installed_.exchange(false)) media::setMicrophoneFactory(nullptr);
}

std::unique_ptr<media::MicrophoneSource> PcmMicrophone::makeSource() { return std::make_unique<Source>(*this); }

}  // namespace testkit
