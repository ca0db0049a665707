// The client object of one camera (or NVR) at a time, over the camera SDK's SEP2P_ interface: it
// keeps the camera's identity, connects and disconnects it, keeps the last connection status and
// reconnects by itself after a loss, receives the SDK's stream, message and event callbacks and
// routes them: statuses and setting replies to its handlers and delegates, media frames to the
// media side. It is the only caller of SEP2P_ functions in the application.
//
// Ownership and threads
// - Made only by create() (or initCameraWithDID): the SDK keeps the object's raw address as the
//   callbacks' `user`, and everything the object queues on the main queue holds it weakly, so a
//   released camera is never called. Destruction disconnects first, so no callback reaches a
//   freed object.
// - One recursive lock per object (lock()). Every SDK callback holds it for its whole run and
//   calls the delegates with it held. The object never calls SEP2P_Disconnect or registers
//   callbacks while holding it itself (the SDK's threads wait for this lock inside callbacks).
// - Reconnect steps, the follow-up requests after ONLINE and the PTZ stop run on the main queue;
//   disconnect(), a connect to another DID and teardown cancel every one still waiting.
// - Identity and delegates go through locked accessors. The other fields are written by the
//   handlers under lock(); read them under lock() when an SDK thread may be writing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera-client/QVMCameraProtocol.h"
#include "camera-client/QVMSearchTool.h"
#include "camera-sdk/channel/SEP2P_API.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/image.h"

// Frame rings, live video and sound, talk.
#include <condition_variable>
#include <thread>

#include "camera-client/CPCMRecorder.h"
#include "camera-client/QVMCircleBuf.h"
#include "camera-client/QVMOpenALPlayer.h"
#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"

// SD-card playback and local recording.
#include "camera-client/QVMCameraClock.h"
#include "camera-client/QVMRecordFileInfo.h"
#include "camera-client/playback_stream_time.h"
#include "camera-client/stream_time_base.h"
#include "camera-sdk/media/SE_MP4Record.h"

class QVMCurrentPlayRecordInfo;

// The camera object's lock: a recursive mutex that also tells whether the calling thread holds
// it, however it was taken (std::lock_guard<std::recursive_mutex> callers included). A start or a
// stop of a media loop asks, so that it never waits for a run that may be waiting for this lock.
class QVMCameraLock : public std::recursive_mutex {
 public:
  bool heldByThisThread() const;
};

// The SDK's callbacks into the camera client (`user` is the QVMCamera). They return 0.
int32_t QVMCameraStreamCallBack(const char* pDID, char* pData, uint32_t nDataSize, void* pUserData);
int32_t QVMCameraRecvMsgCallBack(const char* pDID, uint32_t nMsgType, char* pMsg, uint32_t nMsgSize, void* pUserData);
int32_t QVMCameraEventCallBack(const char* pDID, uint32_t nEventType, char* pEventData, uint32_t nEventDataSize,
                               void* pUserData);
// The SDK's LAN-search callback of a camera (`user` names the QVMCamera); returns 0.
int32_t QVMCameraLanSearchCallBack(const void* pSearchResult, uint32_t nDataSize, void* pUserData);

// A reply copied out of the SDK's buffer for the handlers.
struct QVMCameraMessage {
  uint32_t code = 0;
  uint32_t size = 0;
  std::vector<char> payload;  // empty when size is 0
};

class QVMCamera : public std::enable_shared_from_this<QVMCamera> {
 public:
  static constexpr int kStatusNone = 0xFFFFFF;

  // ---- the SDK, once per process ----
  // Reads the SDK's version, keeps it (also as "%d.%d.%d.%d") and initialises the SDK with one
  // entry: "VIEW" and the P2P init string. Returns the version number. Before that, once per
  // process, fixes the allocator's mmap threshold at kLargeBlockBytes (see the function below).
  static int32_t initSDK();
  // Blocks of this size and more are mapped by themselves and given back to the system when freed.
  static constexpr int kLargeBlockBytes = 128 * 1024;
  static void keepLargeBlocksOutOfThreadArenas();
  static std::string getSDKVersion();
  static void deInitializeSDK();
  // The init string initSDK passes (tests and the embedded cameras of `make run`); empty goes
  // back to the build's CAMERA_P2P_INIT_STRING.
  static void useInitString(const std::string& initString);
  static std::string initString();

  // ---- creation ----
  static std::shared_ptr<QVMCamera> create();
  static std::shared_ptr<QVMCamera> initCameraWithDID(const std::string& did, const std::string& account,
                                                      const std::string& password, const std::string& cameraName,
                                                      int deviceType, int channel, int nvrChannelNum, int imnVersion,
                                                      int isSupportPushFuntion);
  ~QVMCamera();
  QVMCamera(const QVMCamera&) = delete;
  QVMCamera& operator=(const QVMCamera&) = delete;
  void setTheCameraTokenInfo(const std::string& token);

  // ---- identity ----
  std::string m_sDID() const;
  void setM_sDID(const std::string& did);
  std::string m_sUsername() const;
  void setM_sUsername(const std::string& user);
  std::string m_sPassword() const;
  void setM_sPassword(const std::string& password);

  // ---- connection ----
  // -1 when DID, user or password is missing; else SEP2P_Connect's result. On 0 the three
  // callbacks are registered with this object as `user`.
  int connect();
  int disconnect();
  int disconnectAndStop();
  int disconnectAndStopWhenInBackground();
  int getTheLastVideoStatus() const;
  void setTheLastVideoStatus(int status);
  // Clears every delegate except m_pCameraPushFunctionSetDelegate; returns 1.
  int clearAllDelegate();
  void registerTheSDKCallbackFun(const std::string& did);

  // ---- status and device ----
  int getCameraStatus() const { return m_nDeviceStatus.load(); }
  bool IsConnectedOK() const { return m_nDeviceStatus.load() == CONNECT_STATUS_ONLINE; }
  int getVideoStatus() const { return m_bVideoPlayThreadRuning.load(); }
  int getAudioStatus() const { return m_bAudioPlayThreadRuning.load(); }
  int getTalkStatus() const { return m_bTalkThreadRuning.load(); }
  int getRemoteSDCardVideoStatus() const { return m_bRemoteRecordVideoPlayThreadRuning.load(); }
  int getRemoteSDCardAudioStatus() const { return m_bRemoteRecordAudioPlayThreadRuning.load(); }
  // 'L' 1, 'M' 2, 'X' 4 by the first character of the product series; else 0.
  int cameraType() const;
  bool IsAdmin() const;
  int getTheUserType();

  // ---- stream parameters ----
  int getTheAVCodeParameter();
  int getTheAVCodeParameterAndInitNVRForOnce();
  ST_AVParameter* getAVParamter() { return &m_avParameter; }
  char* getTheAVVideoParams() { return m_avParameter.nVideoParameter; }
  int getVideoStreamType() const { return nVideoCodecID; }
  int getAudioStreamType() const { return nAudioCodecID; }
  int getVideoStreamResolution() const;
  std::vector<int> getCameraSupportResolutionList();
  int getSupportResultionTypeNum() const { return 7; }
  int reGetTheVideoStream();
  int reGetTheAudioStream();
  int reOpenTalkStream();

