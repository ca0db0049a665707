// Live video and sound: the frame rings, the stream routing and the two loops that decode the
// camera's frames into pictures for the delegates and into sound for the player.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>

#include "camera-client/audio_frames.h"
#include "camera-client/QVMCamera.h"
#include "camera-client/camera_delegate_call.h"
#include "camera-client/picture_bounds.h"
#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"
#include "camera-sdk/media/VideoFrameDecoder.h"

namespace {

constexpr int kHeadSize = static_cast<int>(sizeof(ST_StreamHead));
static_assert(sizeof(ST_StreamHead) == 24, "the rings' entries start with a 24-byte head");
constexpr int kLiveAudioRing = 1048576;
constexpr int kPictureBufferBytes = 4478976;  // I420 of 2304 x 1296
constexpr std::size_t kRgbBufferBytes = 8957952;  // RGB24 of 2304 x 1296
constexpr auto kEmptyRingWait = std::chrono::milliseconds(10);

bool isAudioCodec(uint32_t codec) { return codec >= AV_CODECID_AUDIO_ADPCM && codec <= AV_CODECID_AUDIO_AAC; }

// ---- the frame family, once for every ring ----

int addFrame(QVMCircleBuf* ring, QVMCamera::RingLock& lock, const char* data, int size) {
  std::lock_guard<std::mutex> g(lock.mutex);
  if (!ring) return -1;
  if (!ring->created()) return -2;
  int r = ring->Write(data, size);
  if (r > 0) lock.condition.notify_all();
  return r;
}

// A whole entry is there when its head can be peeked and its frame length is below the stock.
bool peekHead(QVMCircleBuf& ring, ST_StreamHead& head) {
  if (ring.Peek(&head, kHeadSize) != kHeadSize) return false;
  return static_cast<int64_t>(head.nStreamDataLen) < ring.GetStock();
}

int takeBlock(QVMCircleBuf* ring, QVMCamera::RingLock& lock, QVMCamera::FrameBlock& block) {
  std::lock_guard<std::mutex> g(lock.mutex);
  block.reset();
  if (!ring) return -1;
  if (!ring->created()) return -2;
  ST_StreamHead head;
  if (!peekHead(*ring, head)) return 0;
  const int total = static_cast<int>(head.nStreamDataLen) + kHeadSize;
  QVMCamera::FrameBlock b(new uint8_t[static_cast<size_t>(total)]);
  if (ring->Read(b.get(), total) != total) return -4;
  block = std::move(b);
  return total;
}

QVMCamera::FrameBlock takeFrame(QVMCircleBuf* ring, QVMCamera::RingLock& lock, int* length, ST_StreamHead* outHead) {
  std::lock_guard<std::mutex> g(lock.mutex);
  if (!ring || !ring->created()) return nullptr;
  if (length) *length = 0;
  ST_StreamHead head;
  if (!peekHead(*ring, head)) return nullptr;
  const int frameLength = static_cast<int>(head.nStreamDataLen);
  const int total = frameLength + kHeadSize;
  QVMCamera::FrameBlock b(new uint8_t[static_cast<size_t>(total)]);
  if (ring->Read(b.get(), total) != total) return nullptr;
  if (outHead) std::memcpy(outHead, b.get(), kHeadSize);
  std::memmove(b.get(), b.get() + kHeadSize, static_cast<size_t>(frameLength));
  if (length) *length = frameLength;
  return b;
}

bool resetRing(QVMCircleBuf* ring, QVMCamera::RingLock& lock) {
  std::lock_guard<std::mutex> g(lock.mutex);
  if (!ring || !ring->created()) return false;
  ring->Reset();
  return true;
}

int hasFrameNum(QVMCircleBuf* ring, QVMCamera::RingLock& lock, int n) {
  std::lock_guard<std::mutex> g(lock.mutex);
  if (!ring || !ring->created()) return 0;
  ST_StreamHead head;
  if (ring->Peek(&head, kHeadSize) != kHeadSize) return 0;
  return static_cast<int64_t>(n) * (static_cast<int64_t>(head.nStreamDataLen) + kHeadSize) < ring->GetStock();
}

// Waits up to 10 ms for the ring to hold something or the loop to be stopped.
template <class Runs>
void waitForFrame(QVMCircleBuf& ring, QVMCamera::RingLock& lock, Runs runs) {
  std::unique_lock<std::mutex> g(lock.mutex);
  lock.condition.wait_for(g, kEmptyRingWait, [&] { return !runs() || ring.GetStock() > 0; });
}

// Storage for a ring, made under its lock: the stream handlers may be adding to it already.
bool makeRing(QVMCircleBuf& ring, QVMCamera::RingLock& lock, int bytes) {
  std::lock_guard<std::mutex> g(lock.mutex);
  return ring.Create(bytes);
}

void wake(QVMCamera::RingLock& lock) {
  { std::lock_guard<std::mutex> g(lock.mutex); }
  lock.condition.notify_all();
}

}  // namespace

void QVMCamera::AudioCodecDeleter::operator()(SE_AudioCodec* c) const { SE_AudioCodec_Destroy(c); }

void QVMCamera::createTheAudioCodec() {
  auto make = [](AudioCodecHandle& handle, int type) {
    if (handle) return;
    SE_AudioCodec* c = nullptr;
    if (SE_AudioCodec_Create(type, &c) == 1) handle.reset(c);
  };
  make(m_pAudioHandleG726, SE_AUDIOCODEC_G726);
  make(m_pAudioHandleAdpcm, SE_AUDIOCODEC_ADPCM);
  make(m_pAudioHandleG711, SE_AUDIOCODEC_G711);
  make(m_pAudioHandleAAC, SE_AUDIOCODEC_AAC);
}

