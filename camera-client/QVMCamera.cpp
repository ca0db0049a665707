// The camera client: SDK start, connection, status, reconnect and callback dispatch.
#include "camera-client/QVMCamera.h"

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "camera-client/camera_delegate_call.h"
#include "camera-client/QVMComFunUtil.h"
#include "camera-client/camera_record_text.h"
#include "camera-sdk/SE_AudioCodec/ffmpeg_log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/text.h"

#ifndef CAMERA_P2P_INIT_STRING
#define CAMERA_P2P_INIT_STRING ""
#endif

namespace {

std::mutex gSdkLock;
int32_t gSdkVersion = 0;
std::string gSdkVersionText;
std::string gInitString;  // empty: the build's

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// ---- the object's lock ----

// The C library keeps the owner of a recursive mutex (its kernel thread id, 0 when free) in the
// mutex itself, whoever locked it and through whatever guard: the one place that knows. Only the
// owner changes it to or from its own id, so the calling thread reads its own answer reliably.
#if !defined(__GLIBC__)
#error "QVMCameraLock reads the owner of a glibc mutex"
#endif
bool QVMCameraLock::heldByThisThread() const {
  thread_local const pid_t self = gettid();
  auto* handle = const_cast<QVMCameraLock*>(this)->native_handle();
  return __atomic_load_n(&handle->__data.__owner, __ATOMIC_RELAXED) == self;
}

// ---- the SDK ----

std::string QVMCamera::getSDKVersion() {
  char banner[256];
  std::memset(banner, 0, sizeof banner);
  int32_t v = SEP2P_GetSDKVersion(banner, sizeof banner);
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int8_t>((v >> 24) & 0xFF),
                static_cast<int8_t>((v >> 16) & 0xFF), static_cast<int8_t>((v >> 8) & 0xFF),
                static_cast<int8_t>(v & 0xFF));
  std::lock_guard<std::mutex> g(gSdkLock);
  gSdkVersion = v;
  gSdkVersionText = text;
  return gSdkVersionText;
}

int32_t QVMCamera::initSDK() {
  keepLargeBlocksOutOfThreadArenas();
  // The decoders' and the recorder's complaints join the camera layer's log; their notes
  // (statistics, stream details) stay out of a person's terminal.
  se_audio::routeFFmpegLog([](const std::string& line) { QVMComFunUtil::log("media: " + line); });
  getSDKVersion();
  ST_InitInfo entries[2];
  static_assert(sizeof entries == 528, "two init entries");
  std::memset(entries, 0, sizeof entries);
  std::memcpy(entries[0].chPrefix, "VIEW", 4);
  const std::string init = initString();
  std::memcpy(entries[0].chInitString, init.data(), std::min(init.size(), sizeof entries[0].chInitString - 1));
  SEP2P_Initialize(entries, 1);
  std::lock_guard<std::mutex> g(gSdkLock);
  return gSdkVersion;
}

void QVMCamera::deInitializeSDK() { SEP2P_DeInitialize(); }

void QVMCamera::useInitString(const std::string& s) {
  std::lock_guard<std::mutex> g(gSdkLock);
  gInitString = s;
}

std::string QVMCamera::initString() {
  std::lock_guard<std::mutex> g(gSdkLock);
  return gInitString.empty() ? std::string(CAMERA_P2P_INIT_STRING) : gInitString;
}

// Blocks of megabytes come and go with every connection, loop and client: the frame rings made at
// each start of video, the loops' picture buffers of each client (a new one with every sign-in),
// the H.264 decoder of each loop with its tables and picture pool, the live pictures' storage.
// They are made on threads that live no longer than a session or a loop. glibc raises its mmap
// threshold to the size of each such block that is freed, and from then on blocks of that size
// come from the arena of whichever thread asks; what is freed in an arena stays there, resident,
// for the threads that happen to use that arena next, and each new session's threads spread over
// more arenas. A fixed threshold maps every block from 128 KiB up by itself and gives it back
// to the system when it is freed, whichever thread made it; a fixed trim threshold (raised with
// the other until now) gives back free memory of that size at the top of an arena.
void QVMCamera::keepLargeBlocksOutOfThreadArenas() {
#ifdef __GLIBC__
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kLargeBlockBytes);
  });
#endif
}

// ---- creation and teardown ----

QVMCamera::QVMCamera() {
  m_imgForDeviceHead = ui::Image::imageNamed("back.png");
  createTheAudioCodec();
}