  // ---- device commands, queries and setters ----
  int rebootTheCamera();
  int snapPicture();
  int startSnapPicture();
  int stopSnapPicture();
  int getCameraParams();
  int getCameraWifi();
  int getCameraWifiList();
  int getCameraUserInfo();
  int getCameraDatetimeInfo();
  int getCameraFTPInfo();
  int getCameraEmailInfo();
  int getCameraAlarmInfo();
  int getCameraSDCardScheduleInfo();
  int getCameraSoftVersionInfo();
  int getCameraHardVersionInfo();
  int getTheCameraReceivePushFunctionStatus();

  // Setters: -12 when not ONLINE, -1 for a missing DID argument, -5 for a text longer than its
  // field (nothing is sent: a cut password would lock the user out); else SEP2P_SendMsg's result.
  int setTheCameraParams(const std::string& did, int bitMaskToSet, int resolution, int bright, int contrast, int irled,
                         int osd, int mode, int flip, int saturation, int hue);
  int setTheCameraAllParams(const std::string& did, int resolution, int bright, int contrast, int irled, int osd,
                            int mode, int flip, int saturation, int hue);
  int setTheCameraResolutionParams(const std::string& did, int resolution);
  int setTheCameraBrightParams(const std::string& did, int bright);
  int setTheCameraContrastParams(const std::string& did, int contrast);
  int setTheCameraHueParams(const std::string& did, int hue);
  int setTheCameraSaturationParams(const std::string& did, int saturation);
  int setTheCameraOSDParams(const std::string& did, int osd);
  int setTheCameraModeParams(const std::string& did, int mode);
  int setTheCameraFlipParams(const std::string& did, int flip);
  int setTheCameraIRLedParams(const std::string& did, int irled);
  int setTheDefaultCameraParams(const std::string& did);
  int setTheCameraWifi(const std::string& did, const std::string& ssid, const std::string& password, int isEnable,
                       int channel, int mode, int authType, int wepEncrypt, int wepKeyFormat, int wepDefaultKey,
                       const std::string& wepKey1, const std::string& wepKey2, const std::string& wepKey3,
                       const std::string& wepKey4, int wepKey1Bit, int wepKey2Bit, int wepKey3Bit, int wepKey4Bit);
  int setTheUserInfo(const std::string& did, const std::string& admin, const std::string& adminPassword,
                     const std::string& vistor, const std::string& vistorPassword);
  int setTheDatetimeInfo(const std::string& did, int secToNow, int secTimeZone, int enableFTP,
                         const std::string& ntpServer, int indexOfTimeZoneTable);
  int setTheFTPInfo(const std::string& did, const std::string& ftpServer, const std::string& username,
                    const std::string& password, const std::string& ftpPath, int port, int mode, int uploadTime);
  int setTheMailInfo(const std::string& did, const std::string& smtpServer, const std::string& user,
                     const std::string& password, const std::string& sender, const std::string& receiver1,
                     const std::string& receiver2, const std::string& receiver3, const std::string& receiver4,
                     const std::string& subject, int smtpPort, int sslAuth);
  int setTheAlarmInfo(int recordOnAlarm);
  int setTheAlarmInfo2(const MSG_GET_ALARM_INFO_RESP* record);
  int setTheSDCardRecordParam(const std::string& did, int RecordCoverInSDCard, int recordTimeLen,
                              int isAllowTimeRecord);
  int formatSDCard(const std::string& did);
  int setTheCameraReceivePushFunctionEnable(bool enable);

  // ---- pan, tilt and presets ----
  int up();
  int down();
  int left();
  int right();
  int stopPTZGo();
  int startGoLeftRight();
  int stopGoLeftRight();
  int startGoUpDown();
  int stopGoUpDown();
  int setThePresetBit(int preset);
  int runThePresetBit(int preset);

  // ---- snapshots ----
  void dealTheCallbackSnapPictureResponse(const char* data, uint32_t size);
  // Scaled through JPEG at quality 0.0001 (the head picture's small copy).
  ui::ImagePtr imageWithImage(const ui::ImagePtr& image, ui::Size size);
  void saveSnapshot(const ui::ImagePtr& image, const std::string& did);

  // ---- NVR children (QVMCamera_nvr.cpp); lists and children are read under lock() ----
  // Makes the child list afresh: one child per channel of m_nNVRChannelNum, at the index of its
  // channel, each a copy of this object whose m_nCurrentChannel is its index.
  void CreateTheNVRCameraObjList();
  void DestroyTheNVRCameraObjList();
  // The child at index channel; null without a list or for a channel outside it.
  std::shared_ptr<QVMCamera> getTheNVRCameraObjWitchChannel(int channel);
  // Copies identity, accounts, device facts, settings, stream values and delegates of other into
  // this object (not its rings, loops, players or children); returns this object.
  QVMCamera& CopyAllParamFromOther(const QVMCamera& other);
  // A child's intake of a frame its parent routed: 0 taken or dropped, -1 when the loop for it
  // does not run, -4 when an H.264 frame was dropped (waiting for a key frame).
  int dealWithTheStreamCallbackResultForNVR(char* data, uint32_t size);

  // ---- LAN search (QVMSearchTool.cpp): found devices go to searchDelegate ----
  int startSearch();
  int stopSearch();
  void didReceivedLanSearchCallBack(const void* record, uint32_t size);

  // ---- callback entries (the C callbacks call these) ----
  void didReceivedStreamCallBack(const std::string& did, char* data, uint32_t size);
  void didReceivedMsgCallBack(const std::string& did, uint32_t code, char* payload, uint32_t size);
  void didReceivedEventCallBack(const std::string& did, char* data, uint32_t size, uint32_t eventType);
  void didReceivedStreamCallBackForNVR(const std::string& did, char* data, uint32_t size);
  void didReceivedMsgCallBackForNVR(const std::string& did, uint32_t code, char* payload, uint32_t size);
  void didReceivedEventCallBackForNVR(const std::string& did, char* data, uint32_t size, uint32_t eventType);
  int dealTheReceivedMsg(const QVMCameraMessage* msg);
  int dealTheDeviceStatusMsg(const MSG_CONNECT_STATUS& status);
  int listenTheCameraStatusChanging(int status);
  int dealWithTheEventResult(uint32_t eventType) { (void)eventType; return 0; }
  bool insertOneAlarmLogInfo(const std::string&, const char*, uint32_t, uint32_t) { return false; }