void QVMCamera::destoryTheAudioCodec() {
  m_pAudioHandleG726.reset();
  m_pAudioHandleG711.reset();
  m_pAudioHandleAdpcm.reset();
  m_pAudioHandleAAC.reset();
}

int64_t QVMCamera::getCurrentTime() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ---- the frame family of each ring ----

int QVMCamera::AddOneFrameIntoVideoBuf(const char* d, int n) { return addFrame(m_pVideoBuf.get(), m_LockForVideoBuf, d, n); }
int QVMCamera::GetAndRemoveOneFrameFromVideBuf(FrameBlock& b) { return takeBlock(m_pVideoBuf.get(), m_LockForVideoBuf, b); }
QVMCamera::FrameBlock QVMCamera::GetAndRemoveOneFrameFromVideBufWithLenth(int* l, ST_StreamHead* h) {
  return takeFrame(m_pVideoBuf.get(), m_LockForVideoBuf, l, h);
}
bool QVMCamera::ResetTheVideoBuf() { return resetRing(m_pVideoBuf.get(), m_LockForVideoBuf); }

int QVMCamera::AddOneFrameIntoRemoteVideoBuf(const char* d, int n) {
  return addFrame(m_pRemoteRecordPlayBackVideoBuf.get(), m_LockForRemoteVideoBuf, d, n);
}
int QVMCamera::GetAndRemoveOneFrameFromRemoteVideBuf(FrameBlock& b) {
  return takeBlock(m_pRemoteRecordPlayBackVideoBuf.get(), m_LockForRemoteVideoBuf, b);
}
QVMCamera::FrameBlock QVMCamera::GetAndRemoveOneFrameFromRemoteVideBufWithLenth(int* l, ST_StreamHead* h) {
  return takeFrame(m_pRemoteRecordPlayBackVideoBuf.get(), m_LockForRemoteVideoBuf, l, h);
}
bool QVMCamera::ResetTheRemoteVideoBuf() { return resetRing(m_pRemoteRecordPlayBackVideoBuf.get(), m_LockForRemoteVideoBuf); }
int QVMCamera::IsTheRemoteRecordVideoBufHasFrameNum(int n) {
  return hasFrameNum(m_pRemoteRecordPlayBackVideoBuf.get(), m_LockForRemoteVideoBuf, n);
}

int QVMCamera::AddOneFrameIntoAudioBuf(const char* d, int n) { return addFrame(m_pAudioBuf.get(), m_LockForAudioBuf, d, n); }
int QVMCamera::GetAndRemoveOneFrameFromAudioBuf(FrameBlock& b) { return takeBlock(m_pAudioBuf.get(), m_LockForAudioBuf, b); }
QVMCamera::FrameBlock QVMCamera::GetAndRemoveOneFrameFromAudioBufWithLenth(int* l, ST_StreamHead* h) {
  return takeFrame(m_pAudioBuf.get(), m_LockForAudioBuf, l, h);
}
bool QVMCamera::ResetTheAudioBuf() { return resetRing(m_pAudioBuf.get(), m_LockForAudioBuf); }

int QVMCamera::AddOneFrameIntoRemoteRecordAudioBuf(const char* d, int n) {
  return addFrame(m_pRemoteRecordPlayBackAudioBuf.get(), m_LockForRemoteAudioBuf, d, n);
}
int QVMCamera::GetAndRemoveOneFrameFromRemoteRecordAudioBuf(FrameBlock& b) {
  return takeBlock(m_pRemoteRecordPlayBackAudioBuf.get(), m_LockForRemoteAudioBuf, b);
}
QVMCamera::FrameBlock QVMCamera::GetAndRemoveOneFrameFromRemoteRecordAudioBufWithLenth(int* l, ST_StreamHead* h) {
  return takeFrame(m_pRemoteRecordPlayBackAudioBuf.get(), m_LockForRemoteAudioBuf, l, h);
}
bool QVMCamera::ResetTheRemoteRecordAudioBuf() {
  return resetRing(m_pRemoteRecordPlayBackAudioBuf.get(), m_LockForRemoteAudioBuf);
}
int QVMCamera::IsTheRemoteRecordAudioBufHasFrameNum(int n) {
  return hasFrameNum(m_pRemoteRecordPlayBackAudioBuf.get(), m_LockForRemoteAudioBuf, n);
}
int QVMCamera::GetOneFrameFromRemoteRecordAudioBufWithLenth(int*, ST_StreamHead* outHead) {
  std::lock_guard<std::mutex> g(m_LockForRemoteAudioBuf.mutex);
  auto& ring = *m_pRemoteRecordPlayBackAudioBuf;
  if (!ring.created()) return 0;
  ST_StreamHead head;
  if (ring.Peek(&head, kHeadSize) != kHeadSize) return 0;
  if (outHead && static_cast<int64_t>(head.nStreamDataLen) < ring.GetStock()) *outHead = head;
  return kHeadSize;
}

