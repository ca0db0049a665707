// The camera client's commands, queries and setters, and the handlers of the camera's setting
// replies.
#include <cstring>

#include "camera-client/QVMCamera.h"
#include "camera-client/camera_delegate_call.h"
#include "camera-client/camera_record_text.h"
#include "platform/foundation/notification_center.h"

using camera_delegate::call;
using camera_record::text;
using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// Puts a text into a zeroed field with room for its terminating zero; false when it does not fit.
bool putText(char* field, size_t width, const std::string& s) {
  // One byte of the width is kept back for the terminating zero, so a 32-byte field takes a text
  // of 31 bytes and refuses one of 32. The size is counted in bytes, so a UTF-8 name fills the
  // field sooner than its letter count suggests. On refusal the field is left as it was.
  if (s.size() > width - 1) return false;
  // The terminating zero is not copied. It comes from the memset each setter does before its first
  // putText, so a caller that skipped the clearing would send unterminated text.
  std::memcpy(field, s.data(), s.size());
  return true;
}

}  // namespace

// ---- commands and queries ----

int QVMCamera::rebootTheCamera() { return sendToCamera(SEP2P_MSG_REBOOT_DEVICE); }
// This asks the camera itself to take a picture, whereas startSnapPicture and stopSnapPicture send
// nothing.
int QVMCamera::snapPicture() { return sendToCamera(SEP2P_MSG_SNAP_PICTURE); }
int QVMCamera::startSnapPicture() {
  // Just a local flag changes here, and the return value is a fixed 1 rather than the result of a
  // request.
  m_bIsPrepareForSnapPicture = 1;
  return 1;
}
int QVMCamera::stopSnapPicture() {
  m_bIsPrepareForSnapPicture = 0;
  return 1;
}
// The queries from here on return the outcome of the request, not the values asked for. Those come
// in later as a message, which a handler in the replies section below unpacks and passes to the
// delegates.
int QVMCamera::getCameraParams() { return sendToCamera(SEP2P_MSG_GET_CAMERA_PARAM); }
int QVMCamera::getCameraWifi() { return sendToCamera(SEP2P_MSG_GET_CURRENT_WIFI); }
int QVMCamera::getCameraWifiList() { return sendToCamera(SEP2P_MSG_GET_WIFI_LIST); }
int QVMCamera::getCameraUserInfo() { return sendToCamera(SEP2P_MSG_GET_USER_INFO); }
int QVMCamera::getCameraDatetimeInfo() { return sendToCamera(SEP2P_MSG_GET_DATETIME); }
int QVMCamera::getCameraFTPInfo() { return sendToCamera(SEP2P_MSG_GET_FTP_INFO); }
int QVMCamera::getCameraEmailInfo() { return sendToCamera(SEP2P_MSG_GET_EMAIL_INFO); }
int QVMCamera::getCameraAlarmInfo() { return sendToCamera(SEP2P_MSG_GET_ALARM_INFO); }
int QVMCamera::getCameraSDCardScheduleInfo() { return sendToCamera(SEP2P_MSG_GET_SDCARD_REC_PARAM); }
// Both version queries send the same request, because one reply carries the software and the
// hardware versions together. Calling the two in a row asks the camera twice for the same record.
int QVMCamera::getCameraSoftVersionInfo() { return sendToCamera(SEP2P_MSG_GET_DEVICE_VERSION); }
int QVMCamera::getCameraHardVersionInfo() { return sendToCamera(SEP2P_MSG_GET_DEVICE_VERSION); }
int QVMCamera::getTheCameraReceivePushFunctionStatus() {
  // This query reports an offline camera itself with -12, the code the setters use, before it
  // tries to send anything.
  if (getCameraStatus() != CONNECT_STATUS_ONLINE) return -12;
  return sendToCamera(SEP2P_MSG_GET_IPUSH_INFO);
}

// ---- setters ----

int QVMCamera::setterPrecheck(const std::string& did) const {
  // The connection is tested before the id, so an offline camera with an empty id gives -12 and
  // not -1. A setter goes on only when the result is 0.
  if (getCameraStatus() != CONNECT_STATUS_ONLINE) return -12;
  if (did.empty()) return -1;
  return 0;
}

// The shared path of the image setters: it puts the values into one record, together with a mask
// that marks which of them are meant to be set. The argument order differs from the order of the
// assignments below (irled comes before osd, saturation before hue), and the values are plain
// ints, so a swapped pair would still compile.
int QVMCamera::setTheCameraParams(const std::string& did, int bitMaskToSet, int resolution, int bright, int contrast,
                                  int irled, int osd, int mode, int flip, int saturation, int hue) {
  // The declaration doubles as the test: any nonzero code from the check is returned unchanged,
  // and 0 falls through to building the record.
  if (int r = setterPrecheck(did)) return r;
  MSG_SET_CAMERA_PARAM_REQ req;
  // The record is sent as raw bytes, so its size is part of the protocol. A changed field or a
  // different packing stops the build here instead of shifting values in the message.
  static_assert(sizeof req == 56, "image-settings record");
  // Clearing the whole record keeps leftover stack bytes out of the fields and the padding that
  // are not assigned below.
  std::memset(&req, 0, sizeof req);
  req.nResolution = resolution;
  req.nBright = bright;
  req.nContrast = contrast;
  req.nHue = hue;
  req.nSaturation = saturation;
  req.bOSD = osd;
  req.nMode = mode;
  req.nFlip = flip;
  // This field is narrowed to a signed byte, so values from -128 to 127 keep their meaning. A
  // caller passing 200 would send -56.
  req.nIRLed = static_cast<int8_t>(irled);
  // The mask gives the zeros their meaning: a value whose bit is clear is a filler and not a
  // request to set that value to 0.
  req.nBitMaskToSet = bitMaskToSet;
  return sendMsg(did, SEP2P_MSG_SET_CAMERA_PARAM, &req, sizeof req);
}