  // ---- reply handlers (settings) ----
  int dealTheGetCameraParamsMsg(const QVMCameraMessage& m);
  int dealTheCallbackSetCameraParamsResponse(const QVMCameraMessage& m);
  int dealTheCallbackSetCameraDefaultParamsResponse(const QVMCameraMessage& m);
  int dealTheCallbackPTZControlResponse(const QVMCameraMessage&) { return 0; }
  int dealTheGetCameraWifiMsg(const QVMCameraMessage& m);
  int dealTheCallbackSetWifiResponse(const QVMCameraMessage& m);
  int dealTheGetCameraWifiListMsg(const QVMCameraMessage& m);
  int dealTheGetUserInfoMsg(const QVMCameraMessage& m);
  int dealTheCallbackSetUserInfoResponse(const QVMCameraMessage& m);
  int dealTheGetDatetimeMsg(const QVMCameraMessage& m);
  int dealTheCallbackSetDatetimeInfoResponse(const QVMCameraMessage& m);
  int dealTheFTPInfoMsg(const QVMCameraMessage& m);
  int dealTheCallbackFTPInfoResponse(const QVMCameraMessage& m);
  int dealTheEmailInfoMsg(const QVMCameraMessage& m);
  int dealTheCallbackSetEmailInfoResponse(const QVMCameraMessage& m);
  int dealTheAlarmInfoMsg(const QVMCameraMessage& m);
  int dealTheCallbackSetAlarmInfoResponse(const QVMCameraMessage& m);
  int dealTheSDCardScheduleParamsMsg(const QVMCameraMessage& m);
  int dealTheCallbackSetSDCardSheduleParamsResponse(const QVMCameraMessage& m);
  int dealTheDeviceVersionInfoMsg(const QVMCameraMessage& m);
  int dealTheGetIPushInfoResp(const QVMCameraMessage& m);
  int dealTheSetIPushInfoResp(const QVMCameraMessage& m);
  int dealTheDevicePTZControlInfoMsg(const QVMCameraMessage&) { return 0; }
  int dealTheGetSDCardRecordParamResp(const QVMCameraMessage&) { return 0; }

  // ---- replies of the media and playback side (their own files) ----
  void dealWithTheStreamCallbackResult(char* data, uint32_t size);
  void dealTheTalkCallbackData(const char* data, uint32_t size);
  void dealWithTheGetAllRecordFilesByDayMsg(const char* data, uint32_t size);
  int dealTheGetRemoteRecordDayByMonthResp(const QVMCameraMessage& m);
  int dealTheGetRemoteRecordFilesByDayResp(const char* data, uint32_t size);
  int dealTheStartPlayRemoteRecordFileResp(const QVMCameraMessage& m);
  int dealTheStopPlayRemoteRecordFileResp(const QVMCameraMessage& m);

  // ---- delegates (held weakly) ----
  std::shared_ptr<QVMCameraProtocol> delegate() const;
  void setDelegate(const std::shared_ptr<QVMCameraProtocol>& d);
  std::shared_ptr<QVMImageProtocol> m_pImageDelegate() const;
  void setM_pImageDelegate(const std::shared_ptr<QVMImageProtocol>& d);
  std::shared_ptr<QVMRemoteRecordPlayImageProtocol> m_pRemoteRecordPlaybackImageDelegate() const;
  void setM_pRemoteRecordPlaybackImageDelegate(const std::shared_ptr<QVMRemoteRecordPlayImageProtocol>& d);
  std::shared_ptr<QVMSearchProtocol> searchDelegate() const;
  void setSearchDelegate(const std::shared_ptr<QVMSearchProtocol>& d);
  std::shared_ptr<QVMSetCameraParamsProtocol> m_pSetCameraParamDelegate() const;
  void setM_pSetCameraParamDelegate(const std::shared_ptr<QVMSetCameraParamsProtocol>& d);
  std::shared_ptr<QVMSetWifiProtocol> m_pSetWifiDelegate() const;
  void setM_pSetWifiDelegate(const std::shared_ptr<QVMSetWifiProtocol>& d);
  std::shared_ptr<QVMSetUserInfoProtocol> m_pSetUserInfoDelegate() const;
  void setM_pSetUserInfoDelegate(const std::shared_ptr<QVMSetUserInfoProtocol>& d);
  std::shared_ptr<QVMSetDatetimeProtocol> m_pSetDatetimeDelegate() const;
  void setM_pSetDatetimeDelegate(const std::shared_ptr<QVMSetDatetimeProtocol>& d);
  std::shared_ptr<QVMSetFTPInfoProtocol> m_pSetFtpInfoDelegate() const;
  void setM_pSetFtpInfoDelegate(const std::shared_ptr<QVMSetFTPInfoProtocol>& d);
  std::shared_ptr<QVMSetEmailProtocol> m_pSetEmailDelegate() const;
  void setM_pSetEmailDelegate(const std::shared_ptr<QVMSetEmailProtocol>& d);
  std::shared_ptr<QVMSetAlarmInfoProtocol> m_pSetAlarmInfoDelegate() const;
  void setM_pSetAlarmInfoDelegate(const std::shared_ptr<QVMSetAlarmInfoProtocol>& d);
  std::shared_ptr<QVMSetSDCardScheduleProtocol> m_pSetSDCardDelegate() const;
  void setM_pSetSDCardDelegate(const std::shared_ptr<QVMSetSDCardScheduleProtocol>& d);
  std::shared_ptr<QVMEventProtocol> m_pEventDelegate() const;
  void setM_pEventDelegate(const std::shared_ptr<QVMEventProtocol>& d);
  std::shared_ptr<QVMDeviceStatusChangedProtocol> m_pDeviceStatusChangedDelegate() const;
  void setM_pDeviceStatusChangedDelegate(const std::shared_ptr<QVMDeviceStatusChangedProtocol>& d);
  std::shared_ptr<QVMCameraPushFunctionSetProtocol> m_pCameraPushFunctionSetDelegate() const;
  void setM_pCameraPushFunctionSetDelegate(const std::shared_ptr<QVMCameraPushFunctionSetProtocol>& d);
  std::shared_ptr<QVMSnapPictureProtocol> m_pSnapPictureDelegate() const;
  void setM_pSnapPictureDelegate(const std::shared_ptr<QVMSnapPictureProtocol>& d);
  std::shared_ptr<QVMRemoteRecordPlayProtocol> m_pRemoteRecordDelegate() const;
  void setM_pRemoteRecordDelegate(const std::shared_ptr<QVMRemoteRecordPlayProtocol>& d);

  QVMCameraLock& lock() const { return m_lock; }

  // ---- device and connection facts ----
  std::string m_sDeviceName;
  int m_nDeviceType = 0;  // 0 camera, 1 NVR
  int m_nCurrentChannel = 0;
  int m_nNVRChannelNum = 0;
  std::atomic<int> m_nDeviceStatus{kStatusNone};
  std::atomic<int> deviceConnectStatus{kStatusNone};
  int m_nP2PConnectMode = 0, m_nP2PMode = 0, m_nAuthor = 0;
  std::string m_sCameraToken;