std::shared_ptr<QVMCamera> QVMCamera::create() { return std::shared_ptr<QVMCamera>(new QVMCamera()); }

std::shared_ptr<QVMCamera> QVMCamera::initCameraWithDID(const std::string& did, const std::string& account,
                                                        const std::string& password, const std::string& cameraName,
                                                        int deviceType, int channel, int nvrChannelNum,
                                                        int imnVersion, int isSupportPushFuntion) {
  auto c = create();
  c->m_sDID_ = did;
  c->m_sUsername_ = account;
  c->m_sPassword_ = password;
  c->m_sDeviceName = cameraName;
  c->m_nDeviceType = deviceType;
  c->m_nCurrentChannel = channel;
  c->m_nNVRChannelNum = nvrChannelNum;
  c->m_nIMNVersion = imnVersion;
  c->m_bIsSupportPushFunction = isSupportPushFuntion;
  return c;
}

QVMCamera::~QVMCamera() {
  // Search results still on their way find no camera.
  m_searchClient.release();
  clearAllResources();
}

void QVMCamera::clearAllResources() {
  // An NVR child shares its parent's session: its teardown sends nothing and leaves the SDK alone.
  const bool child = m_bIsNVRChild;
  // Disconnect first: SEP2P_Disconnect joins the camera's threads, so no callback runs after it.
  disconnect();
  cancelScheduled();
  // Every loop is joined and the microphone stopped before the rings and the player go.
  stopAudio();
  if (!child) {
    stopTalk();
    stopVideo();
  }
  stopAllMediaLoops();
  stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
  // A player whose release waited for its run (a stop made under the object's lock) is gone too.
  awaitPlayerReleases();
  stopLocalRecord();
  // Children go after the lock is let go: their teardown joins their loops.
  std::vector<std::shared_ptr<QVMCamera>> children;
  Guard g(m_lock);
  m_delegate.reset();
  m_imageDelegate.reset();
  m_remoteRecordPlaybackImageDelegate.reset();
  m_searchDelegate.reset();
  m_setCameraParamDelegate.reset();
  m_setWifiDelegate.reset();
  m_setUserInfoDelegate.reset();
  m_setDatetimeDelegate.reset();
  m_setFtpInfoDelegate.reset();
  m_setEmailDelegate.reset();
  m_setAlarmInfoDelegate.reset();
  m_setSDCardDelegate.reset();
  m_eventDelegate.reset();
  m_deviceStatusChangedDelegate.reset();
  m_cameraPushFunctionSetDelegate.reset();
  m_snapPictureDelegate.reset();
  m_remoteRecordDelegate.reset();
  m_sDID_.clear();
  m_strAdmin.clear();
  m_strAdminPwd.clear();
  m_strVistor.clear();
  m_strVistorPwd.clear();
  m_imgForDeviceHead.reset();
  m_pCurrentRemoteRecordPlayInfo.reset();
  // Every loop that used the codecs has ended above.
  destoryTheAudioCodec();
  children.swap(m_listNVRCameras);
}

void QVMCamera::setTheCameraTokenInfo(const std::string& token) {
  Guard g(m_lock);
  m_sCameraToken = token;
}

// ---- identity ----

std::string QVMCamera::m_sDID() const {
  Guard g(m_lock);
  return m_sDID_;
}
void QVMCamera::setM_sDID(const std::string& did) {
  Guard g(m_lock);
  m_sDID_ = did;
}
std::string QVMCamera::m_sUsername() const {
  Guard g(m_lock);
  return m_sUsername_;
}
void QVMCamera::setM_sUsername(const std::string& user) {
  Guard g(m_lock);
  m_sUsername_ = user;
}
std::string QVMCamera::m_sPassword() const {
  Guard g(m_lock);
  return m_sPassword_;
}
void QVMCamera::setM_sPassword(const std::string& password) {
  Guard g(m_lock);
  m_sPassword_ = password;
}

// ---- main-queue work ----

void QVMCamera::postToMain(std::function<void(QVMCamera&)> step) {
  std::weak_ptr<QVMCamera> weak = weak_from_this();
  const uint64_t generation = m_nScheduleGeneration.load();
  fnd::MainQueue::main().post([weak, generation, step = std::move(step)] {
    auto self = weak.lock();
    if (!self || self->m_nScheduleGeneration.load() != generation) return;
    step(*self);
  });
}

