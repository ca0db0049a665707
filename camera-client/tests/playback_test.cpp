// Memory-card playback: the reply handlers on damaged and well-formed records, the playback
// stream's rules, the loops' pacing on a scripted client clock, the sound's wait for its
// picture, and the whole road against the simulated camera (days, files, start, pictures,
// progress, the end of the file, stop).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "camera-client/QVMCamera.h"
#include "camera-client/tests/camera_fixture.h"
#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"
#include "testkit/media/audio_fixture.h"
#include "testkit/media/h264_fixture.h"
#include "testkit/media/loopback_speaker.h"
#include "testkit/sanitizers.h"

namespace {

using namespace std::chrono_literals;

// The client clock under the test's hand: it stands still unless the test or a sleep moves it.
class ScriptedClock : public QVMCameraClock {
 public:
  int64_t nowMs() override { return now.load(); }
  int64_t wallClockMs() override { return wall.load(); }
  void sleepMs(int ms) override {
    slept += ms;
    now += ms;
  }
  std::atomic<int64_t> now{1000};
  std::atomic<int64_t> wall{0};
  std::atomic<int64_t> slept{0};
};

// Real time whose sleeps pass at once: paced loops run as fast as frames come.
class FastClock : public QVMCameraClock {
 public:
  int64_t nowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           skipped.load();
  }
  int64_t wallClockMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void sleepMs(int ms) override {
    skipped += ms;
    std::this_thread::yield();
  }
  std::atomic<int64_t> skipped{0};
};

struct ClockHold {
  explicit ClockHold(std::shared_ptr<QVMCameraClock> c) { QVMCameraClock::set(std::move(c)); }
  ~ClockHold() { QVMCameraClock::set(nullptr); }
};

std::vector<char> frame(uint32_t codec, int8_t type, uint32_t playbackId, int bytes, uint32_t stamp,
                        const std::vector<uint8_t>* data = nullptr) {
  ST_StreamHead h;
  std::memset(&h, 0, sizeof h);
  h.nCodecID = codec;
  h.nParameter = type;
  h.nLivePlayback = 1;
  h.nPlaybackID = playbackId;
  h.nTimestamp = stamp;
  if (data) bytes = static_cast<int>(data->size());
  h.nStreamDataLen = static_cast<uint32_t>(bytes);
  std::vector<char> f(sizeof h + static_cast<size_t>(bytes), 'x');
  std::memcpy(f.data(), &h, sizeof h);
  if (data && !data->empty()) std::memcpy(f.data() + sizeof h, data->data(), data->size());
  return f;
}

// Every playback call, as a line; pictures kept.
class PlaybackReceiver : public QVMCameraProtocol,
                         public QVMRemoteRecordPlayProtocol,
                         public QVMRemoteRecordPlayImageProtocol {
 public:
  bool answers(QVMCameraProtocol::Method) const override { return true; }
  bool answers(QVMRemoteRecordPlayProtocol::Method) const override { return true; }
  bool answers(QVMRemoteRecordPlayImageProtocol::Method) const override { return true; }

  void add(const std::string& line) {
    std::lock_guard<std::mutex> g(m);
    lines.push_back(line);
    ++added;
    cv.notify_all();
  }
  std::vector<std::string> all() {
    std::lock_guard<std::mutex> g(m);
    return lines;
  }
  std::vector<std::string> startingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& l : all())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // The condition reads the lines itself, so it runs without the lock; a line added meanwhile
  // is seen by its number, never lost while the wait was about to begin.
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds within = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::unique_lock<std::mutex> g(m);
    for (;;) {
      const uint64_t seen = added;
      g.unlock();
      const bool met = pred();
      g.lock();
      if (met) return true;
      if (!cv.wait_until(g, deadline, [&] { return added != seen; })) {
        g.unlock();
        return pred();
      }
    }
  }
  size_t count(const std::string& prefix) { return startingWith(prefix).size(); }

  static std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (auto& x : v) s += (s.empty() ? "" : ",") + x;
    return s;
  }

  void didReceiveTheGetRemoteRecordDaysByMonth(const std::string&, int type, int ym, const std::vector<std::string>& days,
                                               const std::string&) override {
    add("days " + std::to_string(ym) + " " + std::to_string(type) + " [" + join(days) + "]");
  }
  void QVMRemoteRecordPlayProtocol_didReceiveTheGetRemoteRecordDaysByMonth(const std::string&, int, int,
                                                                           const std::vector<std::string>&,
                                                                           const std::string&) override {
    add("remote days");
  }
  void didReceiveTheGetOneRemoteRecordFileInOneDay(const std::string&, const std::string& path,
                                                   const std::string& start, const std::string&, int length, int size,
                                                   int type, const std::string&, bool last) override {
    add("file " + path + " " + start + " " + std::to_string(length) + " " + std::to_string(size) + " " +
        std::to_string(type) + (last ? " last" : ""));
  }
  void QVMRemoteRecordPlayProtocol_didReceiveTheGetOneRemoteRecordFileInOneDay(const std::string&,
                                                                               const std::string& path,
                                                                               const std::string&, const std::string&,
                                                                               int, int, int, const std::string&,
                                                                               bool) override {
    add("remote file " + path);
  }
  void didReceiveTheGetRemoteRecordFilesInOneDay(const std::string&, int result, int total, int begin, int end,
                                                 const std::vector<std::shared_ptr<QVMRecordFileInfo>>& files) override {
    add("files " + std::to_string(result) + " " + std::to_string(total) + " " + std::to_string(begin) + ".." +
        std::to_string(end) + " n=" + std::to_string(files.size()));
  }
  void QVMRemoteRecordPlayProtocol_didReceiveTheGetRemoteRecordFilesInOneDay(
      const std::string&, int, int, int, int, const std::vector<std::shared_ptr<QVMRecordFileInfo>>&) override {
    add("remote files");
  }
  void didReceiveTheStartPlayRemoteRecordFile(const std::string&, int result, const std::string& path, int, int,
                                              int, int, int id, const std::string&, const std::string&) override {
    add("start " + std::to_string(result) + " " + path + " id " + std::to_string(id));
  }
  void QVMRemoteRecordPlayProtocol_didReceiveTheStartPlayRemoteRecordFile(const std::string&, int, const std::string&,
                                                                          int, int, int, int, int, const std::string&,
                                                                          const std::string&) override {
    add("remote start");
  }
  void QVMRemoteRecordPlayImageProtocol_didReceiveTheStartPlayRemoteRecordFile(const std::string&, int,
                                                                               const std::string&, int, int, int,
                                                                               int, int, const std::string&,
                                                                               const std::string&) override {
    add("image start");
  }
  void didReceiveTheStopPlayRemoteRecordFile(const std::string&, int result, const std::string& path,
                                             const std::string&) override {
    add("stop " + std::to_string(result) + " " + path);
  }
  void QVMRemoteRecordPlayProtocol_didReceiveTheStopPlayRemoteRecordFile(const std::string&, int, const std::string&,
                                                                         const std::string&) override {
    add("remote stop");
  }
  void QVMRemoteRecordPlayImageProtocol_didReceiveTheStopPlayRemoteRecordFile(const std::string&, int,
                                                                              const std::string&,
                                                                              const std::string&) override {
    add("image stop");
  }
  void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data(
      const uint8_t* data, int length, int, int64_t t, int progress, const std::string&, QVMCamera*) override {
    if (frameIndex) lastFrame = frameIndex(data, length);
    const int64_t at = clock ? clock->nowMs() : 0;
    add("h264 " + std::to_string(t) + " len " + std::to_string(length) + " p " + std::to_string(progress) + " at " +
        std::to_string(at));
  }
  void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
      const uint8_t* data, int length, int width, int height, uint32_t t, int progress, const std::string&,
      QVMCamera*) override {
    // A slow receiver shows the picture once it is done with it.
    if (const int ms = pictureMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    {
      std::lock_guard<std::mutex> g(m);
      pictures.push_back({std::vector<uint8_t>(data, data + length), width, height, t, progress,
                          std::chrono::steady_clock::now(), lastFrame});
    }
    add("yuv " + std::to_string(t));
    if (onPicture) onPicture();
  }
  void QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data(
      const uint8_t*, uint64_t, int, int64_t t, int progress, const std::string&, QVMCamera*) override {
    add("remote h264 " + std::to_string(t) + " p " + std::to_string(progress));
  }
  void QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
      const uint8_t*, uint64_t, int, int, uint32_t t, int progress, const std::string&, QVMCamera*) override {
    add("remote yuv " + std::to_string(t) + " p " + std::to_string(progress));
  }
  void QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(const ui::ImagePtr&, int64_t t,
                                                                                 int progress, const std::string&,
                                                                                 QVMCamera*) override {
    add("remote jpeg " + std::to_string(t) + " p " + std::to_string(progress));
  }
  void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(const ui::ImagePtr&,
                                                                                      int64_t t, int,
                                                                                      const std::string&,
                                                                                      QVMCamera*) override {
    add("image jpeg " + std::to_string(t));
  }
  void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackDataFinishedWithTimestamp(
      int64_t t, int progress, const std::string&, QVMCamera*) override {
    add("finished " + std::to_string(t) + " p " + std::to_string(progress));
  }

  struct Picture {
    std::vector<uint8_t> yuv;
    int width, height;
    uint32_t stamp;
    int progress;
    std::chrono::steady_clock::time_point shown;
    int frame;  // the file's frame, when the test tells frames apart (frameIndex), else -1
  };
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> lines;
  uint64_t added = 0;
  std::vector<Picture> pictures;
  std::shared_ptr<QVMCameraClock> clock;
  // How long the receiver takes over each picture (a phone that decodes and shows slowly).
  std::atomic<int> pictureMs{0};
  // Set before a playback starts: which frame of the file the undecoded bytes are (-1 none), and
  // what the receiver does once it has a picture (on the video loop's thread).
  std::function<int(const uint8_t*, int)> frameIndex;
  std::function<void()> onPicture;
  int lastFrame = -1;  // the video loop's thread only
};

