// Local recording: what the recorder is started with (size, video type, sound), the file's name,
// the hourly and picture-size splits, the time bases of pictures and sound against the simulated
// camera's clocks and across its sessions, and stops and restarts while frames arrive. Files are
// read back with libavformat.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMComFunUtil.h"
#include "camera-client/tests/camera_fixture.h"
#include "camera-client/tests/p2p_camera_world.h"
#include "testkit/media/audio_fixture.h"
#include "testkit/media/h264_fixture.h"
#include "testkit/case_data_root.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The client clock under the test's hand.
class ScriptedClock : public QVMCameraClock {
 public:
  int64_t nowMs() override { return now.load(); }
  int64_t wallClockMs() override { return wall.load(); }
  void sleepMs(int ms) override { now += ms; }
  std::atomic<int64_t> now{5000};
  std::atomic<int64_t> wall{0};
};

struct ClockHold {
  explicit ClockHold(std::shared_ptr<QVMCameraClock> c) { QVMCameraClock::set(std::move(c)); }
  ~ClockHold() { QVMCameraClock::set(nullptr); }
};

struct Stream {
  int codec = 0;
  int width = 0, height = 0;
  int packets = 0;
  double firstMs = -1, lastMs = -1;
  std::vector<double> ms;  // every packet's time, in order
};

std::vector<Stream> readBack(const std::string& path) {
  std::vector<Stream> out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    Stream s;
    s.codec = fmt->streams[i]->codecpar->codec_id;
    s.width = fmt->streams[i]->codecpar->width;
    s.height = fmt->streams[i]->codecpar->height;
    out.push_back(s);
  }
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    auto& s = out[static_cast<size_t>(pkt->stream_index)];
    ++s.packets;
    const double ms = static_cast<double>(pkt->pts) * av_q2d(fmt->streams[pkt->stream_index]->time_base) * 1000.0;
    if (s.firstMs < 0 || ms < s.firstMs) s.firstMs = ms;
    if (ms > s.lastMs) s.lastMs = ms;
    s.ms.push_back(ms);
    av_packet_unref(pkt);
  }
  for (auto& s : out) std::sort(s.ms.begin(), s.ms.end());
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return out;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".mp4") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<se_media_test::H264Frame> h264(int frames, int keyInterval, int width = 176, int height = 144) {
  se_media_test::H264StreamOptions o;
  o.frames = frames;
  o.keyInterval = keyInterval;
  o.width = width;
  o.height = height;
  return se_media_test::encodeH264(o);
}

// A camera object with no SDK behind it: its stream facts set by hand, the live loop's flag set
// so a recording may start, frames fed as the live loop and audio handler feed them.
class LocalRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    root = testkit::enterCaseDataRoot("local-record");
    camera = QVMCamera::create();
    camera->setM_sDID(kDid);
    camera->m_bVideoPlayThreadRuning = 1;  // no loop: the test feeds
    camera->nVideoCodecID = 2;
    camera->nAudioCodecID = AV_CODECID_AUDIO_G711A;
    camera->m_nCameraResolution = 2;
  }
  void TearDown() override {
    camera->stopLocalRecord();
    camera->m_bVideoPlayThreadRuning = 0;
    camera.reset();
    testkit::leaveCaseDataRoot(root);
  }
  std::string folder() { return QVMComFunUtil::getDefaultFolderInDocumentForDid(kDid); }
  int video(const std::vector<uint8_t>& f, bool key, uint32_t stamp) {
    return camera->addOneVideoFrameIntoLocalRecordFile(f.data(), static_cast<int>(f.size()), stamp, 0, key);
  }
  int audio(const std::vector<char>& f, uint32_t stamp) {
    return camera->addOneAudioFrameIntoLocalRecordFile(reinterpret_cast<const uint8_t*>(f.data()),
                                                       static_cast<int>(f.size()), stamp);
  }

  static constexpr const char* kDid = "VIEW-000001-ABCDE";
  fs::path root;
  std::shared_ptr<QVMCamera> camera;
};

TEST_F(LocalRecord, StartsOnlyWithLiveVideoAndOnce) {
  camera->m_bVideoPlayThreadRuning = 0;
  EXPECT_EQ(camera->startLocalRecord(), -11);
  camera->m_bVideoPlayThreadRuning = 1;
  EXPECT_EQ(camera->startLocalRecord(), 0);
  EXPECT_TRUE(camera->isLocalRecording());
  EXPECT_EQ(camera->startLocalRecord(), 1);
  EXPECT_EQ(camera->stopLocalRecord(), 0);
  EXPECT_FALSE(camera->isLocalRecording());
  // A stream the recorder cannot take (video codec 0): its refusal, nothing left behind.
  camera->nVideoCodecID = 0;
  EXPECT_EQ(camera->startLocalRecord(), -2);
  EXPECT_FALSE(camera->isLocalRecording());
  EXPECT_EQ(camera->m_pMp4videoRecordToolHandle, nullptr);
  EXPECT_TRUE(filesIn(folder()).empty());
}

TEST_F(LocalRecord, NamesTheFileByTheStartTime) {
  auto clock = std::make_shared<ScriptedClock>();
  ClockHold hold(clock);
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 2;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  clock->wall = static_cast<int64_t>(timegm(&tm)) * 1000 + 250;
  EXPECT_EQ(camera->GetRecordFileName(), std::string(kDid) + "_2026-03-02_09:05:07.mp4");
  EXPECT_EQ(camera->GetRecordFileNameForMOV(), std::string(kDid) + "_2026-03-02_09:05:07.mov");
  ASSERT_EQ(camera->startLocalRecord(), 0);
  EXPECT_EQ(camera->m_strCurrentLocalRecordFileName, std::string(kDid) + "_2026-03-02_09:05:07.mp4");
  EXPECT_EQ(camera->m_strCurrentLocalRecordFilePath, folder() + "/" + kDid + "_2026-03-02_09:05:07.mp4");
  EXPECT_EQ(camera->m_strCurrentLocalRecordFileDate, "2026-03-02");
}