void QVMCamera::postToMainAfter(fnd::Duration delay, std::function<void(QVMCamera&)> step) {
  std::weak_ptr<QVMCamera> weak = weak_from_this();
  const uint64_t generation = m_nScheduleGeneration.load();
  std::lock_guard<std::mutex> g(m_timersLock);
  // Timers that have run or were cancelled need no handle any more.
  std::erase_if(m_timers, [](const fnd::TimerHandle& t) { return !t.pending(); });
  m_timers.push_back(fnd::MainQueue::main().postAfter(delay, [weak, generation, step = std::move(step)] {
    auto self = weak.lock();
    if (!self || self->m_nScheduleGeneration.load() != generation) return;
    step(*self);
  }));
}

void QVMCamera::cancelScheduled() {
  ++m_nScheduleGeneration;
  std::vector<fnd::TimerHandle> timers;
  {
    std::lock_guard<std::mutex> g(m_timersLock);
    timers.swap(m_timers);
  }
  for (auto& t : timers) t.cancel();
}

// ---- connection ----

void QVMCamera::forgetTheDeviceFacts() {
  std::vector<std::shared_ptr<QVMCamera>> children;  // destroyed after the lock is let go
  Guard g(m_lock);
  m_bHasDeviceVersion = false;
  std::memset(&m_avParameter, 0, sizeof m_avParameter);
  m_pavParameter = nullptr;
  nVideoCodecID = nAudioCodecID = nAudioParameter = 0;
  m_sNVideoParameter.clear();
  m_bHasNVideoParameter = false;
  m_nDeviceType = 0;
  m_nNVRChannelNum = 0;
  children.swap(m_listNVRCameras);
  m_bHasNVRCameraList = false;
  m_sP2papi_ver.clear();
  m_sFwp2p_app_ver.clear();
  m_sFwp2p_app_buildtime.clear();
  m_sFwddns_app_ver.clear();
  m_sFwhard_ver.clear();
  m_sVendor.clear();
  m_sProduct.clear();
  m_sProduct_series.clear();
  m_nIMNVersion = 0;
  m_bIsSupportPushFunction = 0;
  m_strAdmin.clear();
  m_strAdminPwd.clear();
  m_strVistor.clear();
  m_strVistorPwd.clear();
  m_iUserType = 0;
  m_bIsAdmin = false;
}

int QVMCamera::connect() {
  std::string did, user, password;
  bool retarget = false;
  {
    Guard g(m_lock);
    did = m_sDID_;
    user = m_sUsername_;
    password = m_sPassword_;
    if (did.empty() || user.empty() || password.empty()) return -1;
    // An NVR child is reached through its parent's session only.
    if (m_bIsNVRChild) return -1;
    retarget = !m_sLastConnectedDID.empty() && m_sLastConnectedDID != did;
    m_sLastConnectedDID = did;
  }
  if (retarget) {
    // Another camera: the previous one's pending reconnect must not spend this one's retries,
    // and what was learnt of it does not hold for this one.
    cancelScheduled();
    {
      Guard g(m_lock);
      m_nRetryCount = 0;
      m_nReconnectDelay = 0;
    }
    forgetTheDeviceFacts();
  }
  int r = SEP2P_Connect(did.c_str(), user.c_str(), password.c_str());
  if (r != 0) return r;
  {
    // A new session: its end is no longer one this object asked for. The SDK's connect has waited
    // for the end of an earlier channel of this DID, and the new one tells nothing before its
    // callbacks are registered below.
    Guard g(m_lock);
    m_bEndingOwnSession = false;
  }
  registerTheSDKCallbackFun(did);
  return 0;
}

void QVMCamera::registerTheSDKCallbackFun(const std::string& did) {
  if (did.empty()) return;
  SEP2P_SetStreamCallback(did.c_str(), QVMCameraStreamCallBack, this);
  SEP2P_SetRecvMsgCallback(did.c_str(), QVMCameraRecvMsgCallBack, this);
  SEP2P_SetEventCallback(did.c_str(), QVMCameraEventCallBack, this);
}