QVMCameraMessage message(uint32_t code, const void* record, size_t size) {
  QVMCameraMessage m;
  m.code = code;
  m.size = static_cast<uint32_t>(size);
  const char* p = static_cast<const char*>(record);
  m.payload.assign(p, p + size);
  return m;
}

// ---- reply handlers, fed by hand ----

class PlaybackReplies : public ::testing::Test {
 protected:
  void SetUp() override {
    camera = QVMCamera::create();
    camera->setM_sDID("VIEW-000001-ABCDE");
    receiver = std::make_shared<PlaybackReceiver>();
    camera->setDelegate(receiver);
    camera->setM_pRemoteRecordDelegate(receiver);
    camera->setM_pRemoteRecordPlaybackImageDelegate(receiver);
  }
  void days(const std::string& text, size_t size = sizeof(MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP)) {
    MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP r;
    std::memset(&r, 0, sizeof r);
    r.nYearMon = 202612;
    r.nRecType = 3;
    std::memcpy(r.chDay, text.data(), std::min(text.size(), sizeof r.chDay));
    auto m = message(SEP2P_MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP, &r, size);
    camera->dealTheReceivedMsg(&m);
  }
  std::shared_ptr<QVMCamera> camera;
  std::shared_ptr<PlaybackReceiver> receiver;
};

TEST_F(PlaybackReplies, DaysComeAsFlagsOrAsAList) {
  struct Case {
    std::string text;
    size_t size;
    std::string expected;  // "" for no call
  };
  const std::string full(128, '1');  // a text filling its field with no zero byte
  const std::vector<Case> cases = {
      {"0000000000100000000001000000001", 144, "days 202612 3 [11,22,31]"},
      {"1", 144, "days 202612 3 [1]"},
      {"3,15,28", 144, "days 202612 3 [3,15,28]"},
      {"10", 144, "days 202612 3 [10]"},
      {"5,,7", 144, "days 202612 3 [5,,7]"},
      {"0000000000000000000000000000000", 144, ""},  // flags, none set
      {"", 144, ""},
      {"3,15", 143, ""},  // the record cut short
  };
  for (const auto& c : cases) {
    receiver->lines.clear();
    days(c.text, c.size);
    auto got = receiver->startingWith("days");
    if (c.expected.empty()) {
      EXPECT_TRUE(got.empty()) << c.text;
      EXPECT_EQ(receiver->count("remote days"), 0u) << c.text;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.text;
      EXPECT_EQ(got[0], c.expected);
      EXPECT_EQ(receiver->all(), (std::vector<std::string>{c.expected, "remote days"}));
    }
  }
  // A field of flags without its zero byte: the month's 31 days, no more.
  receiver->lines.clear();
  days(full);
  ASSERT_EQ(receiver->count("days"), 1u);
  EXPECT_EQ(receiver->startingWith("days")[0].size(), std::string("days 202612 3 [").size() + 31 * 3 - 1 + 1);
}

// Files reply: head, then 200-byte entries.
std::vector<char> filesReply(int result, int total, int begin, int end, int held, bool terminated = true) {
  MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP head;
  std::memset(&head, 0, sizeof head);
  head.nResult = result;
  head.nFileTotalCount = total;
  head.nBeginNoOfThisTime = begin;
  head.nEndNoOfThisTime = end;
  std::vector<char> b(sizeof head + static_cast<size_t>(held) * sizeof(SEP2P_RESULT_REC_FILE_INFO));
  std::memcpy(b.data(), &head, sizeof head);
  for (int i = 0; i < held; ++i) {
    SEP2P_RESULT_REC_FILE_INFO e;
    std::memset(&e, terminated ? 0 : 'z', sizeof e);
    std::snprintf(e.chStartTime, sizeof e.chStartTime, "2026-12-12 08:%02d:00", i);
    std::snprintf(e.chFilePath, sizeof e.chFilePath, "/sd/%d.h264", i);
    if (!terminated) {
      e.chStartTime[std::strlen(e.chStartTime)] = 'z';
      e.chFilePath[std::strlen(e.chFilePath)] = 'z';
    }
    e.nRecType = static_cast<uint8_t>(i == 0 ? 0xFF : 2);
    e.nTimeLen = 60;
    e.nFileSize = 1000u + static_cast<uint32_t>(i);
    std::memcpy(b.data() + sizeof head + static_cast<size_t>(i) * sizeof e, &e, sizeof e);
  }
  return b;
}

TEST_F(PlaybackReplies, FilesAreReadAsFarAsTheReplyHoldsThem) {
  struct Case {
    const char* name;
    std::vector<char> reply;
    size_t entries;
    size_t last;  // entries marked last
    std::string summary;
  };
  auto cut = filesReply(0, 3, 0, 2, 3);
  cut.resize(cut.size() - 1);  // the third entry one byte short
  const std::vector<Case> cases = {
      {"all of ten", filesReply(0, 10, 0, 9, 10), 10, 10, "files 0 10 0..9 n=10"},
      {"ten of 25", filesReply(0, 25, 0, 9, 10), 10, 0, "files 0 25 0..9 n=10"},
      {"promises more than held", filesReply(0, 25, 0, 9, 3), 3, 0, "files 0 25 0..9 n=3"},
      {"last entry cut", cut, 2, 2, "files 0 3 0..2 n=2"},
      {"negative range", filesReply(0, 5, 4, 1, 2), 0, 0, "files 0 5 4..1 n=0"},
      {"huge range", filesReply(0, 5, -2147483647 - 1, 2147483647, 1), 1, 0,
       "files 0 5 -2147483648..2147483647 n=1"},
      {"none", filesReply(-1, 0, 0, -1, 0), 0, 0, "files -1 0 0..-1 n=0"},
  };
  for (const auto& c : cases) {
    receiver->lines.clear();
    camera->dealTheGetRemoteRecordFilesByDayResp(c.reply.data(), static_cast<uint32_t>(c.reply.size()));
    auto files = receiver->startingWith("file ");
    EXPECT_EQ(files.size(), c.entries) << c.name;
    EXPECT_EQ(receiver->count("remote file "), c.entries) << c.name;
    size_t last = 0;
    for (auto& f : files) last += f.find(" last") != std::string::npos;
    EXPECT_EQ(last, c.last) << c.name;
    EXPECT_EQ(receiver->startingWith("files"), (std::vector<std::string>{c.summary})) << c.name;
    EXPECT_EQ(receiver->all().back(), "remote files") << c.name;
  }
  // Fields: the type a signed byte, the texts as sent.
  receiver->lines.clear();
  auto one = filesReply(0, 1, 0, 0, 1);
  camera->dealTheGetRemoteRecordFilesByDayResp(one.data(), static_cast<uint32_t>(one.size()));
  EXPECT_EQ(receiver->startingWith("file ")[0], "file /sd/0.h264 2026-12-12 08:00:00 60 1000 -1 last");
  // Texts without their zero byte end with their fields.
  receiver->lines.clear();
  auto open = filesReply(0, 1, 0, 0, 1, false);
  camera->dealTheGetRemoteRecordFilesByDayResp(open.data(), static_cast<uint32_t>(open.size()));
  auto f = receiver->startingWith("file ");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_NE(f[0].find("/sd/0.h264z" + std::string(120 - 11, 'z') + " "), std::string::npos);
  // A head cut short is no reply.
  receiver->lines.clear();
  camera->dealTheGetRemoteRecordFilesByDayResp(one.data(), 23);
  camera->dealTheGetRemoteRecordFilesByDayResp(nullptr, 0);
  EXPECT_TRUE(receiver->all().empty());
}

