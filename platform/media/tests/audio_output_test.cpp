#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/media/audio_output.h"
#include "platform/media/microphone.h"
#include "testkit/media/loopback_speaker.h"
#include "testkit/media/pcm_microphone.h"

namespace {

// Queues pcm on a fresh source of the device's context (current for this thread only) and plays it.
ALuint playOnce(const media::AudioOutputDevice& out, const std::vector<int16_t>& pcm, int rate) {
  EXPECT_TRUE(out.makeCurrent());
  ALuint source = 0, buffer = 0;
  alGenSources(1, &source);
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2), rate);
  alSourceQueueBuffers(source, 1, &buffer);
  alSourcePlay(source);
  return source;
}

TEST(AudioOutput, PlayersOnTwoThreadsKeepTheirOwnContexts) {
  testkit::LoopbackSpeaker a(8000), b(8000);
  ASSERT_TRUE(a.ok() && b.ok());
  // Each thread makes its own device current; neither switches the other's context.
  std::atomic<int> ready{0};
  ALCcontext* seenA = nullptr;
  ALCcontext* seenB = nullptr;
  std::thread ta([&] {
    a.device()->makeCurrent();
    ++ready;
    while (ready < 2) std::this_thread::yield();
    seenA = alcGetThreadContext();
    a.device()->releaseCurrent();
  });
  std::thread tb([&] {
    b.device()->makeCurrent();
    ++ready;
    while (ready < 2) std::this_thread::yield();
    seenB = alcGetThreadContext();
    b.device()->releaseCurrent();
  });
  ta.join();
  tb.join();
  EXPECT_EQ(seenA, a.device()->context());
  EXPECT_EQ(seenB, b.device()->context());
  EXPECT_EQ(alcGetThreadContext(), nullptr);
}

TEST(AudioOutput, LoopbackSpeakerRendersWhatWasQueued) {
  testkit::LoopbackSpeaker speaker(8000);
  ASSERT_TRUE(speaker.ok());
  std::vector<int16_t> pcm = testkit::pcmRamp(0, 800);
  for (auto& s : pcm) s = static_cast<int16_t>(s / 4);  // stays clear of clipping
  ALuint source = playOnce(*speaker.device(), pcm, 8000);
  std::vector<int16_t> got = speaker.render(2000);
  // The mixer starts after a short lead; from the first sound on, every sample comes through
  // within the dither.
  // The mixer starts after a short lead and dithers; from the first sound on, every sample comes
  // through within the dither.
  EXPECT_GE(testkit::findSound(got, pcm), 0);
  alDeleteSources(1, &source);
  speaker.device()->releaseCurrent();
}

TEST(AudioOutput, FactoryHandsOutTheInstalledDevice) {
  testkit::LoopbackSpeaker speaker(16000);
  ASSERT_TRUE(speaker.ok());
  speaker.install();
  EXPECT_EQ(media::openAudioOutput(), speaker.device());
  EXPECT_EQ(speaker.opens(), 1);
  speaker.uninstall();
  auto fallback = media::openAudioOutput();
  EXPECT_NE(fallback, speaker.device());  // the machine's default device, or none without a card
}

TEST(Microphone, StopLeavesNoCallbackBehindAndTheRampRunsOn) {
  testkit::PcmMicrophone mic(0);  // as fast as taken
  mic.install();
  std::vector<int16_t> heard;
  std::mutex m;
  for (int round = 0; round < 20; ++round) {
    auto source = media::openMicrophone();
    ASSERT_TRUE(source->open(8000, 2048));
    ASSERT_TRUE(source->start([&](const uint8_t* pcm, size_t bytes) {
      std::lock_guard<std::mutex> g(m);
      size_t at = heard.size();
      heard.resize(at + bytes / 2);
      std::memcpy(&heard[at], pcm, bytes);
    }));
    while (mic.buffers() < 2 * (round + 1)) std::this_thread::yield();
    source->stop();
    size_t after = heard.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(heard.size(), after);
  }
  EXPECT_EQ(mic.lateCallbacks(), 0);
  EXPECT_EQ(heard, testkit::pcmRamp(0, heard.size()));
  mic.uninstall();
}

}  // namespace