int QVMCamera::disconnect() {
  // An explicit disconnect ends the reconnect chain: nothing waiting may connect again. Nor is
  // talk wanted any more: a later session does not ask for it by itself.
  cancelScheduled();
  m_bTalkWanted = 0;
  std::string did;
  {
    Guard g(m_lock);
    m_nRetryCount = 0;
    m_nReconnectDelay = 0;
    did = m_sDID_;
    // An NVR child never connected: the session is its parent's.
    if (m_bIsNVRChild) return 0;
    // The status 4 that ends this session is this object's own doing: it reconnects nothing,
    // also when it comes after SEP2P_Disconnect returned (a disconnect from inside a callback,
    // whose channel the SDK's helper stops once the callback has returned).
    m_bEndingOwnSession = true;
  }
  // Never with the object's lock held (m_lock): the stop waits for the callbacks in flight, and
  // they wait for that lock.
  const int r = SEP2P_Disconnect(did.c_str());
  // What the session's last statuses queued (a reconnect after a time-out while connecting, say)
  // is dropped too, or the camera would come back by itself.
  cancelScheduled();
  return r;
}

int QVMCamera::disconnectAndStop() {
  stopVideo();
  stopAudio();
  stopTalk();
  return disconnect();
}

int QVMCamera::disconnectAndStopWhenInBackground() {
  {
    Guard g(m_lock);
    m_nLastVideoStatus = getVideoStatus() == 1 ? 2 : 5;
  }
  return disconnectAndStop();
}

int QVMCamera::getTheLastVideoStatus() const {
  Guard g(m_lock);
  return m_nLastVideoStatus;
}

void QVMCamera::setTheLastVideoStatus(int status) {
  Guard g(m_lock);
  m_nLastVideoStatus = status;
}

int QVMCamera::clearAllDelegate() {
  Guard g(m_lock);
  m_delegate.reset();
  m_eventDelegate.reset();
  m_imageDelegate.reset();
  m_searchDelegate.reset();
  m_setWifiDelegate.reset();
  m_setUserInfoDelegate.reset();
  m_setFtpInfoDelegate.reset();
  m_setAlarmInfoDelegate.reset();
  m_setDatetimeDelegate.reset();
  m_setEmailDelegate.reset();
  m_setCameraParamDelegate.reset();
  m_snapPictureDelegate.reset();
  m_setSDCardDelegate.reset();
  m_remoteRecordPlaybackImageDelegate.reset();
  m_remoteRecordDelegate.reset();
  m_deviceStatusChangedDelegate.reset();
  return 1;
}

// ---- status ----

int QVMCamera::dealTheDeviceStatusMsg(const MSG_CONNECT_STATUS& record) {
  Guard g(m_lock);
  const int status = record.eConnectStatus;
  // A new session (the SDK raises CONNECTED once for each): its frames start new time bases.
  if (status == CONNECT_STATUS_CONNECTED) ++m_nLiveSession;
  m_nDeviceStatus = status;
  deviceConnectStatus = status;
  const std::string reserve = camera_record::text(record.reserve, sizeof record.reserve);
  const std::string did = m_sDID_;
  using M = QVMCameraProtocol::Method;
  camera_delegate::call(m_delegate, M::didReceiveCameraStatus,
                        [&](auto& d) { d.didReceiveCameraStatus(did, status, reserve, this); });
  camera_delegate::call(m_eventDelegate, QVMEventProtocol::Method::QVMEventProtocol_didReceiveCameraStatus,
                        [&](auto& d) { d.QVMEventProtocol_didReceiveCameraStatus(did, status, reserve, this); });
  camera_delegate::call(
      m_deviceStatusChangedDelegate,
      QVMDeviceStatusChangedProtocol::Method::didReceiveCameraStatus_QVMDeviceStatusChangedProtocol,
      [&](auto& d) { d.didReceiveCameraStatus_QVMDeviceStatusChangedProtocol(did, status, reserve, this); });
  fnd::NotificationCenter::defaultCenter().post(
      kQVMNotificationDeviceStatusChanged, this,
      fnd::Value{{"did", did}, {"status", std::to_string(status)}, {"reserver", reserve}});
  listenTheCameraStatusChanging(status);
  return 0;
}

int QVMCamera::listenTheCameraStatusChanging(int status) {
  Guard g(m_lock);
  switch (status) {
    case CONNECT_STATUS_DISCONNECTED:
      // The end of a session this object disconnected itself: the status is kept and reported,
      // and nothing connects again.
      if (m_bEndingOwnSession) {
        m_bEndingOwnSession = false;
        break;
      }
      reconectToDevice();
      break;
    case CONNECT_STATUS_CONNECT_FAILED:
    case CONNECT_STATUS_DEVICE_NOT_ONLINE:
    case CONNECT_STATUS_CONNECT_TIMEOUT:
    case CONNECT_STATUS_EXCEED_MAX_USER:
      reconectToDevice();
      break;
    case CONNECT_STATUS_ONLINE:
      clearTheReconnectFlag();
      postToMain([](QVMCamera& c) { c.reRequestTheVideoStream(); });
      postToMain([](QVMCamera& c) { c.getCameraUserInfo(); });
      if (!m_bHasDeviceVersion) {
        postToMain([](QVMCamera& c) { c.getTheAVCodeParameterAndInitNVRForOnce(); });
        postToMain([](QVMCamera& c) { c.getCameraHardVersionInfo(); });
      }
      break;
    default:
      break;
  }
  return 1;
}