TEST_F(PlaybackReplies, StartAndStopRepliesReachEveryReceiverAndKeepThePlayback) {
  MSG_START_PLAY_REC_FILE_RESP r;
  std::memset(&r, 0, sizeof r);
  r.nResult = 0;
  r.nTimeLen = 60;
  r.nPlaybackID = 9;
  std::memset(r.chFilePath, 'p', sizeof r.chFilePath);  // no zero byte
  auto m = message(SEP2P_MSG_START_PLAY_REC_FILE_RESP, &r, sizeof r);
  camera->dealTheReceivedMsg(&m);
  const std::string path(120, 'p');
  EXPECT_EQ(receiver->all(), (std::vector<std::string>{"start 0 " + path + " id 9", "remote start", "image start"}));
  EXPECT_EQ(camera->m_nCurrentPlaybackID.load(), 9u);
  auto info = camera->currentRemoteRecordPlayInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->m_nPlaybackID, 9);
  EXPECT_EQ(info->m_nTimeLen_sec, 60);
  // A record cut short changes nothing.
  receiver->lines.clear();
  r.nPlaybackID = 10;
  auto shortStart = message(SEP2P_MSG_START_PLAY_REC_FILE_RESP, &r, sizeof r - 1);
  camera->dealTheReceivedMsg(&shortStart);
  EXPECT_TRUE(receiver->all().empty());
  EXPECT_EQ(camera->m_nCurrentPlaybackID.load(), 9u);

  MSG_STOP_PLAY_REC_FILE_RESP s;
  std::memset(&s, 0, sizeof s);
  s.nResult = -1;
  std::strcpy(s.chFilePath, "/sd/a.h264");
  auto stop = message(SEP2P_MSG_STOP_PLAY_REC_FILE_RESP, &s, sizeof s);
  camera->dealTheReceivedMsg(&stop);
  EXPECT_EQ(receiver->all(), (std::vector<std::string>{"stop -1 /sd/a.h264", "remote stop", "image stop"}));
}

// ---- the playback stream and the loops ----

TEST_F(PlaybackReplies, FramesOfAnotherPlaybackOrWithoutALoopAreNotStored) {
  camera->m_nCurrentPlaybackID = 8;
  auto video = frame(AV_CODECID_VIDEO_H264, 0, 8, 10, 0);
  auto old = frame(AV_CODECID_VIDEO_H264, 0, 7, 10, 0);
  auto audio = frame(AV_CODECID_AUDIO_G711A, 2, 8, 10, 0);
  auto oldAudio = frame(AV_CODECID_AUDIO_G711A, 2, 7, 10, 0);
  EXPECT_EQ(camera->dealWithTheSDCardVideoStreamCallbackResult(old.data(), old.size()), 0);
  EXPECT_EQ(camera->dealWithTheSDCardVideoStreamCallbackResult(video.data(), video.size()), -1);
  EXPECT_EQ(camera->dealWithTheSDCardAudioStreamCallbackResult(oldAudio.data(), oldAudio.size()), 0);
  EXPECT_EQ(camera->dealWithTheSDCardAudioStreamCallbackResult(audio.data(), audio.size()), -1);
  ASSERT_TRUE(camera->m_pRemoteRecordPlayBackVideoBuf->Create(1000));
  camera->m_bRemoteRecordVideoPlayThreadRuning = 1;  // no loop: the ring keeps what is stored
  EXPECT_EQ(camera->dealWithTheSDCardVideoStreamCallbackResult(old.data(), old.size()), 0);
  EXPECT_EQ(camera->m_pRemoteRecordPlayBackVideoBuf->GetStock(), 0);
  EXPECT_EQ(camera->dealWithTheSDCardVideoStreamCallbackResult(video.data(), video.size()), 0);
  EXPECT_EQ(camera->m_pRemoteRecordPlayBackVideoBuf->GetStock(), 34);
  // The SDK's buffer keeps its head.
  ST_StreamHead h;
  std::memcpy(&h, video.data(), sizeof h);
  EXPECT_EQ(h.nPlaybackID, 8u);
  camera->m_bRemoteRecordVideoPlayThreadRuning = 0;
}

TEST_F(PlaybackReplies, VideoIsPacedByItsStampsOnTheClientClock) {
  auto clock = std::make_shared<ScriptedClock>();
  ClockHold hold(clock);
  receiver->clock = clock;
  camera->m_nCurrentPlaybackID = 5;
  ASSERT_EQ(camera->startPlayRemoteRecordVideoThread(), 1);
  EXPECT_EQ(camera->startPlayRemoteRecordVideoThread(), -1);
  auto route = [&](std::vector<char> f) {
    camera->dealWithTheStreamCallbackResult(f.data(), static_cast<uint32_t>(f.size()));
  };
  auto h264 = [&](size_t n) { return receiver->waitFor([&] { return receiver->count("h264") >= n; }); };
  route(frame(AV_CODECID_VIDEO_H264, 0, 5, 10, 0));
  ASSERT_TRUE(h264(1));
  clock->now = 1100;  // 100 ms later, a frame stamped 500 ms after the first: held 400 ms
  route(frame(AV_CODECID_VIDEO_H264, 1, 5, 10, 500));
  ASSERT_TRUE(h264(2));
  clock->now = 1600;  // a lead of 2,400 ms: handed on at once
  route(frame(AV_CODECID_VIDEO_H264, 1, 5, 10, 3000));
  ASSERT_TRUE(h264(3));
  route(frame(AV_CODECID_VIDEO_H264, 1, 5, 0, 3040));  // the end of the file
  ASSERT_TRUE(receiver->waitFor([&] { return receiver->count("finished") == 1; }));
  ASSERT_TRUE(h264(4));
  EXPECT_EQ(receiver->startingWith("h264"),
            (std::vector<std::string>{"h264 0 len 10 p 0 at 1000", "h264 500 len 10 p 0 at 1500",
                                      "h264 3000 len 10 p 3 at 1600", "h264 3040 len 0 p 3 at 1600"}));
  EXPECT_EQ(receiver->startingWith("finished"), (std::vector<std::string>{"finished 3040 p 3"}));
  // The playback delegate gets the same progress with its pictures.
  EXPECT_EQ(receiver->startingWith("remote h264"),
            (std::vector<std::string>{"remote h264 0 p 0", "remote h264 500 p 0", "remote h264 3000 p 3",
                                      "remote h264 3040 p 3"}));
  EXPECT_EQ(clock->slept.load(), 400);
  EXPECT_EQ(camera->m_nFirstFrameDeviceTime_video.load(), 3040u);
  EXPECT_EQ(camera->stopPlayRemoteRecordVideoThread(), 1);
  EXPECT_EQ(camera->getRemoteSDCardVideoStatus(), 0);
}

