#define AL_ALEXT_PROTOTYPES
#include "testkit/media/loopback_speaker.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace testkit {

LoopbackSpeaker::LoopbackSpeaker(int sampleRate) : rate_(sampleRate) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return;
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (!device) return;
  if (!alcIsRenderFormatSupportedSOFT(device, sampleRate, ALC_MONO_SOFT, ALC_SHORT_SOFT)) {
    alcCloseDevice(device);
    return;
  }
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                          ALC_FREQUENCY, sampleRate, 0};
  ALCcontext* context = alcCreateContext(device, attrs);
  if (!context) {
    alcCloseDevice(device);
    return;
  }
  device_ = std::make_shared<media::AudioOutputDevice>(device, context);
}

LoopbackSpeaker::~LoopbackSpeaker() { uninstall(); }

void LoopbackSpeaker::install() {
  {
    std::lock_guard<std::mutex> g(m_);
    installed_ = true;
  }
  media::setAudioOutputFactory([this]() -> std::shared_ptr<media::AudioOutputDevice> {
    std::lock_guard<std::mutex> g(m_);
    ++opens_;
    return device_;
  });
}

void LoopbackSpeaker::uninstall() {
  bool was;
  {
    std::lock_guard<std::mutex> g(m_);
    was = installed_;
    installed_ = false;
  }
  if (was) media::setAudioOutputFactory(nullptr);
}

int LoopbackSpeaker::opens() const {
  std::lock_guard<std::mutex> g(m_);
  return opens_;
}

std::vector<int16_t> LoopbackSpeaker::render(int n) {
  std::vector<int16_t> out(static_cast<size_t>(n > 0 ? n : 0));
  if (!device_ || n <= 0) return out;
  alcRenderSamplesSOFT(device_->device(), out.data(), n);
  std::lock_guard<std::mutex> g(m_);
  played_.insert(played_.end(), out.begin(), out.end());
  return out;
}

std::vector<int16_t> LoopbackSpeaker::played() const {
  std::lock_guard<std::mutex> g(m_);
  return played_;
}

long findSound(const std::vector<int16_t>& played, const std::vector<int16_t>& expected, int tolerance) {
  // Aligned on the first clearly loud sample of each (well above the dither), then compared
  // whole, the quiet lead of the expected sound included.
  constexpr int kLoud = 256;
  auto loud = [](int16_t s) { return s > kLoud || s < -kLoud; };
  size_t e = 0;
  while (e < expected.size() && !loud(expected[e])) ++e;
  size_t p = 0;
  while (p < played.size() && !loud(played[p])) ++p;
  if (e == expected.size() || p == played.size() || p < e) return -1;
  const size_t shift = p - e;
  if (played.size() - shift < expected.size()) return -1;
  for (size_t k = 0; k < expected.size(); ++k) {
    int d = static_cast<int>(played[shift + k]) - expected[k];
    if (d > tolerance || d < -tolerance) return -1;
  }
  return static_cast<long>(shift);
}

}  // namespace testkit
