#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "camera-client/QVMCircleBuf.h"

namespace {

std::vector<uint8_t> bytes(int n, int first) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), static_cast<uint8_t>(first));
  return v;
}

// Each case: ring size, bytes written and read before (to move the positions), the write, then
// what is expected.
struct RingCase {
  const char* name;
  int size;
  int before;      // written, then read back, before the case
  int prefill;     // written and left in the ring
  int write;       // the write under test
  int expectWrite; // its result
  int expectStock;
};

TEST(QVMCircleBuf, WritesAreAllOrNothingAndWrapWhole) {
  const RingCase cases[] = {
      {"exact free space", 100, 0, 40, 60, 60, 100},
      {"one byte more than free", 100, 0, 40, 61, 0, 40},
      {"write ends at the end", 100, 30, 0, 70, 70, 70},
      {"entry wraps around the end", 100, 70, 0, 50, 50, 50},
      {"into an empty ring larger than it", 10, 0, 0, 11, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QVMCircleBuf ring;
    ASSERT_TRUE(ring.Create(c.size));
    std::vector<uint8_t> sink(static_cast<size_t>(c.size) + 1);
    if (c.before != 0) {
      ASSERT_EQ(ring.Write(bytes(c.before, 0).data(), c.before), c.before);
      ASSERT_EQ(ring.Read(sink.data(), c.before), c.before);
    }
    if (c.prefill != 0) {
      ASSERT_EQ(ring.Write(bytes(c.prefill, 0).data(), c.prefill), c.prefill);
    }
    auto data = bytes(c.write, 7);
    EXPECT_EQ(ring.Write(data.data(), c.write), c.expectWrite);
    EXPECT_EQ(ring.GetStock(), c.expectStock);
    if (c.expectWrite == 0) continue;
    if (c.prefill != 0) {
      ASSERT_EQ(ring.Read(sink.data(), c.prefill), c.prefill);
    }
    // Read back contiguous, in one piece, whatever the wrap; a peek first leaves it there.
    std::vector<uint8_t> peeked(data.size()), got(data.size());
    EXPECT_EQ(ring.Peek(peeked.data(), c.write), c.write);
    EXPECT_EQ(ring.Read(got.data(), c.write), c.write);
    EXPECT_EQ(peeked, data);
    EXPECT_EQ(got, data);
    EXPECT_EQ(ring.GetStock(), 0);
    // After a write that ended exactly at the end the next one starts at offset 0 and fits whole.
    auto again = bytes(c.size, 3);
    EXPECT_EQ(ring.Write(again.data(), c.size), c.size);
    std::vector<uint8_t> back(again.size());
    EXPECT_EQ(ring.Read(back.data(), c.size), c.size);
    EXPECT_EQ(back, again);
  }
}

TEST(QVMCircleBuf, EmptyAndStoragelessRingsGiveNothing) {
  QVMCircleBuf ring;
  uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(ring.Write(b, 8), 0);  // no storage yet
  EXPECT_EQ(ring.Read(b, 1), 0);
  ASSERT_TRUE(ring.Create(16));
  EXPECT_EQ(ring.Read(b, 1), 0);  // empty
  EXPECT_EQ(ring.Peek(b, 1), 0);
  EXPECT_EQ(ring.Write(b, 8), 8);
  EXPECT_EQ(ring.Read(b, 9), 0);  // more than stored takes nothing
  EXPECT_EQ(ring.GetStock(), 8);
  ring.Reset();
  EXPECT_EQ(ring.GetStock(), 0);
  EXPECT_TRUE(ring.created());
  // Create of 0 or less refuses and clears the flag; the old storage stays until Release.
  EXPECT_FALSE(ring.Create(0));
  EXPECT_FALSE(ring.Create(-5));
  EXPECT_FALSE(ring.created());
  EXPECT_EQ(ring.size(), 16);
  ring.Release();
  EXPECT_EQ(ring.size(), 0);
  EXPECT_EQ(ring.Write(b, 1), 0);
}

}  // namespace