// Decoded pictures reach the playback delegate with the file's progress in whole seconds.
TEST_F(PlaybackReplies, DecodedPicturesGiveThePlaybackDelegateTheirProgress) {
  auto clock = std::make_shared<ScriptedClock>();
  ClockHold hold(clock);
  receiver->clock = clock;
  se_media_test::H264StreamOptions o;
  o.frames = 1;
  auto video = se_media_test::encodeH264(o);
  ASSERT_EQ(video.size(), 1u);
  camera->m_nCurrentPlaybackID = 5;
  ASSERT_EQ(camera->startPlayRemoteRecordVideoThread(), 1);
  auto route = [&](std::vector<char> f) {
    camera->dealWithTheStreamCallbackResult(f.data(), static_cast<uint32_t>(f.size()));
  };
  route(frame(AV_CODECID_VIDEO_H264, 0, 5, 0, 0, &video[0].data));
  route(frame(AV_CODECID_VIDEO_H264, 0, 5, 0, 3000, &video[0].data));  // a lead of 3 s: at once
  ASSERT_TRUE(receiver->waitFor([&] { return receiver->count("remote yuv") == 2; }));
  EXPECT_EQ(receiver->startingWith("remote yuv"), (std::vector<std::string>{"remote yuv 0 p 0", "remote yuv 3000 p 3"}));
  EXPECT_EQ(camera->stopPlayRemoteRecordVideoThread(), 1);
}

// Sound waits for the first picture, and a stop ends that wait.
TEST_F(PlaybackReplies, SoundWaitsForThePictureAndAStopEndsTheWait) {
  testkit::LoopbackSpeaker speaker(8000);
  if (!speaker.ok()) GTEST_SKIP() << "no OpenAL loopback device";
  speaker.install();
  se_media_test::H264StreamOptions o;
  o.frames = 1;
  auto video = se_media_test::encodeH264(o);
  ASSERT_EQ(video.size(), 1u);
  auto audio = testkit::encodeRampAudio(AV_CODECID_AUDIO_G711A, 5);
  camera->m_nCurrentPlaybackID = 5;
  auto route = [&](std::vector<char> f) {
    camera->dealWithTheStreamCallbackResult(f.data(), static_cast<uint32_t>(f.size()));
  };
  auto routeAudio = [&] {
    for (size_t i = 0; i < audio.frames.size(); ++i) {
      std::vector<uint8_t> bytes(audio.frames[i].begin(), audio.frames[i].end());
      route(frame(AV_CODECID_AUDIO_G711A, 2, 5, 0, static_cast<uint32_t>(i * 40), &bytes));
    }
  };
  const int stored = static_cast<int>(audio.frames.size() * (24 + audio.frames[0].size()));
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(camera->startPlayRemoteRecordVideoThread(), 1);
    ASSERT_EQ(camera->startPlayRemoteRecordAuidoThread(), 1);
    EXPECT_EQ(camera->getRemoteSDCardAudioStatus(), 1);
    routeAudio();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(camera->m_pRemoteRecordPlayBackAudioBuf->GetStock(), stored) << "no sound before a picture";
    if (run == 1) {
      route(frame(AV_CODECID_VIDEO_H264, 0, 5, 0, 0, &video[0].data));
      ASSERT_TRUE(receiver->waitFor([&] { return receiver->count("yuv") == 1; }));
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (camera->m_pRemoteRecordPlayBackAudioBuf->GetStock() == stored && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
      EXPECT_LT(camera->m_pRemoteRecordPlayBackAudioBuf->GetStock(), stored) << "the first sound frame follows its picture";
    }
    // Returns: neither wait of the sound loop outlives the stop.
    EXPECT_EQ(camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream(), 1);
    EXPECT_EQ(camera->getRemoteSDCardVideoStatus(), 0);
    EXPECT_EQ(camera->getRemoteSDCardAudioStatus(), 0);
  }
}

// Sound waits until its picture was handed on, not only taken for decoding: while a receiver
// (or the decoder) is busy with a picture, the sound of its time stays in the ring.
TEST_F(PlaybackReplies, SoundWaitsUntilItsPictureIsHandedOn) {
  testkit::LoopbackSpeaker speaker(8000);
  if (!speaker.ok()) GTEST_SKIP() << "no OpenAL loopback device";
  speaker.install();
  struct SlowReceiver : PlaybackReceiver {
    void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
        const uint8_t* data, int length, int width, int height, uint32_t t, int progress, const std::string& did,
        QVMCamera* camera) override {
      PlaybackReceiver::QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
          data, length, width, height, t, progress, did, camera);
      if (t != 40) return;
      std::unique_lock<std::mutex> g(gate);
      opened.wait(g, [&] { return released; });
    }
    std::mutex gate;
    std::condition_variable opened;
    bool released = false;
  };
  auto slow = std::make_shared<SlowReceiver>();
  camera->setM_pRemoteRecordPlaybackImageDelegate(slow);
  se_media_test::H264StreamOptions o;
  o.frames = 2;
  auto video = se_media_test::encodeH264(o);
  ASSERT_EQ(video.size(), 2u);
  auto audio = testkit::encodeRampAudio(AV_CODECID_AUDIO_G711A, 2);
  camera->m_nCurrentPlaybackID = 5;
  ASSERT_EQ(camera->startPlayRemoteRecordVideoThread(), 1);
  ASSERT_EQ(camera->startPlayRemoteRecordAuidoThread(), 1);
  auto& ring = *camera->m_pRemoteRecordPlayBackAudioBuf;
  const int oneSound = static_cast<int>(24 + audio.frames[1].size());
  for (uint32_t i = 0; i < 2; ++i) {
    auto picture = frame(AV_CODECID_VIDEO_H264, i == 0 ? 0 : 1, 5, 0, i * 40, &video[i].data);
    std::vector<uint8_t> bytes(audio.frames[i].begin(), audio.frames[i].end());
    auto sound = frame(AV_CODECID_AUDIO_G711A, 2, 5, 0, i * 40, &bytes);
    camera->dealWithTheStreamCallbackResult(picture.data(), static_cast<uint32_t>(picture.size()));
    camera->dealWithTheStreamCallbackResult(sound.data(), static_cast<uint32_t>(sound.size()));
  }
  // The second picture is with the receiver; the first sound has gone to the player.
  ASSERT_TRUE(slow->waitFor([&] { return slow->count("yuv 40") == 1; }));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ring.GetStock() > oneSound && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(ring.GetStock(), oneSound);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ring.GetStock(), oneSound) << "the sound went before its picture was handed on";
  {
    std::lock_guard<std::mutex> g(slow->gate);
    slow->released = true;
  }
  slow->opened.notify_all();
  while (ring.GetStock() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(ring.GetStock(), 0) << "the sound follows its picture";
  EXPECT_EQ(camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream(), 1);
}

