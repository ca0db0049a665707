// One camera as the SDK sees it: its P2P session, the command queue written to P2P channel 0,
// the command-receive, video, audio, alarm and talk threads, and the camera's command set.
//
// Lock order: stop lock, talk lock, session lock, callback locks; ring locks innermost. Thread
// handles are taken and cleared under threadsLock_ and joined outside it, exactly once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/channel/SEP2P_API.h"
#include "camera-sdk/channel/cgi_packet.h"
#include "camera-sdk/channel/ring_buffer.h"
#include "camera-sdk/channel/transport.h"

#pragma pack(push, 1)
struct SE_CMD_HEAD {
  uint16_t startcode;
  uint16_t cmd;
  uint16_t len;
  uint16_t version;
};
struct SE_BUF_HEAD {
  int32_t magic;
  int32_t len;
  char reserve[8];
};
struct SE_AV_HEAD {
  uint32_t magic;
  uint8_t type;       // video frame type, or audio / talk codec byte
  uint8_t talk;
  uint16_t millis;
  uint32_t sectime;
  uint32_t passthrough;
  uint32_t len;
  uint8_t unused20;
  uint8_t playback;
  uint16_t unused22;
  uint8_t b24;
  uint8_t b25;
  uint8_t audioFrameType;
  uint8_t channel;
  uint32_t unused28;
};
#pragma pack(pop)
static_assert(sizeof(SE_CMD_HEAD) == 8);
static_assert(sizeof(SE_BUF_HEAD) == 16);
static_assert(sizeof(SE_AV_HEAD) == 32);

namespace sep2p {
constexpr uint16_t kStartCode = 0x0A01;
constexpr int kCommandQueueSize = 0x8000;
constexpr int kTalkRingSize = 0x100000;
constexpr int kMaxVideoFrame = 0x60000;
constexpr int kMaxAudioFrame = 2048;
constexpr int kMaxTalkBlock = 1024;
constexpr uint16_t kVersionDeviceVersionL = 41;  // item answered by the SDK itself
}  // namespace sep2p

class SE_CPPPPChannel {
 public:
  SE_CPPPPChannel(const std::string& did, const std::string& user, const std::string& pwd,
                  const std::string& serverString, std::shared_ptr<sep2p::Transport> transport);
  virtual ~SE_CPPPPChannel();
  SE_CPPPPChannel(const SE_CPPPPChannel&) = delete;
  SE_CPPPPChannel& operator=(const SE_CPPPPChannel&) = delete;

  void Start();
  void Wake() { m_bWake = 1; }
  // Stops every thread, closes the session; idempotent. A session the command thread found ends
  // with status 4 to the message callback, after the session's other threads are joined, and
  // nothing comes after it; the stop waits for a message callback in flight to return.
  void Stop();
  // The first step of every stop, on the stopping thread (Stop begins with it; a disconnect from
  // an SDK thread takes it before the helper runs Stop). When this thread is inside one of the
  // channel's message callbacks, status 4 is told here, into that callback, and the channel's
  // messages end with it.
  void BeginStop();
  // Clears the run flags so the threads start to end (de-initialisation, before Stop).
  void ClearRunFlags();
  // True once the command thread has returned for good (status 3 or 5, a broken queue).
  bool CommandThreadEnded() const { return m_bCommandEnded.load(); }
  // Joins the ended command thread, resets the session state and starts again.
  void Restart();

  const std::string& DID() const { return m_did; }

  int SetStreamCallback(SEP2P_StreamCallbackFn fn, void* user);
  int SetRecvMsgCallback(SEP2P_RecvMsgCallbackFn fn, void* user);
  int SetEventCallback(SEP2P_EventCallbackFn fn, void* user);

  // The whole request handling of SEP2P_SendMsg; returns SEP2P codes.
  int SendMsg(int code, void* payload, int length);
  // TalkAudioData results: 1 packed, 2 too long, 3 bad length, 4 talk not started.
  int TalkAudioData(const char* data, int length, uint32_t timestampMs);
  // Product type; fills what is given.
  uint16_t GetProductType(int* firmVer, int* icType, uint8_t reso[7], ST_AVParameter* param);
  int GetAudioFormat(int index);

  // Queue access (1 queued, 0 refused).
  int PushCommand(const void* data, int n);
  int SendCgi(const std::string& text, uint16_t version = 0);

  // Tests and benchmarks: the live-video flag of the slot.
  bool LiveVideo() const { return m_bLiveVideo.load(); }

 private:
  struct Callbacks;

  // threads
  void CommandProcess();
  void CommandRecvProcess();
  void VideoProcess();
  void AudioProcess();
  void AlarmProcess();
  void TalkProcess();
  void startThread(std::thread& slot, void (SE_CPPPPChannel::*fn)());
  void joinThread(std::thread& slot);
  bool threadRunning(std::thread& slot);
  void sessionCleanup();

  void PPPPClose();
  int PPPP_IndeedRead(int channel, char* dst, int n, const std::atomic<int>& running);
  // Reads and drops n bytes (a frame too large to deliver); false when the session failed.
  bool skipBytes(int channel, uint32_t n, const std::atomic<int>& running);