int QVMCamera::AddOneFrameIntoTalkBuf(const char* d, int n) { return addFrame(m_pTalkAudioBuf.get(), m_LockForTalkBuf, d, n); }
int QVMCamera::GetAndRemoveOneFrameFromTalkBuf(FrameBlock& b) { return takeBlock(m_pTalkAudioBuf.get(), m_LockForTalkBuf, b); }
QVMCamera::FrameBlock QVMCamera::GetAndRemoveOneFrameFromTalkBufWithLenth(int* l, ST_StreamHead* h) {
  return takeFrame(m_pTalkAudioBuf.get(), m_LockForTalkBuf, l, h);
}
bool QVMCamera::ResetTheTalkBuf() { return resetRing(m_pTalkAudioBuf.get(), m_LockForTalkBuf); }
int QVMCamera::IsTheTalkBufHasFrameNum(int n) { return hasFrameNum(m_pTalkAudioBuf.get(), m_LockForTalkBuf, n); }

// ---- routing ----

void QVMCamera::dealWithTheStreamCallbackResult(char* data, uint32_t size) {
  // A frame whose head does not announce exactly the bytes behind it would break the rings'
  // entry framing: dropped.
  if (!data || size < static_cast<uint32_t>(kHeadSize)) return;
  ST_StreamHead head;
  std::memcpy(&head, data, kHeadSize);
  if (head.nStreamDataLen != size - kHeadSize) return;
  const bool video = head.nCodecID == AV_CODECID_VIDEO_MJPEG || head.nCodecID == AV_CODECID_VIDEO_H264;
  const bool audio = isAudioCodec(head.nCodecID);
  if (head.nLivePlayback == 0) {
    if (video) dealWithTheLiveVideoStreamCallbackResult(data, size);
    if (audio) dealWithTheLiveAudioStreamCallbackResult(data, size);
  } else if (head.nLivePlayback == 1) {
    if (video) dealWithTheSDCardVideoStreamCallbackResult(data, size);
    if (audio) dealWithTheSDCardAudioStreamCallbackResult(data, size);
  }
}

int QVMCamera::storeVideoFrame(QVMCircleBuf& ring, RingLock& lock, std::atomic<bool>& keyFrameSeen, const char* data,
                               uint32_t size) {
  ST_StreamHead head;
  std::memcpy(&head, data, kHeadSize);
  const int n = static_cast<int>(size);
  if (head.nCodecID == AV_CODECID_VIDEO_MJPEG) {
    if (addFrame(&ring, lock, data, n) == 0) {
      resetRing(&ring, lock);
      keyFrameSeen = false;
    }
    return 0;
  }
  if (head.nCodecID != AV_CODECID_VIDEO_H264) return 0;
  if (!keyFrameSeen) {
    if (head.nParameter != 0) return -4;
    keyFrameSeen = true;
  }
  if (addFrame(&ring, lock, data, n) == 0) {
    // No room: everything stored goes, and the ring waits for the next key frame.
    resetRing(&ring, lock);
    keyFrameSeen = false;
    return -4;
  }
  return 0;
}

int QVMCamera::storeLiveVideoFrame(char* data, uint32_t size) {
  ST_StreamHead head;
  std::memcpy(&head, data, kHeadSize);
  ST_StreamHead stamped = head;
  stamped.nPlaybackID = static_cast<uint32_t>(QVMCameraClock::current()->nowMs());
  const auto session = static_cast<uint16_t>(m_nLiveSession.load());
  std::memcpy(stamped.reserve2, &session, sizeof session);
  const bool h264 = head.nCodecID == AV_CODECID_VIDEO_H264;
  // A new session's pictures are coded against that session's own key frame, not against the
  // pictures of the session before (a camera may go on with its group of pictures): the ring
  // waits for it again.
  if (h264 && m_bFindIFrame && m_nKeyFrameSession.load() != session) m_bFindIFrame = false;
  std::memcpy(data, &stamped, kHeadSize);
  const int r = storeVideoFrame(*m_pVideoBuf, m_LockForVideoBuf, m_bFindIFrame, data, size);
  std::memcpy(data, &head, kHeadSize);
  if (r == 0 && h264 && head.nParameter == 0) m_nKeyFrameSession = session;
  return r;
}

int QVMCamera::dealWithTheLiveVideoStreamCallbackResult(char* data, uint32_t size) {
  if (!m_bVideoPlayThreadRuning) return -1;
  return storeLiveVideoFrame(data, size);
}

int QVMCamera::dealWithTheLiveAudioStreamCallbackResult(char* data, uint32_t size) {
  // Local recording takes its sound here, before the loop test, so recordings get sound while
  // the audio loop is off. ADPCM is not recorded.
  if (m_bLocalRecording && size >= static_cast<uint32_t>(kHeadSize)) {
    ST_StreamHead head;
    std::memcpy(&head, data, kHeadSize);
    if (head.nCodecID >= AV_CODECID_AUDIO_G726 && head.nCodecID <= AV_CODECID_AUDIO_AAC)
      addOneAudioFrameIntoLocalRecordFile(reinterpret_cast<const uint8_t*>(data) + kHeadSize,
                                          static_cast<int>(size) - kHeadSize, head.nTimestamp);
  }
  if (!m_bAudioPlayThreadRuning) return -1;
  if (m_bIsSendingTalkDataToDevice) {
    ResetTheAudioBuf();
    return 0;
  }
  if (AddOneFrameIntoAudioBuf(data, static_cast<int>(size)) == 0) ResetTheAudioBuf();
  return 0;
}

// The playback handlers are with SD-card playback (QVMCamera_playback.cpp).

// ---- stream control ----

void QVMCamera::beginLiveSession() {
  // An NVR child's frames come in its parent's sessions: the parent copies its mark onto each.
  if (auto parent = m_pNVRParent.lock()) {
    m_nLiveSession = ++parent->m_nLiveSession;
    return;
  }
  ++m_nLiveSession;
}