void QVMCamera::clearTheReconnectFlag() {
  Guard g(m_lock);
  m_nRetryCount = 0;
  m_nReconnectDelay = 1;
}

void QVMCamera::reconectToDevice() {
  Guard g(m_lock);
  if (m_nRetryCount < 2)
    postToMain([](QVMCamera& c) { c.reconnectToDeviceWhenDisconnectAndVideoPlaying(); });
  else
    postToMain([](QVMCamera& c) { c.disconnect(); });
}

void QVMCamera::reconnectToDeviceWhenDisconnectAndVideoPlaying() {
  int delay;
  {
    Guard g(m_lock);
    delay = m_nReconnectDelay > 2 ? 2 : m_nReconnectDelay;
  }
  postToMainAfter(std::chrono::seconds(delay), [](QVMCamera& c) { c.reconnectPerTime(); });
}

void QVMCamera::reconnectPerTime() {
  postToMain([](QVMCamera& c) { c.reconnectTheDeviceWhenPlayingVideo(); });
}

void QVMCamera::reconnectTheDeviceWhenPlayingVideo() {
  {
    Guard g(m_lock);
    ++m_nReconnectDelay;
    ++m_nRetryCount;
  }
  // The SDK still holds the camera: -201 cuts its wait before the next attempt short.
  connect();
}

void QVMCamera::reRequestTheVideoStream() {
  if (getVideoStatus() != 1) return;
  const std::string did = m_sDID();
  if (sendMsg(did, SEP2P_MSG_START_VIDEO, nullptr, 0) == 0)
    fnd::NotificationCenter::defaultCenter().post(kReRequestVideoStreamNotification, this, fnd::Value{{"did", did}});
  if (getAudioStatus() == 1) sendMsg(did, SEP2P_MSG_START_AUDIO, nullptr, 0);
  // The client restarts talk after a reconnect, once per ONLINE, while the user still wants it.
  if (getTalkStatus() == 1 && m_bTalkWanted) sendMsg(did, SEP2P_MSG_START_TALK, nullptr, 0);
}

// ---- device facts ----

int QVMCamera::cameraType() const {
  Guard g(m_lock);
  if (m_sProduct_series.empty()) return 0;
  switch (m_sProduct_series[0]) {
    case 'L':
      return 1;
    case 'M':
      return 2;
    case 'X':
      return 4;
    default:
      return 0;
  }
}

bool QVMCamera::IsAdmin() const {
  Guard g(m_lock);
  return m_bIsAdmin;
}

int QVMCamera::getTheUserType() {
  bool ask;
  {
    Guard g(m_lock);
    ask = m_strAdmin.empty();
  }
  if (ask) getCameraUserInfo();
  Guard g(m_lock);
  if (!m_strAdmin.empty() && m_sUsername_ == m_strAdmin) {
    m_iUserType = 1;
    m_bIsAdmin = true;
  } else if (!m_strVistor.empty() && m_sUsername_ == m_strVistor) {
    m_iUserType = 0;
    m_bIsAdmin = false;
  } else {
    m_iUserType = -1;
    m_bIsAdmin = false;
  }
  return m_iUserType;
}

// ---- stream parameters ----

int QVMCamera::getTheAVCodeParameter() {
  ST_AVParameter p;
  std::memset(&p, 0, sizeof p);
  const std::string did = m_sDID();
  int r = SEP2P_GetAVParameter(did.c_str(), &p);
  Guard g(m_lock);
  if (r == 0) {
    nVideoCodecID = static_cast<int>(p.nVideoCodecID);
    nAudioCodecID = static_cast<int>(p.nAudioCodecID);
    std::string text = camera_record::text(p.nVideoParameter, sizeof p.nVideoParameter);
    m_bHasNVideoParameter = fnd::isValidUtf8(text);
    m_sNVideoParameter = m_bHasNVideoParameter ? text : std::string();
    nAudioParameter = static_cast<int8_t>(p.nAudioParameter);
    m_nDeviceType = p.nDeviceType;
    m_nNVRChannelNum = p.nMaxChannel;
    m_avParameter = p;
    m_pavParameter = &m_avParameter;
  }
  if (m_nDeviceType == 1) m_imgForDeviceHead = ui::Image::imageNamed("nvr_icon.png");
  return r;
}

