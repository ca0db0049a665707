// NVR children: an NVR carries several camera channels over one session. Its QVMCamera (the
// parent) keeps one child QVMCamera per channel, routes every media frame to the child of the
// frame's channel and keeps the device's replies and events itself. Children are never
// connected; each takes the frames of the channel that is its index in the parent's list.
#include <cstring>

#include "camera-client/QVMCamera.h"
#include "platform/foundation/notification_center.h"

namespace {

constexpr uint32_t kHeadSize = sizeof(ST_StreamHead);

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

void QVMCamera::CreateTheNVRCameraObjList() {
  std::vector<std::shared_ptr<QVMCamera>> old;  // destroyed after the lock is let go
  Guard g(m_lock);
  old.swap(m_listNVRCameras);
  m_listNVRCameras.reserve(4);
  for (int channel = 0; channel < m_nNVRChannelNum; ++channel) {
    auto child = create();
    child->m_bIsNVRChild = true;
    child->m_pNVRParent = weak_from_this();
    child->CopyAllParamFromOther(*this);
    // The parent routes by list index: the child takes the frames of that channel.
    child->m_nCurrentChannel = channel;
    m_listNVRCameras.push_back(std::move(child));
  }
  m_bHasNVRCameraList = true;
}

void QVMCamera::DestroyTheNVRCameraObjList() {
  std::vector<std::shared_ptr<QVMCamera>> old;
  Guard g(m_lock);
  old.swap(m_listNVRCameras);
  m_bHasNVRCameraList = false;
}

std::shared_ptr<QVMCamera> QVMCamera::getTheNVRCameraObjWitchChannel(int channel) {
  Guard g(m_lock);
  if (!m_bHasNVRCameraList || channel < 0 || channel >= m_nNVRChannelNum) return nullptr;
  if (static_cast<size_t>(channel) >= m_listNVRCameras.size()) return nullptr;
  return m_listNVRCameras[static_cast<size_t>(channel)];
}

QVMCamera& QVMCamera::CopyAllParamFromOther(const QVMCamera& o) {
  if (&o == this) return *this;
  std::scoped_lock g(m_lock, o.m_lock);
  // Stream parameters.
  m_avParameter = o.m_avParameter;
  m_pavParameter = o.m_pavParameter ? &m_avParameter : nullptr;
  // Image settings.
  m_nCameraResolution = o.m_nCameraResolution;
  m_nCameraBirght = o.m_nCameraBirght;
  m_nCameraContrast = o.m_nCameraContrast;
  m_nCameraSaturation = o.m_nCameraSaturation;
  m_nCameraOSD = o.m_nCameraOSD;
  m_nCameraMode = o.m_nCameraMode;
  m_nCameraFlip = o.m_nCameraFlip;
  m_nCameraIRLed = o.m_nCameraIRLed;
  // Stream values.
  m_nCurrentAudioSampleRate = o.m_nCurrentAudioSampleRate;
  m_nCurrentAudioChannel = o.m_nCurrentAudioChannel;
  nVideoCodecID = o.nVideoCodecID;
  nAudioCodecID = o.nAudioCodecID;
  m_sNVideoParameter = o.m_sNVideoParameter;
  m_bHasNVideoParameter = o.m_bHasNVideoParameter;
  nAudioParameter = o.nAudioParameter;
  m_nCurrentVideoResolution = o.m_nCurrentVideoResolution;
  // Places on screens.
  m_iIndexForTableView = o.m_iIndexForTableView;
  m_iIndexForImageView = o.m_iIndexForImageView;
  // Delegates.
  m_delegate = o.m_delegate;
  m_searchDelegate = o.m_searchDelegate;
  m_setWifiDelegate = o.m_setWifiDelegate;
  m_setUserInfoDelegate = o.m_setUserInfoDelegate;
  m_setFtpInfoDelegate = o.m_setFtpInfoDelegate;
  m_setAlarmInfoDelegate = o.m_setAlarmInfoDelegate;
  m_setDatetimeDelegate = o.m_setDatetimeDelegate;
  m_setEmailDelegate = o.m_setEmailDelegate;
  m_setCameraParamDelegate = o.m_setCameraParamDelegate;
  m_eventDelegate = o.m_eventDelegate;
  m_imageDelegate = o.m_imageDelegate;
  m_snapPictureDelegate = o.m_snapPictureDelegate;
  m_setSDCardDelegate = o.m_setSDCardDelegate;
  m_remoteRecordDelegate = o.m_remoteRecordDelegate;
  m_remoteRecordPlaybackImageDelegate = o.m_remoteRecordPlaybackImageDelegate;
  m_deviceStatusChangedDelegate = o.m_deviceStatusChangedDelegate;
  m_cameraPushFunctionSetDelegate = o.m_cameraPushFunctionSetDelegate;
  // Playback and recording state.
  m_pCurrentRemoteRecordPlayInfo = o.m_pCurrentRemoteRecordPlayInfo;
  m_strCurrentLocalRecordFileDate = o.m_strCurrentLocalRecordFileDate;
  m_strCurrentLocalRecordFileName = o.m_strCurrentLocalRecordFileName;
  m_strCurrentLocalRecordFilePath = o.m_strCurrentLocalRecordFilePath;
  m_imgForDeviceHead = o.m_imgForDeviceHead;
  // Accounts and role.
  m_strAdmin = o.m_strAdmin;
  m_strAdminPwd = o.m_strAdminPwd;
  m_strVistor = o.m_strVistor;
  m_strVistorPwd = o.m_strVistorPwd;
  m_iUserType = o.m_iUserType;
  m_bIsAdmin = o.m_bIsAdmin;
  // Identity and connection.
  m_sDID_ = o.m_sDID_;
  m_sUsername_ = o.m_sUsername_;
  m_sPassword_ = o.m_sPassword_;
  m_sDeviceName = o.m_sDeviceName;
  m_nCurrentChannel = o.m_nCurrentChannel;
  m_nDeviceType = o.m_nDeviceType;
  m_nNVRChannelNum = o.m_nNVRChannelNum;
  m_nP2PConnectMode = o.m_nP2PConnectMode;
  m_nDeviceStatus = o.m_nDeviceStatus.load();
  deviceConnectStatus = o.deviceConnectStatus.load();
  m_nP2PMode = o.m_nP2PMode;
  m_nAuthor = o.m_nAuthor;
  // Device information.
  m_nIMNVersion = o.m_nIMNVersion;
  m_bIsSupportPushFunction = o.m_bIsSupportPushFunction;
  m_bAllowCameraPushMsg = o.m_bAllowCameraPushMsg;
  m_sP2papi_ver = o.m_sP2papi_ver;
  m_sFwp2p_app_ver = o.m_sFwp2p_app_ver;
  m_sFwp2p_app_buildtime = o.m_sFwp2p_app_buildtime;
  m_sFwddns_app_ver = o.m_sFwddns_app_ver;
  m_sFwhard_ver = o.m_sFwhard_ver;
  m_sVendor = o.m_sVendor;
  m_sProduct = o.m_sProduct;
  m_sProduct_series = o.m_sProduct_series;
  m_sCameraToken = o.m_sCameraToken;
  return *this;
}

// ---- the parent ----

void QVMCamera::didReceivedStreamCallBackForNVR(const std::string& did, char* data, uint32_t size) {
  Guard g(m_lock);
  if (did != m_sDID_) return;
  if (!data || size < kHeadSize) return;
  const size_t channel = static_cast<uint8_t>(data[6]);
  if (channel >= m_listNVRCameras.size() || !m_listNVRCameras[channel]) return;
  // The child's frames come in the parent's sessions.
  m_listNVRCameras[channel]->m_nLiveSession = m_nLiveSession.load();
  m_listNVRCameras[channel]->dealWithTheStreamCallbackResultForNVR(data, size);
}

void QVMCamera::didReceivedMsgCallBackForNVR(const std::string& did, uint32_t code, char* payload, uint32_t size) {
  // Statuses and replies stay with the parent.
  didReceivedMsgCallBack(did, code, payload, size);
}

void QVMCamera::didReceivedEventCallBackForNVR(const std::string& did, char* data, uint32_t size,
                                               uint32_t eventType) {
  Guard g(m_lock);
  std::vector<uint8_t> bytes;
  if (data && size > 0) bytes.assign(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size);
  fnd::NotificationCenter::defaultCenter().post(
      kCameraEventsNotification, this,
      fnd::Value{{"did", did},
                 {"eventtype", std::to_string(eventType)},
                 {"data", fnd::Value::binary(std::move(bytes))},
                 {"datasize", std::to_string(size)}});
  if (did == m_sDID_) dealWithTheEventResult(eventType);
}

// ---- the child ----

int QVMCamera::dealWithTheStreamCallbackResultForNVR(char* data, uint32_t size) {
  // A frame whose head does not announce exactly the bytes behind it would break the rings'
  // entry framing: dropped.
  if (!data || size < kHeadSize) return 0;
  ST_StreamHead head;
  std::memcpy(&head, data, kHeadSize);
  if (head.nStreamDataLen != size - kHeadSize) return 0;
  if (head.nChannel != m_nCurrentChannel) return 0;
  const bool video = head.nCodecID == AV_CODECID_VIDEO_MJPEG || head.nCodecID == AV_CODECID_VIDEO_H264;
  const bool audio = head.nCodecID >= AV_CODECID_AUDIO_ADPCM && head.nCodecID <= AV_CODECID_AUDIO_AAC;
  if (head.nLivePlayback == 1) {
    if (video) return dealWithTheSDCardVideoStreamCallbackResult(data, size);
    if (audio) return dealWithTheSDCardAudioStreamCallbackResult(data, size);
    return 0;
  }
  if (head.nLivePlayback != 0) return 0;
  if (video) {
    if (!m_bVideoPlayThreadRuning) return -1;
    return storeLiveVideoFrame(data, size);
  }
  if (audio) {
    // Unlike a camera's own handler: no recording feed, and no silence while talk data goes out.
    if (!m_bAudioPlayThreadRuning) return -1;
    if (AddOneFrameIntoAudioBuf(data, static_cast<int>(size)) == 0) ResetTheAudioBuf();
  }
  return 0;
}
