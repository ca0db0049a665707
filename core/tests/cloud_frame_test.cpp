/*
 * Exercises the framing of a byte stream in which a frame is the mark @QIN, a 4-byte little-endian
 * length and the payload. Test streams are built from whole frames, bare heads and garbage, cut
 * into chunks and appended to a reassembler, which is asked for frames until it has none ready.
 * The payloads that come out are compared with the expected list, while the counters and the
 * buffered size show what was skipped and what still waits. Results must depend on the bytes
 * alone, not on where the chunks were cut.
 */
#include "core/cloud_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testkit/cloud/cloud_server.h"

using testkit::Bytes;
using testkit::bytesOf;
using testkit::cloudFrame;
using testkit::cloudHead;

namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Copying by range keeps zero bytes, so binary payloads compare at full length.
std::string text(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

// Feeds `stream` cut at the given sizes (the last size repeats), taking every whole frame after each
// chunk, as the link does.
std::vector<std::string> feed(CloudFrameReassembler& r, const Bytes& stream,
                              std::vector<std::size_t> sizes) {
  std::vector<std::string> out;
  std::size_t at = 0, i = 0;
  while (at < stream.size()) {
    // The inner min sticks to the last size once the list runs out, and the outer one trims the
    // final chunk: {5} over 12 bytes gives 5, 5, 2. The list must not be empty, and a last size of
    // 0 would loop forever.
    std::size_t n = std::min(sizes[std::min(i++, sizes.size() - 1)], stream.size() - at);
    r.append(std::span<const uint8_t>(stream.data() + at, n));
    at += n;
    while (auto p = r.next()) out.push_back(text(*p));
  }
  return out;
}

TEST(CloudFrame, EncodesHeadLengthLittleEndianAndPayload) {
  Bytes payload(300, 'x');
  auto f = CloudFrame::encode(payload);
  ASSERT_EQ(f.size(), 308u);
  // 300 is 0x012C, so the low byte 2C comes first.
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 8), (Bytes{'@', 'Q', 'I', 'N', 0x2C, 0x01, 0x00, 0x00}));
  EXPECT_EQ(Bytes(f.begin() + 8, f.end()), payload);
  EXPECT_EQ(CloudFrame::encode({}), (Bytes{'@', 'Q', 'I', 'N', 0, 0, 0, 0}));
  // The length reads back as signed, which is how a damaged head can show up as negative.
  EXPECT_EQ(CloudFrame::lengthOf(cloudHead(-2).data()), -2);
  EXPECT_TRUE(CloudFrame::payloadFits(0x7fffffffu));
  EXPECT_FALSE(CloudFrame::payloadFits(0x80000000u));
}

// A sound stream comes out whole, once and in order however it is cut.
TEST(CloudFrameReassembler, SoundStreamSurvivesEveryChunking) {
  const std::string a = R"({"Keyword":1024,"Active":1})";
  // The mark inside a payload must not be taken for the start of a frame.
  const std::string b = "payload with @QIN and @QIN\x08\x00\x00\x00 inside";
  const std::string c(300, 'c');
  const Bytes stream = cat({cloudFrame(a), cloudFrame(b), cloudFrame(""), cloudFrame(c)});
  // Whole frame sizes, head included, for placing cuts: fa - 3 holds back the last 3 bytes of the
  // first frame, then 3 + 5 completes it and brings 5 bytes of the next head.
  const std::size_t fa = 8 + a.size(), fb = 8 + b.size();
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"whole", {stream.size()}},
      {"1-byte pieces", {1}},
      {"two frames per chunk", {fa + fb, stream.size()}},
      {"tail plus next head", {fa - 3, 3 + 5, stream.size()}},
      {"5-byte head fragments", {5}},
      {"head then body", {8, a.size(), 8, b.size(), 8, 8, c.size()}},
      {"7-byte pieces", {7}},
  };
  for (auto& tc : cases) {
    CloudFrameReassembler r;
    // The empty payload must appear as its own entry, so next() has to tell an empty frame from no
    // frame.
    EXPECT_EQ(feed(r, stream, tc.sizes), (std::vector<std::string>{a, b, "", c})) << tc.name;
    EXPECT_EQ(r.bufferedBytes(), 0u) << tc.name;
    EXPECT_EQ(r.stats().bytesSkipped, 0u) << tc.name;
  }
  // A fixed seed repeats the same cuts on every run, so a failing round can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 200; ++i) sizes.push_back(1 + rng() % 40);
    CloudFrameReassembler r;
    EXPECT_EQ(feed(r, stream, sizes), (std::vector<std::string>{a, b, "", c})) << "round " << round;
  }
}