// Size by resolution index (MJPEG, which takes its size from the start), sound by stream codec.
TEST_F(LocalRecord, RecordsTheSizeAndSoundTheTablesGive) {
  auto clock = std::make_shared<ScriptedClock>();
  ClockHold hold(clock);
  const auto jpeg = testkit::SimCamera::snapshotJpeg(160, 120);
  const std::vector<uint8_t> picture(jpeg.begin(), jpeg.end());
  struct Size {
    int index, width, height;
  };
  for (const Size& s : std::vector<Size>{{0, 160, 120}, {3, 640, 360}, {6, 1280, 1080}, {9, 640, 480}, {-1, 640, 480}}) {
    camera->nVideoCodecID = 1;
    camera->nAudioCodecID = AV_CODECID_AUDIO_ADPCM;
    camera->m_nCameraResolution = s.index;
    clock->wall += 1000;
    ASSERT_EQ(camera->startLocalRecord(), 0) << s.index;
    const std::string path = camera->m_strCurrentLocalRecordFilePath;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(video(picture, true, static_cast<uint32_t>(i * 40)), 0);
      clock->now += 40;
    }
    camera->stopLocalRecord();
    auto streams = readBack(path);
    ASSERT_EQ(streams.size(), 1u) << s.index;  // ADPCM: no sound
    EXPECT_EQ(streams[0].codec, AV_CODEC_ID_MJPEG);
    EXPECT_EQ(streams[0].width, s.width) << s.index;
    EXPECT_EQ(streams[0].height, s.height) << s.index;
    EXPECT_EQ(streams[0].packets, 5);
  }

  const auto frames = h264(10, 5);
  ASSERT_EQ(frames.size(), 10u);
  struct Sound {
    int streamCodec;
    int fileCodec;  // AV_CODEC_ID_NONE: video only
  };
  for (const Sound& c : std::vector<Sound>{{AV_CODECID_AUDIO_G726, AV_CODEC_ID_ADPCM_G726},
                                           {AV_CODECID_AUDIO_G711A, AV_CODEC_ID_PCM_ALAW},
                                           {AV_CODECID_AUDIO_AAC, AV_CODEC_ID_AAC},
                                           {AV_CODECID_AUDIO_ADPCM, AV_CODEC_ID_NONE},
                                           {300, AV_CODEC_ID_NONE}}) {
    camera->nVideoCodecID = 2;
    camera->nAudioCodecID = c.streamCodec;
    clock->wall += 1000;
    ASSERT_GE(camera->startLocalRecord(), 0) << c.streamCodec;
    const std::string path = camera->m_strCurrentLocalRecordFilePath;
    auto sound = testkit::encodeRampAudio(c.streamCodec == 300 ? AV_CODECID_AUDIO_G711A : c.streamCodec, 10);
    for (int i = 0; i < 10; ++i) {
      const auto stamp = static_cast<uint32_t>(1000000 + i * 40);
      EXPECT_EQ(video(frames[static_cast<size_t>(i)].data, frames[static_cast<size_t>(i)].key, stamp), 0);
      if (c.fileCodec != AV_CODEC_ID_NONE) {
        EXPECT_EQ(audio(sound.frames[static_cast<size_t>(i)], 7 + i * 40), 0);
      }
      clock->now += 40;
    }
    camera->stopLocalRecord();
    auto streams = readBack(path);
    ASSERT_EQ(streams.size(), c.fileCodec == AV_CODEC_ID_NONE ? 1u : 2u) << c.streamCodec;
    EXPECT_EQ(streams[0].codec, AV_CODEC_ID_H264);
    EXPECT_EQ(streams[0].packets, 10);
    if (streams.size() == 2) {
      EXPECT_EQ(streams[1].codec, c.fileCodec);
      EXPECT_EQ(streams[1].packets, 10);
    }
  }
}

TEST_F(LocalRecord, SplitsAfterAnHourOfStreamTime) {
  auto clock = std::make_shared<ScriptedClock>();
  ClockHold hold(clock);
  clock->wall = 1767261600000;  // 2026-01-01 10:00:00
  camera->nAudioCodecID = AV_CODECID_AUDIO_ADPCM;  // pictures only
  const auto frames = h264(4, 1);
  ASSERT_EQ(frames.size(), 4u);
  ASSERT_EQ(camera->startLocalRecord(), 0);
  const std::string first = camera->m_strCurrentLocalRecordFilePath;
  auto at = [&](size_t i, uint32_t stamp) {
    clock->now = 5000 + stamp;
    clock->wall = 1767261600000 + stamp;
    return video(frames[i].data, true, stamp);
  };
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(1, 3600000), 0);  // exactly an hour: still this file
  EXPECT_EQ(at(2, 3600001), 0);  // a new file; this frame is not recorded
  const std::string second = camera->m_strCurrentLocalRecordFilePath;
  EXPECT_NE(second, first);
  EXPECT_NE(second.find("_2026-01-01_11:00:00.mp4"), std::string::npos) << second;
  EXPECT_EQ(at(3, 3600040), 0);
  EXPECT_EQ(at(0, 7200040), 0);  // the next hour of the new file
  EXPECT_EQ(camera->m_strCurrentLocalRecordFilePath, second);
  camera->stopLocalRecord();
  auto a = readBack(first);
  auto b = readBack(second);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].packets, 2);
  EXPECT_EQ(b[0].packets, 2);
  EXPECT_EQ(filesIn(folder()).size(), 2u);
}

// A recording left open while the camera sends nothing, whose sound comes back before its
// pictures: sound an hour or more after the file's first picture ends the file as a picture
// would (also after a pause longer than a sound track can hold), and the pictures that follow
// start the next file. Sound exactly an hour after the first picture is still kept.
TEST_F(LocalRecord, SoundAnHourAfterTheFirstPictureStartsTheNextFile) {
  struct Case {
    const char* name;
    int codec;
    uint32_t frameMs;
    int64_t backAt;   // when the camera sends again, after the file's first picture
    bool keptAtBack;  // the first sound then still goes into the first file
  };
  constexpr int64_t kHour = 3600000;
  const Case cases[] = {
      {"AAC, 38 hours (more than its track can hold)", AV_CODECID_AUDIO_AAC, 64, 38 * kHour, false},
      {"G.711, 75 hours (more than its track can hold)", AV_CODECID_AUDIO_G711A, 40, 75 * kHour, false},
      {"G.711, exactly an hour", AV_CODECID_AUDIO_G711A, 40, kHour, true},
      {"G.711, an hour and 1 ms", AV_CODECID_AUDIO_G711A, 40, kHour + 1, false},
  };
  auto clock = std::make_shared<ScriptedClock>();
  ClockHold hold(clock);
  const auto frames = h264(30, 10);
  constexpr uint32_t kCameraClock = 123456789;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera->nAudioCodecID = c.codec;
    const auto sound = testkit::encodeRampAudio(c.codec, 40);
    ASSERT_EQ(sound.frames.size(), 40u);
    const int64_t start = clock->now + 1000;
    const int64_t wall = clock->wall + 1000;
    auto at = [&](int64_t t) {
      clock->now = start + t;
      clock->wall = wall + t;
      return kCameraClock + static_cast<uint32_t>(t);
    };
    ASSERT_EQ(camera->startLocalRecord(), 0);
    const std::string first = camera->m_strCurrentLocalRecordFilePath;
    // A second of pictures and sound; then nothing.
    uint32_t s = 0;
    size_t k = 0;
    for (uint32_t i = 0; i < 25; ++i) {
      video(frames[i].data, frames[i].key, at(40 * i));
      for (; s <= 40 * i; s += c.frameMs) audio(sound.frames[k++ % 20], at(s));
    }
    // The sound comes back first, a few frames of it; then the pictures, with their sound.
    audio(sound.frames[20], at(c.backAt));
    EXPECT_EQ(camera->m_strCurrentLocalRecordFilePath == first, c.keptAtBack);
    for (int64_t t = c.backAt + c.frameMs; t < c.backAt + 200; t += c.frameMs) audio(sound.frames[21], at(t));
    const std::string second = camera->m_strCurrentLocalRecordFilePath;
    EXPECT_NE(second, first);
    s = 0;
    for (uint32_t i = 0; i < 10; ++i) {
      video(frames[i].data, frames[i].key, at(c.backAt + 200 + 40 * i));
      for (; s <= 40 * i; s += c.frameMs) audio(sound.frames[22 + s / c.frameMs], at(c.backAt + 200 + s));
    }
    EXPECT_EQ(camera->m_strCurrentLocalRecordFilePath, second);
    camera->stopLocalRecord();

    const auto a = readBack(first);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].packets, 25);
    ASSERT_GT(a[1].packets, 0);
    if (c.keptAtBack) {
      EXPECT_NEAR(a[1].lastMs - a[0].firstMs, static_cast<double>(c.backAt), 5.0);
    } else {
      EXPECT_LT(a[1].lastMs - a[0].firstMs, 1000.0);
    }
    const auto b = readBack(second);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].packets, 10);
    ASSERT_GT(b[1].packets, 0);
    EXPECT_GE(b[1].firstMs, b[0].firstMs - 1.0);
    EXPECT_LT(b[1].lastMs - b[0].firstMs, 400.0);
  }
}