int QVMCamera::getTheAVCodeParameterAndInitNVRForOnce() {
  int r = getTheAVCodeParameter();
  Guard g(m_lock);
  // An NVR gets its children once.
  if (!m_bHasNVRCameraList && m_nDeviceType == 1) CreateTheNVRCameraObjList();
  return r;
}

int QVMCamera::getVideoStreamResolution() const {
  Guard g(m_lock);
  if (!m_bHasNVideoParameter) return 0;
  return std::atoi(m_sNVideoParameter.c_str());
}

std::vector<int> QVMCamera::getCameraSupportResolutionList() {
  getTheAVCodeParameter();
  Guard g(m_lock);
  std::vector<int> list;
  for (char b : m_avParameter.nVideoParameter)
    if (static_cast<uint8_t>(b) != 0xFF) list.push_back(static_cast<int8_t>(b));
  return list;
}

int QVMCamera::sendMsg(const std::string& did, int code, void* payload, int size) {
  return SEP2P_SendMsg(did.c_str(), code, payload, size);
}

int QVMCamera::sendToCamera(int code, void* payload, int size) { return sendMsg(m_sDID(), code, payload, size); }

int QVMCamera::reGetTheVideoStream() { return sendToCamera(SEP2P_MSG_START_VIDEO); }
int QVMCamera::reGetTheAudioStream() { return sendToCamera(SEP2P_MSG_START_AUDIO); }
int QVMCamera::reOpenTalkStream() { return sendToCamera(SEP2P_MSG_START_TALK); }

// ---- callbacks ----

namespace {

QVMCamera* cameraOf(void* user) { return static_cast<QVMCamera*>(user); }

}  // namespace

// A device type other than 1 is served as a camera: dropping every callback for it would leave
// the object deaf to its own camera.
int32_t QVMCameraStreamCallBack(const char* pDID, char* pData, uint32_t nDataSize, void* pUserData) {
  QVMCamera* c = cameraOf(pUserData);
  if (!c || !pDID) return 0;
  std::lock_guard<std::recursive_mutex> g(c->lock());
  if (c->m_nDeviceType == 1)
    c->didReceivedStreamCallBackForNVR(pDID, pData, nDataSize);
  else
    c->didReceivedStreamCallBack(pDID, pData, nDataSize);
  return 0;
}

int32_t QVMCameraRecvMsgCallBack(const char* pDID, uint32_t nMsgType, char* pMsg, uint32_t nMsgSize,
                                 void* pUserData) {
  QVMCamera* c = cameraOf(pUserData);
  if (!c || !pDID) return 0;
  std::lock_guard<std::recursive_mutex> g(c->lock());
  if (!pMsg) nMsgSize = 0;
  if (c->m_nDeviceType == 1)
    c->didReceivedMsgCallBackForNVR(pDID, nMsgType, pMsg, nMsgSize);
  else
    c->didReceivedMsgCallBack(pDID, nMsgType, pMsg, nMsgSize);
  return 0;
}

int32_t QVMCameraEventCallBack(const char* pDID, uint32_t nEventType, char* pEventData, uint32_t nEventDataSize,
                               void* pUserData) {
  QVMCamera* c = cameraOf(pUserData);
  if (!c || !pDID) return 0;
  std::lock_guard<std::recursive_mutex> g(c->lock());
  if (!pEventData) nEventDataSize = 0;
  if (c->m_nDeviceType == 1)
    c->didReceivedEventCallBackForNVR(pDID, pEventData, nEventDataSize, nEventType);
  else
    c->didReceivedEventCallBack(pDID, pEventData, nEventDataSize, nEventType);
  return 0;
}

void QVMCamera::didReceivedStreamCallBack(const std::string& did, char* data, uint32_t size) {
  Guard g(m_lock);
  if (did != m_sDID_) return;
  dealWithTheStreamCallbackResult(data, size);
}

