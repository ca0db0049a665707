/*
 * Checks a packet list kept in the order of 16-bit indexes that wrap from 65535 to 0. indexOrder
 * decides which of two indexes is later, and insert uses such an order to place packets whatever
 * their arrival, refusing duplicates and indexes too far away. Packet and byte counts have to
 * follow each insert and removal.
 */
#include "camera-sdk/p2p/packet_list.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pppp;

namespace {

Packet pk(uint16_t i, size_t size = 1) { return Packet{i, 0, Bytes(size, static_cast<uint8_t>(i))}; }

std::vector<uint16_t> order(const PacketList& l) {
  std::vector<uint16_t> v;
  for (const auto& p : l.items()) v.push_back(p.index);
  return v;
}

}  // namespace

TEST(IndexOrder, WrapAroundAndTheHalfRingTie) {
  struct Case {
    uint16_t a, b;
    int sign;
  };
  // The shorter way round the ring decides: 100 is 136 steps after 65500 and so counts as later.
  // At exactly 32768 apart, as with 40000 and 7232, neither way is shorter and the larger number
  // counts as later.
  const Case cases[] = {
      {1, 0, 1},       {0, 1, -1},      {0, 0xFFFF, 1},      {0xFFFF, 0, -1}, {100, 65500, 1},
      {32768, 0, 1},   {0, 32768, -1},  {40000, 7232, 1},    {7232, 40000, -1}, {5, 5, 0},
  };
  for (const auto& c : cases) {
    int o = indexOrder(c.a, c.b);
    EXPECT_EQ((o > 0) - (o < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(PacketListOrder, InsertsInWrapOrderWhateverTheArrival) {
  PacketList l;
  for (uint16_t i : {65534, 1, 65535, 0, 3, 2}) EXPECT_EQ(l.insert(pk(i, 10)), InsertResult::Stored);
  EXPECT_EQ(order(l), (std::vector<uint16_t>{65534, 65535, 0, 1, 2, 3}));
  EXPECT_EQ(l.count(), 6);
  EXPECT_EQ(l.bytes(), 60);
}

TEST(PacketListOrder, MiddleInsertsFromEitherEnd) {
  PacketList l;
  for (uint16_t i : {10, 20, 30, 40, 50}) l.insert(pk(i));
  l.insert(pk(15));  // nearer the front
  l.insert(pk(45));  // nearer the back
  l.insert(pk(31));
  EXPECT_EQ(order(l), (std::vector<uint16_t>{10, 15, 20, 30, 31, 40, 45, 50}));
}

// A refused packet must not touch the counts, or the byte total would drift from the stored
// payloads.
TEST(PacketListOrder, DuplicatesAreRefusedAndCountsStay) {
  PacketList l;
  for (uint16_t i : {1, 2, 3}) l.insert(pk(i, 4));
  for (uint16_t i : {1, 2, 3}) EXPECT_EQ(l.insert(pk(i, 4)), InsertResult::Duplicate) << i;
  EXPECT_EQ(l.count(), 3);
  EXPECT_EQ(l.bytes(), 12);
}

TEST(PacketListOrder, FarIndexesAreRefused) {
  PacketList l;
  l.insert(pk(1000));
  l.insert(pk(1010));
  EXPECT_EQ(l.insert(pk(1000 + 21846)), InsertResult::Refused);  // too far after the first
  EXPECT_EQ(l.insert(pk(1000 + 21845)), InsertResult::Stored);
  // This is index 999, just one before the first packet, but the last is now 22845 and lies 21846
  // away. The distance limit therefore applies to both ends of the list.
  EXPECT_EQ(l.insert(pk(static_cast<uint16_t>(1000 + 21845 - 21846))), InsertResult::Refused);  // too far before the last
  EXPECT_EQ(l.count(), 3);
}

TEST(PacketListOrder, RemoveFindAndPop) {
  PacketList l;
  for (uint16_t i : {7, 8, 9}) l.insert(pk(i, 2));
  EXPECT_TRUE(l.remove(8));
  EXPECT_FALSE(l.remove(8));
  EXPECT_EQ(l.find(8), nullptr);
  ASSERT_NE(l.find(9), nullptr);
  EXPECT_EQ(l.popFront()->index, 7);
  // Removing 8 and popping 7 leaves one packet of two bytes.
  EXPECT_EQ(l.bytes(), 2);
  l.clear();
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(l.popFront());
}