TEST_F(LocalRecord, APictureSizeChangeGoesOnInANewFile) {
  auto clock = std::make_shared<ScriptedClock>();
  ClockHold hold(clock);
  clock->wall = 1767261600000;
  camera->nAudioCodecID = AV_CODECID_AUDIO_ADPCM;  // pictures only
  const auto small = h264(3, 3, 176, 144);
  const auto large = h264(3, 3, 320, 240);
  ASSERT_EQ(camera->startLocalRecord(), 0);
  const std::string first = camera->m_strCurrentLocalRecordFilePath;
  uint32_t t = 0;
  for (auto& f : small) {
    EXPECT_EQ(video(f.data, f.key, t), 0);
    t += 40;
    clock->now += 40;
  }
  for (auto& f : large) {  // within the same second: the new file takes a numbered name
    EXPECT_EQ(video(f.data, f.key, t), 0);
    t += 40;
    clock->now += 40;
  }
  camera->stopLocalRecord();
  const std::string second = camera->m_strCurrentLocalRecordFilePath;
  ASSERT_NE(first, second);
  auto a = readBack(first);
  auto b = readBack(second);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].packets, 3);
  EXPECT_EQ(b[0].packets, 3);
  EXPECT_EQ(b[0].width, 320);
  EXPECT_EQ(b[0].height, 240);
}

// Sound and picture stay together in the file whatever the network did to the first frames, and
// each picture's time after the first steps as its stamp does (within 1 ms). An 'L' camera stamps
// both streams with its own clock (one base for both); other families stamp pictures with the
// phone's clock at arrival, or in the camera's milliseconds like the sound. Frames are fed in
// arrival order on the scripted clock; each sound's time after the first picture must match its
// camera time after the first picture within one frame.
TEST_F(LocalRecord, SoundAndPictureKeepTheirDistanceWhenFirstFramesComeLate) {
  enum class Pictures { kCameraClock, kPhoneClock };
  struct Case {
    const char* name;
    const char* series;
    Pictures pictures;
    int keyFramesLateMs;   // every key frame, and the frames queued behind it
    int firstSoundLateMs;  // the first sound frame, and the frames queued behind it
  };
  const Case cases[] = {
      {"'L' camera, key frames 120 ms late", "L1", Pictures::kCameraClock, 120, 0},
      {"'L' camera, first sound 80 ms late", "L1", Pictures::kCameraClock, 0, 80},
      {"'X' camera, pictures on the phone's clock, first sound 80 ms late", "X1", Pictures::kPhoneClock, 0, 80},
      {"'M' camera, both in its milliseconds, key frames 30 ms late", "M1", Pictures::kCameraClock, 30, 0},
      {"'M' camera, both in its milliseconds, key frames 120 ms late", "M1", Pictures::kCameraClock, 120, 0},
      {"'M' camera, both in its milliseconds, key frames 120 ms and sound 80 ms late", "M1",
       Pictures::kCameraClock, 120, 80}};
  auto clock = std::make_shared<ScriptedClock>();
  ClockHold hold(clock);
  const auto frames = h264(30, 10);
  const auto sound = testkit::encodeRampAudio(AV_CODECID_AUDIO_G711A, 60);
  constexpr uint32_t kCameraClock = 123456789, kPhoneClock = 987654321;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera->m_sProduct_series = c.series;
    struct Event {
      int64_t arrival;
      bool video;
      int index;
      int64_t at;  // camera time after the first picture
    };
    std::vector<Event> events;
    int64_t queuedUntil = 0;
    for (int i = 0; i < 30; ++i) {
      const int64_t at = i * 40;
      if (frames[static_cast<size_t>(i)].key) queuedUntil = at + c.keyFramesLateMs;
      events.push_back({std::max(at, queuedUntil), true, i, at});
    }
    for (int k = 0; k < 60; ++k) {
      const int64_t at = k * 20;
      events.push_back({std::max(at, static_cast<int64_t>(c.firstSoundLateMs)), false, k, at});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.arrival < b.arrival; });
    clock->wall += 1000;
    const int64_t start = clock->now + 1000;
    ASSERT_EQ(camera->startLocalRecord(), 0);
    const std::string path = camera->m_strCurrentLocalRecordFilePath;
    std::vector<int64_t> pictureStamps(30);
    for (const Event& e : events) {
      clock->now = start + e.arrival;
      if (e.video) {
        const auto stamp = static_cast<uint32_t>(c.pictures == Pictures::kCameraClock ? kCameraClock + e.at
                                                                                     : kPhoneClock + e.arrival);
        pictureStamps[static_cast<size_t>(e.index)] = stamp;
        const auto& f = frames[static_cast<size_t>(e.index)];
        video(f.data, f.key, stamp);
      } else {
        audio(sound.frames[static_cast<size_t>(e.index)], static_cast<uint32_t>(kCameraClock + e.at));
      }
    }
    camera->stopLocalRecord();
    const auto streams = readBack(path);
    ASSERT_EQ(streams.size(), 2u);
    const auto& v = streams[0];
    const auto& a = streams[1];
    ASSERT_EQ(v.packets, 30);
    ASSERT_GE(a.packets, 50);
    for (size_t i = 1; i < v.ms.size(); ++i)
      EXPECT_NEAR(v.ms[i] - v.ms[i - 1], static_cast<double>(pictureStamps[i] - pictureStamps[i - 1]), 1.0)
          << "step to picture " << i;
    // The file's sound begins with the sound of the first picture's time or later.
    const int firstSound = 60 - a.packets;
    for (size_t k = 0; k < a.ms.size(); ++k)
      EXPECT_NEAR(a.ms[k] - v.ms[0], static_cast<double>(firstSound + static_cast<int>(k)) * 20, 20.0)
          << "sound " << firstSound + static_cast<int>(k) << "; first picture at " << v.ms[0];
  }
}

// An 'L' camera stamps both streams with its own clock, which starts again with each session;
// sound of the new session arrives before its pictures (they come through the video ring). Both
// streams start new bases and the one that comes second adopts the other's, not the base of the
// session before: the pictures keep their steps after the gap and the sound stays beside them.
TEST_F(LocalRecord, AnLCameraSessionThatStartsAgainStartsBothStreamsAgain) {
  auto clock = std::make_shared<ScriptedClock>();
  ClockHold hold(clock);
  camera->m_sProduct_series = "L1";
  const auto frames = h264(40, 10);
  const auto sound = testkit::encodeRampAudio(AV_CODECID_AUDIO_G711A, 40);
  MSG_CONNECT_STATUS connected{};
  connected.eConnectStatus = CONNECT_STATUS_CONNECTED;
  camera->dealTheDeviceStatusMsg(connected);
  ASSERT_EQ(camera->startLocalRecord(), 0);
  const std::string path = camera->m_strCurrentLocalRecordFilePath;
  for (int session = 0; session < 2; ++session) {
    if (session == 1) {
      clock->now += 1200;
      camera->dealTheDeviceStatusMsg(connected);
    }
    for (int i = 0; i < 20; ++i) {
      const auto stamp = static_cast<uint32_t>(i * 40);
      const auto& f = frames[static_cast<size_t>(session * 20 + i)];
      const auto& a = sound.frames[static_cast<size_t>(session * 20 + i)];
      // The file starts with a picture; later the sound of a moment comes first.
      if (session == 0) {
        EXPECT_EQ(video(f.data, f.key, stamp), 0);
      }
      EXPECT_EQ(audio(a, stamp), 0);
      if (session == 1) {
        EXPECT_EQ(video(f.data, f.key, stamp), 0);
      }
      clock->now += 40;
    }
  }
  camera->stopLocalRecord();
  const auto streams = readBack(path);
  ASSERT_EQ(streams.size(), 2u);
  const auto& v = streams[0];
  const auto& a = streams[1];
  ASSERT_EQ(v.packets, 40);
  ASSERT_EQ(a.packets, 40);
  for (size_t i = 1; i < v.ms.size(); ++i)
    EXPECT_NEAR(v.ms[i] - v.ms[i - 1], i == 20 ? 1240.0 : 40.0, 1.0) << "step to picture " << i;
  for (size_t k = 0; k < a.ms.size(); ++k) EXPECT_NEAR(a.ms[k], v.ms[k], 20.0) << "sound " << k;
}