void QVMCamera::didReceivedMsgCallBack(const std::string& did, uint32_t code, char* payload, uint32_t size) {
  Guard g(m_lock);
  if (did != m_sDID_) return;
  switch (code) {
    case SEP2P_MSG_CONNECT_STATUS: {
      // A record cut short is no status.
      if (size < sizeof(MSG_CONNECT_STATUS)) return;
      MSG_CONNECT_STATUS st;
      std::memcpy(&st, payload, sizeof st);
      dealTheDeviceStatusMsg(st);
      return;
    }
    case SEP2P_MSG_START_TALK_RESP:
      dealTheTalkCallbackData(payload, size);
      return;
    case SEP2P_MSG_SNAP_PICTURE_RESP:
      dealTheCallbackSnapPictureResponse(payload, size);
      return;
    case SEP2P_MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP:
      dealWithTheGetAllRecordFilesByDayMsg(payload, size);
      return;
    default:
      break;
  }
  QVMCameraMessage m;
  m.code = code;
  m.size = size;
  if (size > 0) m.payload.assign(payload, payload + size);
  dealTheReceivedMsg(&m);
}

void QVMCamera::didReceivedEventCallBack(const std::string& did, char* data, uint32_t size, uint32_t eventType) {
  Guard g(m_lock);
  std::vector<uint8_t> bytes;
  if (size > 0) bytes.assign(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size);
  fnd::NotificationCenter::defaultCenter().post(
      kQVMNotificationReceiveCameraEvent, this,
      fnd::Value{{"did", did},
                 {"eventtype", std::to_string(eventType)},
                 {"data", fnd::Value::binary(std::move(bytes))},
                 {"datasize", std::to_string(size)}});
  if (did == m_sDID_) dealWithTheEventResult(eventType);
}

int QVMCamera::dealTheReceivedMsg(const QVMCameraMessage* msg) {
  if (!msg) return 0;
  Guard g(m_lock);
  const QVMCameraMessage& m = *msg;
  switch (m.code) {
    case SEP2P_MSG_GET_CAMERA_PARAM_RESP: dealTheGetCameraParamsMsg(m); break;
    case SEP2P_MSG_SET_CAMERA_PARAM_RESP: dealTheCallbackSetCameraParamsResponse(m); break;
    case SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT_RESP: dealTheCallbackSetCameraDefaultParamsResponse(m); break;
    case SEP2P_MSG_PTZ_CONTROL_RESP: dealTheCallbackPTZControlResponse(m); break;
    case SEP2P_MSG_GET_CURRENT_WIFI_RESP: dealTheGetCameraWifiMsg(m); break;
    case SEP2P_MSG_SET_CURRENT_WIFI_RESP: dealTheCallbackSetWifiResponse(m); break;
    case SEP2P_MSG_GET_WIFI_LIST_RESP: dealTheGetCameraWifiListMsg(m); break;
    case SEP2P_MSG_GET_USER_INFO_RESP: dealTheGetUserInfoMsg(m); break;
    case SEP2P_MSG_SET_USER_INFO_RESP: dealTheCallbackSetUserInfoResponse(m); break;
    case SEP2P_MSG_GET_DATETIME_RESP: dealTheGetDatetimeMsg(m); break;
    case SEP2P_MSG_SET_DATETIME_RESP: dealTheCallbackSetDatetimeInfoResponse(m); break;
    case SEP2P_MSG_GET_FTP_INFO_RESP: dealTheFTPInfoMsg(m); break;
    case SEP2P_MSG_SET_FTP_INFO_RESP: dealTheCallbackFTPInfoResponse(m); break;
    case SEP2P_MSG_GET_EMAIL_INFO_RESP: dealTheEmailInfoMsg(m); break;
    case SEP2P_MSG_SET_EMAIL_INFO_RESP: dealTheCallbackSetEmailInfoResponse(m); break;
    case SEP2P_MSG_GET_ALARM_INFO_RESP: dealTheAlarmInfoMsg(m); break;
    case SEP2P_MSG_SET_ALARM_INFO_RESP: dealTheCallbackSetAlarmInfoResponse(m); break;
    case SEP2P_MSG_GET_SDCARD_REC_PARAM_RESP: dealTheSDCardScheduleParamsMsg(m); break;
    case SEP2P_MSG_SET_SDCARD_REC_PARAM_RESP: dealTheCallbackSetSDCardSheduleParamsResponse(m); break;
    case SEP2P_MSG_GET_DEVICE_VERSION_RESP: dealTheDeviceVersionInfoMsg(m); break;
    case SEP2P_MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP: dealTheGetRemoteRecordDayByMonthResp(m); break;
    case SEP2P_MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP:
      dealTheGetRemoteRecordFilesByDayResp(m.payload.data(), m.size);
      break;
    case SEP2P_MSG_START_PLAY_REC_FILE_RESP: dealTheStartPlayRemoteRecordFileResp(m); break;
    case SEP2P_MSG_STOP_PLAY_REC_FILE_RESP: dealTheStopPlayRemoteRecordFileResp(m); break;
    case SEP2P_MSG_GET_IPUSH_INFO_RESP: dealTheGetIPushInfoResp(m); break;
    case SEP2P_MSG_SET_IPUSH_INFO_RESP: dealTheSetIPushInfoResp(m); break;
    default: break;  // a code without a handler (0x101, the connect mode, among them)
  }
  return 1;
}

