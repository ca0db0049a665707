// Sound output for the phone stand-in: an OpenAL device with a context of its own. Every player
// gets its own device and context, so players never act on each other's state; each makes its
// context current for the calling thread only (ALC_EXT_thread_local_context), so two players on
// two threads, and a third thread stopping one of them, never switch each other's context.
//
// Where players get their output is a seam: the default device of the machine, or a device a test
// hands out (testkit/media's LoopbackSpeaker renders what was played into memory).
#pragma once

#include <functional>
#include <memory>

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace media {

class AudioOutputDevice {
 public:
  // Takes ownership of an opened device and its context (both must be non-null).
  AudioOutputDevice(ALCdevice_struct* device, ALCcontext_struct* context);
  // Destroys the context and closes the device.
  ~AudioOutputDevice();
  AudioOutputDevice(const AudioOutputDevice&) = delete;
  AudioOutputDevice& operator=(const AudioOutputDevice&) = delete;

  // The machine's default output device with a new context; null when no device or no context
  // opens (a machine without a sound card).
  static std::shared_ptr<AudioOutputDevice> openDefault();

  ALCdevice_struct* device() const { return device_; }
  ALCcontext_struct* context() const { return context_; }

  // Makes this device's context the current one of the calling thread only. False when the
  // library refuses it.
  bool makeCurrent() const;
  // Leaves the calling thread without a context when this device's context is its current one.
  void releaseCurrent() const;

 private:
  ALCdevice_struct* device_;
  ALCcontext_struct* context_;
};

using AudioOutputFactory = std::function<std::shared_ptr<AudioOutputDevice>()>;

// Installs where new players get their output; an empty factory goes back to the default device.
void setAudioOutputFactory(AudioOutputFactory factory);
// A device for a new player from the installed factory (the default device when none is set);
// null when none opens.
std::shared_ptr<AudioOutputDevice> openAudioOutput();

}  // namespace media