int QVMCamera::setTheCameraAllParams(const std::string& did, int resolution, int bright, int contrast, int irled,
                                     int osd, int mode, int flip, int saturation, int hue) {
  // 0x1FF has its nine low bits set, as many as the nine values passed here. A tenth setting would
  // need a wider mask as well as another argument.
  return setTheCameraParams(did, 0x1FF, resolution, bright, contrast, irled, osd, mode, flip, saturation, hue);
}

// In the single-value setters, the position of v among the zeros has to match the mask constant.
// Here the mask names the resolution and v stands first after it; the zeros that follow are not
// marked for setting.
int QVMCamera::setTheCameraResolutionParams(const std::string& did, int v) {
  return setTheCameraParams(did, BIT_MASK_CAM_PARAM_RESOLUTION, v, 0, 0, 0, 0, 0, 0, 0, 0);
}
int QVMCamera::setTheCameraBrightParams(const std::string& did, int v) {
  return setTheCameraParams(did, BIT_MASK_CAM_PARAM_BRIGHT, 0, v, 0, 0, 0, 0, 0, 0, 0);
}
int QVMCamera::setTheCameraContrastParams(const std::string& did, int v) {
  return setTheCameraParams(did, BIT_MASK_CAM_PARAM_CONTRAST, 0, 0, v, 0, 0, 0, 0, 0, 0);
}
// Hue is the last argument of setTheCameraParams, so eight zeros stand between the mask and v.
int QVMCamera::setTheCameraHueParams(const std::string& did, int v) {
  return setTheCameraParams(did, BIT_MASK_CAM_PARAM_HUE, 0, 0, 0, 0, 0, 0, 0, 0, v);
}
// Saturation comes second to last, just before hue, although the record is filled with hue first.
int QVMCamera::setTheCameraSaturationParams(const std::string& did, int v) {
  return setTheCameraParams(did, BIT_MASK_CAM_PARAM_SATURATION, 0, 0, 0, 0, 0, 0, 0, v, 0);
}
int QVMCamera::setTheCameraOSDParams(const std::string& did, int v) {
  return setTheCameraParams(did, BIT_MASK_CAM_PARAM_OSD, 0, 0, 0, 0, v, 0, 0, 0, 0);
}
int QVMCamera::setTheCameraModeParams(const std::string& did, int v) {
  return setTheCameraParams(did, BIT_MASK_CAM_PARAM_MODE, 0, 0, 0, 0, 0, v, 0, 0, 0);
}
int QVMCamera::setTheCameraFlipParams(const std::string& did, int v) {
  return setTheCameraParams(did, BIT_MASK_CAM_PARAM_FLIP, 0, 0, 0, 0, 0, 0, v, 0, 0);
}
// The infrared value is the fourth after the mask, before OSD, and is the one that gets narrowed
// to a signed byte on its way into the record.
int QVMCamera::setTheCameraIRLedParams(const std::string& did, int v) {
  return setTheCameraParams(did, BIT_MASK_CAM_PARAM_IRLED, 0, 0, 0, v, 0, 0, 0, 0, 0);
}

int QVMCamera::setTheDefaultCameraParams(const std::string& did) {
  if (int r = setterPrecheck(did)) return r;
  // The message number says everything, so the request has no payload. The outcome arrives
  // separately in dealTheCallbackSetCameraDefaultParamsResponse.
  return sendMsg(did, SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT, nullptr, 0);
}

// Sends the complete Wi-Fi setup in one record. There is no mask as with the image settings, so a
// caller changing one value has to supply the others too, for example from the last reply to
// getCameraWifi.
int QVMCamera::setTheCameraWifi(const std::string& did, const std::string& ssid, const std::string& password,
                                int isEnable, int channel, int mode, int authType, int wepEncrypt, int wepKeyFormat,
                                int wepDefaultKey, const std::string& wepKey1, const std::string& wepKey2,
                                const std::string& wepKey3, const std::string& wepKey4, int wepKey1Bit,
                                int wepKey2Bit, int wepKey3Bit, int wepKey4Bit) {
  if (int r = setterPrecheck(did)) return r;
  MSG_SET_CURRENT_WIFI_REQ req;
  static_assert(sizeof req == 812, "Wi-Fi record");
  std::memset(&req, 0, sizeof req);
  req.bEnable = isEnable;
  // Only the low eight bits of the channel are kept, so 11 stays 11 while 256 would become 0.
  req.nChannel = static_cast<uint8_t>(channel);
  req.nMode = mode;
  req.nAuthtype = authType;
  req.nEncrypt = wepEncrypt;
  req.nKeyFormat = wepKeyFormat;
  req.nDefkey = wepDefaultKey;
  req.nKey1_bits = wepKey1Bit;
  req.nKey2_bits = wepKey2Bit;
  req.nKey3_bits = wepKey3Bit;
  req.nKey4_bits = wepKey4Bit;
  // The texts are checked one after another, and the first that does not fit ends the call with
  // -5. Nothing has been sent by then; the partly filled record is a local and is simply dropped.
  if (!putText(req.chSSID, sizeof req.chSSID, ssid) || !putText(req.chWPAPsk, sizeof req.chWPAPsk, password) ||
      !putText(req.chKey1, sizeof req.chKey1, wepKey1) || !putText(req.chKey2, sizeof req.chKey2, wepKey2) ||
      !putText(req.chKey3, sizeof req.chKey3, wepKey3) || !putText(req.chKey4, sizeof req.chKey4, wepKey4))
    return -5;
  // A 0 or an error from here tells about handing over the request. Whether the camera accepted
  // the setup is reported by dealTheCallbackSetWifiResponse.
  return sendMsg(did, SEP2P_MSG_SET_CURRENT_WIFI, &req, sizeof req);
}

