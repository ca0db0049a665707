/*
 * Opens a microphone queue once in the constructor and forwards its PCM buffers to a plain
 * callback between Start and Stop.
 */
#include "camera-client/CPCMRecorder.h"

#include <algorithm>
#include <cstdio>

CPCMRecorder::CPCMRecorder(CPCMRecorderInputCallback callback, void* userData, int sampleRate)
    : callback_(callback), userData_(userData) {
  format_.sampleRate = sampleRate;
  // Two bytes a sample, halved for half a second: 900 Hz gives 900 bytes, 8,000 Hz is capped at
  // 2,048, a negative rate gives 0.
  bufferSize_ = std::min<size_t>(static_cast<size_t>(std::max(sampleRate, 0)) * 2 / 2, 2048);
  queue_ = media::openMicrophone();
  if (!queue_ || !queue_->open(sampleRate, bufferSize_)) {
    queue_.reset();
    std::printf("can't establish new queue\n");
    std::fflush(stdout);
  }
}

CPCMRecorder::~CPCMRecorder() { Stop(); }

bool CPCMRecorder::Start() {
  if (running_ == 1) return true;
  // Captures copies, not this; userData must stay valid until Stop returns.
  bool started = queue_ && queue_->start([cb = callback_, user = userData_](const uint8_t* pcm, size_t bytes) {
    if (cb) cb(user, pcm, bytes);
  });
  if (!started) {
    std::printf("Could not start Audio Queue status: %d\n", -1);
    std::fflush(stdout);
    return false;
  }
  running_ = 1;
  return true;
}

bool CPCMRecorder::Stop() {
  if (running_ != 1) return true;
  queue_->stop();
  running_ = 0;
  return true;
}