// ---- against the simulated camera: live frames through the SDK, recorded as they come ----

// The camera's time, in steps: the client's clock and the SDK's wall clock stand still while the
// simulated camera writes its frames and move on only between them, once the client's stream
// callback has taken every frame written. Each frame then reaches the client at the camera's
// time of sending, however late the machine runs any thread, so what a recording makes of the
// frames does not depend on the machine's load.
class Lockstep : public QVMCameraClock {
 public:
  static constexpr int64_t kWallEpochMs = 1767261600000;  // 2026-01-01 10:00:00

  int64_t nowMs() override { return now_.load(); }
  int64_t wallClockMs() override { return kWallEpochMs + now_.load(); }
  void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  // The SDK's clock: real sleeps and time-outs, the wall clock of its picture stamps stepped.
  class SdkClock : public sep2p::Clock {
   public:
    explicit SdkClock(std::shared_ptr<Lockstep> l) : lockstep_(std::move(l)) {}
    void sleepMs(int ms) override { real_.sleepMs(ms); }
    int64_t nowMs() override { return real_.nowMs(); }
    uint32_t wallClockMs() override { return static_cast<uint32_t>(lockstep_->wallClockMs()); }

   private:
    std::shared_ptr<Lockstep> lockstep_;
    sep2p::RealClock real_;
  };

  // The camera's pacer: once every frame written has been taken by the stream callback and every
  // picture by the video loop (or the loop waits for the camera's time), and unless paused, a
  // step.
  void pace(testkit::SimCamera& sim, int ms) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // no busy spin while idle
    std::unique_lock<std::mutex> g(m_);
    if (pauseAfter_ > 0 && sim.videoFramesSent() >= pauseAfter_) paused_ = true;
    auto ready = [&] {
      return released_ || (!paused_ && delivered_ >= sim.mediaFramesWritten() &&
                           (!ring_ || heldUntil_ > now_ || ring_->m_pVideoBuf->GetStock() == 0));
    };
    const auto deadline = std::chrono::steady_clock::now() + camtest::kPatience;
    while (!ready() && std::chrono::steady_clock::now() < deadline) cv_.wait_for(g, std::chrono::milliseconds(1));
    now_ += ms;
    cv_.notify_all();
  }
  void setPaused(bool paused) {
    std::lock_guard<std::mutex> g(m_);
    paused_ = paused;
    cv_.notify_all();
  }
  // The camera pauses by itself once it has sent this many video frames.
  void pauseAfterVideoFrames(int n) {
    std::lock_guard<std::mutex> g(m_);
    pauseAfter_ = n;
  }
  // Nothing waits any more (before the camera and the client go).
  void release() {
    std::lock_guard<std::mutex> g(m_);
    released_ = true;
    cv_.notify_all();
  }
  // The camera's time moves on by itself (a gap in which the camera sends nothing).
  void pass(int ms) {
    std::lock_guard<std::mutex> g(m_);
    now_ += ms;
    cv_.notify_all();
  }
  // Every frame written has been taken by the stream callback, and every picture by the video loop.
  bool caughtUp(testkit::SimCamera& sim) {
    std::lock_guard<std::mutex> g(m_);
    return delivered_ >= sim.mediaFramesWritten() && (!ring_ || ring_->m_pVideoBuf->GetStock() == 0);
  }
  // For the next camera (the one before is gone): paused, nothing taken yet.
  void restart() {
    std::lock_guard<std::mutex> g(m_);
    paused_ = true;
    released_ = false;
    delivered_ = 0;
    pauseAfter_ = 0;
    heldUntil_ = -1;
    arrivals_.clear();
  }
  // In place of the client's own registration: its stream callback, counted, with the arrival
  // of each video stamp noted.
  void takeStreams(const std::string& did, QVMCamera& camera) {
    {
      std::lock_guard<std::mutex> g(m_);
      camera_ = ring_ = &camera;
    }
    SEP2P_SetStreamCallback(did.c_str(), &Lockstep::forward, this);
  }
  // The pictures waited for are the ones in this camera's ring (an NVR child's, whose parent
  // takes the streams).
  void watchRingOf(QVMCamera& camera) {
    std::lock_guard<std::mutex> g(m_);
    ring_ = &camera;
  }
  // Holds the calling thread until the clock is `ms` past the arrival of the video frame stamped
  // `stamp`.
  void holdPast(uint32_t stamp, int ms) {
    std::unique_lock<std::mutex> g(m_);
    auto it = arrivals_.find(stamp);
    if (it == arrivals_.end()) return;
    heldUntil_ = it->second + ms;
    cv_.notify_all();
    cv_.wait_for(g, camtest::kPatience, [&] { return released_ || now_ >= heldUntil_; });
  }

 private:
  static int32_t forward(const char* did, char* data, uint32_t size, void* user) {
    auto* self = static_cast<Lockstep*>(user);
    const int64_t arrival = self->now_.load();
    ST_StreamHead head{};
    if (data && size >= sizeof head) std::memcpy(&head, data, sizeof head);
    QVMCameraStreamCallBack(did, data, size, self->camera_);
    std::lock_guard<std::mutex> g(self->m_);
    if (head.nCodecID == AV_CODECID_VIDEO_H264) self->arrivals_.emplace(head.nTimestamp, arrival);
    ++self->delivered_;
    self->cv_.notify_all();
    return 0;
  }

  std::atomic<int64_t> now_{100000};
  std::mutex m_;
  std::condition_variable cv_;
  bool paused_ = true, released_ = false;
  int64_t heldUntil_ = -1;  // the camera's time a receiver waits for
  int delivered_ = 0, pauseAfter_ = 0;
  std::map<uint32_t, int64_t> arrivals_;
  QVMCamera* camera_ = nullptr;
  QVMCamera* ring_ = nullptr;
};

// A picture receiver as slow as a busy screen: each picture holds the video loop until the
// camera's time is `ms` past that picture's arrival.
class SlowPictures : public QVMImageProtocol {
 public:
  SlowPictures(Lockstep& l, int ms) : lockstep_(l), ms_(ms) {}
  bool answers(Method m) const override { return m == Method::QVMImageProtocol_didReceiveOneH264VideoFrameWithH264Data; }
  void QVMImageProtocol_didReceiveOneH264VideoFrameWithH264Data(const uint8_t*, uint64_t, int, int64_t timestamp,
                                                                const std::string&, QVMCamera*) override {
    lockstep_.holdPast(static_cast<uint32_t>(timestamp), ms_);
  }

 private:
  Lockstep& lockstep_;
  int ms_;
};

