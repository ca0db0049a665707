/*
 * Checks a run that finishes with 0 once "signed in" and "synced" are both reached, and with 1
 * when kSmokeLimit passes first or the first connection attempt fails. The fixture forces the run
 * on, records what its two callbacks receive and moves virtual time by hand. The run's state lives
 * behind free functions, outside the fixture, so smokeReset comes before each start and after each
 * fixture test.
 */
#include "app/smoke.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/foundation/main_queue.h"

using namespace std::chrono_literals;

namespace {

struct SmokeFixture : ::testing::Test {
  fnd::VirtualTime vt;
  std::vector<int> finished;
  std::vector<std::string> lines;
  void SetUp() override {
    smokeReset();
    smokeStart([this](const std::string& l) { lines.push_back(l); },
               [this](int status) { finished.push_back(status); }, /*force=*/true);
  }
  void TearDown() override { smokeReset(); }
};

TEST_F(SmokeFixture, PassesOnceSignedInAndSynced) {
  smokeReached("signed in");
  vt.advance(1s);
  EXPECT_TRUE(finished.empty());
  smokeReached("synced");
  // Runs what is already due without moving the clock, so the result cannot come from the time
  // limit.
  vt.advance(0s);
  ASSERT_EQ(finished, std::vector<int>{0});
  EXPECT_EQ(smokeExitStatus(), 0);
  vt.advance(kSmokeLimit);  // the limit no longer fires
  EXPECT_EQ(finished.size(), 1u);
}

TEST_F(SmokeFixture, FailsWhenAStageIsNotReachedInTime) {
  smokeReached("signed in");
  vt.advance(kSmokeLimit - 1ms);
  EXPECT_TRUE(finished.empty());
  EXPECT_EQ(smokeExitStatus(), 1) << "undecided counts as failed";
  vt.advance(1ms);
  ASSERT_EQ(finished, std::vector<int>{1});
  EXPECT_EQ(smokeExitStatus(), 1);
  EXPECT_NE(lines.back().find("synced"), std::string::npos) << lines.back();
}

TEST_F(SmokeFixture, FailsAtOnceWhenTheCloudLinksFirstAttemptFails) {
  struct Case {
    std::vector<std::string> log;
    bool fails;
  };
  const std::vector<Case> cases = {
      {{"connecting to 127.0.0.1:10005", "connect failed: Connection refused"}, true},
      {{"connecting to 127.0.0.1:10005", "connected to 127.0.0.1:10005"}, false},
      // Once connected, a loss and a failed retry are the link's own business.
      {{"connected to 127.0.0.1:10005", "connection lost: End of file", "connect failed: Connection refused"},
       false},
  };
  for (const Case& c : cases) {
    // The framework has already called SetUp once; calling it again gives each case a fresh run.
    // It does not empty finished, hence the clear at the end of the loop.
    SetUp();
    for (const auto& line : c.log) smokeLinkLog(line);
    vt.advance(0s);
    // A successful connection alone decides nothing, so the passing cases expect no status at all
    // rather than 0.
    EXPECT_EQ(finished, c.fails ? std::vector<int>{1} : std::vector<int>{}) << c.log.back();
    finished.clear();
  }
}

TEST(Smoke, OffUnlessTheEnvironmentAsks) {
  smokeReset();
  ::unsetenv(kSmokeEnvironment);
  EXPECT_FALSE(smokeModeRequested());
  ::setenv(kSmokeEnvironment, "0", 1);
  EXPECT_FALSE(smokeModeRequested());
  ::setenv(kSmokeEnvironment, "1", 1);
  EXPECT_TRUE(smokeModeRequested());
  ::unsetenv(kSmokeEnvironment);
  fnd::VirtualTime vt;
  bool called = false;
  // With the variable unset and no force, neither a failed link, nor both stages, nor the limit
  // calls back, and the exit status is 0, unlike the 1 of an undecided run.
  smokeStart(nullptr, [&](int) { called = true; });
  smokeLinkLog("connect failed: Connection refused");
  smokeReached("signed in");
  smokeReached("synced");
  vt.advance(kSmokeLimit);
  EXPECT_FALSE(called);
  EXPECT_EQ(smokeExitStatus(), 0);
}

}  // namespace