// One case per way the stream can be damaged, with what must come out and what is skipped.
TEST(CloudFrameReassembler, DamagedStreamsResynchroniseOnTheNextHead) {
  const uint32_t max = 64;
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<std::string> frames;
    // A damaged head counts with all its 8 bytes, so a length above the maximum followed by "xx"
    // skips 10. In the truncated case the 10-byte payload takes "abc" and 7 of the 9 bytes of
    // frame B, leaving 2 to skip.
    uint64_t skipped;
    uint64_t damagedHeads;
    // Bytes that may still become a frame stay buffered and are not counted as skipped: "xyz@QI"
    // skips 3 and keeps 3.
    std::size_t leftOver;
  } cases[] = {
      {"garbage before a head", cat({bytesOf("hello"), cloudFrame("A")}), {"A"}, 5, 0, 0},
      {"garbage with @ and a partial head", cat({bytesOf("@@QI@Q"), cloudFrame("A")}), {"A"}, 6, 0, 0},
      {"garbage between frames", cat({cloudFrame("A"), bytesOf("zz"), cloudFrame("B")}), {"A", "B"}, 2, 0, 0},
      {"negative length", cat({cloudHead(-1), cloudFrame("A")}), {"A"}, 8, 1, 0},
      {"most negative length", cat({cloudHead(INT32_MIN), cloudFrame("A")}), {"A"}, 8, 1, 0},
      {"length above the maximum", cat({cloudHead(max + 1), bytesOf("xx"), cloudFrame("A")}), {"A"}, 10, 1, 0},
      {"length at the maximum", cat({cloudFrame(std::string(max, 'm')), cloudFrame("A")}), {std::string(max, 'm'), "A"}, 0, 0, 0},
      {"huge length", cat({cloudHead(0x7fffffff), cloudFrame("A")}), {"A"}, 8, 1, 0},
      // A frame starts only at a boundary: a head inside an unfinished frame is its payload.
      {"truncated frame then another head",
       cat({cloudHead(10), bytesOf("abc"), cloudFrame("B"), cloudFrame("C")}),
       {std::string("abc@QIN\x01\x00\x00", 10), "C"}, 2, 0, 0},
      {"only garbage", bytesOf("no frame here"), {}, 13, 0, 0},
      {"garbage ending in a partial head", bytesOf("xyz@QI"), {}, 3, 0, 3},
      {"unfinished frame waits", cat({cloudHead(5), bytesOf("ab")}), {}, 0, 0, 10},
  };
  for (auto& tc : cases) {
    for (std::size_t piece : {tc.stream.size(), std::size_t(1), std::size_t(3)}) {
      CloudFrameReassembler r(max);
      EXPECT_EQ(feed(r, tc.stream, {piece}), tc.frames) << tc.name << " in " << piece << "-byte pieces";
      EXPECT_EQ(r.stats().bytesSkipped, tc.skipped) << tc.name << " / " << piece;
      EXPECT_EQ(r.stats().damagedHeads, tc.damagedHeads) << tc.name << " / " << piece;
      EXPECT_EQ(r.bufferedBytes(), tc.leftOver) << tc.name << " / " << piece;
    }
  }
}

TEST(CloudFrameReassembler, ResetForgetsAnUnfinishedFrame) {
  CloudFrameReassembler r;
  auto first = cloudFrame("first frame");
  // 12 bytes are the head and 4 of the 11 payload bytes. Had reset() kept them, 7 bytes of the
  // next frame would be swallowed as the missing payload.
  r.append(std::span<const uint8_t>(first.data(), 12));
  EXPECT_FALSE(r.next());
  r.reset();
  EXPECT_EQ(r.bufferedBytes(), 0u);
  EXPECT_EQ(feed(r, cloudFrame("second"), {100}), (std::vector<std::string>{"second"}));
}

TEST(CloudFrameReassembler, MemoryStaysBoundedByOneUnfinishedFrame) {
  const uint32_t max = 1000;
  CloudFrameReassembler r(max);
  std::mt19937 rng(3);
  Bytes noise(4096);
  for (int round = 0; round < 200; ++round) {
    for (auto& b : noise) b = static_cast<uint8_t>(rng() % 4 == 0 ? '@' : rng());
    // Sprinkle heads with random lengths, some damaged, some huge but within the maximum.
    for (int k = 0; k < 8; ++k) {
      // The remainder keeps the sign, so lengths run from -1999 to 1999: negative, valid and above
      // the maximum.
      auto h = cloudHead(static_cast<int32_t>(rng()) % int32_t(2 * max));
      std::copy(h.begin(), h.end(), noise.begin() + (rng() % (noise.size() - 8)));
    }
    r.append(noise);
    while (r.next()) {
    }
    // Strictly less, because head plus max bytes would already be a complete frame and the loop
    // above would have taken it.
    EXPECT_LT(r.bufferedBytes(), CloudFrame::kHeadSize + max);
  }
}

TEST(CloudFrameReassembler, HasFrameDoesNotConsume) {
  CloudFrameReassembler r;
  auto two = cat({cloudFrame("1"), cloudFrame("2")});
  r.append(two);
  EXPECT_TRUE(r.hasFrame());
  EXPECT_TRUE(r.hasFrame());
  EXPECT_EQ(text(*r.next()), "1");
  EXPECT_TRUE(r.hasFrame());
  EXPECT_EQ(text(*r.next()), "2");
  EXPECT_FALSE(r.hasFrame());
  // Asking hasFrame() four times must not add to the count of frames.
  EXPECT_EQ(r.stats().frames, 2u);
}

}  // namespace