int QVMCamera::startVideo() {
  if (m_bVideoPlayThreadRuning) return 1;
  // The camera starts both streams afresh (its stamps may start from 0 again): a new session, as
  // after a reconnect, begun before the requests go so that their first frames carry it.
  beginLiveSession();
  int r = sendToCamera(SEP2P_MSG_START_VIDEO);
  if (r != 0) return r;
  int audio = sendToCamera(SEP2P_MSG_START_AUDIO);
  // Taken before the loops' lock: they take the object's lock.
  const int type = cameraType();
  const std::string did = m_sDID();
  const int ringBytes = type == 1 || type == 2 ? 1048576 : 2097152;
  std::unique_lock<std::mutex> g(m_loopsLock);
  // A run stopped from its own thread may still be finishing its pass.
  const bool settled =
      settleRunsLocked(g, m_videoRuns, UINT64_MAX, [this] { return m_bVideoPlayThreadRuning != 0; });
  if (m_bVideoPlayThreadRuning) return 1;  // started on another thread meanwhile
  if (!settled) {
    // The caller holds the object's lock: the new run makes the ring once the earlier ones ended.
    launchVideoLoopLocked(did, ringBytes);
    return audio;
  }
  if (!makeRing(*m_pVideoBuf, m_LockForVideoBuf, ringBytes)) {
    m_bVideoPlayThreadRuning = 0;
    return -2;
  }
  launchVideoLoopLocked(did);
  return audio;
}

int QVMCamera::stopVideo() {
  char channel[16] = {0};
  channel[0] = static_cast<char>(m_nCurrentChannel);
  int r = sendToCamera(SEP2P_MSG_STOP_VIDEO, channel, sizeof channel);
  if (r == 0) r = sendToCamera(SEP2P_MSG_STOP_AUDIO, channel, sizeof channel);
  std::unique_lock<std::mutex> g(m_loopsLock);
  // The ring goes together with the flag, so a start that comes later keeps the ring it makes;
  // the run still finishing finds it empty.
  m_bVideoPlayThreadRuning = 0;
  m_pVideoBuf->Release();
  settleRunsLocked(g, m_videoRuns, stopVideoLoopLocked());
  return r;
}

int QVMCamera::startAudio() {
  if (m_bAudioPlayThreadRuning) return 1;
  int r = sendToCamera(SEP2P_MSG_START_AUDIO);
  if (r != 0) return r;
  const int rate = cameraType() == 4 ? 16000 : 8000;
  std::unique_lock<std::mutex> g(m_loopsLock);
  const bool settled =
      settleRunsLocked(g, m_audioRuns, UINT64_MAX, [this] { return m_bAudioPlayThreadRuning != 0; });
  if (m_bAudioPlayThreadRuning) return 1;
  // The player, when there is none yet, and the ring: made here, or by the new run once the
  // earlier runs (which play into the same player) have ended.
  auto make = [this, rate] {
    if (!m_pAudioPlayer) {
      auto player = std::make_unique<QVMOpenALPlayer>();
      // No output device (no sound card): no player.
      if (!player->initOpenAL(0x1101, rate)) return -3;
      m_pAudioPlayer = std::move(player);
    }
    if (!makeRing(*m_pAudioBuf, m_LockForAudioBuf, kLiveAudioRing)) return -4;
    return 0;
  };
  if (settled) {
    if (const int made = make(); made != 0) return made;
  }
  const uint64_t generation = ++m_audioGeneration;
  m_bAudioPlayThreadRuning = 1;
  std::function<bool()> prepare;
  if (!settled) {
    prepare = [this, generation, make] {
      if (!audioLoopRuns(generation)) return false;
      if (make() == 0) return true;
      m_bAudioPlayThreadRuning = 0;
      return false;
    };
  }
  launchRunLocked(
      m_audioRuns, generation, [this, generation] { PlayAudioThread(generation); }, prepare,
      [this, generation] { return audioLoopRuns(generation); });
  return 0;
}

int QVMCamera::stopAudio() {
  std::unique_ptr<QVMOpenALPlayer> player;
  {
    std::unique_lock<std::mutex> g(m_loopsLock);
    m_bAudioPlayThreadRuning = 0;
    m_pAudioBuf->Release();
    const uint64_t stopped = stopAudioLoopLocked();
    settleRunsLocked(g, m_audioRuns, stopped);
    // The run plays into the player until it ends; a start that came meanwhile plays into it too.
    if (!onOwnRun(m_audioRuns)) releasePlayerAfterRunsLocked(m_audioRuns, stopped, m_audioGeneration, m_pAudioPlayer, player);
  }
  if (player) {
    player->stopSound();
    player->cleanUpOpenAL();
  }
  return 1;
}

int QVMCamera::startPlayVideo() { return startPlayVideoThread(); }
int QVMCamera::stopPlayVideo() { return stopPlayVideoThread(); }
int QVMCamera::startPlayAudio() { return startPlayAudioThread(); }
int QVMCamera::stopPlayAudio() { return stopPlayAudioThread(); }

int QVMCamera::startPlayVideoThread() {
  if (m_bVideoPlayThreadRuning) return -2;
  const std::string did = m_sDID();
  std::unique_lock<std::mutex> g(m_loopsLock);
  const bool settled =
      settleRunsLocked(g, m_videoRuns, UINT64_MAX, [this] { return m_bVideoPlayThreadRuning != 0; });
  if (m_bVideoPlayThreadRuning) return -2;
  // Without a wait here the run waits for the earlier ones itself (a ring of size 0 is not made).
  launchVideoLoopLocked(did, settled ? 0 : -1);
  return 1;
}

