// The stream handlers' routing and ring rules, fed by hand on a camera object with no SDK behind
// it: which frames are stored, which dropped, and what each handler returns.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera-client/audio_frames.h"
#include "camera-client/QVMCamera.h"

namespace {

std::vector<char> frame(uint32_t codec, int8_t type, int8_t source, int bytes, uint32_t stamp = 0) {
  ST_StreamHead h;
  std::memset(&h, 0, sizeof h);
  h.nCodecID = codec;
  h.nParameter = type;
  h.nLivePlayback = source;
  h.nStreamDataLen = static_cast<uint32_t>(bytes);
  h.nTimestamp = stamp;
  std::vector<char> f(sizeof h + static_cast<size_t>(bytes), 'x');
  std::memcpy(f.data(), &h, sizeof h);
  return f;
}

// The entries of the live video ring, oldest first, as (codec, type, stamp).
std::vector<uint32_t> liveStamps(QVMCamera& c) {
  std::vector<uint32_t> out;
  for (;;) {
    int len = -7;
    ST_StreamHead h;
    auto f = c.GetAndRemoveOneFrameFromVideBufWithLenth(&len, &h);
    if (!f) {
      EXPECT_EQ(len, 0);
      return out;
    }
    EXPECT_EQ(static_cast<uint32_t>(len), h.nStreamDataLen);
    out.push_back(h.nTimestamp);
  }
}

class StreamHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    camera = QVMCamera::create();
    ASSERT_TRUE(camera->m_pVideoBuf->Create(1000));
    ASSERT_TRUE(camera->m_pAudioBuf->Create(500));
    camera->m_bVideoPlayThreadRuning = 1;  // no loop: the rings keep what is stored
    camera->m_bAudioPlayThreadRuning = 1;
  }
  void TearDown() override {
    camera->m_bVideoPlayThreadRuning = 0;
    camera->m_bAudioPlayThreadRuning = 0;
    camera.reset();
  }
  int live(std::vector<char> f) { return camera->dealWithTheLiveVideoStreamCallbackResult(f.data(), f.size()); }
  void route(std::vector<char> f) { camera->dealWithTheStreamCallbackResult(f.data(), static_cast<uint32_t>(f.size())); }
  std::shared_ptr<QVMCamera> camera;
};

TEST_F(StreamHandlers, LiveVideoFollowsTheKeyFrameAndOverflowRules) {
  struct Step {
    uint32_t codec;
    int8_t type;  // 0 key frame
    int bytes;
    int result;
    const char* why;
  };
  const Step steps[] = {
      {2, 1, 100, -4, "P frame before any key frame"},
      {2, 0, 100, 0, "first key frame"},
      {2, 1, 100, 0, "P frame after it"},
      {1, 0, 100, 0, "MJPEG stored as it comes"},
      {2, 1, 700, -4, "no room: ring emptied, waits for a key frame"},
      {2, 1, 100, -4, "P frame while waiting"},
      {2, 0, 100, 0, "next key frame"},
      {1, 0, 900, 0, "MJPEG without room: ring emptied"},
      {1, 0, 50, 0, "MJPEG stored again at once"},
      {3, 0, 50, 0, "other codec ignored"},
  };
  uint32_t stamp = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.why);
    EXPECT_EQ(live(frame(s.codec, s.type, 0, s.bytes, ++stamp)), s.result);
  }
  // Left: the MJPEG of step 9 only (step 7's key frame went with step 8's overflow).
  EXPECT_EQ(liveStamps(*camera), (std::vector<uint32_t>{9}));
  camera->m_bVideoPlayThreadRuning = 0;
  EXPECT_EQ(live(frame(2, 0, 0, 10)), -1);
  EXPECT_EQ(camera->m_pVideoBuf->GetStock(), 0);
}

TEST_F(StreamHandlers, RoutingBySourceAndDamagedHeads) {
  camera->m_bFindIFrame = true;
  route(frame(2, 1, 0, 40, 1));  // live: stored
  route(frame(2, 1, 2, 40, 2));  // source 2: ignored
  route(frame(3, 0, 0, 40, 3));  // codec 3: ignored
  route(frame(2, 1, 1, 40, 4));  // playback while its loop is off: not in the live ring
  // Damaged: a head cut short, a head announcing fewer or more bytes than follow, a frame larger
  // than the ring. None breaks the framing of what is stored.
  auto shortHead = frame(2, 1, 0, 0);
  camera->dealWithTheStreamCallbackResult(shortHead.data(), 23);
  auto lying = frame(2, 1, 0, 40, 5);
  camera->dealWithTheStreamCallbackResult(lying.data(), static_cast<uint32_t>(lying.size() - 1));
  lying.push_back('x');
  camera->dealWithTheStreamCallbackResult(lying.data(), static_cast<uint32_t>(lying.size()));
  camera->dealWithTheStreamCallbackResult(nullptr, 100);
  route(frame(2, 1, 0, 40, 6));
  EXPECT_EQ(liveStamps(*camera), (std::vector<uint32_t>{1, 6}));
  route(frame(2, 0, 0, 5000, 7));  // larger than the whole ring: refused, ring emptied
  route(frame(2, 1, 0, 40, 8));    // and waits for a key frame again
  route(frame(2, 0, 0, 40, 9));
  EXPECT_EQ(liveStamps(*camera), (std::vector<uint32_t>{9}));
}