// The time stamps the live loop hands its picture receivers.
class PictureTimes : public QVMImageProtocol {
 public:
  bool answers(Method m) const override { return m == Method::QVMImageProtocol_didReceiveOneH264VideoFrameWithH264Data; }
  void QVMImageProtocol_didReceiveOneH264VideoFrameWithH264Data(const uint8_t*, uint64_t, int, int64_t timestamp,
                                                                const std::string&, QVMCamera*) override {
    std::lock_guard<std::mutex> g(m);
    times.push_back(timestamp);
  }
  std::vector<int64_t> all() {
    std::lock_guard<std::mutex> g(m);
    return times;
  }

 private:
  std::mutex m;
  std::vector<int64_t> times;
};

class LiveRecordIntegration : public camtest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    QVMCameraClock::set(lockstep);
    sep2p::setClock(std::make_shared<Lockstep::SdkClock>(lockstep));
  }
  void TearDown() override {
    lockstep->release();
    camera->stopLocalRecord();
    camera->stopVideo();
    CameraTest::TearDown();
    QVMCameraClock::set(nullptr);
  }
  // A camera streaming `frames` H.264 frames of G.711 sound, one sound frame with each picture,
  // on the camera's time; connected, the client's stream callback counted, the camera paused.
  testkit::SimCamera& streaming(const testkit::SimCamera::Stamping& stamping, int frames, int keyInterval,
                                int framePeriodMs) {
    auto cfg = camtest::cameraConfig();
    cfg.framePeriodMs = framePeriodMs;
    auto& sim = addCamera(cfg);
    auto video = h264(frames, keyInterval);
    std::vector<testkit::SimCamera::MediaFrame> fs;
    for (auto& f : video) fs.push_back({std::vector<char>(f.data.begin(), f.data.end()), f.key});
    sim.setVideoFrames(fs);
    sim.setAudioFrames(testkit::encodeRampAudio(AV_CODECID_AUDIO_G711A, frames).frames);
    sim.setStamping(stamping);
    sim.setWallClock([l = lockstep] { return l->wallClockMs(); });
    sim.setPacer([l = lockstep, &sim](int ms) { l->pace(sim, ms); });
    target(cfg.did);
    EXPECT_TRUE(connectOnline());
    EXPECT_TRUE(until([&] { return camera->cameraType() != 0; }));
    // What the ONLINE status queued runs before the case asks for video, as it would in the
    // application, whose main queue never stops: the status reads ONLINE, and the type is known
    // from the case before, while the SDK's thread may still be in the status's handler, which
    // holds the camera's lock until it has queued the stream's re-request (a re-request after the
    // start would have the camera start its stream again from its first picture).
    { std::lock_guard<std::recursive_mutex> g(camera->lock()); }
    fnd::MainQueue::main().runUntilIdle();
    lockstep->takeStreams(cfg.did, *camera);
    return sim;
  }
  // Live video (with sound) asked for and under way at the camera, the camera still paused.
  void startVideo(testkit::SimCamera& sim) {
    ASSERT_GE(camera->startVideo(), 0);
    ASSERT_TRUE(sim.waitRequest("livestream.cgi"));
    ASSERT_TRUE(sim.waitRequest("audiostream.cgi"));
  }
  void endCase() {
    lockstep->release();
    camera->stopLocalRecord();
    camera->stopVideo();
    camera->disconnect();
    cameras.clear();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    camera->setM_pImageDelegate(nullptr);
    lockstep->restart();
  }
  std::string folder() { return QVMComFunUtil::getDefaultFolderInDocumentForDid(camera->m_sDID()); }

  const std::shared_ptr<Lockstep> lockstep = std::make_shared<Lockstep>();
};

// Each packet's bytes, in the file's order, per stream.
std::vector<std::vector<std::pair<double, std::vector<uint8_t>>>> packetsOf(const std::string& path) {
  std::vector<std::vector<std::pair<double, std::vector<uint8_t>>>> out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  out.resize(fmt->nb_streams);
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    const double ms = static_cast<double>(pkt->pts) * av_q2d(fmt->streams[pkt->stream_index]->time_base) * 1000.0;
    out[static_cast<size_t>(pkt->stream_index)].emplace_back(ms, std::vector<uint8_t>(pkt->data, pkt->data + pkt->size));
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return out;
}

// The index of the frame a packet holds, by the bytes both end with (in the file a key frame
// loses its parameter sets and start codes become lengths); -1 when none.
int frameIndexOf(const std::vector<uint8_t>& packet, const std::vector<std::vector<uint8_t>>& frames) {
  const auto tail = static_cast<std::ptrdiff_t>(std::min<size_t>(64, packet.size() / 2));
  for (size_t n = 0; n < frames.size() && tail > 0; ++n) {
    const auto& f = frames[n];
    if (static_cast<std::ptrdiff_t>(f.size()) >= tail && std::equal(packet.end() - tail, packet.end(), f.end() - tail))
      return static_cast<int>(n);
  }
  return -1;
}

// A recorded frame: the stream of the camera's it came from (counted from 0; the index of what
// the camera sent starts again with each stream), that index, and its time in the file.
struct StreamFrame {
  int stream, index;
  double ms;
};

// A file's packets of one kind, each with its stream and its index into what the camera sent.
std::vector<StreamFrame> framesByStream(const std::vector<std::pair<double, std::vector<uint8_t>>>& packets,
                                        const std::vector<std::vector<uint8_t>>& sent) {
  std::vector<StreamFrame> out;
  for (const auto& [ms, bytes] : packets) {
    const int n = frameIndexOf(bytes, sent);
    EXPECT_GE(n, 0) << "a frame not sent";
    const int stream = out.empty() ? 0 : out.back().stream + (n < out.back().index ? 1 : 0);
    out.push_back({stream, n, ms});
  }
  return out;
}

// Each picture steps from the one before it in its stream as its index does (periodMs a frame,
// within 1 ms); the first picture of a new stream comes after the pause, gapMs to gapMs + 400 ms
// after the last of the stream before (at the time its frames arrive). The pictures' times, by
// stream and index.
std::map<std::pair<int, int>, double> expectStepsAndPauses(const std::vector<StreamFrame>& shown, int periodMs,
                                                           int gapMs) {
  std::map<std::pair<int, int>, double> pictureAt;
  for (size_t i = 0; i < shown.size(); ++i) {
    const StreamFrame& f = shown[i];
    pictureAt[{f.stream, f.index}] = f.ms;
    if (i == 0) continue;
    const StreamFrame& p = shown[i - 1];
    if (f.stream == p.stream) {
      EXPECT_NEAR(f.ms - p.ms, (f.index - p.index) * periodMs, 1.0)
          << "step to picture " << f.index << " of stream " << f.stream;
    } else {
      EXPECT_GE(f.ms - p.ms, gapMs) << "first picture of stream " << f.stream;
      EXPECT_LE(f.ms - p.ms, gapMs + 400) << "first picture of stream " << f.stream;
    }
  }
  return pictureAt;
}

// Each sound lies within one sound frame (periodMs) of the picture of its stamp; the indices of
// the sound frames heard, by stream.
std::map<int, std::vector<int>> expectSoundBesideItsPictures(const std::vector<StreamFrame>& heard,
                                                             const std::map<std::pair<int, int>, double>& pictureAt,
                                                             int periodMs) {
  std::map<int, std::vector<int>> heardIn;
  for (const StreamFrame& a : heard) {
    heardIn[a.stream].push_back(a.index);
    const auto it = pictureAt.find({a.stream, a.index});
    if (it == pictureAt.end()) continue;
    EXPECT_NEAR(a.ms, it->second, periodMs) << "sound " << a.index << " of stream " << a.stream;
  }
  return heardIn;
}

