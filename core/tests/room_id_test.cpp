/*
 * Checks isSameRoomId against a table of value pairs, trying each pair in both argument orders.
 */
#include <gtest/gtest.h>

#include "core/model_records.h"

using fnd::Value;

TEST(RoomIdTest, NumberAndTextNameOneRoomOnlyWhenTheTextIsTheExactDecimal) {
  struct Case {
    Value a, b;
    // A whole-valued double counts as its integer, so 3.0 matches "3", yet 3.5 does not match
    // "3.5".
    bool same;
  } cases[] = {
      {3, 3, true},         {"3", "3", true},      {"3", 3, true},        {3, "3", true},
      {3.0, "3", true},     {-4, "-4", true},      {"03", 3, false},      {" 3", 3, false},
      {"3.0", 3, false},    {3.5, "3.5", false},   {3, 4, false},         {"3", "03", false},
      {Value(), 0, false},  {Value(), Value(), true}, {true, "1", false}, {Value::array(), "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSameRoomId(c.a, c.b), c.same) << c.a.dump() << " vs " << c.b.dump();
    // Swapped arguments must agree, so {"03", 3} also covers 3 against "03".
    EXPECT_EQ(isSameRoomId(c.b, c.a), c.same) << c.b.dump() << " vs " << c.a.dump();
  }
}
