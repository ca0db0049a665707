// Talk: the phone's microphone to the camera's loudspeaker. The camera's acceptance starts the
// microphone into the talk ring; the uplink loop encodes fixed chunks in the camera's codec and
// hands them to the SDK while the camera is online.
#include <chrono>
#include <cstring>
#include <vector>

#include "camera-client/QVMCamera.h"
#include "camera-client/camera_delegate_call.h"
#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"

namespace {
constexpr int kTalkRing = 1048576;

void recorderInput(void* user, const uint8_t* pcm, size_t bytes) {
  static_cast<QVMCamera*>(user)->processRecordAudioBuf(pcm, bytes);
}
}  // namespace

int QVMCamera::startTalk() {
  if (!m_bVideoPlayThreadRuning) return -11;
  const int r = sendToCamera(SEP2P_MSG_START_TALK);
  if (r == 0) m_bTalkWanted = 1;
  return r;
}

int QVMCamera::stopTalk() {
  // The user has switched talk off: an acceptance still on its way must not open the microphone.
  m_bTalkWanted = 0;
  int r = sendToCamera(SEP2P_MSG_STOP_TALK);
  stopGatherTheTalkAudioThread();
  return r;
}

void QVMCamera::dealTheTalkCallbackData(const char* data, uint32_t size) {
  if (!data || size < 1) return;
  const int result = static_cast<uint8_t>(data[0]);
  {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (result == 0) {
      m_bTalkResp = 0;
      // Capture starts only while talk is still wanted, here and again when the step runs (a
      // stop may come between the two).
      if (m_bTalkWanted)
        postToMain([](QVMCamera& c) {
          if (c.m_bTalkWanted) c.startTheTalkGatherSpeakerAudioData();
        });
    } else if (result == 1 || result == 2) {
      m_bTalkResp = result;
    } else {
      m_bTalkResp = -1;
    }
  }
  std::string text;
  if (size > 2) {
    const char* begin = data + 2;
    const char* end = static_cast<const char*>(std::memchr(begin, 0, size - 2));
    text.assign(begin, end ? end : data + size);
  }
  const std::string did = m_sDID();
  camera_delegate::call(m_delegate, QVMCameraProtocol::Method::didReceiveTheTalkResponseNotify,
                        [&](auto& d) { d.didReceiveTheTalkResponseNotify(did, result, text); });
}

void QVMCamera::startTheTalkGatherSpeakerAudioData() { startGatherTheTalkAudioThread(); }

int QVMCamera::startGatherTheTalkAudioThread() {
  if (m_bTalkThreadRuning) return 1;
  // Before the device version has come the camera's codec tells the rate (see soundRate). Taken
  // before the loops' lock: they take the object's lock.
  const int rate = soundRate(cameraType(), static_cast<uint32_t>(nAudioCodecID));
  const std::string did = m_sDID();
  std::unique_lock<std::mutex> g(m_loopsLock);
  const bool settled = settleRunsLocked(g, m_talkRuns, UINT64_MAX, [this] { return m_bTalkThreadRuning != 0; });
  if (m_bTalkThreadRuning) return 1;
  if (!settled) {
    // The caller holds the object's lock: the new run makes the ring and starts the microphone
    // once the earlier runs have ended.
    m_bTalkThreadRuning = 1;
    const uint64_t generation = ++m_talkGeneration;
    launchRunLocked(
        m_talkRuns, generation, [this, generation, did] { SendAudioRecordThread(generation, did); },
        [this, generation, rate] {
          if (!talkLoopRuns(generation)) return false;
          if (!m_pTalkAudioBuf->Create(kTalkRing)) {
            m_bTalkThreadRuning = 0;
            return false;
          }
          if (!m_pPCMRecorder) {
            m_nCurrentAudioSampleRate = rate;
            m_pPCMRecorder = std::make_unique<CPCMRecorder>(recorderInput, this, rate);
            m_pPCMRecorder->Start();
          }
          return true;
        },
        [this, generation] { return talkLoopRuns(generation); });
    return 1;
  }
  if (!m_pTalkAudioBuf->Create(kTalkRing)) {
    m_bTalkThreadRuning = 0;
    return -1;
  }
  if (m_pPCMRecorder) return 1;
  m_nCurrentAudioSampleRate = rate;
  m_pPCMRecorder = std::make_unique<CPCMRecorder>(recorderInput, this, rate);
  m_pPCMRecorder->Start();
  m_bTalkThreadRuning = 1;
  launchTalkLoopLocked(g, did);
  return 1;
}

int QVMCamera::stopGatherTheTalkAudioThread() {
  std::unique_lock<std::mutex> g(m_loopsLock);
  // Microphone and ring go together with the flag, so a start that comes later keeps its own.
  // No microphone buffer arrives once Stop returns (its callback takes no lock of the loops).
  m_bTalkThreadRuning = 0;
  if (m_pPCMRecorder) {
    m_pPCMRecorder->Stop();
    m_pPCMRecorder.reset();
  }
  m_pTalkAudioBuf->Release();
  settleRunsLocked(g, m_talkRuns, stopTalkLoopLocked());
  return 1;
}

void QVMCamera::startSendTalkData() {
  m_bIsSendingTalkDataToDevice = 1;
  startGatherTheTalkAudioThread();
}

