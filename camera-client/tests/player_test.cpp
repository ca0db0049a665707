/*
 * These tests drive the player, the recorder and the image helpers with test doubles in place of
 * sound hardware. In the playback tests a loopback speaker must be installed before the player
 * opens, and sound moves on as the test calls render, so elapsed time is a count of samples. The
 * recorder test runs the other way: a fake microphone feeds a known ramp through a callback into a
 * sink, which is then compared with the same ramp. The image tests need no devices and check
 * sizes, pixels and null results.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camera-client/APICommon.h"
#include "camera-client/CPCMRecorder.h"
#include "camera-client/QVMOpenALPlayer.h"
#include "platform/foundation/files.h"
#include "testkit/media/loopback_speaker.h"
#include "testkit/media/pcm_microphone.h"

namespace {

std::vector<int16_t> quietRamp(int64_t first, size_t n) {
  auto v = testkit::pcmRamp(first, n);
  // Integer division truncates, so 1003 becomes 250, and the result stays within a quarter of the
  // 16-bit range.
  for (auto& s : v) s = static_cast<int16_t>(s / 4);
  return v;
}

void play(QVMOpenALPlayer& p, const std::vector<int16_t>& pcm) {
  // The length is in bytes: 400 samples are passed as 800.
  p.openAudioFromQueue(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2);
}

TEST(QVMOpenALPlayer, BlocksPlayInOrderAndARunDrySourceReplaysNothing) {
  testkit::LoopbackSpeaker speaker(8000);
  ASSERT_TRUE(speaker.ok());
  speaker.install();
  QVMOpenALPlayer player;
  ASSERT_TRUE(player.initOpenAL(0x1101, 8000));
  auto first = quietRamp(0, 400), second = quietRamp(400, 400);
  play(player, first);
  play(player, second);
  speaker.render(2000);  // plays both, then the source runs dry and stops
  // The two blocks are searched for as one run, so a gap or a swap between them would fail the
  // test.
  std::vector<int16_t> both(first);
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_GE(testkit::findSound(speaker.played(), both), 0);
  // After the underrun only the new block is queued and heard: the two played ones are gone.
  auto third = quietRamp(5000, 400);
  play(player, third);
  EXPECT_EQ(player.queuedBuffers(), 1);
  auto after = speaker.render(1000);
  EXPECT_GE(testkit::findSound(after, third), 0);
  player.stopSound();
  player.cleanUpOpenAL();
  EXPECT_FALSE(player.isOpen());
}

// What a block queued now waits before it is heard: the blocks queued, less what was played.
TEST(QVMOpenALPlayer, PendingSoundIsWhatIsQueuedLessWhatWasPlayed) {
  testkit::LoopbackSpeaker speaker(8000);
  ASSERT_TRUE(speaker.ok());
  speaker.install();
  QVMOpenALPlayer player;
  ASSERT_TRUE(player.initOpenAL(0x1101, 8000));
  EXPECT_EQ(player.pendingMs(), 0);
  play(player, quietRamp(0, 400));  // 50 ms each
  play(player, quietRamp(400, 400));
  EXPECT_EQ(player.pendingMs(), 100);
  // 600 samples at 8000 Hz are 75 ms, which leaves 25 of the 100 ms queued.
  speaker.render(600);  // into the second block
  EXPECT_EQ(player.pendingMs(), 25);
  speaker.render(400);  // ran dry
  EXPECT_EQ(player.pendingMs(), 0);
  play(player, quietRamp(800, 800));
  // The last render asked for 200 samples more than were queued; that 25 ms of silence must not be
  // taken off the new block, so all 800 samples count.
  EXPECT_EQ(player.pendingMs(), 100);
  player.stopSound();
  EXPECT_EQ(player.pendingMs(), 0);
  player.cleanUpOpenAL();
  EXPECT_EQ(player.pendingMs(), 0);
}

TEST(QVMOpenALPlayer, NoOutputDeviceIsReported) {
  // An installed factory that has no device stands for a machine without a sound card.
  media::setAudioOutputFactory([] { return std::shared_ptr<media::AudioOutputDevice>(); });
  QVMOpenALPlayer player;
  EXPECT_FALSE(player.initOpenAL(0x1101, 8000));
  int16_t pcm[4] = {1, 2, 3, 4};
  player.openAudioFromQueue(reinterpret_cast<uint8_t*>(pcm), sizeof pcm);  // does nothing, safely
  player.stopSound();
  player.cleanUpOpenAL();
  // The factory is shared by the whole process, so it is cleared before other tests run.
  media::setAudioOutputFactory(nullptr);
}

TEST(QVMOpenALPlayer, AudioFileSizeCountsTheAudioData) {
  // A WAV file of 1,000 16-bit samples: 2,000 bytes of audio data.
  const auto dir = std::filesystem::temp_directory_path() / ("player-" + std::to_string(::getpid()));
  // The process id in the name keeps parallel runs out of each other's files.
  std::filesystem::create_directories(dir);
  auto path = dir / "tone.wav";
  std::vector<int16_t> pcm = quietRamp(0, 1000);
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<char*>(&v), 2); };
  f.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk, 8
  // for the data header, then the samples.
  u32(36 + 2000);
  f.write("WAVEfmt ", 8);
  // PCM, mono, 8000 Hz: the byte rate is 8000 * 2 = 16000 and each frame takes 2 bytes. Values are
  // written in host byte order, which must be little-endian for a valid WAV.
  u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
  f.write("data", 4);
  u32(2000);
  f.write(reinterpret_cast<char*>(pcm.data()), 2000);
  // Closing flushes the stream, so the player finds the full file on disk.
  f.close();
  QVMOpenALPlayer player;
  auto* file = player.openAudioFile(path.string());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(player.audioFileSize(file), 2000u);
  QVMOpenALPlayer::closeAudioFile(file);
  EXPECT_EQ(player.openAudioFile((dir / "missing.wav").string()), nullptr);
  std::filesystem::remove_all(dir);
}

TEST(CPCMRecorder, CapturesWholeBuffersAndNothingAfterStop) {
  testkit::PcmMicrophone mic(0);
  mic.install();
  struct Sink {
    std::mutex m;
    std::vector<int16_t> pcm;
  } sink;
  // The lambda captures nothing, so it can serve as a plain function pointer; the sink arrives
  // through the user argument.
  auto cb = [](void* user, const uint8_t* data, size_t bytes) {
    auto* s = static_cast<Sink*>(user);
    std::lock_guard<std::mutex> g(s->m);
    const auto* p = reinterpret_cast<const int16_t*>(data);
    s->pcm.insert(s->pcm.end(), p, p + bytes / 2);
  };
  for (int rate : {8000, 16000}) {
    CPCMRecorder rec(cb, &sink, rate);
    EXPECT_EQ(rec.bufferSize(), 2048u);
    EXPECT_TRUE(rec.Start());
    // A second Start on a running recorder also reports success, and the ramp check below would
    // show any block delivered twice.
    EXPECT_TRUE(rec.Start());
    while (mic.buffers() < 3) std::this_thread::yield();
    EXPECT_TRUE(rec.Stop());
    EXPECT_EQ(mic.lastSampleRate(), rate);
  }
  EXPECT_EQ(mic.lateCallbacks(), 0);
  // One unbroken ramp from zero covers both recorders, so a lost, repeated or reordered sample at
  // either rate fails here.
  EXPECT_EQ(sink.pcm, testkit::pcmRamp(0, sink.pcm.size()));
  // A 2048-byte buffer holds 1024 samples, so a remainder would mean a partial buffer was
  // delivered.
  EXPECT_EQ(sink.pcm.size() % 1024, 0u);

  mic.setUnavailable(true);
  // Capture begins before the recorder is built, so output from its constructor is caught as well
  // as output from Start.
  testing::internal::CaptureStdout();
  {
    CPCMRecorder rec(cb, &sink, 8000);
    EXPECT_FALSE(rec.hasQueue());
    EXPECT_FALSE(rec.Start());
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("can't establish new queue"), std::string::npos);
  mic.uninstall();
}

TEST(APICommon, PicturesFromRawBytes) {
  // 4 x 2 RGB24: exactly 24 bytes are read.
  std::vector<uint8_t> rgb(24);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 10);
  auto image = APICommon::RGB888toImage(rgb.data(), 4, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 4);
  EXPECT_EQ(image->height(), 2);
  // Pixel (3, 1) starts at byte (1 * 4 + 3) * 3 = 21, hence 210, 220, 230; alpha is filled in as
  // opaque.
  EXPECT_EQ(image->pixelAt(3, 1), (ui::Pixel{210, 220, 230, 255}));
  EXPECT_EQ(APICommon::RGB888toImage(rgb.data(), 0, 2), nullptr);
  // I420 of a flat grey converts; a buffer too short for the size gives null.
  std::vector<uint8_t> yuv(4 * 2 + 2 * 2, 128);
  auto grey = APICommon::YUV420ToImage(yuv.data(), static_cast<int>(yuv.size()), 4, 2);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->pixelAt(0, 0).r, grey->pixelAt(0, 0).g);
  EXPECT_EQ(APICommon::YUV420ToImage(yuv.data(), 5, 4, 2), nullptr);
  auto scaled = APICommon::imageWithImage(image, {8, 4});
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width(), 8);
  EXPECT_EQ(APICommon::GetImageByNameFromImage("", "a.jpg"), nullptr);
  EXPECT_EQ(APICommon::GetImageByNameFromImage("nofolder", "a.jpg"), nullptr);
}

}  // namespace