// The camera stamps pictures and sound of one moment alike, in its milliseconds (the SDK passes
// them on), 40 ms apart. Whatever came late or was held up, each recorded picture steps from the
// one before as its stamp does (within 1 ms), and the sound of a stamp lies within one sound frame
// (40 ms of G.711) of the picture of that stamp.
TEST_F(LiveRecordIntegration, PicturesKeepTheirStampsSpacingAndTheSoundBesideThem) {
  struct Case {
    const char* name;
    int firstKeyLateMs;   // the stream's first key frame, and the pictures queued behind it
    int loopHeldMs;       // each picture holds the video loop until this long after its arrival
  };
  const Case cases[] = {{"first key frame 30 ms late", 30, 0},
                        {"first key frame 120 ms late", 120, 0},
                        {"video loop held back 100 ms by a slow picture receiver", 0, 100}};
  constexpr int kFrames = 100, kPeriodMs = 40;
  constexpr uint32_t kBase = 123456789;
  const auto video = h264(kFrames, 10);
  const auto sound = testkit::encodeRampAudio(AV_CODECID_AUDIO_G711A, kFrames).frames;
  ASSERT_EQ(video.size(), static_cast<size_t>(kFrames));
  std::vector<std::vector<uint8_t>> pictures;
  for (auto& f : video) pictures.push_back(f.data);
  std::vector<std::vector<uint8_t>> sounds;
  for (auto& f : sound) sounds.emplace_back(f.begin(), f.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::SimCamera::Stamping stamping;
    stamping.base = kBase;
    stamping.stepMs = kPeriodMs;
    auto& sim = streaming(stamping, kFrames, 10, kPeriodMs);
    auto slow = std::make_shared<SlowPictures>(*lockstep, c.loopHeldMs);
    if (c.loopHeldMs > 0) camera->setM_pImageDelegate(slow);
    startVideo(sim);
    if (c.firstKeyLateMs > 0) {
      // Recording from the stream's first frame on.
      ASSERT_EQ(camera->startLocalRecord(), 0);
      sim.delayNextKeyFrame(c.firstKeyLateMs);
    } else {
      // Recording once the loop runs behind (the camera pauses for the start).
      lockstep->pauseAfterVideoFrames(15);
      lockstep->setPaused(false);
      ASSERT_TRUE(until([&] { return sim.videoFramesSent() >= 15; }));
      ASSERT_EQ(camera->startLocalRecord(), 0);
    }
    lockstep->pauseAfterVideoFrames(kFrames - 10);  // no picture sent twice
    lockstep->setPaused(false);
    const std::string path = camera->m_strCurrentLocalRecordFilePath;
    ASSERT_TRUE(until([&] { return sim.videoFramesSent() >= kFrames - 10; }));  // then paused
    camera->stopLocalRecord();
    const auto packets = packetsOf(path);
    ASSERT_EQ(packets.size(), 2u);
    // Each stream's time minus its stamp, for every recorded frame.
    std::vector<double> pictureLead, soundLead;
    std::string firstSteps;
    int previous = -1;
    double previousMs = 0;
    for (const auto& [ms, bytes] : packets[0]) {
      const int n = frameIndexOf(bytes, pictures);
      ASSERT_GE(n, 0) << "a picture not sent";
      if (previous >= 0) {
        EXPECT_NEAR(ms - previousMs, (n - previous) * kPeriodMs, 1.0) << "step to picture " << n;
        if (pictureLead.size() < 8) firstSteps += std::to_string(static_cast<int>(std::lround(ms - previousMs))) + " ";
      }
      previous = n;
      previousMs = ms;
      pictureLead.push_back(ms - n * kPeriodMs);
    }
    for (const auto& [ms, bytes] : packets[1]) {
      const int n = frameIndexOf(bytes, sounds);
      ASSERT_GE(n, 0) << "a sound not sent";
      soundLead.push_back(ms - n * kPeriodMs);
    }
    ASSERT_GE(pictureLead.size(), 20u);
    ASSERT_GE(soundLead.size(), 20u);
    const auto [vMin, vMax] = std::minmax_element(pictureLead.begin(), pictureLead.end());
    const auto [aMin, aMax] = std::minmax_element(soundLead.begin(), soundLead.end());
    std::printf("[ figures  ] %s: %zu pictures, first steps %sms, time minus stamp spread %.1f ms; "
                "sound minus pictures %.1f..%.1f ms\n",
                c.name, pictureLead.size(), firstSteps.c_str(), *vMax - *vMin, *aMin - *vMax, *aMax - *vMin);
    EXPECT_LE(*aMax - *vMin, 40.0);
    EXPECT_GE(*aMin - *vMax, -40.0);
    endCase();
  }
}

// The camera goes away twice while a recording runs and is back after the client's reconnect
// delay, its stamps starting again from 0 (then, with another camera, from 20 s) with each
// session. The file goes on after each gap at the time the frames arrive: pictures keep their
// steps, each sound lies within one sound frame (40 ms of G.711) of the picture of its stamp, and
// no sound of a later session is refused. The second session's first key frame comes 120 ms late,
// as a recording's first one may. The picture receivers get each session's own stamps.
TEST_F(LiveRecordIntegration, ARecordingGoesOnAcrossQuickReconnectsWhoseStampsStartAgain) {
  constexpr int kFrames = 50, kPeriodMs = 40, kSessions = 3, kGapMs = 1200;
  const auto video = h264(kFrames, 10);
  const auto sound = testkit::encodeRampAudio(AV_CODECID_AUDIO_G711A, kFrames).frames;
  std::vector<std::vector<uint8_t>> pictures, sounds;
  for (auto& f : video) pictures.push_back(f.data);
  for (auto& f : sound) sounds.emplace_back(f.begin(), f.end());
  // Frame n of a session stamped base + n x 40 ms.
  for (const uint32_t base : {0u, 20000u}) {
    SCOPED_TRACE("stamps from " + std::to_string(base));
    testkit::SimCamera::Stamping stamping;
    stamping.base = base;
    stamping.stepMs = kPeriodMs;
    auto& sim = streaming(stamping, kFrames, 10, kPeriodMs);
    auto times = std::make_shared<PictureTimes>();
    camera->setM_pImageDelegate(times);
    startVideo(sim);
    lockstep->pauseAfterVideoFrames(5);
    lockstep->setPaused(false);
    ASSERT_TRUE(until([&] { return sim.videoFramesSent() >= 5; }));
    ASSERT_EQ(camera->startLocalRecord(), 0);
    const std::string path = camera->m_strCurrentLocalRecordFilePath;
    for (int session = 0; session < kSessions; ++session) {
      if (session == 1) sim.delayNextKeyFrame(120);
      lockstep->pauseAfterVideoFrames(kFrames);
      lockstep->setPaused(false);
      ASSERT_TRUE(until([&] { return sim.videoFramesSent() >= kFrames && lockstep->caughtUp(sim); }));
      if (session == kSessions - 1) break;
      // The camera goes away with everything it sent taken; the client finds it again after its
      // reconnect delay and asks for video again.
      const size_t losses = rec->count("status 4"), onlines = rec->count("status 11");
      const size_t videoRequests = sim.requestsNamed("livestream.cgi").size();
      sim.dropSession();
      ASSERT_TRUE(until([&] { return rec->count("status 4") > losses; }));
      // The lost session's threads end (its sending thread's last step is part of the gap), so
      // only the new session's steps the camera's time.
      lockstep->setPaused(false);
      ASSERT_TRUE(until([&] { return sim.threadsRunning() == 0; }));
      lockstep->setPaused(true);
      ASSERT_TRUE(until([] { return fnd::MainQueue::main().pendingTimers() > 0; }));  // the reconnect
      lockstep->pass(kGapMs);
      advance(1);
      // The camera counts the frames of the new stream from 0 once it has taken the request.
      ASSERT_TRUE(until([&] {
        return rec->count("status 11") > onlines && sim.requestsNamed("livestream.cgi").size() > videoRequests &&
               sim.videoFramesSent() < kFrames;
      }));
    }
    camera->stopLocalRecord();
    EXPECT_EQ(filesIn(folder()).size(), 1u);
    const auto packets = packetsOf(path);
    ASSERT_EQ(packets.size(), 2u);
    // Each packet's session (a stream of the camera's) and index, in the file's order.
    const auto shown = framesByStream(packets[0], pictures);
    const auto heard = framesByStream(packets[1], sounds);
    ASSERT_FALSE(shown.empty());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(shown.back().stream, kSessions - 1);
    EXPECT_EQ(heard.back().stream, kSessions - 1);
    const auto pictureAt = expectStepsAndPauses(shown, kPeriodMs, kGapMs);
    auto heardIn = expectSoundBesideItsPictures(heard, pictureAt, kPeriodMs);
    for (int session = 1; session < kSessions; ++session)
      EXPECT_EQ(heardIn[session].size(), static_cast<size_t>(kFrames)) << session;
    const auto seen = times->all();
    ASSERT_GE(seen.size(), static_cast<size_t>(kSessions * kFrames - 10));
    for (int64_t t : seen) EXPECT_TRUE(t % kPeriodMs == 0 && t >= base && t < base + kFrames * kPeriodMs) << t;
    std::printf("[ figures  ] %zu pictures, %zu sounds over %.0f ms\n", shown.size(), heard.size(),
                shown.back().ms - shown.front().ms);
    endCase();
  }
}