// Both accounts travel in one record, so changing one password means passing the other account's
// name and password as well: an empty argument is sent as an empty text and does not mean "leave
// unchanged". dealTheGetUserInfoMsg reads the same numbered fields back, so the two places must
// agree on which account is whose.
int QVMCamera::setTheUserInfo(const std::string& did, const std::string& admin, const std::string& adminPassword,
                              const std::string& vistor, const std::string& vistorPassword) {
  if (int r = setterPrecheck(did)) return r;
  MSG_SET_USER_INFO_REQ req;
  static_assert(sizeof req == 392, "accounts record");
  std::memset(&req, 0, sizeof req);
  // The visitor is account 1, the administrator account 3; account 2 stays empty.
  if (!putText(req.chUser1, sizeof req.chUser1, vistor) || !putText(req.chPwd1, sizeof req.chPwd1, vistorPassword) ||
      !putText(req.chUser3, sizeof req.chUser3, admin) || !putText(req.chPwd3, sizeof req.chPwd3, adminPassword))
    return -5;
  return sendMsg(did, SEP2P_MSG_SET_USER_INFO, &req, sizeof req);
}

int QVMCamera::setTheDatetimeInfo(const std::string& did, int secToNow, int secTimeZone, int enableFTP,
                                  const std::string& ntpServer, int indexOfTimeZoneTable) {
  if (int r = setterPrecheck(did)) return r;
  MSG_SET_DATETIME_REQ req;
  static_assert(sizeof req == 80, "date and time record");
  std::memset(&req, 0, sizeof req);
  // The two second counts and the time zone index are passed on as given. No range is checked
  // here, and the index is not compared with the offset in secTimeZone.
  req.nSecToNow = secToNow;
  req.nSecTimeZone = secTimeZone;
  req.bEnableNTP = enableFTP;  // the flag is the NTP switch
  req.nIndexTimeZoneTable = indexOfTimeZoneTable;
  // The server name is checked even when the NTP switch is off, so a name that is too long fails
  // the call with -5 either way.
  if (!putText(req.chNTPServer, sizeof req.chNTPServer, ntpServer)) return -5;
  return sendMsg(did, SEP2P_MSG_SET_DATETIME, &req, sizeof req);
}

// The order here is port, mode, upload time, while the delegates of the matching reply get port,
// interval, mode. Code that feeds received values back into this setter has to swap the last two,
// and the compiler will not notice since they are ints.
int QVMCamera::setTheFTPInfo(const std::string& did, const std::string& ftpServer, const std::string& username,
                             const std::string& password, const std::string& ftpPath, int port, int mode,
                             int uploadTime) {
  if (int r = setterPrecheck(did)) return r;
  MSG_SET_FTP_INFO_REQ req;
  static_assert(sizeof req == 332, "FTP record");
  std::memset(&req, 0, sizeof req);
  req.nPort = port;
  req.nMode = mode;
  // uploadTime is the value the reply record returns as nUploadInterval.
  req.nUploadInterval = uploadTime;
  if (!putText(req.chFTPSvr, sizeof req.chFTPSvr, ftpServer) || !putText(req.chUser, sizeof req.chUser, username) ||
      !putText(req.chPwd, sizeof req.chPwd, password) || !putText(req.chDir, sizeof req.chDir, ftpPath))
    return -5;
  return sendMsg(did, SEP2P_MSG_SET_FTP_INFO, &req, sizeof req);
}

// The record has four fixed receiver fields. An unused one is passed as an empty string, which
// putText accepts and which leaves the field zeroed.
int QVMCamera::setTheMailInfo(const std::string& did, const std::string& smtpServer, const std::string& user,
                              const std::string& password, const std::string& sender, const std::string& receiver1,
                              const std::string& receiver2, const std::string& receiver3,
                              const std::string& receiver4, const std::string& subject, int smtpPort, int sslAuth) {
  if (int r = setterPrecheck(did)) return r;
  MSG_SET_EMAIL_INFO_REQ req;
  static_assert(sizeof req == 648, "mail record");
  std::memset(&req, 0, sizeof req);
  req.nSMTPPort = smtpPort;
  req.nSSLAuth = sslAuth;
  // One text that is too long, even just the subject, refuses the whole setup with -5, so the
  // camera never gets a record with some of the texts missing.
  if (!putText(req.chSMTPSvr, sizeof req.chSMTPSvr, smtpServer) || !putText(req.chUser, sizeof req.chUser, user) ||
      !putText(req.chPwd, sizeof req.chPwd, password) || !putText(req.chSender, sizeof req.chSender, sender) ||
      !putText(req.chReceiver1, sizeof req.chReceiver1, receiver1) ||
      !putText(req.chReceiver2, sizeof req.chReceiver2, receiver2) ||
      !putText(req.chReceiver3, sizeof req.chReceiver3, receiver3) ||
      !putText(req.chReceiver4, sizeof req.chReceiver4, receiver4) ||
      !putText(req.chSubject, sizeof req.chSubject, subject))
    return -5;
  return sendMsg(did, SEP2P_MSG_SET_EMAIL_INFO, &req, sizeof req);
}

// Fills a single switch and sends every other field of the alarm record as 0. A caller that wants
// to keep the remaining alarm settings passes a complete record to setTheAlarmInfo2 instead.
int QVMCamera::setTheAlarmInfo(int recordOnAlarm) {
  if (getCameraStatus() != CONNECT_STATUS_ONLINE) return -12;
  MSG_SET_ALARM_INFO_REQ req;
  static_assert(sizeof req == 288, "alarm record");
  std::memset(&req, 0, sizeof req);
  req.bRecordToSDWhenAlarm = recordOnAlarm;  // the int at byte 36, "alarm_record="
  return sendToCamera(SEP2P_MSG_SET_ALARM_INFO, &req, sizeof req);
}