  // ---- device version (the version reply) ----
  std::string m_sP2papi_ver, m_sFwp2p_app_ver, m_sFwp2p_app_buildtime, m_sFwddns_app_ver, m_sFwhard_ver, m_sVendor,
      m_sProduct, m_sProduct_series;
  int m_nIMNVersion = 0;
  int m_bIsSupportPushFunction = 0;
  int m_bAllowCameraPushMsg = 0;

  // ---- image settings (the camera-parameter reply) ----
  int m_nCameraResolution = 0, m_nCameraBirght = 0, m_nCameraContrast = 0, m_nCameraSaturation = 0,
      m_nCameraOSD = 0, m_nCameraMode = 0, m_nCameraFlip = 0, m_nCameraIRLed = 0;

  // ---- stream parameters ----
  int nVideoCodecID = 0, nAudioCodecID = 0, nAudioParameter = 0;
  bool m_bHasNVideoParameter = false;  // false: m_sNVideoParameter is none (not valid text)
  std::string m_sNVideoParameter;
  ST_AVParameter* m_pavParameter = nullptr;  // &the record once a read succeeded
  int m_nCurrentAudioSampleRate = 8000;
  int m_nCurrentAudioChannel = 0, m_nCurrentVideoResolution = 0;

  // ---- accounts and role (the user-info reply) ----
  std::string m_strAdmin, m_strAdminPwd, m_strVistor, m_strVistorPwd;
  int m_iUserType = 0;  // 1 administrator, 0 visitor, -1 neither
  bool m_bIsAdmin = false;

  // ---- pictures and places kept for screens ----
  ui::ImagePtr m_imgForDeviceHead;
  int m_iIndexForTableView = 0, m_iIndexForImageView = 0;

  // ---- NVR children, playback and local recording ----
  std::vector<std::shared_ptr<QVMCamera>> m_listNVRCameras;
  bool m_bHasNVRCameraList = false;
  // An NVR's child: never connected (it shares the parent's DID and session); it neither
  // connects nor disconnects the SDK, and it gets frames only through its parent.
  bool m_bIsNVRChild = false;
  // A child's parent (set when the parent makes its list, never changed): a child's start of
  // live video begins a new session of the parent's.
  std::weak_ptr<QVMCamera> m_pNVRParent;
  std::shared_ptr<QVMCurrentPlayRecordInfo> m_pCurrentRemoteRecordPlayInfo;
  std::string m_strCurrentLocalRecordFileDate, m_strCurrentLocalRecordFileName, m_strCurrentLocalRecordFilePath;

  // ---- media loops' running flags (1 running) ----
  std::atomic<int> m_bVideoPlayThreadRuning{0};
  std::atomic<int> m_bAudioPlayThreadRuning{0};
  std::atomic<int> m_bTalkThreadRuning{0};
  std::atomic<int> m_bRemoteRecordVideoShowing{0};
  std::atomic<int> m_bRemoteRecordAudioPlaying{0};
  std::atomic<int> m_bIsPrepareForSnapPicture{1};

 private:
  QVMCamera();
  void clearAllResources();

  // Reconnect chain (main queue after the first step).
  void clearTheReconnectFlag();
  void reconectToDevice();
  void reconnectToDeviceWhenDisconnectAndVideoPlaying();
  void reconnectPerTime();
  void reconnectTheDeviceWhenPlayingVideo();
  void reRequestTheVideoStream();
  // Forgets what was learnt of the previous camera (a connect to another DID).
  void forgetTheDeviceFacts();

  // Queues work for the main queue that holds this object weakly and is dropped by
  // cancelScheduled().
  void postToMain(std::function<void(QVMCamera&)> step);
  void postToMainAfter(fnd::Duration delay, std::function<void(QVMCamera&)> step);
  void cancelScheduled();

  int sendMsg(const std::string& did, int code, void* payload, int size);
  int sendToCamera(int code, void* payload = nullptr, int size = 0);
  // -12 when not ONLINE, -1 for an empty DID, else 0.
  int setterPrecheck(const std::string& did) const;
  int sendPTZ(uint8_t command, uint8_t parameter, bool stepThenStop);

  // Taken by every SDK callback for its whole run (and by the SDK's threads inside them). No
  // caller stops a channel while holding it: disconnect() lets it go before SEP2P_Disconnect,
  // which waits for the callbacks in flight (status 4 included) and so for this lock. Keep it so
  // (teardown disconnects before taking it, too).
  mutable QVMCameraLock m_lock;
  std::string m_sDID_, m_sUsername_, m_sPassword_;
  std::string m_sLastConnectedDID;

  // Reconnect state.
  // Set by disconnect() until the status 4 ending that session arrives (or the next connect):
  // that status starts no reconnect. Under m_lock.
  bool m_bEndingOwnSession = false;
  int32_t m_nRetryCount = 0;
  int32_t m_nReconnectDelay = 0;
  bool m_bHasDeviceVersion = false;
  int32_t m_nLastVideoStatus = 0;
  std::atomic<uint64_t> m_nScheduleGeneration{0};
  std::mutex m_timersLock;
  std::vector<fnd::TimerHandle> m_timers;

  ST_AVParameter m_avParameter{};
  // The number the SDK's LAN search knows this object by (released first at teardown).
  qvm_search::ClientHandle m_searchClient{this};

  std::weak_ptr<QVMCameraProtocol> m_delegate;
  std::weak_ptr<QVMImageProtocol> m_imageDelegate;
  std::weak_ptr<QVMRemoteRecordPlayImageProtocol> m_remoteRecordPlaybackImageDelegate;
  std::weak_ptr<QVMSearchProtocol> m_searchDelegate;
  std::weak_ptr<QVMSetCameraParamsProtocol> m_setCameraParamDelegate;
  std::weak_ptr<QVMSetWifiProtocol> m_setWifiDelegate;
  std::weak_ptr<QVMSetUserInfoProtocol> m_setUserInfoDelegate;
  std::weak_ptr<QVMSetDatetimeProtocol> m_setDatetimeDelegate;
  std::weak_ptr<QVMSetFTPInfoProtocol> m_setFtpInfoDelegate;
  std::weak_ptr<QVMSetEmailProtocol> m_setEmailDelegate;
  std::weak_ptr<QVMSetAlarmInfoProtocol> m_setAlarmInfoDelegate;
  std::weak_ptr<QVMSetSDCardScheduleProtocol> m_setSDCardDelegate;
  std::weak_ptr<QVMEventProtocol> m_eventDelegate;
  std::weak_ptr<QVMDeviceStatusChangedProtocol> m_deviceStatusChangedDelegate;
  std::weak_ptr<QVMCameraPushFunctionSetProtocol> m_cameraPushFunctionSetDelegate;
  std::weak_ptr<QVMSnapPictureProtocol> m_snapPictureDelegate;
  std::weak_ptr<QVMRemoteRecordPlayProtocol> m_remoteRecordDelegate;

