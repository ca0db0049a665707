/*
 * Opens an OpenAL device with a context of its own and binds that context to whichever thread asks
 * for it. openAudioOutput takes the device from the installed factory, or from openDefault when
 * the factory is empty. The destructor unbinds first, then destroys the context, then closes the
 * device it belongs to.
 */
#define AL_ALEXT_PROTOTYPES
#include "platform/media/audio_output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <mutex>

namespace media {

namespace {
std::mutex& factoryLock() {
  static std::mutex m;
  return m;
}
AudioOutputFactory& factory() {
  static AudioOutputFactory f;
  return f;
}
}  // namespace

AudioOutputDevice::AudioOutputDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}

AudioOutputDevice::~AudioOutputDevice() {
  releaseCurrent();
  // The process-wide binding is separate from the thread's, so it is cleared too before the
  // context goes.
  if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
  if (context_) alcDestroyContext(context_);
  if (device_) alcCloseDevice(device_);
}

std::shared_ptr<AudioOutputDevice> AudioOutputDevice::openDefault() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) return nullptr;
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    alcCloseDevice(device);
    return nullptr;
  }
  return std::make_shared<AudioOutputDevice>(device, context);
}

bool AudioOutputDevice::makeCurrent() const {
  if (alcGetThreadContext() == context_) return true;
  return alcSetThreadContext(context_) == ALC_TRUE;
}

void AudioOutputDevice::releaseCurrent() const {
  if (alcGetThreadContext() == context_) alcSetThreadContext(nullptr);
}

void setAudioOutputFactory(AudioOutputFactory f) {
  std::lock_guard<std::mutex> g(factoryLock());
  factory() = std::move(f);
}

std::shared_ptr<AudioOutputDevice> openAudioOutput() {
  AudioOutputFactory f;
  {
    std::lock_guard<std::mutex> g(factoryLock());
    // Copied so that the factory runs without the lock; one that installs another factory would
    // otherwise deadlock.
    f = factory();
  }
  return f ? f() : AudioOutputDevice::openDefault();
}

}  // namespace media