// Sends a complete alarm record. The usual source is the record that dealTheAlarmInfoMsg hands to
// its delegate: copy it, change the fields wanted and pass it here, and the rest goes back as it
// was received.
int QVMCamera::setTheAlarmInfo2(const MSG_GET_ALARM_INFO_RESP* record) {
  if (getCameraStatus() != CONNECT_STATUS_ONLINE) return -12;
  // The connection is tested first, so a null record with an offline camera gives -12.
  if (!record) return -1;
  // The copy needs no field-by-field transfer because the reply record can initialise the request
  // directly. If the two types ever diverge, this line is where the build breaks.
  MSG_SET_ALARM_INFO_REQ req = *record;
  return sendToCamera(SEP2P_MSG_SET_ALARM_INFO, &req, sizeof req);
}

// Of the settings that the reply reports, these three can be changed here; the rest of the request
// stays zero.
int QVMCamera::setTheSDCardRecordParam(const std::string& did, int RecordCoverInSDCard, int recordTimeLen,
                                       int isAllowTimeRecord) {
  if (int r = setterPrecheck(did)) return r;
  MSG_SET_SDCARD_REC_PARAM_REQ req;
  static_assert(sizeof req == 112, "SD-card recording record");
  std::memset(&req, 0, sizeof req);
  req.bRecordCoverInSDCard = RecordCoverInSDCard;
  req.nRecordTimeLen = recordTimeLen;
  req.bRecordTime = isAllowTimeRecord;
  return sendMsg(did, SEP2P_MSG_SET_SDCARD_REC_PARAM, &req, sizeof req);
}

// The request has no payload and no further confirmation step, so asking the user first is up to
// the caller. The return value covers the sending and does not mean that formatting has finished.
int QVMCamera::formatSDCard(const std::string& did) {
  if (int r = setterPrecheck(did)) return r;
  return sendMsg(did, SEP2P_MSG_FORMAT_SDCARD, nullptr, 0);
}

int QVMCamera::setTheCameraReceivePushFunctionEnable(bool enable) {
  if (getCameraStatus() != CONNECT_STATUS_ONLINE) return -12;
  MSG_SET_IPUSH_INFO_REQ req;
  static_assert(sizeof req == 104, "push setting record");
  std::memset(&req, 0, sizeof req);
  // The flag is sent as exactly 1 or 0. m_bAllowCameraPushMsg is not touched here; it follows when
  // the camera's answer reaches dealTheSetIPushInfoResp.
  req.bEnable = enable ? 1 : 0;
  return sendToCamera(SEP2P_MSG_SET_IPUSH_INFO, &req, sizeof req);
}

// ---- replies ----
// Every handler runs on the SDK's command-receive thread with the lock held by the callback. A
// payload shorter than its record is ignored: a record is never read past the bytes received.

int QVMCamera::dealTheGetCameraParamsMsg(const QVMCameraMessage& m) {
  // The payload is copied into a local record, so the values used below do not depend on the
  // message buffer's alignment or lifetime.
  MSG_GET_CAMERA_PARAM_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  // The callback already holds this lock on the same thread. Taking it again works because the
  // mutex is recursive; with a plain std::mutex it would deadlock.
  Guard g(m_lock);
  // The members are updated before the delegates are called, so a delegate that reads them back
  // sees the new values. localRecordSetup also uses this one as an index for the picture size of a
  // recording: 2 selects 640 x 480, and a value outside 0 to 6 selects no size from the table.
  m_nCameraResolution = r.nResolution;
  m_nCameraBirght = r.nBright;
  m_nCameraContrast = r.nContrast;
  m_nCameraSaturation = r.nSaturation;
  m_nCameraOSD = r.bOSD;
  m_nCameraMode = r.nMode;
  m_nCameraFlip = r.nFlip;
  m_nCameraIRLed = r.nIRLed;
  const std::string did = m_sDID_;
  // Hue is not read: receivers get 0.
  call(m_delegate, QVMCameraProtocol::Method::didReceiveGetCameraParams, [&](auto& d) {
    d.didReceiveGetCameraParams(did, r.nResolution, r.nBright, r.nContrast, 0, r.nSaturation, r.bOSD, r.nMode, r.nFlip,
                                std::string(), r.nIRLed, std::string(), this);
  });
  // The settings screen's delegate gets the same values in the same order as the main one. A
  // change to one argument list has to be made in both.
  call(m_setCameraParamDelegate, QVMSetCameraParamsProtocol::Method::QVMSetCameraParamsProtocol_didReceiveGetCameraParams,
       [&](auto& d) {
         d.QVMSetCameraParamsProtocol_didReceiveGetCameraParams(did, r.nResolution, r.nBright, r.nContrast, 0,
                                                                r.nSaturation, r.bOSD, r.nMode, r.nFlip,
                                                                std::string(), r.nIRLed, std::string(), this);
       });
  return 0;
}

int QVMCamera::dealTheGetCameraWifiMsg(const QVMCameraMessage& m) {
  MSG_GET_CURRENT_WIFI_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  // Nothing of the Wi-Fi reply is kept in the object, so the delegates are the one place where
  // these values come out.
  const std::string did = m_sDID_;
  const std::string ssid = text(r.chSSID, sizeof r.chSSID), k1 = text(r.chKey1, sizeof r.chKey1),
                    k2 = text(r.chKey2, sizeof r.chKey2), k3 = text(r.chKey3, sizeof r.chKey3),
                    k4 = text(r.chKey4, sizeof r.chKey4), psk = text(r.chWPAPsk, sizeof r.chWPAPsk);
  // The network name comes after the enable flag and the password comes last, unlike in
  // setTheCameraWifi, where name and password lead the settings.
  call(m_delegate, QVMCameraProtocol::Method::didReceiveGetWifiParams, [&](auto& d) {
    d.didReceiveGetWifiParams(did, r.bEnable, ssid, r.nChannel, r.nMode, r.nAuthtype, r.nEncrypt, r.nKeyFormat,
                              r.nDefkey, k1, k2, k3, k4, r.nKey1_bits, r.nKey2_bits, r.nKey3_bits, r.nKey4_bits, psk,
                              this);
  });
  call(m_setWifiDelegate, QVMSetWifiProtocol::Method::QVMSetWifiProtocol_didReceiveGetWifiParams, [&](auto& d) {
    d.QVMSetWifiProtocol_didReceiveGetWifiParams(did, r.bEnable, ssid, r.nChannel, r.nMode, r.nAuthtype, r.nEncrypt,
                                                 r.nKeyFormat, r.nDefkey, k1, k2, k3, k4, r.nKey1_bits, r.nKey2_bits,
                                                 r.nKey3_bits, r.nKey4_bits, psk, this);
  });
  return 0;
}