  // ==== frame rings, live video and sound, talk (QVMCamera_media.cpp, QVMCamera_talk.cpp) ====
  // Each loop runs on a thread of its own, one run per start, numbered by the loop's generation.
  // Starts and stops may come from any thread, the loop's own included (a delegate stopping or
  // restarting video). A start waits until every earlier run of its loop has ended (except the
  // calling thread's own) before it makes the ring and launches the next run. A stop clears the
  // loop's flag, wakes it and waits for the run to end before it frees the player; on the loop's
  // own thread it does not wait, and the run ends after its current pass. A stop frees the ring
  // only when no start came after it, and a run that ends clears its loop's flag only when no
  // start came after it either, so a run or a stop still finishing never undoes a later start.
  // Neither waits while the calling thread holds the object's lock (a status delegate, or any
  // caller under lock()): a run may be in a delegate call that waits for that lock. A start then
  // leaves the wait to its new run, which makes the ring (and opens the player) once the earlier
  // runs have ended, before its first frame; a stop hands the release of the player to a thread
  // of its own that waits for the run. The teardown waits for every run and every such thread.
  // A loop waits on its ring's condition for at most 10 ms when the ring is empty; a stored frame
  // or a stop wakes it.
 public:
  // Live video and sound. 1 when already running; else the SDK's result or a code of the ring or
  // player (startVideo -2 no ring; startAudio -3 no player (no output device), -4 no ring).
  // Started while the calling thread holds lock() and a run of the loop is still ending, a start
  // (these, the loop starts, the playback starts and the talk capture start alike) returns
  // before its ring and player are made: its run makes them once the earlier runs have ended.
  // It reports success then, and a failure to make them shows afterwards as the loop's status
  // reading 0. startVideo begins a new live session (see m_nLiveSession) before it asks the
  // camera for its streams.
  int startVideo();
  int stopVideo();
  int startAudio();
  int stopAudio();
  int startPlayVideo();
  int stopPlayVideo();
  int startPlayAudio();
  int stopPlayAudio();
  int startPlayVideoThread();
  int stopPlayVideoThread();
  int startPlayAudioThread();
  int stopPlayAudioThread();
  // Milliseconds since the epoch.
  static int64_t getCurrentTime();
  // Inside a didReceiveOneVideoFrameRGB24Notify call from the live video loop, on that loop's
  // thread: the picture whose packed RGB bytes rgb points at, so a receiver that would build a
  // picture of them can keep this one instead of copying. Null anywhere else; the bytes
  // themselves stay the receiver's to copy as before.
  static ui::ImagePtr pictureOfRGB24Frame(const uint8_t* rgb);

  // Frames routed by the stream callback (SDK threads, the object's lock held). -1 when the loop
  // does not run, -4 when an H.264 frame was dropped (waiting for a key frame), else 0.
  int dealWithTheLiveVideoStreamCallbackResult(char* data, uint32_t size);
  int dealWithTheLiveAudioStreamCallbackResult(char* data, uint32_t size);
  int dealWithTheSDCardVideoStreamCallbackResult(char* data, uint32_t size);
  int dealWithTheSDCardAudioStreamCallbackResult(char* data, uint32_t size);

  // The frame family of each ring. Add: -1 no ring, -2 no storage, else the bytes stored (0 when
  // it does not fit). Take as block: -1, -2, 0 when no whole entry is stored, -4 when the read
  // failed, else frame length + 24 (the block holds head and frame). Take frame and head: null
  // when nothing is there (length 0; untouched without storage), else the frame alone.
  using FrameBlock = std::unique_ptr<uint8_t[]>;
  int AddOneFrameIntoVideoBuf(const char* data, int size);
  int GetAndRemoveOneFrameFromVideBuf(FrameBlock& block);
  FrameBlock GetAndRemoveOneFrameFromVideBufWithLenth(int* length, ST_StreamHead* head);
  bool ResetTheVideoBuf();
  int AddOneFrameIntoRemoteVideoBuf(const char* data, int size);
  int GetAndRemoveOneFrameFromRemoteVideBuf(FrameBlock& block);
  FrameBlock GetAndRemoveOneFrameFromRemoteVideBufWithLenth(int* length, ST_StreamHead* head);
  bool ResetTheRemoteVideoBuf();
  int IsTheRemoteRecordVideoBufHasFrameNum(int n);
  int AddOneFrameIntoAudioBuf(const char* data, int size);
  int GetAndRemoveOneFrameFromAudioBuf(FrameBlock& block);
  FrameBlock GetAndRemoveOneFrameFromAudioBufWithLenth(int* length, ST_StreamHead* head);
  bool ResetTheAudioBuf();
  int AddOneFrameIntoRemoteRecordAudioBuf(const char* data, int size);
  int GetAndRemoveOneFrameFromRemoteRecordAudioBuf(FrameBlock& block);
  FrameBlock GetAndRemoveOneFrameFromRemoteRecordAudioBufWithLenth(int* length, ST_StreamHead* head);
  bool ResetTheRemoteRecordAudioBuf();
  int IsTheRemoteRecordAudioBufHasFrameNum(int n);
  // Peeks the oldest head: 24 when one is there (copied when its frame is stored whole), else 0.
  int GetOneFrameFromRemoteRecordAudioBufWithLenth(int* length, ST_StreamHead* head);
  int AddOneFrameIntoTalkBuf(const char* data, int size);
  int GetAndRemoveOneFrameFromTalkBuf(FrameBlock& block);
  FrameBlock GetAndRemoveOneFrameFromTalkBufWithLenth(int* length, ST_StreamHead* head);
  bool ResetTheTalkBuf();
  int IsTheTalkBufHasFrameNum(int n);

  // Talk. startTalk: -11 without live video, else the SDK's result; the camera's acceptance
  // starts the microphone and the uplink.
  int startTalk();
  int stopTalk();
  void startTheTalkGatherSpeakerAudioData();
  int startGatherTheTalkAudioThread();
  int stopGatherTheTalkAudioThread();
  void startSendTalkData();
  void stopSendTalkData();
  int startSendingAudio();
  int stopSendingAudio();
  int startSendRecordingAudioThread();
  int stopSendRecordingAudioThread();
  // The microphone's buffers (its own thread): kept in the talk ring while the camera accepts.
  void processRecordAudioBuf(const uint8_t* pcm, size_t bytes);
  void didReceiveRecordData(const uint8_t*, size_t) {}