int QVMCamera::stopPlayVideoThread() {
  std::unique_lock<std::mutex> g(m_loopsLock);
  settleRunsLocked(g, m_videoRuns, stopVideoLoopLocked());
  return 1;
}

int QVMCamera::startPlayAudioThread() {
  if (m_bAudioPlayThreadRuning) return -2;
  std::unique_lock<std::mutex> g(m_loopsLock);
  const bool settled =
      settleRunsLocked(g, m_audioRuns, UINT64_MAX, [this] { return m_bAudioPlayThreadRuning != 0; });
  if (m_bAudioPlayThreadRuning) return -2;
  const uint64_t generation = ++m_audioGeneration;
  m_bAudioPlayThreadRuning = 1;
  std::function<bool()> prepare;
  if (!settled) prepare = [this, generation] { return audioLoopRuns(generation); };
  launchRunLocked(
      m_audioRuns, generation, [this, generation] { PlayAudioThread(generation); }, prepare,
      [this, generation] { return audioLoopRuns(generation); });
  return 1;
}

int QVMCamera::stopPlayAudioThread() {
  std::unique_lock<std::mutex> g(m_loopsLock);
  settleRunsLocked(g, m_audioRuns, stopAudioLoopLocked());
  return 1;
}

bool QVMCamera::videoLoopRuns(uint64_t g) const { return m_bVideoPlayThreadRuning && m_videoGeneration == g; }
bool QVMCamera::audioLoopRuns(uint64_t g) const { return m_bAudioPlayThreadRuning && m_audioGeneration == g; }
bool QVMCamera::talkLoopRuns(uint64_t g) const { return m_bTalkThreadRuning && m_talkGeneration == g; }

void QVMCamera::launchVideoLoopLocked(const std::string& did, int ringBytes) {
  const uint64_t generation = ++m_videoGeneration;
  m_bFindIFrame = false;
  m_bVideoPlayThreadRuning = 1;
  std::function<bool()> prepare;
  if (ringBytes != 0) {
    prepare = [this, generation, ringBytes] {
      if (!videoLoopRuns(generation)) return false;
      if (ringBytes < 0) return true;
      if (makeRing(*m_pVideoBuf, m_LockForVideoBuf, ringBytes)) return true;
      m_bVideoPlayThreadRuning = 0;
      return false;
    };
  }
  launchRunLocked(
      m_videoRuns, generation, [this, generation, did] { PlayVideoThread(generation, did); }, prepare,
      [this, generation] { return videoLoopRuns(generation); });
}

void QVMCamera::setRunClearingHook(std::function<void(MediaLoop, ClearingStep)> hook) {
  std::lock_guard<std::mutex> g(m_runClearingHookLock);
  m_runClearingHook = std::move(hook);
}

void QVMCamera::clearRunningUnlessRestarted(MediaLoop loop, std::atomic<int>& running,
                                            const std::atomic<uint64_t>& generation, uint64_t mine) {
  // Generations only grow: a run a later start has replaced has nothing left to clear.
  if (generation != mine) return;
  std::function<void(MediaLoop, ClearingStep)> hook;
  {
    std::lock_guard<std::mutex> g(m_runClearingHookLock);
    hook = m_runClearingHook;
  }
  if (hook) hook(loop, ClearingStep::FoundLatest);
  // Looked at again under the loops' lock, and cleared before it is let go: a start may have come
  // since, and then the flag is its run's.
  std::lock_guard<std::mutex> g(m_loopsLock);
  if (generation != mine) return;
  if (hook) hook(loop, ClearingStep::LookedAgain);
  running = 0;
}

uint64_t QVMCamera::stopVideoLoopLocked() {
  m_bVideoPlayThreadRuning = 0;
  wake(m_LockForVideoBuf);
  m_loopRunEnded.notify_all();  // a run still waiting for the earlier ones ends at once
  return m_videoGeneration;
}

uint64_t QVMCamera::stopAudioLoopLocked() {
  m_bAudioPlayThreadRuning = 0;
  wake(m_LockForAudioBuf);
  m_loopRunEnded.notify_all();
  return m_audioGeneration;
}

void QVMCamera::launchRunLocked(LoopRuns& runs, uint64_t generation, std::function<void()> body,
                                std::function<bool()> prepare, std::function<bool()> wanted) {
  LoopRun run;
  run.generation = generation;
  // The run marks itself ended under the lock, which is held here until its record is in place.
  run.thread = std::thread([this, &runs, generation, body = std::move(body), prepare = std::move(prepare),
                            wanted = std::move(wanted)] {
    bool go = true;
    if (prepare) {
      std::unique_lock<std::mutex> g(m_loopsLock);
      // A stop ends the wait: the run is not wanted any more, and the stop (maybe on an earlier
      // run's own thread) may be waiting for this one.
      awaitRunsLocked(g, runs, generation - 1, wanted ? [&] { return !wanted(); } : std::function<bool()>());
      go = prepare();
    }
    if (go) body();
    std::lock_guard<std::mutex> g(m_loopsLock);
    for (auto& r : runs)
      if (r.generation == generation) r.ended = true;
    m_loopRunEnded.notify_all();
  });
  runs.push_back(std::move(run));
}