int QVMCamera::dealTheGetCameraWifiListMsg(const QVMCameraMessage& m) {
  // The count, then as many whole entries as the payload holds, at most 50.
  if (m.payload.size() < sizeof(int32_t)) return -1;
  int32_t count;
  // The count is copied out byte by byte, because the payload buffer need not be aligned for an
  // int32_t.
  std::memcpy(&count, m.payload.data(), sizeof count);
  // This test has to come before the cast to size_t below: a count of -1 would turn into a huge
  // number there and no longer limit anything.
  if (count < 1) return -1;
  // The division drops an entry that is cut off at the end: after the four count bytes, room for
  // two and a half entries gives 2.
  const size_t room = (m.payload.size() - sizeof(int32_t)) / sizeof(SEP2P_RESULT_WIFI_INFO);
  // The smallest of the three numbers wins. A camera that announces 60 networks and sends 55 whole
  // entries yields 50; one that announces 10 but sends 4 yields 4. The loop below therefore stays
  // inside the payload whatever the count says.
  size_t n = std::min<size_t>({static_cast<size_t>(count), SEP2P_MAX_WIFI_ENTRIES, room});
  // A count without a single whole entry behind it ends here with -1, and the delegates are not
  // called, so they get no end mark either.
  if (n == 0) return -1;
  Guard g(m_lock);
  const std::string did = m_sDID_;
  for (size_t i = 0; i < n; ++i) {
    SEP2P_RESULT_WIFI_INFO e;
    // The entries begin after the four count bytes, so entry i lies at 4 + i times the entry size.
    // Copying avoids reading a struct in place at an address that may not suit it.
    std::memcpy(&e, m.payload.data() + sizeof(int32_t) + i * sizeof e, sizeof e);
    const std::string ssid = text(e.chSSID, sizeof e.chSSID), mac = text(e.chMAC, sizeof e.chMAC),
                      db0 = text(e.chDbm0, sizeof e.chDbm0), db1 = text(e.chDbm1, sizeof e.chDbm1);
    // The mark is 1 on the last entry delivered, so three entries carry 0, 0, 1. It is worked out
    // from n and not from the announced count, so a shortened list is still closed properly.
    const int64_t end = i + 1 == n ? 1 : 0;
    call(m_delegate, QVMCameraProtocol::Method::didSucceedGetOneWifiScanResult, [&](auto& d) {
      d.didSucceedGetOneWifiScanResult(did, ssid, mac, e.nSecurity, db0, db1, e.nMode, e.nChannel, end, this);
    });
    call(m_setWifiDelegate, QVMSetWifiProtocol::Method::QVMSetWifiProtocol_didSucceedGetOneWifiScanResult,
         [&](auto& d) {
           d.QVMSetWifiProtocol_didSucceedGetOneWifiScanResult(did, ssid, mac, e.nSecurity, db0, db1, e.nMode,
                                                               e.nChannel, end, this);
         });
  }
  return 0;
}

int QVMCamera::dealTheGetUserInfoMsg(const QVMCameraMessage& m) {
  MSG_GET_USER_INFO_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  // The field numbers mirror setTheUserInfo: account 1 for the visitor, account 3 for the
  // administrator.
  m_strVistor = text(r.chUser1, sizeof r.chUser1);
  m_strVistorPwd = text(r.chPwd1, sizeof r.chPwd1);
  m_strAdmin = text(r.chUser3, sizeof r.chUser3);
  m_strAdminPwd = text(r.chPwd3, sizeof r.chPwd3);
  // The name this client logs in with decides the role, and the administrator is compared first.
  // If both accounts had the same name, the user would count as administrator.
  if (m_sUsername_ == m_strAdmin) {
    m_iUserType = 1;
    m_bIsAdmin = true;
  } else if (m_sUsername_ == m_strVistor) {
    m_iUserType = 0;
    m_bIsAdmin = false;
  } else {
    // Matching neither account is kept apart from the visitor's 0 by -1, though m_bIsAdmin is
    // false for both. Code that has to tell them apart must look at m_iUserType.
    m_iUserType = -1;
    m_bIsAdmin = false;
  }
  const std::string reserve = text(r.reserve, sizeof r.reserve);  // the text at byte 385
  const std::string did = m_sDID_;
  call(m_delegate, QVMCameraProtocol::Method::didReceiveGetUserPwdResult, [&](auto& d) {
    d.didReceiveGetUserPwdResult(did, m_strAdmin, m_strAdminPwd, m_strVistor, m_strVistorPwd, reserve, this);
  });
  call(m_setUserInfoDelegate, QVMSetUserInfoProtocol::Method::QVMSetUserInfoProtocol_didReceiveGetUserPwdResult,
       [&](auto& d) {
         d.QVMSetUserInfoProtocol_didReceiveGetUserPwdResult(did, m_strAdmin, m_strAdminPwd, m_strVistor,
                                                             m_strVistorPwd, reserve, this);
       });
  return 0;
}