  std::unique_ptr<QVMCircleBuf> m_pVideoBuf = std::make_unique<QVMCircleBuf>();
  std::unique_ptr<QVMCircleBuf> m_pAudioBuf = std::make_unique<QVMCircleBuf>();
  std::unique_ptr<QVMCircleBuf> m_pTalkAudioBuf = std::make_unique<QVMCircleBuf>();
  std::unique_ptr<QVMCircleBuf> m_pRemoteRecordPlayBackVideoBuf = std::make_unique<QVMCircleBuf>();
  std::unique_ptr<QVMCircleBuf> m_pRemoteRecordPlayBackAudioBuf = std::make_unique<QVMCircleBuf>();
  // Each ring's compound operations take its lock; its condition wakes the loop that reads it.
  struct RingLock {
    std::mutex mutex;
    std::condition_variable condition;
  };
  RingLock m_LockForVideoBuf, m_LockForAudioBuf, m_LockForTalkBuf, m_LockForRemoteVideoBuf, m_LockForRemoteAudioBuf;
  // Key frame accepted into the live ring, and into the playback ring: one flag per ring, so an
  // overflow of one never lets the other take P frames without their key frame.
  std::atomic<bool> m_bFindIFrame{false};
  std::atomic<bool> m_bFindIFrameRemote{false};
  // The live session (its low 16 bits, as the ring carries it) of the last key frame the live
  // ring took: an H.264 frame of another session makes the ring wait for that session's own key
  // frame. Written by the stream handlers only.
  std::atomic<uint16_t> m_nKeyFrameSession{0};
  // The session live frames belong to: moved on by every CONNECTED status (one per session the
  // SDK makes) and by every startVideo that asks the camera for its streams (it starts them
  // afresh), before the requests go, so the new streams' first frames, sound included, carry
  // it. An NVR child's start moves its parent's, which the parent copies onto every frame it
  // routes. A camera's stamps may start again with each session, so a new session's frames
  // start new time bases (a recording goes on at the time they arrive, after the pause) and its
  // pictures wait for its own key frame; a live video frame carries the session it arrived in
  // through the ring, since frames of the session before may still leave it after the move.
  std::atomic<uint32_t> m_nLiveSession{0};
  std::atomic<int> m_bIsSendingTalkDataToDevice{0};
  std::atomic<int> m_bTalkResp{-1};
  // Talk is wanted from a startTalk the SDK took until stopTalk (the disconnects and the teardown
  // call it); a dropped session that comes back keeps it. Only a wanted talk starts capture on the
  // camera's acceptance and is asked for again after a reconnect.
  std::atomic<int> m_bTalkWanted{0};
  std::atomic<int> m_iTalkEncodeType{0};
  std::atomic<int> m_bLocalRecording{0};
  std::unique_ptr<QVMOpenALPlayer> m_pAudioPlayer;
  std::unique_ptr<CPCMRecorder> m_pPCMRecorder;
  struct AudioCodecDeleter {
    void operator()(SE_AudioCodec* c) const;
  };
  using AudioCodecHandle = std::unique_ptr<SE_AudioCodec, AudioCodecDeleter>;
  // One codec object of each type, shared by the live and playback sound loops and the talk
  // uplink. Create makes each missing one (G.726, ADPCM, G.711, AAC, in this order); destroy
  // releases each (G.726, G.711, ADPCM, AAC) and clears it. Set-up creates them; the teardown
  // destroys them once every loop has ended. No loop may run while they are destroyed.
  void createTheAudioCodec();
  void destoryTheAudioCodec();
  AudioCodecHandle m_pAudioHandleAdpcm;
  AudioCodecHandle m_pAudioHandleG726;
  AudioCodecHandle m_pAudioHandleG711;
  AudioCodecHandle m_pAudioHandleAAC;

  // Stops every loop and the microphone and frees the rings and the player, sending nothing
  // (teardown, after the SDK has stopped calling).
  void stopAllMediaLoops();

  // The five loops, as the hook below names them.
  enum class MediaLoop { LiveVideo, LiveAudio, Talk, PlaybackVideo, PlaybackAudio };
  // Where a run's clearing step (clearRunningUnlessRestarted) calls the hook below: once the run
  // has found itself still its loop's latest, before it takes the loops' lock; and once it has
  // looked again under that lock, just before it clears the flag (the lock held: a start of the
  // loop waits until the run goes on).
  enum class ClearingStep { FoundLatest, LookedAgain };
  // For tests: called on a run's thread at both places of its clearing step. A hook that waits
  // holds the run there. Empty: none.
  void setRunClearingHook(std::function<void(MediaLoop, ClearingStep)> hook);

 private:
  int PlayVideoThread(uint64_t generation, const std::string& did);
  // Moves the live session on (an NVR child's: its parent's) before the streams are asked for.
  void beginLiveSession();
  int PlayAudioThread(uint64_t generation);
  int SendAudioRecordThread(uint64_t generation, const std::string& did);
  bool videoLoopRuns(uint64_t generation) const;
  bool audioLoopRuns(uint64_t generation) const;
  bool talkLoopRuns(uint64_t generation) const;
  // The sound's rate: by the family when it is known (4: 16 kHz, else 8 kHz), else by the codec
  // (AAC 16 kHz, others 8 kHz). Live sound and talk capture follow it.
  static int soundRate(int family, uint32_t codec);
  // The family (cameraType) taken under the object's lock; false when the loop was stopped
  // while the lock was busy.
  bool familyNow(const std::function<bool()>& runs, int& family);
  // The runs of one loop, touched only under m_loopsLock. A run has ended once its loop function
  // has returned; it is joined (at once: it holds nothing by then) by the next wait on its loop.
  struct LoopRun {
    uint64_t generation = 0;
    std::thread thread;
    bool ended = false;
  };
  using LoopRuns = std::vector<LoopRun>;
  // Under m_loopsLock: launches run `generation` of a loop, which calls body. With `prepare`, the
  // run first waits (the lock let go meanwhile) until the loop's earlier runs have ended, then
  // calls prepare under the lock, and runs body only when it returns true (a start whose caller
  // could not wait: prepare makes what the run needs, or finds the run stopped meanwhile).
  // The wait ends early once `wanted` turns false (the run was stopped).
  void launchRunLocked(LoopRuns& runs, uint64_t generation, std::function<void()> body,
                       std::function<bool()> prepare = nullptr, std::function<bool()> wanted = nullptr);
  // Under m_loopsLock (let go while waiting): waits until every run of the loop numbered up to
  // upTo has ended, except the calling thread's own, or until `enough` holds; joins the ended ones.
  void awaitRunsLocked(std::unique_lock<std::mutex>& g, LoopRuns& runs, uint64_t upTo,
                       const std::function<bool()>& enough = nullptr);
  // awaitRunsLocked, unless the calling thread holds the object's lock: then it joins the ended
  // runs only. True when no run of the loop up to upTo is left (other than the caller's own).
  bool settleRunsLocked(std::unique_lock<std::mutex>& g, LoopRuns& runs, uint64_t upTo,
                        const std::function<bool()>& enough = nullptr);
  // Under m_loopsLock: whether a run numbered up to upTo, other than the caller's own, has not ended.
  static bool runsPendingLocked(const LoopRuns& runs, uint64_t upTo);
  static void joinEndedRunsLocked(LoopRuns& runs);
  // Under m_loopsLock: whether the calling thread is a run of the loop.
  static bool onOwnRun(const LoopRuns& runs);
  // Under m_loopsLock: the player of a loop stopped at generation `stopped` goes once the loop's
  // runs up to it have ended, unless a start came meanwhile: at once when they have, else on a
  // thread of its own (moved into `now` to be stopped and released after the lock is let go).
  void releasePlayerAfterRunsLocked(LoopRuns& runs, uint64_t stopped, const std::atomic<uint64_t>& generation,
                                    std::unique_ptr<QVMOpenALPlayer>& player, std::unique_ptr<QVMOpenALPlayer>& now);
  // Waits for every thread that releases a player (the teardown).
  void awaitPlayerReleases();
  // A run's clearing step, when it ends by itself or finds nothing to play with (no ring, no
  // player): the loop's flag goes to 0 unless a later start has taken the loop. Done under
  // m_loopsLock, where every start sets flag and generation: a start made under lock() does not
  // wait for this run, and were the generation read and the flag cleared outside that lock, the
  // start could set both in between, report success, and see its own run end unwanted.
  void clearRunningUnlessRestarted(MediaLoop loop, std::atomic<int>& running, const std::atomic<uint64_t>& generation,
                                   uint64_t mine);
  std::mutex m_runClearingHookLock;
  std::function<void(MediaLoop, ClearingStep)> m_runClearingHook;  // under m_runClearingHookLock
  // Clear the loop's flag and wake it; the generation stopped.
  uint64_t stopVideoLoopLocked();
  uint64_t stopAudioLoopLocked();
  uint64_t stopTalkLoopLocked();
  // Launches the next run of the live video loop; with ringBytes, the run makes the ring itself
  // once the earlier runs have ended.
  void launchVideoLoopLocked(const std::string& did, int ringBytes = 0);
  void launchTalkLoopLocked(std::unique_lock<std::mutex>& g, const std::string& did);
  int storeVideoFrame(QVMCircleBuf& ring, RingLock& lock, std::atomic<bool>& keyFrameSeen, const char* data,
                      uint32_t size);
  // Stores a live video frame whose ring copy carries its arrival on the client clock (the low 32
  // bits of milliseconds, in the head's last field, which live frames do not use) and its session
  // (the low 16 bits, in the head's two reserved bytes); the SDK's buffer gets its head back.
  int storeLiveVideoFrame(char* data, uint32_t size);
  // Calls f with the delegates taken under the object's lock; gives up when `runs` turns false
  // while the lock is busy (a stop holding it waits for this loop).
  template <class F>
  void withDelegates(const std::function<bool()>& runs, F&& f);