bool QVMCamera::runsPendingLocked(const LoopRuns& runs, uint64_t upTo) {
  const auto self = std::this_thread::get_id();
  for (const auto& r : runs)
    if (!r.ended && r.generation <= upTo && r.thread.get_id() != self) return true;
  return false;
}

void QVMCamera::joinEndedRunsLocked(LoopRuns& runs) {
  // An ended run has let go of the lock for good: joining it here is immediate.
  for (auto it = runs.begin(); it != runs.end();) {
    if (it->ended) {
      it->thread.join();
      it = runs.erase(it);
    } else {
      ++it;
    }
  }
}

void QVMCamera::awaitRunsLocked(std::unique_lock<std::mutex>& g, LoopRuns& runs, uint64_t upTo,
                                const std::function<bool()>& enough) {
  m_loopRunEnded.wait(g, [&] { return !runsPendingLocked(runs, upTo) || (enough && enough()); });
  joinEndedRunsLocked(runs);
}

bool QVMCamera::settleRunsLocked(std::unique_lock<std::mutex>& g, LoopRuns& runs, uint64_t upTo,
                                 const std::function<bool()>& enough) {
  // A run may be in a delegate call that waits for the object's lock: a caller holding it would
  // wait for ever.
  if (m_lock.heldByThisThread())
    joinEndedRunsLocked(runs);
  else
    awaitRunsLocked(g, runs, upTo, enough);
  return !runsPendingLocked(runs, upTo);
}

bool QVMCamera::onOwnRun(const LoopRuns& runs) {
  const auto self = std::this_thread::get_id();
  return std::any_of(runs.begin(), runs.end(), [&](const LoopRun& r) { return !r.ended && r.thread.get_id() == self; });
}

void QVMCamera::releasePlayerAfterRunsLocked(LoopRuns& runs, uint64_t stopped,
                                             const std::atomic<uint64_t>& generation,
                                             std::unique_ptr<QVMOpenALPlayer>& player,
                                             std::unique_ptr<QVMOpenALPlayer>& now) {
  if (generation != stopped || !player) return;
  if (!runsPendingLocked(runs, stopped)) {
    now = std::move(player);
    return;
  }
  joinEndedRunsLocked(m_playerReleases);
  launchRunLocked(m_playerReleases, ++m_playerReleaseCount, [this, &runs, stopped, &generation, &player] {
    std::unique_ptr<QVMOpenALPlayer> released;
    {
      std::unique_lock<std::mutex> g(m_loopsLock);
      awaitRunsLocked(g, runs, stopped);
      if (generation == stopped) released = std::move(player);
    }
    if (released) {
      released->stopSound();
      released->cleanUpOpenAL();
    }
  });
}

void QVMCamera::awaitPlayerReleases() {
  std::unique_lock<std::mutex> g(m_loopsLock);
  awaitRunsLocked(g, m_playerReleases, UINT64_MAX);
}

template <class F>
void QVMCamera::withDelegates(const std::function<bool()>& runs, F&& f) {
  std::unique_lock<std::recursive_mutex> g(m_lock, std::try_to_lock);
  while (!g.owns_lock()) {
    if (!runs()) return;
    std::this_thread::yield();
    g.try_lock();
  }
  auto d = m_delegate;
  auto image = m_imageDelegate;
  g.unlock();
  f(d, image);
}

void QVMCamera::stopAllMediaLoops() {
  std::unique_ptr<QVMOpenALPlayer> player;
  {
    std::unique_lock<std::mutex> g(m_loopsLock);
    // The teardown waits for every run, whoever calls it.
    awaitRunsLocked(g, m_videoRuns, stopVideoLoopLocked());
    awaitRunsLocked(g, m_audioRuns, stopAudioLoopLocked());
    awaitRunsLocked(g, m_talkRuns, stopTalkLoopLocked());
    awaitRunsLocked(g, m_playerReleases, UINT64_MAX);
    // No microphone buffer arrives once Stop returns (the microphone's callback takes no lock of
    // the loops), so the talk ring can go.
    if (m_pPCMRecorder) {
      m_pPCMRecorder->Stop();
      m_pPCMRecorder.reset();
    }
    player = std::move(m_pAudioPlayer);
    m_pVideoBuf->Release();
    m_pAudioBuf->Release();
    m_pTalkAudioBuf->Release();
  }
  if (player) {
    player->stopSound();
    player->cleanUpOpenAL();
  }
}

// ---- the loops ----

namespace {

// The picture an RGB24 callback of the live loop carries, for the loop's thread during the call.
thread_local const ui::ImagePtr* rgb24FrameInCall = nullptr;

struct RGB24FrameInCall {
  explicit RGB24FrameInCall(const ui::ImagePtr& picture) : before(rgb24FrameInCall) { rgb24FrameInCall = &picture; }
  ~RGB24FrameInCall() { rgb24FrameInCall = before; }
  RGB24FrameInCall(const RGB24FrameInCall&) = delete;
  RGB24FrameInCall& operator=(const RGB24FrameInCall&) = delete;
  const ui::ImagePtr* before;
};

}  // namespace

ui::ImagePtr QVMCamera::pictureOfRGB24Frame(const uint8_t* rgb) {
  const ui::ImagePtr* picture = rgb24FrameInCall;
  if (!picture || !*picture || !rgb || (*picture)->rgb().data() != rgb) return nullptr;
  return *picture;
}