void QVMCamera::stopSendTalkData() {
  m_bIsSendingTalkDataToDevice = 0;
  stopGatherTheTalkAudioThread();
}

int QVMCamera::startSendingAudio() { return startSendRecordingAudioThread(); }
int QVMCamera::stopSendingAudio() { return stopSendRecordingAudioThread(); }

int QVMCamera::startSendRecordingAudioThread() {
  const std::string did = m_sDID();
  std::unique_lock<std::mutex> g(m_loopsLock);
  launchTalkLoopLocked(g, did);
  return 1;
}

int QVMCamera::stopSendRecordingAudioThread() {
  std::unique_lock<std::mutex> g(m_loopsLock);
  settleRunsLocked(g, m_talkRuns, stopTalkLoopLocked());
  return 1;
}

void QVMCamera::launchTalkLoopLocked(std::unique_lock<std::mutex>& g, const std::string& did) {
  // A run still going ends at its next test of the generation; one uplink at a time.
  const uint64_t generation = ++m_talkGeneration;
  { std::lock_guard<std::mutex> r(m_LockForTalkBuf.mutex); }
  m_LockForTalkBuf.condition.notify_all();
  // Without a wait here (the caller holds the object's lock) the run waits itself.
  std::function<bool()> prepare;
  if (!settleRunsLocked(g, m_talkRuns, generation - 1)) prepare = [] { return true; };
  launchRunLocked(
      m_talkRuns, generation, [this, generation, did] { SendAudioRecordThread(generation, did); }, prepare,
      [this, generation] { return m_talkGeneration == generation; });
}

uint64_t QVMCamera::stopTalkLoopLocked() {
  m_bTalkThreadRuning = 0;
  { std::lock_guard<std::mutex> r(m_LockForTalkBuf.mutex); }
  m_LockForTalkBuf.condition.notify_all();
  m_loopRunEnded.notify_all();  // a run still waiting for the earlier ones ends at once
  return m_talkGeneration;
}

void QVMCamera::processRecordAudioBuf(const uint8_t* pcm, size_t bytes) {
  auto& ring = *m_pTalkAudioBuf;
  if (!ring.created() || !pcm || bytes == 0) return;
  if (m_bTalkResp != 0) return;
  const int n = static_cast<int>(bytes);
  if (ring.Write(pcm, n) == 0) {
    // Full: the newest sound wins.
    ring.Reset();
    ring.Write(pcm, n);
  }
  { std::lock_guard<std::mutex> g(m_LockForTalkBuf.mutex); }
  m_LockForTalkBuf.condition.notify_all();
}

int QVMCamera::SendAudioRecordThread(uint64_t generation, const std::string& did) {
  auto& ring = *m_pTalkAudioBuf;
  if (!ring.created()) {
    clearRunningUnlessRestarted(MediaLoop::Talk, m_bTalkThreadRuning, m_talkGeneration, generation);
    return -2;
  }
  SE_AudioCodec* codec = nullptr;
  switch (nAudioCodecID) {
    case AV_CODECID_AUDIO_G726: codec = m_pAudioHandleG726.get(); m_iTalkEncodeType = AV_CODECID_AUDIO_G726; break;
    case AV_CODECID_AUDIO_ADPCM: codec = m_pAudioHandleAdpcm.get(); m_iTalkEncodeType = AV_CODECID_AUDIO_ADPCM; break;
    case AV_CODECID_AUDIO_G711A: codec = m_pAudioHandleG711.get(); m_iTalkEncodeType = AV_CODECID_AUDIO_G711A; break;
    case AV_CODECID_AUDIO_AAC: codec = m_pAudioHandleAAC.get(); m_iTalkEncodeType = AV_CODECID_AUDIO_AAC; break;
    default: break;
  }
  std::vector<uint8_t> pcm(1024, 0), out(1024, 0);
  auto runs = [this, generation] { return talkLoopRuns(generation); };
  while (runs()) {
    int chunk = 1024;
    switch (m_iTalkEncodeType.load()) {
      case AV_CODECID_AUDIO_G726: chunk = 960; break;
      case AV_CODECID_AUDIO_G711A: chunk = 320; break;
      default: break;
    }
    if (ring.GetStock() < chunk) {
      std::unique_lock<std::mutex> g(m_LockForTalkBuf.mutex);
      m_LockForTalkBuf.condition.wait_for(g, std::chrono::milliseconds(10),
                                          [&] { return !runs() || ring.GetStock() >= chunk; });
      continue;
    }
    std::fill(pcm.begin(), pcm.end(), 0);
    if (ring.Read(pcm.data(), chunk) != chunk) continue;
    // A refused talk or a camera that is not online gets nothing: the chunk is dropped, and the
    // loop goes on so that a later acceptance is served.
    if (!codec || m_bTalkResp != 0 || getCameraStatus() != CONNECT_STATUS_ONLINE) continue;
    int outLength = m_iTalkEncodeType == AV_CODECID_AUDIO_AAC ? 1024 : static_cast<int>(out.size());
    int r = SE_AudioCodec_Encode(codec, pcm.data(), chunk, out.data(), &outLength);
    const auto time = static_cast<uint32_t>(getCurrentTime());
    if (r > 0 && outLength > 0) SEP2P_SendTalkData(did.c_str(), reinterpret_cast<const char*>(out.data()), outLength, time);
  }
  return 0;
}
