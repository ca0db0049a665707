#include <gtest/gtest.h>

#include <vector>

#include "camera-sdk/media/h264_units.h"

using namespace se_media;

namespace {

TEST(H264Units, SplitsAtStartCodes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<H264Unit> units;
  } cases[] = {
      {"empty", {}, {}},
      {"no start code", {1, 2, 3, 4}, {}},
      {"start code without header byte", {0, 0, 0, 1}, {}},
      {"4-byte codes", {0, 0, 0, 1, 0x67, 9, 0, 0, 0, 1, 0x68, 8, 0, 0, 0, 1, 0x65, 7},
       {{0, 4, 6, 7}, {6, 10, 12, 8}, {12, 16, 18, 5}}},
      {"3-byte codes and garbage ahead", {9, 0, 0, 1, 0x41, 1, 0, 0, 1, 0x06},
       {{1, 4, 6, 1}, {6, 9, 10, 6}}},
      {"trailing start code", {0, 0, 1, 0x65, 5, 0, 0, 1}, {{0, 3, 8, 5}}},
      {"a start code then zeros", {0, 0, 0, 1, 0, 0}, {{0, 4, 6, 0}}},
      {"a start code cut to two bytes", {0, 1, 0x41, 5}, {}},
  };
  for (const Case& c : cases) {
    const auto got = splitH264Units(c.bytes.data(), c.bytes.size());
    // What the recorder writes must hold a unit; a frame with none would become an empty sample.
    EXPECT_EQ(!c.units.empty(), holdsH264Unit(c.bytes.data(), c.bytes.size())) << c.what;
    ASSERT_EQ(c.units.size(), got.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(c.units[i].begin, got[i].begin) << c.what << " unit " << i;
      EXPECT_EQ(c.units[i].header, got[i].header) << c.what << " unit " << i;
      EXPECT_EQ(c.units[i].end, got[i].end) << c.what << " unit " << i;
      EXPECT_EQ(c.units[i].type, got[i].type) << c.what << " unit " << i;
    }
  }
}

TEST(H264Units, LeadingParameterSetsAreRemovedByTheirOwnLengths) {
  std::vector<uint8_t> scratch;
  const uint8_t* begin = nullptr;
  size_t n = 0;

  // SPS and PPS as the prefix: no copy, the rest starts at the picture.
  const std::vector<uint8_t> prefix = {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x68, 4,
                                       0, 0, 0, 1, 0x65, 5, 6};
  LeadingParameterSets ps = findLeadingParameterSets(prefix.data(), prefix.size());
  EXPECT_TRUE(ps.hasSps && ps.hasPps && ps.hasPicture);
  withoutUnits(prefix.data(), prefix.size(), ps.units, scratch, &begin, &n);
  EXPECT_EQ(prefix.data() + 14, begin);
  EXPECT_EQ(7u, n);

  // A delimiter first and an SEI between: both stay, only the parameter sets go.
  const std::vector<uint8_t> mixed = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 1, 0, 0, 1,
                                      0x06, 2, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 4};
  ps = findLeadingParameterSets(mixed.data(), mixed.size());
  EXPECT_TRUE(ps.hasSps && ps.hasPps && ps.hasPicture);
  withoutUnits(mixed.data(), mixed.size(), ps.units, scratch, &begin, &n);
  const std::vector<uint8_t> expected = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x06, 2,
                                         0, 0, 1, 0x65, 4};
  EXPECT_EQ(expected, std::vector<uint8_t>(begin, begin + n));

  // Parameter sets after the first picture unit are not leading ones.
  const std::vector<uint8_t> late = {0, 0, 1, 0x41, 1, 0, 0, 1, 0x67, 2, 0, 0, 1, 0x68, 3};
  ps = findLeadingParameterSets(late.data(), late.size());
  EXPECT_FALSE(ps.hasSps);
  EXPECT_TRUE(ps.hasPicture);
  EXPECT_TRUE(ps.units.empty());
}

}  // namespace
