// One stream's time base: its frames keep the line their stamps draw on the client clock, however
// late or early they come; one odd stamp does not move that line; a lasting change (a clock that
// jumped, a 32-bit stamp that wrapped) starts a new one.
#include <gtest/gtest.h>

#include <vector>

#include "camera-client/stream_time_base.h"

namespace {

TEST(StreamTimeBase, KeepsItsLineAndTakesANewOneOnlyForALastingChange) {
  struct Step {
    uint32_t stamp;
    int64_t now;
    int64_t mapped;
    const char* what;
  };
  const std::vector<Step> steps = {
      {5000, 100000, 100000, "the first frame: the clock now"},
      {5040, 100100, 100040, "a late frame keeps its stamp's place"},
      {5080, 100060, 100080, "so does an early one"},
      {5120, 108000, 100120, "and one 8 s late (a stalled link)"},
      {1700000000, 108040, 108040, "a frame stamped in seconds: the clock now"},
      {5200, 108080, 100200, "the next frame is back on the line"},
      {3605240, 108120, 108120, "the camera's clock jumped an hour: the clock now"},
      {3605280, 108160, 108160, "and the new line holds"},
      {4294967276u, 200000, 200000, "a stamp just below the 32-bit wrap, far from the line: the clock now"},
      {20, 200040, 200040, "the stamp wrapped: a new line at the clock"},
      {60, 200080, 200080, "which holds"},
  };
  QVMStreamTimeBase base;
  for (const auto& s : steps) EXPECT_EQ(base.map(s.stamp, s.now), s.mapped) << s.what;
  // A new start forgets the line.
  base.reset();
  EXPECT_EQ(base.map(5000, 300000), 300000);
  EXPECT_EQ(base.map(5040, 300000), 300040);
}

}  // namespace