namespace {

// The arrival on the client clock that a live ring entry carries (its low 32 bits), whole again:
// it lies a little before now.
int64_t arrivalOf(const ST_StreamHead& head) {
  const int64_t now = QVMCameraClock::current()->nowMs();
  return now - static_cast<int64_t>(static_cast<uint32_t>(static_cast<uint32_t>(now) - head.nPlaybackID));
}

// The live session a ring entry arrived in (its low 16 bits).
uint16_t sessionOf(const ST_StreamHead& head) {
  uint16_t session;
  std::memcpy(&session, head.reserve2, sizeof session);
  return session;
}

}  // namespace

int QVMCamera::PlayVideoThread(uint64_t generation, const std::string& did) {
  if (!m_pVideoBuf->created()) {
    clearRunningUnlessRestarted(MediaLoop::LiveVideo, m_bVideoPlayThreadRuning, m_videoGeneration, generation);
    return -2;
  }
  auto runs = [this, generation] { return videoLoopRuns(generation); };
  LoopBuffer picture = borrowLoopBuffer(m_livePictureBuffer, kPictureBufferBytes);
  VideoFrameDecoder* decoder = nullptr;
  const int created = VideoFrameDecoder_Create(VIDEO_FRAME_DECODER_TYPE_H264, &decoder);
  bool decoderHasKeyFrame = false, recordingHasKeyFrame = false;
  uint32_t lastRecordedTime = 0;
  bool hasSession = false;
  uint16_t lastSession = 0;
  while (runs()) {
    int length = 0;
    ST_StreamHead head;
    FrameBlock frame = GetAndRemoveOneFrameFromVideBufWithLenth(&length, &head);
    if (!frame) {
      waitForFrame(*m_pVideoBuf, m_LockForVideoBuf, runs);
      continue;
    }
    uint32_t time = head.nTimestamp;
    const bool keyFrame = head.nParameter == 0;
    // A new session's stamps may start again: they are not held to the session before's. Its
    // pictures are coded against its own first key frame: the decoder and the recording wait for
    // it again (the ring lets no picture of the session before it through; this holds whatever
    // the ring was given).
    const uint16_t session = sessionOf(head);
    if (hasSession && session != lastSession) {
      lastRecordedTime = 0;
      decoderHasKeyFrame = false;
      recordingHasKeyFrame = false;
    }
    hasSession = true;
    lastSession = session;
    if (m_bLocalRecording && (head.nCodecID == AV_CODECID_VIDEO_MJPEG || recordingHasKeyFrame || keyFrame)) {
      if (head.nCodecID == AV_CODECID_VIDEO_H264 && keyFrame) recordingHasKeyFrame = true;
      // The recorder gets the head stamp and the frame's arrival at the stream callback (it maps
      // them onto the client clock); the delegates get the stamp made non-decreasing.
      addOneVideoFrameArrivedAt(frame.get(), length, head.nTimestamp, arrivalOf(head), keyFrame, session);
      if (time != 0 && time < lastRecordedTime) time = lastRecordedTime + 1;
      lastRecordedTime = time;
    }
    if (head.nCodecID == AV_CODECID_VIDEO_MJPEG) {
      // A picture larger than any camera sends is dropped unread.
      if (camera_picture::announcesTooManyPixels(frame.get(), static_cast<size_t>(length))) continue;
      auto image = ui::Image::imageWithData(std::span<const uint8_t>(frame.get(), static_cast<size_t>(length)));
      if (!image) continue;
      withDelegates(runs, [&](auto& d, auto& imageDelegate) {
        camera_delegate::call(d, QVMCameraProtocol::Method::didReceiveMJPEGImageNotify,
                              [&](auto& r) { r.didReceiveMJPEGImageNotify(image, time, did, this); });
        camera_delegate::call(imageDelegate, QVMImageProtocol::Method::QVMImageProtocol_didReceiveMJPEGImageNotify,
                              [&](auto& r) { r.QVMImageProtocol_didReceiveMJPEGImageNotify(image, time, did, this); });
      });
      continue;
    }
    if (head.nCodecID != AV_CODECID_VIDEO_H264 || !decoder) continue;
    if (!decoderHasKeyFrame) {
      if (!keyFrame) continue;
      decoderHasKeyFrame = true;
    }
    int width = 0, height = 0;
    ui::ImagePtr rgb;
    if (m_bIsPrepareForSnapPicture == 1) {
      // Converted straight from the decoder's planes into a picture's storage, without copying
      // them into the picture buffer first: the same RGB bytes. A picture larger than that
      // buffer still gives nothing.
      rgb = m_liveRgbPictures.packedRgb(kRgbBufferBytes, [&](uint8_t* out, std::size_t capacity, int* w, int* h) {
        int size = static_cast<int>(capacity);
        return VideoFrameDecoder_DecodeToRgb24(decoder, frame.get(), length, out, &size, w, h) > 0 &&
               VideoFrameDecoder_I420Size(*w, *h) <= kPictureBufferBytes;
      });
      if (!rgb) continue;
      width = rgb->width();
      height = rgb->height();
    } else {
      int size = kPictureBufferBytes;
      if (VideoFrameDecoder_Decode(decoder, frame.get(), length, picture.get(), &size, &width, &height) <= 0) continue;
    }
    withDelegates(runs, [&](auto& d, auto& imageDelegate) {
      if (rgb) {
        // The bytes are valid for the call only: receivers copy them, or keep the picture itself.
        const RGB24FrameInCall inCall(rgb);
        const uint8_t* bytes = rgb->rgb().data();
        const auto n = static_cast<uint64_t>(rgb->rgb().size());
        camera_delegate::call(d, QVMCameraProtocol::Method::didReceiveOneVideoFrameRGB24Notify, [&](auto& r) {
          r.didReceiveOneVideoFrameRGB24Notify(bytes, n, width, height, time, did, this);
        });
        camera_delegate::call(
            imageDelegate, QVMImageProtocol::Method::QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify, [&](auto& r) {
              r.QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(bytes, n, width, height, time, did, this);
            });
      }
      const auto n = static_cast<uint64_t>(length);
      camera_delegate::call(d, QVMCameraProtocol::Method::didReceiveOneH264VideoFrameWithH264Data, [&](auto& r) {
        r.didReceiveOneH264VideoFrameWithH264Data(frame.get(), n, head.nParameter, time, did, this);
      });
      camera_delegate::call(imageDelegate,
                            QVMImageProtocol::Method::QVMImageProtocol_didReceiveOneH264VideoFrameWithH264Data,
                            [&](auto& r) {
                              r.QVMImageProtocol_didReceiveOneH264VideoFrameWithH264Data(frame.get(), n,
                                                                                         head.nParameter, time, did,
                                                                                         this);
                            });
    });
  }
  VideoFrameDecoder_Destroy(decoder);
  returnLoopBuffer(m_livePictureBuffer, std::move(picture));
  return created;
}