int QVMCamera::dealTheGetDatetimeMsg(const QVMCameraMessage& m) {
  MSG_GET_DATETIME_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  const std::string did = m_sDID_;
  const std::string server = text(r.chNTPServer, sizeof r.chNTPServer);
  // The values keep the order of setTheDatetimeInfo up to the time zone index, so a settings
  // screen can send them back in the same sequence. None of them are stored in the object.
  call(m_delegate, QVMCameraProtocol::Method::didReceiveGetDateTimeParams, [&](auto& d) {
    d.didReceiveGetDateTimeParams(did, r.nSecToNow, r.nSecTimeZone, r.bEnableNTP, server, r.nIndexTimeZoneTable, this);
  });
  call(m_setDatetimeDelegate, QVMSetDatetimeProtocol::Method::QVMSetDatetimeProtocol_didReceiveGetDateTimeParams,
       [&](auto& d) {
         d.QVMSetDatetimeProtocol_didReceiveGetDateTimeParams(did, r.nSecToNow, r.nSecTimeZone, r.bEnableNTP, server,
                                                              r.nIndexTimeZoneTable, this);
       });
  return 0;
}

int QVMCamera::dealTheFTPInfoMsg(const QVMCameraMessage& m) {
  MSG_GET_FTP_INFO_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  const std::string did = m_sDID_;
  const std::string server = text(r.chFTPSvr, sizeof r.chFTPSvr), user = text(r.chUser, sizeof r.chUser),
                    pwd = text(r.chPwd, sizeof r.chPwd), dir = text(r.chDir, sizeof r.chDir);
  call(m_delegate, QVMCameraProtocol::Method::didSucceedGetFtpParam, [&](auto& d) {
    // The interval comes before the mode here, the reverse of setTheFTPInfo.
    d.didSucceedGetFtpParam(did, server, user, pwd, dir, r.nPort, r.nUploadInterval, r.nMode, this);
  });
  call(m_setFtpInfoDelegate, QVMSetFTPInfoProtocol::Method::QVMSetFTPInfoProtocol_didSucceedGetFtpParam, [&](auto& d) {
    d.QVMSetFTPInfoProtocol_didSucceedGetFtpParam(did, server, user, pwd, dir, r.nPort, r.nUploadInterval, r.nMode,
                                                  this);
  });
  return 0;
}

int QVMCamera::dealTheEmailInfoMsg(const QVMCameraMessage& m) {
  MSG_GET_EMAIL_INFO_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  const std::string did = m_sDID_;
  const std::string server = text(r.chSMTPSvr, sizeof r.chSMTPSvr), user = text(r.chUser, sizeof r.chUser),
                    pwd = text(r.chPwd, sizeof r.chPwd), sender = text(r.chSender, sizeof r.chSender),
                    r1 = text(r.chReceiver1, sizeof r.chReceiver1), r2 = text(r.chReceiver2, sizeof r.chReceiver2),
                    r3 = text(r.chReceiver3, sizeof r.chReceiver3), r4 = text(r.chReceiver4, sizeof r.chReceiver4),
                    subject = text(r.chSubject, sizeof r.chSubject);
  // The texts, the port and the SSL setting come in the order in which setTheMailInfo takes them.
  call(m_delegate, QVMCameraProtocol::Method::didSucceedGetMailParam, [&](auto& d) {
    d.didSucceedGetMailParam(did, server, user, pwd, sender, r1, r2, r3, r4, subject, r.nSMTPPort, r.nSSLAuth, this);
  });
  call(m_setEmailDelegate, QVMSetEmailProtocol::Method::QVMSetEmailProtocol_didSucceedGetMailParam, [&](auto& d) {
    d.QVMSetEmailProtocol_didSucceedGetMailParam(did, server, user, pwd, sender, r1, r2, r3, r4, subject, r.nSMTPPort,
                                                 r.nSSLAuth, this);
  });
  return 0;
}

int QVMCamera::dealTheAlarmInfoMsg(const QVMCameraMessage& m) {
  MSG_GET_ALARM_INFO_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  const std::string did = m_sDID_;
  // This delegate gets a pointer to the local record, which is gone when the handler returns. A
  // delegate that wants the record later, for instance for setTheAlarmInfo2, has to copy it during
  // the call.
  call(m_setAlarmInfoDelegate,
       QVMSetAlarmInfoProtocol::Method::QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult2,
       [&](auto& d) { d.QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult2(did, &r); });
  // The motion switch and sensitivity are the first byte of their fields; the upload interval is
  // read as the text of its own four bytes.
  int8_t motion, sensitivity;
  // These offsets are inside the payload because the read above succeeded only with a full record.
  // The single bytes are signed, so a byte of 0xFF arrives as -1.
  std::memcpy(&motion, m.payload.data() + 0, 1);
  std::memcpy(&sensitivity, m.payload.data() + 4, 1);
  // The field's four bytes are taken as characters. The number they would form as an int is not
  // converted to text.
  const std::string interval = text(reinterpret_cast<const char*>(&r.nUploadInterval), sizeof r.nUploadInterval);
  call(m_delegate, QVMCameraProtocol::Method::didSucceedGetAlarmProtocolResult, [&](auto& d) {
    d.didSucceedGetAlarmProtocolResult(did, motion, sensitivity, r.bInputAlarm, r.nInputAlarmMode,
                                       r.bIOLinkageWhenAlarm, r.nIOOutLevel, r.nPresetbitWhenAlarm, r.bMailWhenAlarm,
                                       r.bSnapshotToSDWhenAlarm, r.bRecordToSDWhenAlarm, r.bSnapshotToFTPWhenAlarm,
                                       r.bRecordToFTPWhenAlarm, interval, this);
  });
  // The alarm screen's delegate is called twice for one reply: first with the whole record, and
  // now with the separate values, after the main delegate had them.
  call(m_setAlarmInfoDelegate,
       QVMSetAlarmInfoProtocol::Method::QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult, [&](auto& d) {
         d.QVMSetAlarmInfoProtocol_didSucceedGetAlarmProtocolResult(
             did, motion, sensitivity, r.bInputAlarm, r.nInputAlarmMode, r.bIOLinkageWhenAlarm, r.nIOOutLevel,
             r.nPresetbitWhenAlarm, r.bMailWhenAlarm, r.bSnapshotToSDWhenAlarm, r.bRecordToSDWhenAlarm,
             r.bSnapshotToFTPWhenAlarm, r.bRecordToFTPWhenAlarm, interval, this);
       });
  return 0;
}