  // command set
  int StartVideo(void* payload, int length);
  int StopVideo(int channel);
  int StartAudio(void* payload, int length);
  int StopAudio(int channel);
  int StartTalk(int channel);
  int StopTalk(int channel);
  int CameraControl(int param, int value);
  int PushWholeRequest(const std::string& text);
  int ApplyCameraParams(MSG_SET_CAMERA_PARAM_REQ* rec);
  int ResetCameraParams();
  int PtzControl(const MSG_PTZ_CONTROL_REQ& req);
  int SetAlarmInfo(MSG_SET_ALARM_INFO_REQ* rec);
  int HandleUserMsg(int code, const void* payload, int length);
  void StartTalkThreadLocked();

  // replies
  void ProcessCommand(uint16_t cmd, char* payload, int length);
  void ProcessCameraParams(const char* payload);
  void ProcessCheckUser(const char* payload);
  void ProcessGetParams(const char* payload);
  void ProcessPassThrough(const char* payload, int length);

  // messages; `running` (when given) gives up waiting for a callback in flight once it reads 0.
  // Nothing is delivered once the messages are closed (after the end of a stopped channel).
  void RaiseMsg(uint32_t code, const void* payload, uint32_t size, const std::atomic<int>* running = nullptr);
  // A message raised on a caller's thread (the series-L talk refusal): dropped once a stop began.
  void RaiseOnCallersThread(uint32_t code, const void* payload, uint32_t size);
  // Status 4 ending the session the command thread found, told once, after the session's other
  // threads are joined; it waits for a callback in flight (see BeginStop for the one exception).
  void RaiseSessionEnd();
  void TellSessionEndLocked();  // under the message callback's lock
  void CallMsgLocked(uint32_t code, const void* payload, uint32_t size);
  void RaiseStatus(int status, const char* reserve = nullptr);
  void RaiseSetResult(uint32_t code, const char* payload);
  bool HasMsgCallback();
  void DeliverStream(char* data, uint32_t size, const std::atomic<int>& running);
  void DeliverEvent(uint32_t type, char* data, uint32_t size, const std::atomic<int>& running);

  const std::string m_did, m_user, m_pwd, m_serverString;
  std::shared_ptr<sep2p::Transport> m_transport;

  std::atomic<int> m_bOnline{0};
  int m_nTimesINVALID_REQ = 0;
  std::atomic<int> m_bCommandRun{0}, m_bCommandRecvRun{0}, m_bVideoRun{0}, m_bTalkRun{0}, m_bAlarmRun{0},
      m_bAudioRun{0};
  std::atomic<bool> m_bCommandEnded{false};
  std::atomic<bool> m_bStopped{false};
  // A stop has begun (set first, before any run flag is cleared).
  std::atomic<bool> m_bStopping{false};
  // The command thread found a session whose status 4 is still to come.
  std::atomic<bool> m_bSessionOpen{false};
  // The messages of a stopped channel have ended (written under the message callback's lock,
  // except the last store of Stop).
  std::atomic<bool> m_bMsgClosed{false};

  std::mutex m_threadsLock;
  std::thread m_CommandThreadHandle, m_DataThreadHandle, m_TalkThreadHandle, m_AlarmThreadHandle,
      m_CommandRecvThreadHandle, m_AudioThreadHandle;

  std::atomic<int> m_hSessionHandle{-1};
  std::shared_ptr<sep2p::ConnectToken> m_connectToken;  // under m_sessionLock
  std::atomic<int> m_videoMode{2};

  std::mutex m_stopLock, m_talkLock, m_sessionLock;
  std::unique_ptr<Callbacks> m_cb;
  std::atomic<int> m_bWake{0};

  SE_CRingBuffer m_pCommandBuffer;
  SE_CRingBuffer m_pTalkAudioBuf;
  std::atomic<int> m_bAudioStarted{0};
  std::atomic<int> m_audioChannel{0};
  std::atomic<int> m_bTalkStarted{0};
  std::atomic<bool> m_bLiveVideo{false};
  SE_CCgiPacket m_cgiPacket;

  std::atomic<uint16_t> m_cmdVersion{CMD_VERSION_UNKNOWN};
  std::atomic<uint8_t> m_talkResult{1};
  std::atomic<uint8_t> m_aefmt[3];
  std::atomic<int> m_nP2PFirmVer{0};
  std::atomic<int> m_nDevICType{-1};
  std::atomic<int> m_nDeviceType{0}, m_nMaxChannel{0};
  std::atomic<uint8_t> m_reso[7];
  std::atomic<int> m_nExFlag{0};

  std::vector<unsigned char> m_outBuf, m_inBuf;  // compression buffers
  std::vector<unsigned char> m_pTmpTalkBuf;      // non-empty while talk is started
  int m_nTmpBufCount = 0;
  std::mutex m_tmpTalkLock;

  std::mutex m_ptzLock;
  bool m_bHPatrol = false, m_bVPatrol = false;
  std::atomic<int> m_pendingParamMask{0};
  std::atomic<int> m_pendingDefault{0};
  std::atomic<int> m_talkStartChannel{0}, m_talkStopChannel{0};
  int m_timeoutCount = 0;
};
