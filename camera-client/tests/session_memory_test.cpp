// Resident memory across camera sessions: a camera previewed for a long time loses its session
// again and again; each time the preview stops its video, the client reconnects, and the next
// ONLINE starts video on a new loop thread. Each new session's threads (the SDK's and the P2P
// library's) take the malloc arenas the ended ones left, so the new loop thread usually lands in
// an arena of its own: whatever a loop makes per run and frees at its end stays resident there.
// Only real sessions show this; restarting the loop alone hands it back its last arena.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera-client/tests/camera_fixture.h"
#include "camera-client/tests/p2p_camera_world.h"
#include "platform/foundation/main_queue.h"
#include "testkit/media/h264_fixture.h"
#include "testkit/resident_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define SESSION_MEMORY_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SESSION_MEMORY_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr const char* kDid = "ABC-123456-XYZ";

using testkit::residentBytes;

// Counts the pictures the live video loop hands out.
class Pictures : public QVMCameraProtocol {
 public:
  bool answers(QVMCameraProtocol::Method m) const override {
    return m == QVMCameraProtocol::Method::didReceiveOneVideoFrameRGB24Notify;
  }
  void didReceiveOneVideoFrameRGB24Notify(const uint8_t*, uint64_t, int, int, uint32_t, const std::string&,
                                          QVMCamera*) override {
    ++count;
  }
  std::atomic<int> count{0};
};

class SessionMemoryIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef SESSION_MEMORY_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory on purpose";
#endif
    time = std::make_unique<fnd::VirtualTime>();
    testkit::SimCameraConfig cfg;
    cfg.did = kDid;
    cfg.framePeriodMs = 20;
    world = std::make_unique<camtest::P2PCameraWorld>(cfg, "camera-session-memory");
    camera = world->camera;
    pictures = std::make_shared<Pictures>();
    camera->setDelegate(pictures);
  }
  void TearDown() override {
    camera.reset();
    world.reset();
    time.reset();
  }
  bool until(const std::function<bool()>& pred, int seconds = 30) {
    return fnd::MainQueue::main().runUntil(pred, std::chrono::seconds(seconds));
  }
  bool online() { return camera->getCameraStatus() == CONNECT_STATUS_ONLINE; }

  std::unique_ptr<fnd::VirtualTime> time;
  std::unique_ptr<camtest::P2PCameraWorld> world;
  std::shared_ptr<QVMCamera> camera;
  std::shared_ptr<Pictures> pictures;
};

TEST_F(SessionMemoryIntegration, TwentySessionDropsWithLiveVideoLeaveResidentMemoryFlat) {
  // A small stream: the loop's buffers are sized for the largest picture a camera sends, and
  // what a small picture never reaches should never become resident.
  se_media_test::H264StreamOptions o;
  o.width = 176;
  o.height = 144;
  o.frames = 10;
  o.keyInterval = 10;
  std::vector<testkit::SimCamera::MediaFrame> frames;
  for (auto& u : se_media_test::encodeH264(o))
    frames.push_back({std::vector<char>(u.data.begin(), u.data.end()), u.key});
  world->sim().setVideoFrames(std::move(frames));

  ASSERT_EQ(camera->connect(), 0);
  ASSERT_TRUE(until([&] { return online(); }));
  constexpr int kSessions = 20;
  long long afterSecond = 0, afterLast = 0;
  for (int session = 1; session <= kSessions; ++session) {
    // The preview starts video at ONLINE; the loop runs on a thread of its own.
    ASSERT_GE(camera->startVideo(), 0) << "session " << session;
    const int seen = pictures->count;
    ASSERT_TRUE(until([&] { return pictures->count >= seen + 5; })) << "no pictures in session " << session;
    // The session drops; the preview stops its video with it, and the client reconnects.
    camera->stopVideo();
    const int sessionsBefore = world->sim().sessions();
    world->sim().dropSession();
    ASSERT_TRUE(until([&] { return !online(); })) << "session " << session;
    for (int i = 0; i < 60 && !(online() && world->sim().sessions() > sessionsBefore); ++i) {
      time->advance(std::chrono::seconds(1));
      until([&] { return online() && world->sim().sessions() > sessionsBefore; }, 1);
    }
    ASSERT_TRUE(online()) << "no reconnect after drop " << session;
    if (session == 2) afterSecond = residentBytes();
    if (session == kSessions) afterLast = residentBytes();
  }
  ASSERT_GT(afterSecond, 0) << "VmRSS cannot be read here";
  EXPECT_LT(afterLast - afterSecond, 20ll << 20)
      << "resident after the 2nd drop " << (afterSecond >> 20) << " MiB, after the 20th " << (afterLast >> 20)
      << " MiB";
}

}  // namespace