int QVMCamera::dealTheSDCardScheduleParamsMsg(const QVMCameraMessage& m) {
  MSG_GET_SDCARD_REC_PARAM_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  const std::string did = m_sDID_;
  // The schedule table is passed on as the raw bytes of the array and is not formatted, so the
  // receiver has to know its layout.
  const std::string schedule = text(reinterpret_cast<const char*>(r.nSchedule), sizeof r.nSchedule);
  call(m_delegate, QVMCameraProtocol::Method::didSucceedGetSdcardScheduleParams, [&](auto& d) {
    // The card's status and its total and free space are only reported. They are neither kept in
    // the object nor part of what setTheSDCardRecordParam fills in.
    d.didSucceedGetSdcardScheduleParams(did, r.bRecordCoverInSDCard, r.nRecordTimeLen, r.nRecordSize, r.bRecordTime,
                                        schedule, r.nSDCardStatus, r.nSDTotalSpace, r.nSDFreeSpace, this);
  });
  call(m_setSDCardDelegate,
       QVMSetSDCardScheduleProtocol::Method::QVMSetSDCardScheduleProtocol_didSucceedGetSdcardScheduleParams,
       [&](auto& d) {
         d.QVMSetSDCardScheduleProtocol_didSucceedGetSdcardScheduleParams(
             did, r.bRecordCoverInSDCard, r.nRecordTimeLen, r.nRecordSize, r.bRecordTime, schedule, r.nSDCardStatus,
             r.nSDTotalSpace, r.nSDFreeSpace, this);
       });
  return 0;
}

int QVMCamera::dealTheDeviceVersionInfoMsg(const QVMCameraMessage& m) {
  MSG_GET_DEVICE_VERSION_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  const std::string did = m_sDID_;
  const std::string p2papi = text(r.chP2papi_ver, 32), app = text(r.chFwp2p_app_ver, 32),
                    build = text(r.chFwp2p_app_buildtime, 32), ddns = text(r.chFwddns_app_ver, 32),
                    hard = text(r.chFwhard_ver, 32), vendor = text(r.chVendor, 32), product = text(r.chProduct, 32),
                    series = text(r.product_series, sizeof r.product_series),
                    reserve = text(r.reserve2, sizeof r.reserve2);  // the text at byte 332
  // Unlike in the image-settings handler, the delegates are called before the members change. A
  // delegate should use the arguments it is given, as the object still holds the values from
  // before this reply.
  call(m_delegate, QVMCameraProtocol::Method::didSucceedGetCameraHardVerson, [&](auto& d) {
    d.didSucceedGetCameraHardVerson(did, p2papi, app, build, ddns, hard, vendor, product, reserve, this);
  });
  call(m_eventDelegate, QVMEventProtocol::Method::QVMEventProtocol_didSucceedGetCameraHardVerson, [&](auto& d) {
    d.QVMEventProtocol_didSucceedGetCameraHardVerson(did, p2papi, app, build, ddns, hard, vendor, product, reserve,
                                                     this);
  });
  // The flag and the texts change under one lock, so code that takes the same lock sees the flag
  // together with the versions it announces.
  m_bHasDeviceVersion = true;
  m_sP2papi_ver = p2papi;
  m_sFwp2p_app_ver = app;
  m_sFwp2p_app_buildtime = build;
  m_sFwddns_app_ver = ddns;
  m_sFwhard_ver = hard;
  m_sVendor = vendor;
  m_sProduct = product;
  // localRecordSetup looks at the first letter of this text: a series beginning with 'L' makes a
  // recording use one clock for pictures and sound. A recording started before the first version
  // reply finds the text as it was before.
  m_sProduct_series = series;
  m_nIMNVersion = r.imn_ver_of_device;
  m_bIsSupportPushFunction = r.is_push_function;
  return 0;
}

int QVMCamera::dealTheGetIPushInfoResp(const QVMCameraMessage& m) {
  MSG_GET_IPUSH_INFO_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  // Any nonzero value counts as on.
  m_bAllowCameraPushMsg = r.bEnable != 0;
  const std::string did = m_sDID_;
  const std::string reserve = text(r.reserve, sizeof r.reserve);
  const int result = r.nResult, enable = m_bIsSupportPushFunction;
  call(m_cameraPushFunctionSetDelegate,
       QVMCameraPushFunctionSetProtocol::Method::didQVMCameraPushFunctionSetProtocolSetFinished,
       [&](auto& d) { d.didQVMCameraPushFunctionSetProtocolSetFinished(did, result, enable, reserve, this); });
  // Query and set replies are posted under the same notification name; "type" tells them apart,
  // "0" here and "1" in the set handler. The object's lock is still held while posting.
  fnd::NotificationCenter::defaultCenter().post(
      kQVMNotificationReceiveCameraPushFunctionChange, this,
      fnd::Value{{"type", "0"}, {"result", result}, {"enable", enable}, {"reserve", reserve}});
  return 0;
}

int QVMCamera::dealTheSetIPushInfoResp(const QVMCameraMessage& m) {
  // The answer to the set request is unpacked with the record type of the query reply, so a change
  // to that type affects both handlers.
  MSG_GET_IPUSH_INFO_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  m_bAllowCameraPushMsg = r.bEnable != 0;
  const std::string did = m_sDID_;
  const std::string reserve = text(r.reserve, sizeof r.reserve);
  // The value comes from the camera's answer and not from what was requested, so the receivers
  // learn the state the camera reports.
  const int result = r.nResult, enable = r.bEnable;
  call(m_cameraPushFunctionSetDelegate,
       QVMCameraPushFunctionSetProtocol::Method::didQVMCameraPushFunctionSetProtocolGetPushStatusFinished,
       [&](auto& d) { d.didQVMCameraPushFunctionSetProtocolGetPushStatusFinished(did, result, enable, reserve, this); });
  fnd::NotificationCenter::defaultCenter().post(
      kQVMNotificationReceiveCameraPushFunctionChange, this,
      fnd::Value{{"type", "1"}, {"result", result}, {"enable", enable}, {"reserve", reserve}});
  return 0;
}