// A real 16 x 16 JPEG whose frame header claims width x height.
std::vector<uint8_t> jpegClaiming(int width, int height) {
  auto bytes = ui::Image::imageWithColor(ui::Color{0, 1, 0, 1}, {16, 16})->jpegData(0.9);
  for (size_t i = 2; i + 8 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      bytes[i + 5] = static_cast<uint8_t>(height >> 8);
      bytes[i + 6] = static_cast<uint8_t>(height);
      bytes[i + 7] = static_cast<uint8_t>(width >> 8);
      bytes[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return bytes;
}

TEST_F(PlaybackReplies, APictureLargerThanAnyCameraSendsIsDroppedUnannounced) {
  camera->m_nCurrentPlaybackID = 5;
  ASSERT_EQ(camera->startPlayRemoteRecordVideoThread(), 1);
  auto route = [&](std::vector<char> f) {
    camera->dealWithTheStreamCallbackResult(f.data(), static_cast<uint32_t>(f.size()));
  };
  auto honest = ui::Image::imageWithColor(ui::Color{0, 0, 1, 1}, {64, 48})->jpegData(0.9);
  auto forged = jpegClaiming(2305, 1296);
  route(frame(AV_CODECID_VIDEO_MJPEG, 0, 5, 0, 0, &honest));
  route(frame(AV_CODECID_VIDEO_MJPEG, 0, 5, 0, 40, &forged));
  route(frame(AV_CODECID_VIDEO_MJPEG, 0, 5, 0, 80, &honest));
  route(frame(AV_CODECID_VIDEO_MJPEG, 0, 5, 0, 120));  // the end of the file
  ASSERT_TRUE(receiver->waitFor([&] { return receiver->count("finished") == 1; }));
  // The image receiver hears of each picture after the playback receiver: wait for both.
  ASSERT_TRUE(receiver->waitFor(
      [&] { return receiver->count("remote jpeg") == 3 && receiver->count("image jpeg") == 3; }));
  EXPECT_EQ(receiver->startingWith("remote jpeg"),
            (std::vector<std::string>{"remote jpeg 0 p 0", "remote jpeg 80 p 0", "remote jpeg 120 p 0"}));
  EXPECT_EQ(receiver->startingWith("image jpeg"), (std::vector<std::string>{"image jpeg 0", "image jpeg 80",
                                                                            "image jpeg 120"}));
  EXPECT_EQ(camera->stopPlayRemoteRecordVideoThread(), 1);
}

// A player kept from before (a loop stopped on its own thread keeps it) is opened again by the
// next start, at the camera's rate.
TEST_F(PlaybackReplies, EverySoundStartOpensThePlayerAtTheCamerasRate) {
  testkit::LoopbackSpeaker speaker(8000);
  if (!speaker.ok()) GTEST_SKIP() << "no OpenAL loopback device";
  speaker.install();
  camera->m_pRemoteRecordAudioPlayer = std::make_unique<QVMOpenALPlayer>();
  ASSERT_TRUE(camera->m_pRemoteRecordAudioPlayer->initOpenAL(0x1101, 44100));
  ASSERT_EQ(camera->startPlayRemoteRecordAuidoThread(), 1);
  ASSERT_NE(camera->m_pRemoteRecordAudioPlayer, nullptr);
  EXPECT_EQ(camera->m_pRemoteRecordAudioPlayer->sampleRate, 8000);  // a camera of no known family
  EXPECT_TRUE(camera->m_pRemoteRecordAudioPlayer->isOpen());
  EXPECT_EQ(camera->stopPlayRemoteRecordAudioThread(), 1);
}

// ---- the whole road against the simulated camera ----

class PlaybackRoadIntegration : public camtest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    // The SDK's idle reads wait 100 ms between polls: shortened, so a reply is read before the
    // frames the camera sends after it.
    CameraTest::clock->setDivisor(20);
    QVMCameraClock::set(clock);
    receiver = std::make_shared<PlaybackReceiver>();
    camera->setDelegate(receiver);
    camera->setM_pRemoteRecordPlaybackImageDelegate(receiver);
    // The screen starts the loops on an accepted start; here at once, on the reply's thread.
    starter = std::make_shared<Starter>();
    starter->camera = camera.get();
    camera->setM_pRemoteRecordDelegate(starter);
  }
  void TearDown() override {
    camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
    CameraTest::TearDown();
    QVMCameraClock::set(nullptr);
  }
  struct Starter : QVMRemoteRecordPlayProtocol {
    bool answers(Method m) const override {
      return m == Method::QVMRemoteRecordPlayProtocol_didReceiveTheStartPlayRemoteRecordFile;
    }
    void QVMRemoteRecordPlayProtocol_didReceiveTheStartPlayRemoteRecordFile(const std::string&, int, const std::string&,
                                                                            int, int, int, int, int,
                                                                            const std::string&,
                                                                            const std::string&) override {
      camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
      camera->startPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
    }
    QVMCamera* camera = nullptr;
  };
  testkit::SimCamera& online(testkit::SimCameraConfig cfg) {
    auto& sim = addCamera(cfg);
    target(cfg.did);
    EXPECT_TRUE(connectOnline());
    EXPECT_TRUE(until([&] { return camera->cameraType() != 0; }));
    return sim;
  }
  bool waitLine(const std::string& prefix, size_t n = 1) {
    return receiver->waitFor([&] { return receiver->count(prefix) >= n; }, 30s);
  }
  std::shared_ptr<FastClock> clock = std::make_shared<FastClock>();
  std::shared_ptr<PlaybackReceiver> receiver;
  std::shared_ptr<Starter> starter;
};

TEST_F(PlaybackRoadIntegration, BrowsesPlaysAndStopsAFileOfTheCard) {
  testkit::LoopbackSpeaker speaker(8000);
  if (speaker.ok()) speaker.install();
  auto cfg = camtest::cameraConfig();
  cfg.playbackFrames = 50;
  se_media_test::H264StreamOptions o;
  o.frames = 50;
  o.keyInterval = 10;
  auto video = se_media_test::encodeH264(o);
  ASSERT_EQ(video.size(), 50u);
  auto& sim = online(cfg);
  std::vector<testkit::SimCamera::MediaFrame> frames;
  for (auto& f : video) frames.push_back({std::vector<char>(f.data.begin(), f.data.end()), f.key});
  sim.setVideoFrames(frames);
  sim.setAudioFrames(testkit::encodeRampAudio(AV_CODECID_AUDIO_G711A, 50).frames);

  // Days: flags by default, then a list; the month form asks for type 1.
  ASSERT_EQ(camera->getAllRemoteRecordDays(202612), 0);
  ASSERT_TRUE(waitLine("days"));
  sim.setRecordDays("3,15");
  ASSERT_EQ(camera->getAllRemoteRecordDayByMonthWithYear(2026, 12), 0);
  ASSERT_TRUE(waitLine("days", 2));
  EXPECT_EQ(receiver->startingWith("days"),
            (std::vector<std::string>{"days 202612 3 [11,22,31]", "days 202612 1 [3,15]"}));
  // Files: a list promising twelve entries and holding two.
  testkit::SimCamera::RecordFileList list;
  list.total = 12;
  list.begin = 0;
  list.end = 11;
  list.files = {{"2026-12-12 08:00:00", "2026-12-12 08:01:00", "/sd/20261212/080000.h264", 2, 60, 900},
                {"2026-12-12 09:00:00", "2026-12-12 09:02:00", "/sd/20261212/090000.h264", 1, 120, 1800}};
  sim.setRecordFiles(list);
  ASSERT_EQ(camera->getAllRemoteAllTypeRecordFilesByDayWithYearMonthDay(20261212), 0);
  ASSERT_TRUE(waitLine("files"));
  EXPECT_EQ(receiver->startingWith("file "),
            (std::vector<std::string>{"file /sd/20261212/080000.h264 2026-12-12 08:00:00 60 900 2",
                                      "file /sd/20261212/090000.h264 2026-12-12 09:00:00 120 1800 1"}));
  EXPECT_TRUE(sim.waitRequest("get_recfile_list.cgi?ymd=20261212&rectype=3&bno=0&eno=0&"));

  // Play: pictures of the fixture, progress in seconds, the end of the file.
  ASSERT_EQ(camera->startPlayRemoteRecordFile("/sd/20261212/080000.h264"), 0);
  ASSERT_TRUE(waitLine("finished"));
  EXPECT_EQ(receiver->startingWith("start"), (std::vector<std::string>{"start 0 /sd/20261212/080000.h264 id 7"}));
  EXPECT_EQ(receiver->startingWith("finished"), (std::vector<std::string>{"finished 2000 p 2"}));
  std::vector<PlaybackReceiver::Picture> pictures;
  {
    std::lock_guard<std::mutex> g(receiver->m);
    pictures = receiver->pictures;
  }
  ASSERT_GE(pictures.size(), 40u);
  EXPECT_EQ(pictures.front().stamp, 0u);
  for (auto& p : pictures) {
    const int index = static_cast<int>(p.stamp / 40);
    EXPECT_EQ(p.width, o.width);
    EXPECT_EQ(p.height, o.height);
    EXPECT_EQ(p.progress, static_cast<int>(p.stamp / 1000));
    auto source = se_media_test::sourcePicture(o.width, o.height, index);
    ASSERT_EQ(p.yuv.size(), source.size());
    EXPECT_GE(se_media_test::psnr(source, p.yuv.data(), p.yuv.size()), 30.0) << "frame " << index;
  }
  if (speaker.ok()) {
    // The sound was handed to the player.
    auto played = speaker.render(8000);
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](int16_t v) { return v != 0; }));
  }

  // Stop: the loops end, the camera is told and its answer passed on.
  EXPECT_EQ(camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream(), 1);
  EXPECT_EQ(camera->getRemoteSDCardVideoStatus(), 0);
  ASSERT_EQ(camera->stopPlayRemoteRecordFile("/sd/20261212/080000.h264"), 0);
  ASSERT_TRUE(waitLine("image stop"));
  EXPECT_EQ(receiver->startingWith("stop"), (std::vector<std::string>{"stop 0 /sd/20261212/080000.h264"}));
}

