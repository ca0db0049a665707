#define AL_ALEXT_PROTOTYPES
#include "testkit/media/loopback_speaker.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace testkit {

namespace {

std::set<long> processThreads() {
  std::set<long> tids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') tids.insert(std::strtol(e->d_name, nullptr, 10));
    }
    closedir(d);
  }
  return tids;
}

// 'S' while the thread sleeps in the kernel; anything else (running, or gone) is not asleep.
bool asleep(long tid) {
  std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return true;  // ended: nothing left to wait for
  char buf[512] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::string stat(buf, n);
  size_t close = stat.rfind(')');  // the name may hold spaces and parentheses
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

// A context starts a thread of the library's own that takes the context's events and parks on a
// semaphore between them. Tearing a context down before that thread first parks hands it the
// stop event through the library's lock-free ring alone, which ThreadSanitizer cannot see (the
// library is not instrumented) and reports as a race inside the library. Waiting here until the
// threads the context started sleep keeps every later teardown ordered through the semaphore.
void waitUntilAsleep(const std::set<long>& before) {
  std::set<long> started;
  for (long tid : processThreads()) {
    if (!before.count(tid)) started.insert(tid);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int calm = 0;  // consecutive readings with every new thread asleep
  while (calm < 5 && std::chrono::steady_clock::now() < deadline) {
    bool all = true;
    for (long tid : started) {
      if (!asleep(tid)) all = false;
    }
    calm = all ? calm + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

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
  std::set<long> before = processThreads();
  ALCcontext* context = alcCreateContext(device, attrs);
  if (context) waitUntilAsleep(before);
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