QVMCamera::LoopBuffer QVMCamera::borrowLoopBuffer(LoopBuffer& kept, size_t bytes) {
  {
    std::lock_guard<std::mutex> g(m_loopBuffersLock);
    if (kept) return std::move(kept);
  }
  // Not zero-filled: the decoder writes what is read, and pages a small picture never reaches
  // are never touched.
  return LoopBuffer(new uint8_t[bytes]);
}

void QVMCamera::returnLoopBuffer(LoopBuffer& kept, LoopBuffer buffer) {
  std::lock_guard<std::mutex> g(m_loopBuffersLock);
  if (!kept) kept = std::move(buffer);
}

int QVMCamera::soundRate(int family, uint32_t codec) {
  // The family is known once the device version has come: its rule holds. Before that an AAC
  // stream tells the rate itself (the camera codes AAC at 16 kHz only); other codecs are 8 kHz.
  if (family != 0) return family == 4 ? 16000 : 8000;
  return codec == AV_CODECID_AUDIO_AAC ? 16000 : 8000;
}

bool QVMCamera::familyNow(const std::function<bool()>& runs, int& family) {
  // As the delegates are taken: a stop holding the lock waits for this loop.
  std::unique_lock<std::recursive_mutex> g(m_lock, std::try_to_lock);
  while (!g.owns_lock()) {
    if (!runs()) return false;
    std::this_thread::yield();
    g.try_lock();
  }
  family = cameraType();
  return true;
}

int QVMCamera::PlayAudioThread(uint64_t generation) {
  auto clear = [this, generation] {
    clearRunningUnlessRestarted(MediaLoop::LiveAudio, m_bAudioPlayThreadRuning, m_audioGeneration, generation);
  };
  if (!m_pAudioPlayer) {
    clear();
    return -1;
  }
  if (!m_pAudioBuf->created()) {
    clear();
    return -2;
  }
  auto runs = [this, generation] { return audioLoopRuns(generation); };
  std::vector<uint8_t> pcm;
  // The player's rate is settled by the first sound frame (see soundRate); while the family is
  // still unknown then, it is settled again once the family is known.
  bool rateSettled = false, rateByFamily = false;
  while (runs()) {
    int length = 0;
    ST_StreamHead head;
    FrameBlock frame = GetAndRemoveOneFrameFromAudioBufWithLenth(&length, &head);
    if (!frame) {
      waitForFrame(*m_pAudioBuf, m_LockForAudioBuf, runs);
      continue;
    }
    SE_AudioCodec* codec = nullptr;
    size_t room = 0;
    const size_t l = static_cast<size_t>(length);
    switch (head.nCodecID) {
      case AV_CODECID_AUDIO_ADPCM: codec = m_pAudioHandleAdpcm.get(); room = 4 * l; break;
      case AV_CODECID_AUDIO_G726: codec = m_pAudioHandleG726.get(); room = 8 * l; break;
      case AV_CODECID_AUDIO_G711A: codec = m_pAudioHandleG711.get(); room = 2 * l; break;
      case AV_CODECID_AUDIO_AAC: codec = m_pAudioHandleAAC.get(); room = camera_audio::aacRoom(l); break;
      default: continue;
    }
    if (!codec || !m_pAudioPlayer || room == 0) continue;
    if (!rateSettled || !rateByFamily) {
      int family = 0;
      if (!familyNow(runs, family)) break;
      if (!rateSettled || family != 0) {
        rateSettled = true;
        rateByFamily = family != 0;
        const int rate = soundRate(family, head.nCodecID);
        if (m_pAudioPlayer->sampleRate != rate) m_pAudioPlayer->initOpenAL(0x1101, rate);
      }
    }
    pcm.resize(room);
    int out = static_cast<int>(room);
    int r = SE_AudioCodec_Decode(codec, frame.get(), length, pcm.data(), &out);
    if (r > 0 && out > 0 && !m_bIsSendingTalkDataToDevice)
      m_pAudioPlayer->openAudioFromQueue(pcm.data(), static_cast<size_t>(out));
  }
  if (m_pAudioPlayer) m_pAudioPlayer->releaseThread();
  clear();
  return 1;
}
