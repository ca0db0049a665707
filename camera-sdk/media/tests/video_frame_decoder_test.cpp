/*
 * Encodes short H.264 streams and feeds them, one access unit per call, to the frame decoder's C
 * interface, then checks return codes, reported sizes and picture bytes. A return of 1 means a
 * picture, 0 a refused argument, -1 too little room, -2 a picture that is not 4:2:0 and -3 no
 * picture from this call. The size argument goes in as the room in the output and comes back as
 * the bytes written. A handle keeps parameter sets and reference pictures between calls, so the
 * order of access units inside a test is part of what it checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "camera-sdk/media/VideoFrameDecoder.h"
#include "camera-sdk/media/h264_decoder_setup.h"
#include "camera-sdk/media/h264_units.h"
#include "testkit/media/h264_fixture.h"

using se_media_test::encodeH264;
using se_media_test::H264Frame;
using se_media_test::H264StreamOptions;

namespace {

// The camera client's picture buffer: I420 of 2304 x 1296.
constexpr int kCallerLimit = 4478976;

// Owns one decoder handle for the length of a test. The constructor uses EXPECT because gtest's
// ASSERT macros return from the function, which a constructor does not allow. Pass it by reference
// only: a copy would destroy the same handle a second time.
struct Decoder {
  VideoFrameDecoder* d = nullptr;
  Decoder() { EXPECT_EQ(1, VideoFrameDecoder_Create(VIDEO_FRAME_DECODER_TYPE_H264, &d)); }
  ~Decoder() { VideoFrameDecoder_Destroy(d); }

  // The values after a call. Width and height start at -1 and size at the room offered, so a test
  // can tell an output the decoder wrote from one it left alone.
  struct Result {
    int rc, size, width, height;
  };
  // Refills the buffer with zeros before each call, so bytes of an earlier picture cannot satisfy
  // a later comparison. The buffer is kCallerLimit bytes whatever room says; room is only the size
  // told to the decoder and must not exceed that.
  Result decode(const std::vector<uint8_t>& au, int room = kCallerLimit) {
    out.assign(static_cast<size_t>(kCallerLimit), 0);
    Result r{0, room, -1, -1};
    r.rc = VideoFrameDecoder_Decode(d, au.data(), static_cast<int>(au.size()), out.data(),
                                    &r.size, &r.width, &r.height);
    return r;
  }
  // Holds the picture of the latest decode, packed as I420 from the first byte. It is far longer
  // than a small picture, so comparisons must stop at the picture's own size.
  std::vector<uint8_t> out;
};

// The leading units of an access unit, split off: [0, firstPicture) and [firstPicture, end).
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> splitAtPicture(const std::vector<uint8_t>& au) {
  for (const auto& u : se_media::splitH264Units(au.data(), au.size())) {
    // The cut falls at the first picture unit, so parameter sets and whatever else precedes it go
    // into the first half. Without a picture unit the whole input is the first half and the second
    // is empty, which callers check for.
    if (se_media::isPictureUnit(u.type)) {
      return {std::vector<uint8_t>(au.begin(), au.begin() + u.begin),
              std::vector<uint8_t>(au.begin() + u.begin, au.end())};
    }
  }
  return {au, {}};
}

std::vector<uint8_t> concat(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

TEST(VideoFrameDecoder, CreateOnlyForH264) {
  // A made-up address that is never dereferenced; it only shows that a refused type does not write
  // to the output pointer.
  VideoFrameDecoder* d = reinterpret_cast<VideoFrameDecoder*>(0x1234);
  EXPECT_EQ(0, VideoFrameDecoder_Create(2, &d));
  EXPECT_EQ(reinterpret_cast<VideoFrameDecoder*>(0x1234), d);  // untouched
  EXPECT_EQ(0, VideoFrameDecoder_Create(0, &d));
  EXPECT_EQ(0, VideoFrameDecoder_Create(1, nullptr));
  VideoFrameDecoder_Destroy(nullptr);  // ignored
}

// Every access unit gives its own picture on its own call, and the picture is the source
// (up to coding loss), whatever the decoder's line sizes.
TEST(VideoFrameDecoder, EachAccessUnitGivesItsPictureAtOnce) {
  const std::pair<int, int> sizes[] = {{176, 144}, {320, 240}, {1280, 720}};
  for (auto [w, h] : sizes) {
    H264StreamOptions o;
    o.width = w;
    o.height = h;
    o.frames = w > 640 ? 4 : 12;
    const std::vector<H264Frame> stream = encodeH264(o);
    ASSERT_EQ(static_cast<size_t>(o.frames), stream.size()) << "libx264 through libavcodec";
    Decoder dec;
    for (int i = 0; i < o.frames; ++i) {
      // Each call must return the picture of the unit just passed in. A decoder that held back
      // even one frame would fail on frame 0, and the comparison with source picture i would catch
      // pictures arriving late.
      const auto r = dec.decode(stream[i].data);
      ASSERT_EQ(1, r.rc) << w << "x" << h << " frame " << i;
      // Three planes: for 176 x 144 that is 25344 luma bytes plus two chroma planes of 6336, 38016
      // in all.
      EXPECT_EQ(w * h * 3 / 2, r.size);
      EXPECT_EQ(w, r.width);
      EXPECT_EQ(h, r.height);
      const std::vector<uint8_t> src = se_media_test::sourcePicture(w, h, i);
      EXPECT_GT(se_media_test::psnr(src, dec.out.data(), src.size()), 30.0)
          << w << "x" << h << " frame " << i;
    }
  }
}

TEST(VideoFrameDecoder, ParameterSetsAloneThenTheKeyFrame) {
  const std::vector<H264Frame> stream = encodeH264(H264StreamOptions{});
  ASSERT_FALSE(stream.empty());
  ASSERT_TRUE(stream[0].key);
  auto [params, picture] = splitAtPicture(stream[0].data);
  ASSERT_FALSE(picture.empty());
  Decoder dec;
  // Parameter sets hold no picture, hence -3, but the decoder has to remember them: the next call
  // passes the key frame's picture units without any.
  EXPECT_EQ(-3, dec.decode(params).rc);
  const auto r = dec.decode(picture);
  EXPECT_EQ(1, r.rc);
  EXPECT_EQ(176, r.width);
  // This frame builds on the key frame, so the split delivery must also have left a usable
  // reference.
  EXPECT_EQ(1, dec.decode(stream[1].data).rc);
}

TEST(VideoFrameDecoder, PFrameFirstGivesNoPictureUntilAKeyFrame) {
  H264StreamOptions o;
  o.frames = 7;
  const std::vector<H264Frame> stream = encodeH264(o);
  ASSERT_EQ(7u, stream.size());
  ASSERT_FALSE(stream[1].key);
  // Pins the encoder's key frame spacing, which the calls below depend on. Frames 3 and 4 are
  // never sent; frame 5 can follow the gap because a key frame needs no earlier picture.
  ASSERT_TRUE(stream[5].key);
  Decoder dec;
  EXPECT_EQ(-3, dec.decode(stream[1].data).rc);
  EXPECT_EQ(-3, dec.decode(stream[2].data).rc);
  EXPECT_EQ(1, dec.decode(stream[5].data).rc);
  EXPECT_EQ(1, dec.decode(stream[6].data).rc);
}

TEST(VideoFrameDecoder, KeyFrameWithLeadingDelimiterOrSei) {
  H264StreamOptions o;
  o.accessUnitDelimiters = true;
  o.frames = 3;
  const std::vector<H264Frame> withAud = encodeH264(o);
  ASSERT_EQ(3u, withAud.size());
  const auto units = se_media::splitH264Units(withAud[0].data.data(), withAud[0].data.size());
  ASSERT_FALSE(units.empty());
  // Makes sure the option took effect; without a delimiter in front, the loop below would test
  // nothing new.
  EXPECT_EQ(se_media::kH264Aud, units[0].type);
  Decoder a;
  for (const auto& f : withAud) EXPECT_EQ(1, a.decode(f.data).rc);

  // An SEI ahead of the parameter sets: libx264 puts its own SEI after them, so move it.
  const std::vector<H264Frame> plain = encodeH264(H264StreamOptions{});
  ASSERT_FALSE(plain.empty());
  const std::vector<uint8_t>& au = plain[0].data;
  std::vector<uint8_t> sei;
  std::vector<uint8_t> rest;
  for (const auto& u : se_media::splitH264Units(au.data(), au.size())) {
    // The reference picks the target vector, so units keep their order within each half. The
    // halves are later joined with nothing added between units, so each unit's range has to
    // include its start code.
    auto& to = u.type == se_media::kH264Sei ? sei : rest;
    to.insert(to.end(), au.begin() + u.begin, au.begin() + u.end);
  }
  ASSERT_FALSE(sei.empty()) << "libx264 writes an SEI into its first key frame";
  Decoder b;
  EXPECT_EQ(1, b.decode(concat(sei, rest)).rc);
}

TEST(VideoFrameDecoder, EmptyFramesNeitherPictureNorDrain) {
  const std::vector<H264Frame> stream = encodeH264(H264StreamOptions{});
  ASSERT_GE(stream.size(), 3u);
  Decoder dec;
  EXPECT_EQ(1, dec.decode(stream[0].data).rc);
  // Playback's empty end-of-file frame: a real pointer with length 0.
  const uint8_t one = 0;
  int size = kCallerLimit;
  std::vector<uint8_t> out(kCallerLimit);
  // The byte behind the pointer is not to be read, as the length is 0. In libavcodec an empty
  // packet starts draining, after which new packets are refused until a flush, so the decoder must
  // answer this call without passing the packet on.
  EXPECT_EQ(-3, VideoFrameDecoder_Decode(dec.d, &one, 0, out.data(), &size, nullptr, nullptr));
  // Still decoding: a drained decoder would refuse every later frame.
  EXPECT_EQ(1, dec.decode(stream[1].data).rc);
  EXPECT_EQ(1, dec.decode(stream[2].data).rc);
}

TEST(VideoFrameDecoder, RefusesMissingArguments) {
  const std::vector<H264Frame> stream = encodeH264(H264StreamOptions{});
  ASSERT_FALSE(stream.empty());
  const std::vector<uint8_t>& au = stream[0].data;
  const int n = static_cast<int>(au.size());
  Decoder dec;
  std::vector<uint8_t> out(kCallerLimit);
  int size = kCallerLimit;
  // Each of these calls spoils exactly one argument and leaves the others valid, so a 0 can be put
  // down to that argument. The same size variable serves them all and the valid call at the end,
  // so a refusal must not shrink it below the 38016 bytes needed.
  EXPECT_EQ(0, VideoFrameDecoder_Decode(nullptr, au.data(), n, out.data(), &size, nullptr, nullptr));
  EXPECT_EQ(0, VideoFrameDecoder_Decode(dec.d, nullptr, n, out.data(), &size, nullptr, nullptr));
  EXPECT_EQ(0, VideoFrameDecoder_Decode(dec.d, au.data(), n, nullptr, &size, nullptr, nullptr));
  EXPECT_EQ(0, VideoFrameDecoder_Decode(dec.d, au.data(), n, out.data(), nullptr, nullptr, nullptr));
  EXPECT_EQ(0, VideoFrameDecoder_Decode(dec.d, au.data(), -1, out.data(), &size, nullptr, nullptr));
  // Width and height outputs are optional.
  EXPECT_EQ(1, VideoFrameDecoder_Decode(dec.d, au.data(), n, out.data(), &size, nullptr, nullptr));
  EXPECT_EQ(176 * 144 * 3 / 2, size);
}

TEST(VideoFrameDecoder, TooSmallBufferLeavesSizeAndBuffer) {
  const std::vector<H264Frame> stream = encodeH264(H264StreamOptions{});
  ASSERT_GE(stream.size(), 2u);
  Decoder dec;
  const int need = 176 * 144 * 3 / 2;
  std::vector<uint8_t> out(need, 0x77);
  // One byte short of the 38016 needed, the tightest case that must be refused.
  int size = need - 1;
  int w = -1;
  int h = -1;
  EXPECT_EQ(-1, VideoFrameDecoder_Decode(dec.d, stream[0].data.data(),
                                         static_cast<int>(stream[0].data.size()), out.data(),
                                         &size, &w, &h));
  EXPECT_EQ(need - 1, size);
  // The fill value shows that the refusal comes before any output is written, not after a partial
  // copy.
  for (uint8_t b : out) ASSERT_EQ(0x77, b);
  size = need;
  // Frame 1 is predicted from frame 0, so success here proves that frame 0 was decoded and kept as
  // a reference although its output was refused. A size check that skipped decoding would break
  // the stream until the next key frame.
  EXPECT_EQ(1, VideoFrameDecoder_Decode(dec.d, stream[1].data.data(),
                                        static_cast<int>(stream[1].data.size()), out.data(),
                                        &size, &w, &h));
}

TEST(VideoFrameDecoder, PictureLargerThanTheCallersBuffer) {
  H264StreamOptions o;
  o.width = 2560;
  o.height = 1440;
  o.frames = 1;
  const std::vector<H264Frame> stream = encodeH264(o);
  ASSERT_EQ(1u, stream.size());
  Decoder dec;
  // The picture needs 2560 * 1440 * 3 / 2 = 5529600 bytes against a limit of 4478976. The size
  // must come back unchanged rather than as the size needed.
  const auto r = dec.decode(stream[0].data);
  EXPECT_EQ(-1, r.rc);
  EXPECT_EQ(kCallerLimit, r.size);
}

// Full-range pictures come out in studio range, so the studio-range RGB conversion gives every
// camera's levels: the moving pattern stays close to its source mapped to studio range.
TEST(VideoFrameDecoder, FullRangeComesOutInStudioRange) {
  H264StreamOptions o;
  o.pixelFormat = "yuvj420p";
  o.frames = 2;
  const std::vector<H264Frame> stream = encodeH264(o);
  ASSERT_EQ(2u, stream.size());
  Decoder dec;
  for (int i = 0; i < 2; ++i) {
    const auto r = dec.decode(stream[i].data);
    ASSERT_EQ(1, r.rc);
    std::vector<uint8_t> src = se_media_test::sourcePicture(176, 144, i);
    for (size_t k = 0; k < src.size(); ++k) {
      // Luma 0 maps to 16 and 255 to 16 + 55972 / 255 = 235. Chroma is signed around 128, where
      // integer division would truncate towards zero, so it goes through lround: 0 gives 15.56,
      // rounded to 16, and 255 gives 239.56, rounded to 240.
      src[k] = k < 176u * 144u ? static_cast<uint8_t>(16 + (src[k] * 219 + 127) / 255)
                               : static_cast<uint8_t>(std::lround(128 + (src[k] - 128) * 224 / 255.0));
    }
    EXPECT_GT(se_media_test::psnr(src, dec.out.data(), src.size()), 30.0);
  }
}

// A lossless full-range grey ramp (every level 0..255) decodes, through yuv420ToRgb24, to within
// one level of libswscale's range-aware conversion of the same picture: no level is crushed.
TEST(VideoFrameDecoder, FullRangeGreyRampKeepsEveryLevel) {
  const int w = 256, h = 16;
  // Both chroma planes stay at the neutral 128, so every RGB pixel should be grey and depend on
  // luma alone.
  std::vector<uint8_t> ramp(static_cast<size_t>(w * h * 3 / 2), 128);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) ramp[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(x);
  }
  H264StreamOptions o;
  o.width = w;
  o.height = h;
  o.frames = 1;
  o.pixelFormat = "yuvj420p";
  o.lossless = true;
  o.picture = ramp;
  const std::vector<H264Frame> stream = encodeH264(o);
  ASSERT_EQ(1u, stream.size());

  // The reference: the decoded picture itself (lossless: the ramp), converted by libswscale as
  // full range.
  AVCodecContext* ctx = se_media::openLowDelayH264Decoder();
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // The packet borrows the stream's bytes and owns no buffer, so the stream must outlive its use.
  // The cast is needed only because AVPacket's data pointer is not const.
  pkt->data = const_cast<uint8_t*>(stream[0].data.data());
  pkt->size = static_cast<int>(stream[0].data.size());
  ASSERT_EQ(0, avcodec_send_packet(ctx, pkt));
  // A null packet starts draining, so the single picture comes out even if the decoder would
  // otherwise wait for more input. The context accepts no further packets after this.
  avcodec_send_packet(ctx, nullptr);
  ASSERT_EQ(0, avcodec_receive_frame(ctx, frame));
  // At width 256 the first row holds each level once, which confirms both the lossless encoding
  // and the ramp before the reference is built from it.
  for (int x = 0; x < w; ++x) ASSERT_EQ(x, frame->data[0][x]) << "not lossless";
  std::vector<uint8_t> reference(static_cast<size_t>(w * h * 3));
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGB24,
                                   SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                   nullptr, nullptr);
  ASSERT_NE(nullptr, sws);
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // YUV420P by itself carries no range, so the two 1 flags mark source and destination as full
  // range. This must precede sws_scale. Brightness 0 with contrast and saturation 1 << 16, which
  // is 1.0 in 16.16 fixed point, leaves the levels unadjusted.
  sws_setColorspaceDetails(sws, bt601, 1, bt601, 1, 0, 1 << 16, 1 << 16);
  uint8_t* dst[1] = {reference.data()};
  const int dstStride[1] = {w * 3};
  sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride);
  sws_freeContext(sws);
  pkt->data = nullptr;
  pkt->size = 0;
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);

  Decoder dec;
  ASSERT_EQ(1, dec.decode(stream[0].data).rc);
  std::vector<uint8_t> rgb(reference.size());
  int rgbSize = static_cast<int>(rgb.size());
  ASSERT_EQ(1, yuv420ToRgb24(dec.out.data(), w * h * 3 / 2, rgb.data(), &rgbSize, w, h));
  int worst = 0;
  for (size_t k = 0; k < rgb.size(); ++k) worst = std::max(worst, std::abs(rgb[k] - reference[k]));
  // Exact equality is impossible, since 256 levels pass through 220 studio levels: 3 and 4 both
  // become 19. One level of error is the price of that step.
  EXPECT_LE(worst, 1);
  // Both ends of the ramp keep their place: level 1 is not black, level 254 is not white.
  EXPECT_LT(rgb[0], rgb[3]);
  // Three bytes per pixel, so this compares the red bytes of pixels 253 and 254 in the first row.
  // They pass through studio levels 233 and 234 and must stay distinct.
  EXPECT_LT(rgb[3 * 253], rgb[3 * 254]);
}

// Every level of a lossless full-range picture, luma and chroma, comes out as its studio-range
// value rounded to nearest: 16 + 219 v / 255 for luma, 128 + 224 (v - 128) / 255 for chroma.
TEST(VideoFrameDecoder, FullRangeLevelsMapToTheNearestStudioLevel) {
  const int w = 256, h = 32;
  const size_t luma = static_cast<size_t>(w * h), chroma = luma / 4;
  std::vector<uint8_t> picture(luma + 2 * chroma);
  for (size_t k = 0; k < luma; ++k) picture[k] = static_cast<uint8_t>(k % 256);
  for (size_t k = 0; k < chroma; ++k) {
    picture[luma + k] = static_cast<uint8_t>(k % 256);
    // The second chroma plane runs downwards while the first runs upwards, so swapped planes would
    // fail. Each chroma plane has 2048 samples and so holds every level eight times.
    picture[luma + chroma + k] = static_cast<uint8_t>(255 - k % 256);
  }
  H264StreamOptions o;
  o.width = w;
  o.height = h;
  o.frames = 1;
  o.pixelFormat = "yuvj420p";
  o.lossless = true;
  o.picture = picture;
  const std::vector<H264Frame> stream = encodeH264(o);
  ASSERT_EQ(1u, stream.size());
  Decoder dec;
  ASSERT_EQ(1, dec.decode(stream[0].data).rc);
  for (size_t k = 0; k < picture.size(); ++k) {
    const double v = picture[k];
    // Luma 128 gives 125.93, so 126; chroma 0 gives 15.56, so 16. The divisor 255 is odd, so no
    // level falls exactly halfway and the way ties are rounded does not matter.
    const long want = k < luma ? std::lround(16 + 219 * v / 255) : std::lround(128 + 224 * (v - 128) / 255);
    ASSERT_EQ(want, dec.out[k]) << "sample " << k << " level " << v;
  }
}

TEST(VideoFrameDecoder, RefusesPicturesThatAreNot420) {
  H264StreamOptions o;
  o.pixelFormat = "yuv444p";
  o.frames = 2;
  const std::vector<H264Frame> stream = encodeH264(o);
  ASSERT_EQ(2u, stream.size());
  Decoder dec;
  const auto r = dec.decode(stream[0].data);
  EXPECT_EQ(-2, r.rc);
  // Unlike the refusal for lack of room, which leaves the size as passed in, this one sets size,
  // width and height to 0.
  EXPECT_EQ(0, r.size);
  EXPECT_EQ(0, r.width);
  EXPECT_EQ(0, r.height);
}

// Damaged access units: never a crash, never a picture claimed from garbage, and the decoder
// still works afterwards.
TEST(VideoFrameDecoder, DamagedInput) {
  const std::vector<H264Frame> stream = encodeH264(H264StreamOptions{});
  ASSERT_GE(stream.size(), 6u);
  const std::vector<uint8_t>& key = stream[0].data;
  std::vector<std::vector<uint8_t>> damaged;
  damaged.push_back({0x00, 0x00, 0x01});                                   // start code only
  damaged.push_back({0x00, 0x00, 0x00, 0x01, 0x67});                       // SPS header byte only
  damaged.push_back(std::vector<uint8_t>(key.begin(), key.begin() + key.size() / 3));  // truncated
  std::vector<uint8_t> noise(5000);
  // The multiplication binds before the shift and the cast keeps the low byte. The noise is the
  // same on each run, so a failure can be repeated.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
  damaged.push_back(noise);
  std::vector<uint8_t> flipped = key;
  // The first 40 bytes stay intact, so the unit still begins like a real one; from there every
  // 13th byte is changed.
  for (size_t i = 40; i < flipped.size(); i += 13) flipped[i] ^= 0x5A;
  damaged.push_back(flipped);
  for (const auto& au : damaged) {
    // A new decoder for each damaged unit, so that one case cannot affect the next.
    Decoder dec;
    dec.decode(au);  // any result; must not crash or read out of bounds
    // A fresh key frame recovers the stream.
    EXPECT_EQ(1, dec.decode(stream[5].data).rc);
  }
}

// Decoding straight to RGB24 gives the bytes of decoding to I420 and converting that, for studio
// and full range (mapped a row pair at a time), widths that leave a tail to the scalar path and
// decoder line sizes wider than the picture; refusals and a too small buffer as Decode's.
TEST(VideoFrameDecoder, DecodeToRgb24GivesTheBytesOfDecodeThenConvert) {
  struct Case {
    int width, height;
    const char* pixelFormat;
  };
  const Case cases[] = {{176, 144, "yuv420p"}, {200, 122, "yuv420p"}, {1280, 720, "yuv420p"},
                        {176, 144, "yuvj420p"}, {202, 98, "yuvj420p"}};
  for (const Case& c : cases) {
    H264StreamOptions o;
    o.width = c.width;
    o.height = c.height;
    o.frames = 3;
    o.keyInterval = 2;
    o.pixelFormat = c.pixelFormat;
    const std::vector<H264Frame> stream = encodeH264(o);
    ASSERT_EQ(3u, stream.size());
    // Two handles take the same stream, because each needs its own reference pictures; sending a
    // frame twice through one handle would disturb the frames after it.
    Decoder viaI420;
    Decoder direct;
    const int rgbBytes = c.width * c.height * 3;
    for (const H264Frame& f : stream) {
      const auto r = viaI420.decode(f.data);
      ASSERT_EQ(1, r.rc);
      std::vector<uint8_t> expected(static_cast<size_t>(rgbBytes));
      int expectedSize = rgbBytes;
      ASSERT_EQ(1, yuv420ToRgb24(viaI420.out.data(), r.size, expected.data(), &expectedSize, r.width, r.height));
      // The 64 extra bytes are offered as room too, so the call must report the exact picture size
      // rather than echo what it was given, and the fill behind the picture must survive.
      std::vector<uint8_t> rgb(static_cast<size_t>(rgbBytes) + 64, 0x77);
      int size = static_cast<int>(rgb.size()), w = -1, h = -1;
      ASSERT_EQ(1, VideoFrameDecoder_DecodeToRgb24(direct.d, f.data.data(), static_cast<int>(f.data.size()),
                                                   rgb.data(), &size, &w, &h));
      EXPECT_EQ(rgbBytes, size);
      EXPECT_EQ(c.width, w);
      EXPECT_EQ(c.height, h);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rgb.begin()))
          << c.width << "x" << c.height << " " << c.pixelFormat;
      EXPECT_TRUE(std::all_of(rgb.begin() + rgbBytes, rgb.end(), [](uint8_t b) { return b == 0x77; }));
    }
  }

  const std::vector<H264Frame> stream = encodeH264(H264StreamOptions{});
  ASSERT_GE(stream.size(), 3u);
  const int need = 176 * 144 * 3;
  std::vector<uint8_t> rgb(need, 0x77);
  Decoder dec;
  int size = need, w = -1, h = -1;
  // A frame that needs a reference the decoder has not seen: no picture.
  EXPECT_EQ(-3, VideoFrameDecoder_DecodeToRgb24(dec.d, stream[1].data.data(),
                                                static_cast<int>(stream[1].data.size()), rgb.data(), &size, &w, &h));
  size = need - 1;
  // Frame 0 is refused for lack of room but still has to be decoded, because frame 1 is expected
  // to succeed further down on this same handle.
  EXPECT_EQ(-1, VideoFrameDecoder_DecodeToRgb24(dec.d, stream[0].data.data(),
                                                static_cast<int>(stream[0].data.size()), rgb.data(), &size, &w, &h));
  EXPECT_EQ(need - 1, size);
  EXPECT_TRUE(std::all_of(rgb.begin(), rgb.end(), [](uint8_t b) { return b == 0x77; }));
  // The three argument refusals must leave the decoder's state alone: frame 1 is passed each time
  // and still has to decode once the arguments are valid.
  EXPECT_EQ(0, VideoFrameDecoder_DecodeToRgb24(dec.d, stream[1].data.data(),
                                               static_cast<int>(stream[1].data.size()), nullptr, &size, &w, &h));
  EXPECT_EQ(0, VideoFrameDecoder_DecodeToRgb24(dec.d, stream[1].data.data(),
                                               static_cast<int>(stream[1].data.size()), rgb.data(), nullptr, &w, &h));
  EXPECT_EQ(0, VideoFrameDecoder_DecodeToRgb24(nullptr, stream[1].data.data(),
                                               static_cast<int>(stream[1].data.size()), rgb.data(), &size, &w, &h));
  // The size still has to be raised from the short value used above, as it is read as the
  // available room on each call.
  size = need;
  EXPECT_EQ(1, VideoFrameDecoder_DecodeToRgb24(dec.d, stream[1].data.data(),
                                               static_cast<int>(stream[1].data.size()), rgb.data(), &size, nullptr, nullptr));

  H264StreamOptions wide;
  wide.pixelFormat = "yuv444p";
  wide.frames = 1;
  const std::vector<H264Frame> notPlanar420 = encodeH264(wide);
  ASSERT_EQ(1u, notPlanar420.size());
  Decoder other;
  // Enough room for a 176 x 144 RGB picture, so the refusal below is due to the pixel format and
  // not to the size.
  size = need;
  EXPECT_EQ(-2, VideoFrameDecoder_DecodeToRgb24(other.d, notPlanar420[0].data.data(),
                                                static_cast<int>(notPlanar420[0].data.size()), rgb.data(), &size, &w, &h));
  EXPECT_EQ(0, size);
  EXPECT_EQ(0, w);
  EXPECT_EQ(0, h);
}

}  // namespace