// A file of H.264 pictures and G.711 sound frames in which every sound frame has a loudness of its
// own (a square wave of a height no other frame has after the codec), so what the speaker played
// tells which frame it was.
struct ToneFile {
  std::vector<testkit::SimCamera::MediaFrame> video;
  std::vector<std::vector<char>> sound;
  std::vector<int> heights;  // of each sound frame as played, rising
};

ToneFile toneFile(int frames) {
  ToneFile f;
  se_media_test::H264StreamOptions o;
  o.frames = frames;
  o.keyInterval = 10;
  for (auto& v : se_media_test::encodeH264(o)) f.video.push_back({std::vector<char>(v.data.begin(), v.data.end()), v.key});
  SE_AudioCodec* decoder = nullptr;
  if (SE_AudioCodec_Create(SE_AUDIOCODEC_G711, &decoder) != 1) return f;
  for (int v = 300; static_cast<int>(f.sound.size()) < frames && v < 30000; v += std::max(1, v / 50)) {
    std::vector<int16_t> pcm(320);
    for (size_t s = 0; s < pcm.size(); ++s) pcm[s] = static_cast<int16_t>(s % 2 ? v : -v);
    auto bytes = testkit::encodePcm(SE_AUDIOCODEC_G711, pcm, 640);
    std::vector<int16_t> out(pcm.size());
    int len = static_cast<int>(out.size() * 2);
    if (SE_AudioCodec_Decode(decoder, bytes.data(), static_cast<int>(bytes.size()), reinterpret_cast<uint8_t*>(out.data()),
                             &len) <= 0)
      continue;
    const int height = std::abs(out[0]);
    if (!f.heights.empty() && height < f.heights.back() + 12) continue;  // the codec made it one heard before
    f.heights.push_back(height);
    f.sound.emplace_back(bytes.begin(), bytes.end());
  }
  SE_AudioCodec_Destroy(decoder);
  return f;
}

// A speaker played in real time, as a phone's is: a thread renders what is due by the steady
// clock, so queued sound waits its turn, and a sample's index tells when it was heard. When that
// thread wakes late (a loaded machine), it renders the samples it owes at once and cannot tell
// when within them a source that had run dry began: sound first heard in such a slice is not
// placed in time.
class RealTimeSpeaker {
 public:
  static constexpr int64_t kSliceMs = 10;  // longer slices were rendered late