// ---- set results: the result byte (0 done, 1 refused, 2 no result) and the text after it ----

namespace {

// Unpacks the answer shared by the plain set handlers. On a short payload it returns false and
// leaves both outputs untouched, so a caller must not use result before checking the return value.
bool readSetResult(const QVMCameraMessage& m, int& result, std::string& reserve) {
  MSG_SET_RESULT_RESP r;
  if (!camera_record::read(m.payload, r)) return false;
  result = r.result;
  reserve = text(r.reserve, sizeof r.reserve);
  return true;
}

}  // namespace

// Written out by hand because this answer also carries a bit mask, which both delegates expect as
// an extra argument. The mask uses the field name of the request, where a single bit stands for
// one setting and 0x1FF for the full set.
int QVMCamera::dealTheCallbackSetCameraParamsResponse(const QVMCameraMessage& m) {
  MSG_SET_CAMERA_PARAM_RESP r;
  if (!camera_record::read(m.payload, r)) return 0;
  Guard g(m_lock);
  const std::string did = m_sDID_;
  const std::string reserve = text(r.reserve, sizeof r.reserve);
  const int result = r.result, mask = r.nBitMaskToSet;
  call(m_delegate, QVMCameraProtocol::Method::didSetCameraParamsFinish,
       [&](auto& d) { d.didSetCameraParamsFinish(did, result, reserve, mask, this); });
  call(m_setCameraParamDelegate, QVMSetCameraParamsProtocol::Method::QVMSetCameraParamsProtocol_didSetCameraParamsFinish,
       [&](auto& d) { d.QVMSetCameraParamsProtocol_didSetCameraParamsFinish(did, result, reserve, mask, this); });
  return 0;
}

// Generates a handler that unpacks the result and reports it to the main delegate and then to the
// delegate of the settings family. Each method name is used twice, as the Method enumerator and as
// the function called, so the two must be spelled alike or the build fails. Do not put a //
// comment inside: the backslash joins the lines first, and the comment would swallow the rest of
// the macro.
#define QVM_SET_RESULT_HANDLER(Handler, MainMethod, Family, FamilyMember, FamilyMethod)                        \
  int QVMCamera::Handler(const QVMCameraMessage& m) {                                                          \
    int result;                                                                                                \
    std::string reserve;                                                                                       \
    if (!readSetResult(m, result, reserve)) return 0;                                                          \
    Guard g(m_lock);                                                                                           \
    const std::string did = m_sDID_;                                                                           \
    call(m_delegate, QVMCameraProtocol::Method::MainMethod,                                                    \
         [&](auto& d) { d.MainMethod(did, result, reserve, this); });                                          \
    call(FamilyMember, Family::Method::FamilyMethod, [&](auto& d) { d.FamilyMethod(did, result, reserve, this); }); \
    return 0;                                                                                                  \
  }

// This expands to a member function that calls didSetDefaultCameraParamsFinish on m_delegate and
// the longer-named method on m_setCameraParamDelegate. The generated handlers do not update any
// cached setting, even for result 0: after a reset to defaults, the stored image values stay old
// until getCameraParams is answered.
QVM_SET_RESULT_HANDLER(dealTheCallbackSetCameraDefaultParamsResponse, didSetDefaultCameraParamsFinish,
                       QVMSetCameraParamsProtocol, m_setCameraParamDelegate,
                       QVMSetCameraParamsProtocol_didSetDefaultCameraParamsFinish)
QVM_SET_RESULT_HANDLER(dealTheCallbackSetWifiResponse, didSetWifiFinish, QVMSetWifiProtocol, m_setWifiDelegate,
                       QVMSetWifiProtocol_didSetWifiFinish)
QVM_SET_RESULT_HANDLER(dealTheCallbackSetUserInfoResponse, didSetUserInfoFinish, QVMSetUserInfoProtocol,
                       m_setUserInfoDelegate, QVMSetUserInfoProtocol_didSetUserInfoFinish)
QVM_SET_RESULT_HANDLER(dealTheCallbackSetDatetimeInfoResponse, didSetDatetimeInfoFinish, QVMSetDatetimeProtocol,
                       m_setDatetimeDelegate, QVMSetDatetimeProtocol_didSetDatetimeInfoFinish)
QVM_SET_RESULT_HANDLER(dealTheCallbackFTPInfoResponse, didSetCameraFTPInfoFinish, QVMSetFTPInfoProtocol,
                       m_setFtpInfoDelegate, QVMSetFTPInfoProtocol_didSetCameraFTPInfoFinish)
QVM_SET_RESULT_HANDLER(dealTheCallbackSetEmailInfoResponse, didSetCameraEmailInfoFinish, QVMSetEmailProtocol,
                       m_setEmailDelegate, QVMSetEmailProtocol_didSetCameraEmailInfoFinish)
QVM_SET_RESULT_HANDLER(dealTheCallbackSetAlarmInfoResponse, didSetCameraAlarmInfoFinish, QVMSetAlarmInfoProtocol,
                       m_setAlarmInfoDelegate, QVMSetAlarmInfoProtocol_didSetCameraAlarmInfoFinish)
QVM_SET_RESULT_HANDLER(dealTheCallbackSetSDCardSheduleParamsResponse, didSetCameraSDCardRecordScheduleParamsFinish,
                       QVMSetSDCardScheduleProtocol, m_setSDCardDelegate,
                       QVMSetSDCardScheduleProtocol_didSetCameraSDCardRecordScheduleParamsFinish)

#undef QVM_SET_RESULT_HANDLER