// ---- delegates ----

#define QVM_DELEGATE_ACCESSORS(Type, getter, setter, member)    \
  std::shared_ptr<Type> QVMCamera::getter() const {              \
    Guard g(m_lock);                                             \
    return member.lock();                                        \
  }                                                              \
  void QVMCamera::setter(const std::shared_ptr<Type>& d) {       \
    Guard g(m_lock);                                             \
    member = d;                                                  \
  }

QVM_DELEGATE_ACCESSORS(QVMCameraProtocol, delegate, setDelegate, m_delegate)
QVM_DELEGATE_ACCESSORS(QVMImageProtocol, m_pImageDelegate, setM_pImageDelegate, m_imageDelegate)
QVM_DELEGATE_ACCESSORS(QVMRemoteRecordPlayImageProtocol, m_pRemoteRecordPlaybackImageDelegate,
                       setM_pRemoteRecordPlaybackImageDelegate, m_remoteRecordPlaybackImageDelegate)
QVM_DELEGATE_ACCESSORS(QVMSearchProtocol, searchDelegate, setSearchDelegate, m_searchDelegate)
QVM_DELEGATE_ACCESSORS(QVMSetCameraParamsProtocol, m_pSetCameraParamDelegate, setM_pSetCameraParamDelegate,
                       m_setCameraParamDelegate)
QVM_DELEGATE_ACCESSORS(QVMSetWifiProtocol, m_pSetWifiDelegate, setM_pSetWifiDelegate, m_setWifiDelegate)
QVM_DELEGATE_ACCESSORS(QVMSetUserInfoProtocol, m_pSetUserInfoDelegate, setM_pSetUserInfoDelegate,
                       m_setUserInfoDelegate)
QVM_DELEGATE_ACCESSORS(QVMSetDatetimeProtocol, m_pSetDatetimeDelegate, setM_pSetDatetimeDelegate,
                       m_setDatetimeDelegate)
QVM_DELEGATE_ACCESSORS(QVMSetFTPInfoProtocol, m_pSetFtpInfoDelegate, setM_pSetFtpInfoDelegate, m_setFtpInfoDelegate)
QVM_DELEGATE_ACCESSORS(QVMSetEmailProtocol, m_pSetEmailDelegate, setM_pSetEmailDelegate, m_setEmailDelegate)
QVM_DELEGATE_ACCESSORS(QVMSetAlarmInfoProtocol, m_pSetAlarmInfoDelegate, setM_pSetAlarmInfoDelegate,
                       m_setAlarmInfoDelegate)
QVM_DELEGATE_ACCESSORS(QVMSetSDCardScheduleProtocol, m_pSetSDCardDelegate, setM_pSetSDCardDelegate,
                       m_setSDCardDelegate)
QVM_DELEGATE_ACCESSORS(QVMEventProtocol, m_pEventDelegate, setM_pEventDelegate, m_eventDelegate)
QVM_DELEGATE_ACCESSORS(QVMDeviceStatusChangedProtocol, m_pDeviceStatusChangedDelegate,
                       setM_pDeviceStatusChangedDelegate, m_deviceStatusChangedDelegate)
QVM_DELEGATE_ACCESSORS(QVMCameraPushFunctionSetProtocol, m_pCameraPushFunctionSetDelegate,
                       setM_pCameraPushFunctionSetDelegate, m_cameraPushFunctionSetDelegate)
QVM_DELEGATE_ACCESSORS(QVMSnapPictureProtocol, m_pSnapPictureDelegate, setM_pSnapPictureDelegate,
                       m_snapPictureDelegate)
QVM_DELEGATE_ACCESSORS(QVMRemoteRecordPlayProtocol, m_pRemoteRecordDelegate, setM_pRemoteRecordDelegate,
                       m_remoteRecordDelegate)

#undef QVM_DELEGATE_ACCESSORS