  // Every loop's runs, the flags and generations a start or a stop changes, and the creation and
  // release of the rings, players and the microphone, go under this lock. Nothing under it takes
  // the object's lock (lock()), which may be held around a start or a stop.
  std::mutex m_loopsLock;
  std::condition_variable m_loopRunEnded;
  LoopRuns m_videoRuns, m_audioRuns, m_talkRuns;
  // The threads that release a player once its run has ended (see releasePlayerAfterRunsLocked).
  LoopRuns m_playerReleases;
  uint64_t m_playerReleaseCount = 0;
  std::atomic<uint64_t> m_videoGeneration{0}, m_audioGeneration{0}, m_talkGeneration{0};
  // The video loops' picture buffers (live and playback: I420), made once per client at the first
  // start of a loop and kept across sessions: a reconnect allocates nothing, and no new loop
  // thread leaves a fresh buffer in an arena of its own. A loop borrows them for its run; a loop
  // that starts while the one before is still ending its pass gets buffers of its own.
  using LoopBuffer = std::unique_ptr<uint8_t[]>;
  LoopBuffer borrowLoopBuffer(LoopBuffer& kept, size_t bytes);
  void returnLoopBuffer(LoopBuffer& kept, LoopBuffer buffer);
  std::mutex m_loopBuffersLock;
  LoopBuffer m_livePictureBuffer, m_playbackPictureBuffer;
  // The live loop's RGB24 pictures, also kept per client: each frame is converted straight into
  // the storage of a picture nobody holds any more, and a receiver may keep that picture as it is
  // (pictureOfRGB24Frame), so the bytes are written once between the decoder and the screen.
  ui::ImageRecycler m_liveRgbPictures{3};
  // ==== end of frame rings, live video and sound, talk ====

  // ==== SD-card playback (QVMCamera_playback.cpp) ====
  // The camera's card: the days of a month with recordings, the files of a day, playing one file.
  // Two loops play the returned stream, paced by the frames' time stamps on the client clock
  // (QVMCameraClock); the playback screen starts them after an accepted start reply and stops
  // them before it asks the camera to stop.
 public:
  // Queries: SEP2P_SendMsg's result.
  int getAllTheSDCardRecordParam();
  int getAllRemoteRecordDays(int yearMonth);  // record type 3
  int getAllRemoteRecordDayByMonthWithYear(int year, int month);  // yyyymm, record type 1
  int getAllRemoteAlarmRecordFilesByDayWithYearMonthDay(int yearMonthDay);
  int getAllRemoteAllScheduleRecordFilesByDayWithYearMonthDay(int yearMonthDay);
  int getAllRemoteAllTypeRecordFilesByDayWithYearMonthDay(int yearMonthDay);
  int getAllRemoteRecordFilesByDayWithYearMonthDay(int yearMonthDay, int recordType, int beginIndex, int endIndex);
  int getAllRemoteRecordFilesByDayWithYear(int year, int month, int day, int recordType);
  int getAllRemoteRecordFilesByDayWithYear(int year, int month, int day, int recordType, int beginIndex,
                                           int endIndex);
  // -1 for an empty path, a camera not ONLINE, or a path longer than the request's field (127
  // bytes; a cut path would name another file); else SEP2P_SendMsg's result.
  int startPlayRemoteRecordFile(const std::string& path);
  // The same request from a position in seconds, without those checks (a path too long for the
  // field still sends nothing: -1).
  int startPlayRemoteRecordFile(const std::string& path, int positionSec);
  // As start; the stop request's field holds 119 bytes.
  int stopPlayRemoteRecordFile(const std::string& path);
  // Starts the video loop, then the audio loop, unless the last start reply held a refusal; 1.
  int startPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
  // Stops (and joins) the video loop, then the audio loop; 1.
  int stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream();
  // -1 already running, -2 no ring (audio: -3 no player, no output device); else 1.
  int startPlayRemoteRecordVideoThread();
  int stopPlayRemoteRecordVideoThread();
  int startPlayRemoteRecordAuidoThread();
  int stopPlayRemoteRecordAudioThread();
  // The record of the last start reply (null before one), read under the object's lock.
  std::shared_ptr<QVMCurrentPlayRecordInfo> currentRemoteRecordPlayInfo() const;

  std::atomic<int> m_bRemoteRecordVideoPlayThreadRuning{0};
  std::atomic<int> m_bRemoteRecordAudioPlayThreadRuning{0};
  std::atomic<uint32_t> m_nCurrentPlaybackID{0};
  // The head time stamp of the playback video frame handled last.
  std::atomic<uint32_t> m_nFirstFrameDeviceTime_video{0};
  std::unique_ptr<QVMOpenALPlayer> m_pRemoteRecordAudioPlayer;

