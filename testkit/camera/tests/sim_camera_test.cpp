#include "testkit/camera/sim_camera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

bool waitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A camera that serves session after session keeps only the threads of the one under way: those
// of an ended session are joined, not piled up until stop().
TEST(SimCamera, EndedSessionsThreadsAreJoined) {
  testkit::SimCamera cam(testkit::SimCameraConfig{});
  for (int i = 0; i < 40; ++i) {
    auto session = std::make_shared<testkit::LinkSession>();
    cam.accept(std::make_shared<testkit::MemoryDeviceLink>(session));
    EXPECT_EQ(cam.threadsKept(), 3u) << "session " << i;
    session->close();
    ASSERT_TRUE(waitFor([&] { return cam.threadsRunning() == 0; })) << "session " << i;
  }
  EXPECT_EQ(cam.sessions(), 40);
  cam.stop();
  EXPECT_EQ(cam.threadsKept(), 0u);
}

}  // namespace