  explicit RealTimeSpeaker(testkit::LoopbackSpeaker& speaker) : speaker_(speaker) {
    from_ = speaker_.played().size();
    start_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this] {
      const int64_t rate = speaker_.sampleRate();
      int64_t rendered = 0;
      while (running_) {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        const int64_t due = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * rate / 1000000;
        if (due > rendered) {
          speaker_.render(static_cast<int>(due - rendered));
          if (due - rendered > kSliceMs * rate / 1000) {
            std::lock_guard<std::mutex> g(lateLock_);
            late_.emplace_back(rendered, due);
          }
          rendered = due;
        }
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  ~RealTimeSpeaker() { stop(); }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  struct Heard {
    size_t frame;
    std::chrono::steady_clock::time_point at;
    bool placed;  // false: first heard in a slice rendered late, at unknown
  };
  // The frames of a tone file heard, in the order played, each with the time its first sample
  // was heard; those first heard in a slice rendered late are left out unless asked for.
  std::vector<Heard> heard(const ToneFile& file, bool unplacedToo = false) const {
    const auto all = speaker_.played();
    const std::vector<int16_t> played(all.begin() + static_cast<long>(from_), all.end());
    std::vector<std::pair<int64_t, int64_t>> late;
    {
      std::lock_guard<std::mutex> g(lateLock_);
      late = late_;
    }
    auto frameOf = [&](int16_t s) -> long {
      const int h = std::abs(static_cast<int>(s));
      auto it = std::lower_bound(file.heights.begin(), file.heights.end(), h - 4);
      return it != file.heights.end() && *it <= h + 4 ? it - file.heights.begin() : -1;
    };
    std::vector<Heard> out;
    for (size_t i = 0; i < played.size();) {
      const long f = frameOf(played[i]);
      size_t end = i + 1;
      while (end < played.size() && end - i < 320 && frameOf(played[end]) == f) ++end;
      const auto at = static_cast<int64_t>(i);
      const bool placed = std::none_of(late.begin(), late.end(), [&](auto& l) { return l.first <= at && at < l.second; });
      if (f >= 0 && end - i >= 300 && (placed || unplacedToo))
        out.push_back(
            {static_cast<size_t>(f), start_ + std::chrono::microseconds(at * 1000000 / speaker_.sampleRate()), placed});
      i = end;
    }
    return out;
  }

 private:
  testkit::LoopbackSpeaker& speaker_;
  size_t from_ = 0;  // what the speaker played before
  std::chrono::steady_clock::time_point start_;
  std::atomic<bool> running_{true};
  std::thread thread_;
  mutable std::mutex lateLock_;
  std::vector<std::pair<int64_t, int64_t>> late_;  // slices rendered late: [first, end) sample
};

double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(a - b).count();
}

// The camera stamps sound by its own clock, hours away from the phone's that stamps the pictures,
// or stamps both in its own milliseconds: each sound still plays with the picture sent with it.
TEST_F(PlaybackRoadIntegration, EachSoundPlaysWithThePictureSentWithItWhateverTheClocks) {
  testkit::LoopbackSpeaker speaker(8000);
  if (!speaker.ok()) GTEST_SKIP() << "no OpenAL loopback device";
  speaker.install();
  QVMCameraClock::set(nullptr);  // real time: the loops pace as on a phone
  constexpr int kFrames = 50;
  auto cfg = camtest::cameraConfig();
  cfg.playbackFrames = kFrames;
  cfg.framePeriodMs = 40;  // as many milliseconds of sound as the frames last
  auto& sim = online(cfg);
  ASSERT_EQ(sim.liveAudioCodecByte(), 11);  // G.711
  const ToneFile file = toneFile(kFrames);
  ASSERT_EQ(file.video.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(file.sound.size(), static_cast<size_t>(kFrames));
  sim.setVideoFrames(file.video);
  sim.setAudioFrames(file.sound);

  testkit::SimCamera::Stamping behind, ahead, own;
  behind.videoPhoneClock = ahead.videoPhoneClock = true;
  behind.audioCameraClock = ahead.audioCameraClock = true;
  behind.cameraClockOffsetMs = -5 * 3600 * 1000;
  ahead.cameraClockOffsetMs = 5 * 3600 * 1000;
  own.base = 123456789;
  const std::vector<std::pair<const char*, testkit::SimCamera::Stamping>> cases = {
      {"camera clock 5 h behind", behind}, {"camera clock 5 h ahead", ahead}, {"both in the camera's milliseconds", own}};
  int file_ = 0;
  for (const auto& [name, stamping] : cases) {
    SCOPED_TRACE(name);
    sim.setStamping(stamping);
    {
      std::lock_guard<std::mutex> g(receiver->m);
      receiver->lines.clear();
      receiver->pictures.clear();
    }
    RealTimeSpeaker played(speaker);
    const int started = camera->startPlayRemoteRecordFile("/sd/" + std::to_string(++file_) + ".h264");
    const bool finished = started == 0 && waitLine("finished");
    std::this_thread::sleep_for(300ms);  // the last sound follows its picture
    played.stop();
    camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(finished);
    std::vector<PlaybackReceiver::Picture> pictures;
    {
      std::lock_guard<std::mutex> g(receiver->m);
      pictures = receiver->pictures;
    }
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
    // Sound held up by a loaded machine may be dropped; what is heard is heard with its picture.
    const auto heard = played.heard(file);
    EXPECT_GE(heard.size(), static_cast<size_t>(kFrames / 2));
    for (const auto& h : heard) {
      const double apart = msBetween(h.at, pictures[h.frame].shown);
      EXPECT_LE(std::abs(apart), 100.0) << "sound frame " << h.frame << " played " << apart << " ms after its picture";
    }
  }
}

// After a stall of the link (pictures and sound held 0.5 s, then sent at once) or of the sound
// alone, the sound that came late is dropped and the sound is back with its pictures within a
// second; it never plays before its picture beyond the 20 ms the loop allows. Sound that stops
// for good (held past the end of the file) leaves the pictures playing to the end.
TEST_F(PlaybackRoadIntegration, SoundIsBackWithItsPicturesSoonAfterAStall) {
  testkit::LoopbackSpeaker speaker(8000);
  if (!speaker.ok()) GTEST_SKIP() << "no OpenAL loopback device";
  speaker.install();
  QVMCameraClock::set(nullptr);  // real time: the loops pace as on a phone
  constexpr int kFrames = 90;
  constexpr double kFrameMs = 40;  // each sound frame's length, and the pictures' step
  // What the speaker's slices add to or take from the time a sound is heard.
  constexpr double kHearingMs = RealTimeSpeaker::kSliceMs + 5;
  // Sound may play up to 20 ms before its picture (the two streams are placed by their own
  // quickest frames and differ by those frames' delays) ...
  constexpr double kSameTimeMs = 20;
  // ... and for the same reason the loop may take the next picture for a sound's own.
  constexpr double kPictureStepMs = 40;
  auto cfg = camtest::cameraConfig();
  cfg.playbackFrames = kFrames;
  cfg.framePeriodMs = 40;
  auto& sim = online(cfg);
  const ToneFile file = toneFile(kFrames);
  ASSERT_EQ(file.video.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(file.sound.size(), static_cast<size_t>(kFrames));
  sim.setVideoFrames(file.video);
  sim.setAudioFrames(file.sound);
  struct Case {
    const char* name;
    int stallMs;
    bool soundOnly;
    int pictureMs;  // the receiver's time for each picture
  };
  const std::vector<Case> cases = {
      {"the link stalls", 500, false, 0},
      // The held pictures are shown one by one, and each one's sound follows it into the player.
      {"the link stalls, pictures take 15 ms each", 500, false, 15},
      {"the sound stalls", 500, true, 0},
      {"the sound stops", 60000, true, 0}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> g(receiver->m);
      receiver->lines.clear();
      receiver->pictures.clear();
    }
    receiver->pictureMs = c.pictureMs;
    RealTimeSpeaker played(speaker);
    ASSERT_EQ(camera->startPlayRemoteRecordFile("/sd/stall" + std::to_string(++n) + ".h264"), 0);
    ASSERT_TRUE(receiver->waitFor([&] { return receiver->count("yuv") >= 15; }));
    sim.stallSending(c.stallMs, c.soundOnly);
    const auto stallEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.stallMs);
    const bool finished = waitLine("finished");
    std::this_thread::sleep_for(300ms);  // the last sound follows its picture
    played.stop();
    camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
    sim.stallSending(0);
    ASSERT_TRUE(finished);
    std::vector<PlaybackReceiver::Picture> pictures;
    {
      std::lock_guard<std::mutex> g(receiver->m);
      pictures = receiver->pictures;
    }
    // The pictures go on whatever became of the sound.
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
    const auto heard = played.heard(file);
    ASSERT_FALSE(heard.empty());
    std::vector<double> after;  // sound minus picture, a second after the stall
    double ahead = 0, caughtUp = 0;
    size_t aheadFrame = 0;
    for (const auto& h : heard) {
      const auto picture = pictures[h.frame].shown;
      const double behind = msBetween(h.at, picture);
      if (-behind > ahead) {
        ahead = -behind;
        aheadFrame = h.frame;
      }
      if (picture > stallEnd && behind > kFrameMs + kPictureStepMs + kHearingMs)
        caughtUp = std::max(caughtUp, msBetween(picture, stallEnd));
      if (picture >= stallEnd + 1s) after.push_back(behind);
    }
    EXPECT_LE(ahead, kSameTimeMs + kHearingMs) << "sound frame " << aheadFrame << " played before its picture";
    std::sort(after.begin(), after.end());
    if (!after.empty()) {
      std::printf("[ figures  ] %s: sound minus picture from a second after the stall: median %.0f ms, most %.0f ms "
                  "(%zu frames); out of step until %.0f ms after the stall\n",
                  c.name, after[after.size() / 2], after.back(), after.size(), caughtUp);
      EXPECT_LE(after.back(), kFrameMs + kPictureStepMs + kHearingMs)
          << "sound behind its pictures a second after the stall";
    }
    if (c.stallMs < 1000) {
      EXPECT_GE(after.size(), 10u);  // the sound came back
    } else {
      EXPECT_TRUE(after.empty());  // no sound after it stopped
    }
  }
}

// Whichever of a playback's first frames reaches the phone late (its first key frame, large and
// slow on the link, or its first sound), and after a restart of the loops in the middle of a group
// of pictures (the first picture then comes with the next key frame), the sound is played with its
// pictures: from a second after the start or the stall on, every sound frame is heard, its median
// lag behind its picture is within a sound frame, a picture step and the speaker's slice, and no
// sound plays more than 20 ms and a slice before its picture (a frame or two of a loaded machine
// aside).
class PlaybackFirstFramesLate : public PlaybackRoadIntegration {
 protected:
  enum class Late { keyFrame, sound, restartFromTest, restartFromLoop };
  struct Case {
    const char* name;
    Late late;
    int ms;  // how late, or the pictures shown before the restart
  };
  void play(bool phoneClockPictures) {
    testkit::LoopbackSpeaker speaker(8000);
    if (!speaker.ok()) GTEST_SKIP() << "no OpenAL loopback device";
    speaker.install();
    QVMCameraClock::set(nullptr);  // real time: the loops pace as on a phone
    constexpr int kFrames = 75;
    constexpr double kFrameMs = 40;  // each sound frame's length, and the pictures' step
    constexpr double kSliceMs = RealTimeSpeaker::kSliceMs;
    auto cfg = camtest::cameraConfig();
    cfg.playbackFrames = kFrames;
    cfg.framePeriodMs = 40;
    auto& sim = online(cfg);
    const ToneFile file = toneFile(kFrames);
    ASSERT_EQ(file.video.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(file.sound.size(), static_cast<size_t>(kFrames));
    sim.setVideoFrames(file.video);
    sim.setAudioFrames(file.sound);
    testkit::SimCamera::Stamping stamping;
    stamping.base = 5000;
    stamping.videoPhoneClock = phoneClockPictures;
    sim.setStamping(stamping);
    receiver->frameIndex = [&](const uint8_t* data, int length) {
      for (size_t i = 0; i < file.video.size(); ++i)
        if (file.video[i].data.size() == static_cast<size_t>(length) &&
            std::memcmp(file.video[i].data.data(), data, static_cast<size_t>(length)) == 0)
          return static_cast<int>(i);
      return -1;
    };
    const std::vector<Case> cases = {{"first key frame 200 ms late", Late::keyFrame, 200},
                                     {"first key frame 500 ms late", Late::keyFrame, 500},
                                     {"first sound 300 ms late", Late::sound, 300},
                                     {"first sound 550 ms late", Late::sound, 550},
                                     {"loops restarted mid-group by the screen", Late::restartFromTest, 15},
                                     {"loops restarted mid-group from a picture", Late::restartFromLoop, 15}};
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      {
        std::lock_guard<std::mutex> g(receiver->m);
        receiver->lines.clear();
        receiver->pictures.clear();
      }
      std::atomic<bool> restarted{false};
      std::mutex restartLock;
      std::chrono::steady_clock::time_point restartAt{};
      auto restart = [&] {
        camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
        camera->startPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
        std::lock_guard<std::mutex> g(restartLock);
        restartAt = std::chrono::steady_clock::now();
        restarted = true;
      };
      receiver->onPicture = nullptr;
      if (c.late == Late::restartFromLoop)
        receiver->onPicture = [&] {
          if (!restarted && receiver->count("yuv") == static_cast<size_t>(c.ms)) restart();
        };
      if (c.late == Late::keyFrame) sim.delayPlaybackKeyFrame(c.ms);
      RealTimeSpeaker played(speaker);
      const auto startedAt = std::chrono::steady_clock::now();
      ASSERT_EQ(camera->startPlayRemoteRecordFile("/sd/late" + std::to_string(++n) + ".h264"), 0);
      // The sound is held from the start for the given time (the playback begins a little later).
      if (c.late == Late::sound) sim.stallSending(c.ms, true);
      if (c.late == Late::restartFromTest) {
        ASSERT_TRUE(receiver->waitFor([&] { return receiver->count("yuv") >= static_cast<size_t>(c.ms); }));
        restart();
      }
      const bool finished = waitLine("finished");
      std::this_thread::sleep_for(500ms);  // the last sound follows its picture
      played.stop();
      camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
      receiver->onPicture = nullptr;
      sim.stallSending(0);
      ASSERT_TRUE(finished);
      std::vector<PlaybackReceiver::Picture> pictures;
      {
        std::lock_guard<std::mutex> g(receiver->m);
        pictures = receiver->pictures;
      }
      // The sound is measured from a second after the start or the stall: the start is the first
      // picture shown after the (re)start.
      auto from = startedAt;
      if (c.late == Late::sound) from = startedAt + std::chrono::milliseconds(c.ms);
      if (c.late == Late::restartFromTest || c.late == Late::restartFromLoop) {
        ASSERT_TRUE(restarted.load());
        std::lock_guard<std::mutex> g(restartLock);
        from = restartAt;
      }
      std::vector<std::chrono::steady_clock::time_point> shown(kFrames);
      std::vector<bool> has(kFrames, false);
      std::chrono::steady_clock::time_point firstShown{};
      for (const auto& p : pictures) {
        ASSERT_GE(p.frame, 0);
        shown[static_cast<size_t>(p.frame)] = p.shown;
        has[static_cast<size_t>(p.frame)] = true;
        if (firstShown == std::chrono::steady_clock::time_point{} && p.shown >= from) firstShown = p.shown;
      }
      ASSERT_NE(firstShown, std::chrono::steady_clock::time_point{});
      const auto settled = std::max(from, firstShown) + 1s;
      const auto all = played.heard(file, true);
      // A machine with every core busy may hold up a loop now and then: one or two frames may
      // then go early or be dropped (a few more under ThreadSanitizer, which slows every thread
      // several times over); a fault puts dozens out.
      constexpr size_t kOdd = testkit::kUnderThreadSanitizer ? 6 : 2;
      std::vector<bool> heard(kFrames, false);
      std::vector<double> after;  // sound minus picture, once settled
      std::string early;
      size_t earlyFrames = 0;
      for (const auto& h : all) {
        heard[h.frame] = true;
        if (!h.placed || !has[h.frame]) continue;
        const double behind = msBetween(h.at, shown[h.frame]);
        if (-behind > 20 + kSliceMs) {
          ++earlyFrames;
          early += " " + std::to_string(h.frame) + " (" + std::to_string(static_cast<int>(-behind)) + " ms)";
        }
        if (shown[h.frame] >= settled) after.push_back(behind);
      }
      EXPECT_LE(earlyFrames, kOdd) << "sound frames played before their pictures:" << early;
      std::vector<size_t> missing;
      size_t settledFrames = 0;
      for (size_t f = 0; f < static_cast<size_t>(kFrames); ++f) {
        if (!has[f] || shown[f] < settled) continue;
        ++settledFrames;
        if (!heard[f]) missing.push_back(f);
      }
      // Enough frames to judge; a loaded machine (or ThreadSanitizer) restarts the loops later and
      // leaves fewer of them past the settling second.
      EXPECT_GE(settledFrames, 12u);
      std::string list;
      for (size_t f : missing) list += " " + std::to_string(f);
      EXPECT_LE(missing.size(), kOdd) << "sound frames not heard:" << list;
      if (after.empty()) {
        ADD_FAILURE() << "no sound heard once settled";
        continue;
      }
      std::sort(after.begin(), after.end());
      std::printf("[ figures  ] %s: sound minus picture once settled: median %.0f ms, most %.0f ms (%zu frames)\n",
                  c.name, after[after.size() / 2], after.back(), after.size());
      EXPECT_LE(after[after.size() / 2], kFrameMs + kFrameMs + kSliceMs) << "sound behind its pictures";
    }
  }
};

TEST_F(PlaybackFirstFramesLate, CameraStampsBothStreams) { play(false); }

TEST_F(PlaybackFirstFramesLate, PhoneClockStampsThePictures) { play(true); }

TEST_F(PlaybackRoadIntegration, ANewStartIgnoresTheOldPlaybackAndARefusedStartPlaysNothing) {
  auto cfg = camtest::cameraConfig();
  cfg.playbackFrames = 10;
  auto& sim = online(cfg);
  // Synthetic frames of 500 bytes; the old playback's frames are told apart by their id only.
  ASSERT_EQ(camera->startPlayRemoteRecordFile("/sd/a.h264"), 0);
  ASSERT_TRUE(waitLine("h264", 11));  // ten frames and the end
  sim.sendOldIdFramesAfterStart(4);
  ASSERT_EQ(camera->startPlayRemoteRecordFile("/sd/b.h264"), 0);
  ASSERT_TRUE(waitLine("h264", 22)) << ::testing::PrintToString(receiver->all());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(receiver->startingWith("start"),
            (std::vector<std::string>{"start 0 /sd/a.h264 id 7", "start 0 /sd/b.h264 id 8"}));
  EXPECT_EQ(receiver->count("h264"), 22u) << ::testing::PrintToString(receiver->all());
  EXPECT_EQ(receiver->count("finished"), 2u);

  // Refused: the reply says so and no loop starts.
  camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
  sim.scriptSetResult("playback.cgi", 1);
  ASSERT_EQ(camera->startPlayRemoteRecordFile("/sd/c.h264"), 0);
  ASSERT_TRUE(waitLine("start", 3));
  EXPECT_EQ(receiver->startingWith("start").back(), "start 1 /sd/c.h264 id 0");
  EXPECT_EQ(camera->currentRemoteRecordPlayInfo()->m_nResult, 1);
  EXPECT_EQ(camera->getRemoteSDCardVideoStatus(), 0);
  EXPECT_EQ(camera->getRemoteSDCardAudioStatus(), 0);
}

TEST_F(PlaybackRoadIntegration, RequestsThatCannotBeSentWhole) {
  // Not online, or no path: nothing is sent.
  EXPECT_EQ(camera->startPlayRemoteRecordFile("/sd/a.h264"), -1);
  EXPECT_EQ(camera->stopPlayRemoteRecordFile("/sd/a.h264"), -1);
  auto& sim = online(camtest::cameraConfig());
  EXPECT_EQ(camera->startPlayRemoteRecordFile(""), -1);
  EXPECT_EQ(camera->stopPlayRemoteRecordFile(""), -1);
  // A path that fills its field is sent; one byte more would be cut into another file's name.
  const std::string path127 = "/" + std::string(126, 'a');
  const std::string path119 = "/" + std::string(118, 'b');
  struct Case {
    std::string path;
    bool start;
    int result;
  };
  const std::vector<Case> cases = {{path127, true, 0}, {path127 + "x", true, -1}, {path119, false, 0},
                                   {path119 + "x", false, -1}};
  size_t sent = 0;
  for (const auto& c : cases) {
    const int r = c.start ? camera->startPlayRemoteRecordFile(c.path) : camera->stopPlayRemoteRecordFile(c.path);
    EXPECT_EQ(r, c.result) << c.path.size();
    if (r == 0) {
      ++sent;
      ASSERT_TRUE(sim.waitRequest("playback.cgi", sent));
      EXPECT_NE(sim.requestsNamed("playback.cgi").back().find("fpath=" + c.path + "&"), std::string::npos);
    }
  }
  EXPECT_EQ(camera->startPlayRemoteRecordFile(path127 + "x", 3), -1);
  camera->stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
  settle();
  EXPECT_EQ(sim.requestsNamed("playback.cgi").size(), sent);
}

}  // namespace