TEST_F(LiveRecordIntegration, PicturesAndSoundShareOneTimeLineWhateverTheClocks) {
  struct Case {
    const char* name;
    testkit::SimCamera::Stamping stamping;
  };
  testkit::SimCamera::Stamping behind, ahead, own, seconds;
  behind.videoPhoneClock = ahead.videoPhoneClock = true;
  behind.audioCameraClock = ahead.audioCameraClock = true;
  behind.cameraClockOffsetMs = -5 * 3600 * 1000;
  ahead.cameraClockOffsetMs = 5 * 3600 * 1000;
  own.base = seconds.base = 123456789;
  own.stepMs = seconds.stepMs = 20;
  seconds.videoInSecondsFrame = 30;
  const std::vector<Case> cases = {{"camera clock 5 h behind", behind},
                                   {"camera clock 5 h ahead", ahead},
                                   {"both in the camera's milliseconds", own},
                                   {"one video frame in seconds", seconds}};
  constexpr int kFrames = 60;  // 1.2 s at 20 ms
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = streaming(c.stamping, kFrames, 10, 20);
    startVideo(sim);
    lockstep->setPaused(false);
    ASSERT_TRUE(until([&] { return sim.videoFramesSent() >= 5; }));
    ASSERT_EQ(camera->startLocalRecord(), 0);
    const std::string path = camera->m_strCurrentLocalRecordFilePath;
    const int from = sim.videoFramesSent();
    ASSERT_TRUE(until([&] { return sim.videoFramesSent() >= from + kFrames; }));
    camera->stopLocalRecord();
    camera->stopVideo();
    auto streams = readBack(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(filesIn(folder()).size(), 1u);
    const auto& v = streams[0];
    const auto& a = streams[1];
    ASSERT_GT(v.packets, kFrames / 2);
    ASSERT_GT(a.packets, kFrames / 2);
    // Each stream starts within 100 ms of the other, and the frames both hold last as long in
    // each (within 5 % and one frame: the first sound may belong to the second picture). Where
    // each file ends depends on which stream was further behind when the recording stopped.
    EXPECT_LT(std::abs(v.firstMs - a.firstMs), 100.0) << v.firstMs << " " << a.firstMs;
    const size_t both = std::min(v.ms.size(), a.ms.size());
    const double vd = v.ms[both - 1] - v.ms[0], ad = a.ms[both - 1] - a.ms[0];
    EXPECT_NEAR(vd, ad, 0.05 * std::max(vd, ad) + 20)
        << both << " frames; " << v.packets << " " << v.firstMs << ".." << v.lastMs << " / " << a.packets << " "
        << a.firstMs << ".." << a.lastMs;
    endCase();
  }
}

// A frame of 4 bytes with no start code comes through the stream callback after picture 60 while
// a recording runs (a damaged frame from the camera). The recorder refuses it and the file keeps
// every picture the camera sent, and opens.
TEST_F(LiveRecordIntegration, ADamagedFrameDuringARecordingLosesNothingElse) {
  constexpr int kPictures = 100, kPeriodMs = 40;
  testkit::SimCamera::Stamping stamping;
  stamping.base = 123456789;
  stamping.stepMs = kPeriodMs;
  auto& sim = streaming(stamping, kPictures + 1, 10, kPeriodMs);
  const auto video = h264(kPictures, 10);
  ASSERT_EQ(video.size(), static_cast<size_t>(kPictures));
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<testkit::SimCamera::MediaFrame> frames;
  for (int i = 0; i < kPictures; ++i) {
    const auto& f = video[static_cast<size_t>(i)];
    pictures.push_back(f.data);
    frames.push_back({std::vector<char>(f.data.begin(), f.data.end()), f.key});
    if (i + 1 == 60) frames.push_back({std::vector<char>{0x12, 0x34, 0x56, 0x78}, false});
  }
  sim.setVideoFrames(frames);
  startVideo(sim);
  ASSERT_EQ(camera->startLocalRecord(), 0);  // before the first frame: every picture is recorded
  const std::string path = camera->m_strCurrentLocalRecordFilePath;
  lockstep->pauseAfterVideoFrames(kPictures + 1);  // nothing sent twice
  lockstep->setPaused(false);
  ASSERT_TRUE(until([&] { return sim.videoFramesSent() >= kPictures + 1 && lockstep->caughtUp(sim); }));
  camera->stopLocalRecord();
  const auto packets = packetsOf(path);
  ASSERT_EQ(packets.size(), 2u) << "the file does not open";
  std::vector<int> recorded;
  for (const auto& p : packets[0]) recorded.push_back(frameIndexOf(p.second, pictures));
  std::vector<int> all(kPictures);
  for (int i = 0; i < kPictures; ++i) all[static_cast<size_t>(i)] = i;
  EXPECT_EQ(recorded, all);
  EXPECT_FALSE(packets[1].empty());
  endCase();
}

TEST_F(LiveRecordIntegration, StopsAndRestartsWhileFramesArrive) {
  testkit::SimCamera::Stamping stamping;
  stamping.videoPhoneClock = true;
  stamping.audioCameraClock = true;
  auto& sim = streaming(stamping, 40, 2, 20);
  startVideo(sim);
  lockstep->setPaused(false);
  ASSERT_TRUE(until([&] { return sim.videoFramesSent() >= 3; }));
  for (int i = 0; i < 20; ++i) {
    EXPECT_GE(camera->startLocalRecord(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + i % 4 * 10));
    if (i % 3 == 0) camera->reStartLocalRecordWhenTimeOut();
    EXPECT_EQ(camera->stopLocalRecord(), 0);
  }
  camera->stopVideo();
  for (auto& f : filesIn(folder())) {
    auto streams = readBack(f);
    EXPECT_FALSE(streams.empty()) << f;
  }
}

