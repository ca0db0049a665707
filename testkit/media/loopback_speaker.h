// A speaker for tests: an OpenAL output device on ALC_SOFT_loopback (16-bit mono at a chosen
// rate) that plays nothing aloud. Players that open their output while it is installed play into
// it; the test pulls the mix with render(n) and reads the samples played.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/audio_output.h"

namespace testkit {

class LoopbackSpeaker {
 public:
  explicit LoopbackSpeaker(int sampleRate);
  // Uninstalls itself when installed.
  ~LoopbackSpeaker();
  LoopbackSpeaker(const LoopbackSpeaker&) = delete;
  LoopbackSpeaker& operator=(const LoopbackSpeaker&) = delete;

  // False when the library has no loopback device.
  bool ok() const { return device_ != nullptr; }
  int sampleRate() const { return rate_; }
  // New players get this speaker's device (media::setAudioOutputFactory); uninstall() goes back
  // to the default device.
  void install();
  void uninstall();
  std::shared_ptr<media::AudioOutputDevice> device() const { return device_; }
  // How many times a player opened it.
  int opens() const;

  // Mixes the next n samples of everything queued on the device and returns them; they are also
  // appended to played().
  std::vector<int16_t> render(int n);
  std::vector<int16_t> played() const;

 private:
  int rate_;
  std::shared_ptr<media::AudioOutputDevice> device_;
  mutable std::mutex m_;
  std::vector<int16_t> played_;
  int opens_ = 0;
  bool installed_ = false;
};

// Where `expected` sounds within `played`: the mixer starts after a short lead and dithers by
// +-1, so both are aligned on their first clearly loud sample and compared whole within the
// tolerance. Returns the index in `played` where the expected sound starts, or -1 when it
// is not there whole.
long findSound(const std::vector<int16_t>& played, const std::vector<int16_t>& expected, int tolerance = 2);

}  // namespace testkit