TEST_F(StreamHandlers, EachVideoRingWaitsForItsOwnKeyFrame) {
  ASSERT_TRUE(camera->m_pRemoteRecordPlayBackVideoBuf->Create(1000));
  camera->m_bRemoteRecordVideoPlayThreadRuning = 1;  // no loop: the ring keeps what is stored
  route(frame(2, 0, 1, 100, 1));  // playback key frame
  route(frame(2, 0, 0, 100, 2));  // live key frame
  route(frame(2, 1, 0, 950, 3));  // live overflow
  route(frame(2, 1, 1, 100, 4));  // playback P frame: its key frame is still in its ring
  route(frame(2, 1, 0, 100, 5));  // live P frame: waits
  int len = 0;
  ST_StreamHead h;
  std::vector<uint32_t> playback;
  while (auto f = camera->GetAndRemoveOneFrameFromRemoteVideBufWithLenth(&len, &h)) playback.push_back(h.nTimestamp);
  EXPECT_EQ(playback, (std::vector<uint32_t>{1, 4}));
  EXPECT_TRUE(liveStamps(*camera).empty());
  camera->m_bRemoteRecordVideoPlayThreadRuning = 0;
}

TEST_F(StreamHandlers, LiveAudioIsStoredDiscardedWhileTalkingAndResetWhenFull) {
  auto audio = [&](int bytes, uint32_t stamp) {
    auto f = frame(258, 2, 0, bytes, stamp);
    return camera->dealWithTheLiveAudioStreamCallbackResult(f.data(), static_cast<uint32_t>(f.size()));
  };
  EXPECT_EQ(audio(100, 1), 0);
  EXPECT_EQ(audio(100, 2), 0);
  EXPECT_EQ(camera->m_pAudioBuf->GetStock(), 248);
  EXPECT_EQ(audio(300, 3), 0);  // no room: everything goes, this one too
  EXPECT_EQ(camera->m_pAudioBuf->GetStock(), 0);
  EXPECT_EQ(audio(100, 4), 0);
  camera->m_bIsSendingTalkDataToDevice = 1;
  EXPECT_EQ(audio(100, 5), 0);  // discarded, and what was stored too
  EXPECT_EQ(camera->m_pAudioBuf->GetStock(), 0);
  camera->m_bIsSendingTalkDataToDevice = 0;
  camera->m_bAudioPlayThreadRuning = 0;
  EXPECT_EQ(audio(100, 6), -1);
  EXPECT_EQ(camera->m_pAudioBuf->GetStock(), 0);
}

TEST_F(StreamHandlers, StopsWithoutACameraStillStopTheLoopsAndFreeTheirRings) {
  // No camera answers (the SDK is not even set up): the requests fail, the loops stop all the same.
  camera->m_bVideoPlayThreadRuning = 0;
  camera->m_bAudioPlayThreadRuning = 0;
  ASSERT_EQ(camera->startPlayVideoThread(), 1);
  EXPECT_EQ(camera->startPlayVideoThread(), -2);
  EXPECT_NE(camera->stopVideo(), 0);
  EXPECT_EQ(camera->getVideoStatus(), 0);
  EXPECT_FALSE(camera->m_pVideoBuf->created());
  EXPECT_NE(camera->startVideo(), 0);  // the camera's refusal, nothing started
  EXPECT_EQ(camera->getVideoStatus(), 0);
  EXPECT_EQ(camera->stopAudio(), 1);
  EXPECT_FALSE(camera->m_pAudioBuf->created());
  EXPECT_EQ(camera->startTalk(), -11);
}