// Live video stopped and started again while a recording runs, over the P2P library: the
// simulated camera behind the P2P test peers on loopback, its stamps starting from 0 with each
// stream, one G.711 sound frame with each picture, on the camera's time.
struct Restart {
  const char* name;
  int stopAtMs;  // into the recording
  bool nvrChild;  // the pictures (no sound) of an NVR's child, restarted by the child
};

void PrintTo(const Restart& r, std::ostream* os) { *os << r.name; }

class LiveVideoRestart : public ::testing::TestWithParam<Restart> {
 protected:
  // The SDK's clock of the P2P world (its sleeps a tenth as long), with the stepped wall clock of
  // the pictures' stamps.
  class SdkClock : public sep2p::ScaledClock {
   public:
    explicit SdkClock(std::shared_ptr<Lockstep> l) : ScaledClock(10), lockstep_(std::move(l)) {}
    uint32_t wallClockMs() override { return static_cast<uint32_t>(lockstep_->wallClockMs()); }

   private:
    std::shared_ptr<Lockstep> lockstep_;
  };

  void TearDown() override {
    lockstep->release();
    if (viewer) {
      viewer->stopLocalRecord();
      viewer->stopVideo();
    }
    viewer.reset();
    camera.reset();
    world.reset();
    QVMCameraClock::set(nullptr);
    time.reset();
  }
  bool until(const std::function<bool()>& pred) {
    return fnd::MainQueue::main().runUntil(pred, std::chrono::duration_cast<std::chrono::milliseconds>(camtest::kPatience));
  }
  // Live video (with sound) asked for and under way at the camera, the camera still paused.
  void startVideo(testkit::SimCamera& sim, size_t times) {
    ASSERT_GE(viewer->startVideo(), 0);
    ASSERT_TRUE(sim.waitRequest("livestream.cgi", times));
    ASSERT_TRUE(sim.waitRequest("audiostream.cgi", times));
    ASSERT_TRUE(until([&] { return sim.sendsLiveVideo() && sim.sendsLiveAudio(); }));
  }
  // The camera sends up to `frames` pictures of the present stream; every frame taken then.
  void sendUpTo(testkit::SimCamera& sim, int frames) {
    lockstep->pauseAfterVideoFrames(frames);
    lockstep->setPaused(false);
    ASSERT_TRUE(until([&] { return sim.videoFramesSent() >= frames && lockstep->caughtUp(sim); }));
  }

  std::unique_ptr<fnd::VirtualTime> time = std::make_unique<fnd::VirtualTime>();
  const std::shared_ptr<Lockstep> lockstep = std::make_shared<Lockstep>();
  std::unique_ptr<camtest::P2PCameraWorld> world;
  std::shared_ptr<QVMCamera> camera, viewer;
};

// Live video is stopped 1 s (then 3 s) into a recording and started again 1 s later; the camera
// starts the new stream's stamps from 0. The file goes on after the pause at the time the new
// frames arrive: the pictures keep their steps, the gap is in the file, each sound lies within
// one sound frame (40 ms of G.711) of the picture of its stamp, and no sound frame is lost. An
// NVR child's restart starts its pictures again the same way.
TEST_P(LiveVideoRestart, ARecordingKeepsThePauseAndTheStepsWhenLiveVideoStartsAgain) {
  const Restart& row = GetParam();
  constexpr int kFrames = 150, kPeriodMs = 40, kFirst = 5, kAfter = 50, kGapMs = 1000;
  const auto video = h264(kFrames, 10);
  const auto sound = testkit::encodeRampAudio(AV_CODECID_AUDIO_G711A, kFrames).frames;
  std::vector<std::vector<uint8_t>> pictures, sounds;
  for (auto& f : video) pictures.push_back(f.data);
  for (auto& f : sound) sounds.emplace_back(f.begin(), f.end());
  testkit::SimCameraConfig cfg;
  cfg.did = "ABC-123456-XYZ";
  cfg.framePeriodMs = kPeriodMs;
  if (row.nvrChild) {
    cfg.devType = 1;
    cfg.maxChannel = 2;
  }
  world = std::make_unique<camtest::P2PCameraWorld>(cfg, "live-video-restart");
  QVMCameraClock::set(lockstep);
  sep2p::setClock(std::make_shared<SdkClock>(lockstep));
  auto& sim = world->sim();
  std::vector<testkit::SimCamera::MediaFrame> fs;
  for (auto& f : video) fs.push_back({std::vector<char>(f.data.begin(), f.data.end()), f.key});
  sim.setVideoFrames(fs);
  sim.setAudioFrames(sound);
  testkit::SimCamera::Stamping stamping;
  stamping.stepMs = kPeriodMs;
  sim.setStamping(stamping);
  sim.setWallClock([l = lockstep] { return l->wallClockMs(); });
  sim.setPacer([l = lockstep, &sim](int ms) { l->pace(sim, ms); });
  if (row.nvrChild) sim.setLiveChannels({1});
  camera = world->camera;
  ASSERT_EQ(camera->connect(), 0);
  ASSERT_TRUE(until([&] { return camera->IsConnectedOK() && camera->cameraType() != 0; }));
  viewer = camera;
  if (row.nvrChild) {
    ASSERT_TRUE(until([&] { return camera->getTheNVRCameraObjWitchChannel(1) != nullptr; }));
    viewer = camera->getTheNVRCameraObjWitchChannel(1);
  }
  lockstep->takeStreams(cfg.did, *camera);
  lockstep->watchRingOf(*viewer);
  startVideo(sim, 1);
  sendUpTo(sim, kFirst);
  ASSERT_EQ(viewer->startLocalRecord(), 0);
  const std::string path = viewer->m_strCurrentLocalRecordFilePath;
  const int stopAt = kFirst + row.stopAtMs / kPeriodMs;
  sendUpTo(sim, stopAt);
  viewer->stopVideo();
  lockstep->pass(kGapMs);
  startVideo(sim, 2);
  sendUpTo(sim, kAfter);
  viewer->stopLocalRecord();
  const auto packets = packetsOf(path);
  ASSERT_GE(packets.size(), row.nvrChild ? 1u : 2u);
  // Each packet's stream and index, in the file's order.
  const auto shown = framesByStream(packets[0], pictures);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().stream, 1);
  EXPECT_EQ(shown.back().index, kAfter - 1);
  const auto pictureAt = expectStepsAndPauses(shown, kPeriodMs, kGapMs);
  if (!row.nvrChild) {
    const auto heard = framesByStream(packets[1], sounds);
    ASSERT_FALSE(heard.empty());
    auto heardIn = expectSoundBesideItsPictures(heard, pictureAt, kPeriodMs);
    // Every sound from the file's first picture on, and every sound of the new stream.
    std::vector<int> first, second;
    for (int n = shown.front().index; n < stopAt; ++n) first.push_back(n);
    for (int n = 0; n < kAfter; ++n) second.push_back(n);
    std::vector<int> heardFirst;
    for (int n : heardIn[0])
      if (n >= shown.front().index) heardFirst.push_back(n);
    EXPECT_EQ(heardFirst, first);
    EXPECT_EQ(heardIn[1], second);
    std::printf("[ figures  ] %s: %zu pictures, %zu sounds over %.0f ms\n", row.name, shown.size(), heard.size(),
                shown.back().ms - shown.front().ms);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, LiveVideoRestart,
                         ::testing::Values(Restart{"StoppedOneSecondIn", 1000, false},
                                           Restart{"StoppedThreeSecondsIn", 3000, false},
                                           Restart{"NvrChildStoppedOneSecondIn", 1000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
