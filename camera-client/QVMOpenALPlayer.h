// Plays the camera's PCM through one streaming OpenAL source: every received block becomes one
// queued buffer; played buffers are unqueued and deleted before the next is queued.
//
// Each player has an output device and context of its own (media::openAudioOutput) and makes
// that context current for the calling thread before every OpenAL call, so the live and the
// playback players, and a thread stopping one of them, never act on another player's context.
// One thread uses a player at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/audio_output.h"

struct AVFormatContext;

class QVMOpenALPlayer {
 public:
  QVMOpenALPlayer() = default;
  // Cleans up what is still open.
  ~QVMOpenALPlayer();
  QVMOpenALPlayer(const QVMOpenALPlayer&) = delete;
  QVMOpenALPlayer& operator=(const QVMOpenALPlayer&) = delete;

  // Opens the output and its streaming source for blocks of `format` (0x1101: 16-bit mono) at
  // sampleRate. False when no output device or context opens (a machine without a sound card):
  // the player then plays nothing.
  bool initOpenAL(int format, int sampleRate);
  // Queues one block of PCM and starts the source when it is not playing.
  void openAudioFromQueue(const uint8_t* data, size_t size);
  // Unqueues and deletes every buffer already played. False when the source had stopped (it ran
  // dry); its played buffers are taken off all the same, so the next start does not play them
  // again.
  bool updateQueueBuffer();
  void playSound() {}
  void stopSound();
  // Deletes the played buffers and the source and lets the output go.
  void cleanUpOpenAL();

  // Sound effects by key (kept for the effect sources a caller registers in soundDictionary).
  void playSound(const std::string& key);
  void stopSound(const std::string& key);
  // Deletes every effect source and stored buffer, then lets the output go.
  void cleanUpOpenAL(void* sender);
  // An audio file opened for reading (null when it cannot be read), closed with closeAudioFile.
  AVFormatContext* openAudioFile(const std::string& path);
  // The bytes of audio data in the file's first audio stream (saturated to 32 bits).
  uint32_t audioFileSize(AVFormatContext* file);
  static void closeAudioFile(AVFormatContext* file);

  bool isOpen() const { return mDevice != nullptr; }
  // Leaves the calling thread without this player's context (a loop thread that is ending).
  void releaseThread() {
    if (mDevice) mDevice->releaseCurrent();
  }
  // Buffers queued on the source right now (tests).
  int queuedBuffers();
  // Milliseconds of sound queued and not played yet: what a block queued now waits before it is
  // heard. 0 when the source ran dry or stopped.
  int64_t pendingMs();

  int audioFormat = 0;
  int sampleRate = 0;
  std::map<std::string, uint32_t> soundDictionary;
  std::vector<uint32_t> bufferStorageArray;

 private:
  bool current();

  std::shared_ptr<media::AudioOutputDevice> mDevice;
  uint32_t outSourceID = 0;
  uint32_t buff = 0;
  // Sample frames of each buffer on the source, oldest first (they are unqueued in this order).
  std::deque<int64_t> queuedFrames_;
};