 private:
  int PlayTheRemoteRecordVideoThread(uint64_t generation, const std::string& did);
  int PlayTheRemoteRecordAudioThread(uint64_t generation);
  bool playbackVideoRuns(uint64_t generation) const;
  bool playbackAudioRuns(uint64_t generation) const;
  bool soundIsLate(uint32_t soundTime, int64_t lengthMs, QVMOpenALPlayer& player, QVMCameraClock& clock);
  // A sound's time minus a picture's (both as the rings carry them), each stream placed by its
  // quickest frame.
  int32_t soundAfterPicture(uint32_t soundTime, uint32_t pictureTime) const;
  int sendStartPlayRequest(const std::string& path, int positionSec);
  // Stamps a playback frame's copy for the ring with its time on the client clock (see the file).
  void stampPlaybackArrival(char* data, bool video);

  LoopRuns m_playbackVideoRuns, m_playbackAudioRuns;
  std::atomic<uint64_t> m_playbackVideoGeneration{0}, m_playbackAudioGeneration{0};
  // The picture handed on last, for the audio loop, in one value so the two halves always go
  // together: its client-clock time in the high 32 bits, the client-clock time at which the
  // video loop was done with it in the low 32 bits.
  std::atomic<uint64_t> m_playbackPictureShown{0};
  // Times of the playback pair, under the object's lock (the stream handlers hold it); their
  // `quickerBy` is read by the loops.
  QVMPlaybackStreamTime m_playbackVideoBase, m_playbackAudioBase;
  // ==== end of SD-card playback ====

  // ==== local recording (QVMCamera_record.cpp) ====
  // The live stream written into a file of the camera's folder. One lock (m_LockForLocalRecord)
  // is held around every use of the recorder: by both feeds, and by start, stop and the splits,
  // which run on the feeding thread.
 public:
  // -11 without live video, 1 when recording, 0 when a recorder exists, -2 when it cannot be
  // made; else SE_MP4Record_Start's result (a negative one leaves nothing behind).
  int startLocalRecord();
  int stopLocalRecord();  // 0
  // Feeds (the live video loop and the live audio handler): the recorder's result, or 0 when
  // nothing is recording. Time stamps are the frames' head stamps.
  int addOneVideoFrameIntoLocalRecordFile(const uint8_t* data, int size, uint32_t deviceTimeTamp,
                                          int64_t localTimeTamp, bool isIFrame);
  int addOneAudioFrameIntoLocalRecordFile(const uint8_t* data, int size, uint32_t deviceTimeTamp);
  // The video feed with the frame's arrival at the stream callback (client-clock ms) and the live
  // session it arrived in; the public feeds above take the clock's present time as the arrival
  // and the present session.
  int addOneVideoFrameArrivedAt(const uint8_t* data, int size, uint32_t deviceTimeTamp, int64_t arrivalMs,
                                bool isIFrame, uint16_t session);
  // stopLocalRecord then startLocalRecord; its result.
  int reStartLocalRecordWhenTimeOut();
  // "<DID>_yyyy-MM-dd_HH:mm:ss.mp4" by the client clock's local time (".mov" for the second).
  std::string GetRecordFileName();
  std::string GetRecordFileNameForMOV();
  // The camera's folder joined with the name.
  std::string GetRecordPath(const std::string& fileName);
  bool isLocalRecording() const { return m_bLocalRecording.load() != 0; }

  SE_MP4Record* m_pMp4videoRecordToolHandle = nullptr;  // under m_LockForLocalRecord
  int64_t m_nFirstLocalRecordFrameTimeStamp = 0;        // client-clock ms; under the lock

 private:
  struct LocalRecordSetup {
    std::string did, folder;
    int width = 640, height = 480, videoType = 0, audioRate = 0, audioCodec = 0;
    // An 'L' series camera stamps pictures and sound with its own clock: both streams are placed
    // by one base. Other families stamp pictures with the phone's clock at arrival.
    bool oneClock = false;
  };
  // What a start needs from the object (its lock taken here, never under the recording lock).
  LocalRecordSetup localRecordSetup();
  int startLocalRecordLocked(const LocalRecordSetup& setup);
  void stopLocalRecordLocked();
  // The recorder's time stamp of a client-clock time.
  uint32_t localRecordStamp(int64_t clockMs) const;

  std::mutex m_LockForLocalRecord;
  LocalRecordSetup m_localRecordSetup;
  bool m_bHasFirstLocalRecordFrameTimeStamp = false;
  bool m_bHasLastLocalRecordVideoTime = false;
  int64_t m_nLastLocalRecordVideoTime = 0;
  int64_t m_nLocalRecordOrigin = 0;
  QVMStreamTimeBase m_localRecordVideoBase, m_localRecordAudioBase;
  // Each stream of a camera whose two streams may run on different clocks is held for its first
  // moments (by the frames' arrivals), until the quickest of its first frames has shown where the
  // stream's clock lies on ours; its place is settled then and frames already held are written
  // by it, so a first frame that came late is written at its time, not at its arrival, and the
  // pictures step as their stamps do. Sound also waits for the file's first picture (the
  // recorder refuses sound before it).
  struct HeldFrame {
    std::vector<uint8_t> bytes;
    uint32_t stamp = 0;
    int64_t arrival = 0;
    int64_t mapped = 0;
    bool key = false;
    // Held over from the session before: `mapped` is its time, whatever the base does now.
    bool fixed = false;
  };
  struct StreamHold {
    std::vector<HeldFrame> frames;
    bool holding = false;
    bool settled = false;
    int64_t since = 0;
  };
  StreamHold m_localRecordPictureHold, m_localRecordSoundHold;
  // The live session each stream's base was taken in (none before the stream's first frame). A
  // stream's first frame of a new session starts its base again from that frame's arrival, and
  // its first moments are held again as at the start; held frames of the session before keep the
  // times they were given.
  struct StreamSession {
    bool has = false;
    uint16_t session = 0;
  };
  StreamSession m_localRecordVideoSession, m_localRecordAudioSession;
  void enterLocalRecordSession(StreamSession& current, StreamHold& hold, QVMStreamTimeBase& base,
                               uint16_t session, int64_t arrival);
  // Holds a frame; true once the stream's place is settled (the base stops following).
  static bool holdFrame(StreamHold& hold, QVMStreamTimeBase& base, const uint8_t* data, int size, uint32_t stamp,
                        int64_t arrival, int64_t mapped, bool key);
  int writeLocalRecordPicture(const uint8_t* data, int size, int64_t time, bool isIFrame);
  int writeLocalRecordSound(const uint8_t* data, int size, int64_t mapped);
  int releaseHeldLocalRecordPictures();
  int releaseHeldLocalRecordSound();
  // ==== end of local recording ====
};