TEST_F(StreamHandlers, FrameFamilyOnRingsWithoutStorage) {
  QVMCamera::FrameBlock block;
  auto f = frame(2, 0, 0, 10);
  camera->m_pVideoBuf->Release();
  EXPECT_EQ(camera->AddOneFrameIntoVideoBuf(f.data(), static_cast<int>(f.size())), -2);
  EXPECT_EQ(camera->GetAndRemoveOneFrameFromVideBuf(block), -2);
  int len = 77;
  EXPECT_EQ(camera->GetAndRemoveOneFrameFromVideBufWithLenth(&len, nullptr), nullptr);
  EXPECT_EQ(len, 77);  // untouched without storage
  EXPECT_FALSE(camera->ResetTheVideoBuf());
  // Create of 0 leaves the ring refusing adds.
  EXPECT_FALSE(camera->m_pTalkAudioBuf->Create(0));
  EXPECT_EQ(camera->AddOneFrameIntoTalkBuf(f.data(), static_cast<int>(f.size())), -2);
  // The block form hands head and frame; the count query tells whether more than n such entries
  // are stored.
  ASSERT_TRUE(camera->m_pRemoteRecordPlayBackAudioBuf->Create(1000));
  auto a = frame(258, 2, 1, 76);  // 100-byte entries
  for (int i = 0; i < 3; ++i) camera->AddOneFrameIntoRemoteRecordAudioBuf(a.data(), 100);
  EXPECT_NE(camera->IsTheRemoteRecordAudioBufHasFrameNum(2), 0);
  EXPECT_EQ(camera->IsTheRemoteRecordAudioBufHasFrameNum(3), 0);
  ST_StreamHead peeked;
  std::memset(&peeked, 0, sizeof peeked);
  EXPECT_EQ(camera->GetOneFrameFromRemoteRecordAudioBufWithLenth(nullptr, &peeked), 24);
  EXPECT_EQ(peeked.nStreamDataLen, 76u);
  EXPECT_EQ(camera->GetAndRemoveOneFrameFromRemoteRecordAudioBuf(block), 100);
  EXPECT_EQ(std::memcmp(block.get(), a.data(), 100), 0);
}

TEST(CameraAudioCodecs, MadeAtSetUpMadeWhenMissingAndDestroyedTogether) {
  auto camera = QVMCamera::create();
  SE_AudioCodec* handles[] = {camera->m_pAudioHandleAdpcm.get(), camera->m_pAudioHandleG726.get(),
                              camera->m_pAudioHandleG711.get(), camera->m_pAudioHandleAAC.get()};
  for (auto* h : handles) EXPECT_NE(h, nullptr);
  camera->createTheAudioCodec();  // nothing missing: the same objects stay
  EXPECT_EQ(camera->m_pAudioHandleG726.get(), handles[1]);
  EXPECT_EQ(camera->m_pAudioHandleAAC.get(), handles[3]);
  camera->destoryTheAudioCodec();
  EXPECT_EQ(camera->m_pAudioHandleAdpcm, nullptr);
  EXPECT_EQ(camera->m_pAudioHandleG726, nullptr);
  EXPECT_EQ(camera->m_pAudioHandleG711, nullptr);
  EXPECT_EQ(camera->m_pAudioHandleAAC, nullptr);
  camera->createTheAudioCodec();
  EXPECT_NE(camera->m_pAudioHandleAdpcm, nullptr);
  EXPECT_NE(camera->m_pAudioHandleG726, nullptr);
  EXPECT_NE(camera->m_pAudioHandleG711, nullptr);
  EXPECT_NE(camera->m_pAudioHandleAAC, nullptr);

  // One codec missing on its own: only that one is made, the other three keep their objects.
  using Handle = QVMCamera::AudioCodecHandle;
  Handle QVMCamera::*const members[] = {&QVMCamera::m_pAudioHandleAdpcm, &QVMCamera::m_pAudioHandleG726,
                                       &QVMCamera::m_pAudioHandleG711, &QVMCamera::m_pAudioHandleAAC};
  auto handle = [&](std::size_t i) -> Handle& { return (*camera).*members[i]; };
  for (std::size_t missing = 0; missing < 4; ++missing) {
    SCOPED_TRACE(missing);
    handle(missing).reset();
    SE_AudioCodec* before[4];
    for (std::size_t i = 0; i < 4; ++i) before[i] = handle(i).get();
    camera->createTheAudioCodec();
    for (std::size_t i = 0; i < 4; ++i) {
      if (i == missing) EXPECT_NE(handle(i), nullptr);
      else EXPECT_EQ(handle(i).get(), before[i]);
    }
  }
}

}  // namespace

// A camera's AAC frame sizes the decoder's output room only within what the decoder takes in one
// call: a frame near a whole ring long gets no room (it would be refused after the allocation).
TEST(AudioFrames, AacRoomOnlyForFramesTheDecoderTakes) {
  EXPECT_EQ(camera_audio::aacRoom(0), 4097u);
  EXPECT_EQ(camera_audio::aacRoom(40), 4097u);
  EXPECT_EQ(camera_audio::aacRoom(camera_audio::kAacInputLimit), 100 * camera_audio::kAacInputLimit);
  EXPECT_EQ(camera_audio::aacRoom(camera_audio::kAacInputLimit + 1), 0u);
  EXPECT_EQ(camera_audio::aacRoom(3145704), 0u);
}
