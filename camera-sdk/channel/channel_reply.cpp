// Replies from the camera on P2P channel 0, already decompressed and NUL-terminated.
#include <cstdio>
#include <cstring>

#include "camera-sdk/channel/channel.h"
#include "camera-sdk/channel/payload_codec.h"

// Shared by the replies that carry nothing but a result. The record is zeroed first so that its
// other bytes reach the client as 0.
void SE_CPPPPChannel::RaiseSetResult(uint32_t code, const char* payload) {
  MSG_SET_RESULT_RESP r;
  std::memset(&r, 0, sizeof r);
  r.result = static_cast<int8_t>(SE_CCgiPacket::GetResult(payload));
  RaiseMsg(code, &r, sizeof r, &m_bCommandRecvRun);
}

// Handles the login reply. A text without "result=" is ignored; one whose value cannot be read
// keeps the preset 4 and counts as an invalid request.
void SE_CPPPPChannel::ProcessCheckUser(const char* p) {
  if (!std::strstr(p, "result=")) return;
  int32_t result = 4;
  SE_CCgiPacket::GetInt(p, "result=", &result);
  int32_t v;
  static const char* keys[] = {"aefmt0=", "aefmt1=", "aefmt2="};
  for (int i = 0; i < 3; ++i) {
    // Preset with the current format, so a missing key changes nothing.
    v = m_aefmt[i];
    if (SE_CCgiPacket::GetInt(p, keys[i], &v)) m_aefmt[i] = static_cast<uint8_t>(v);
  }
  if (result == 0) {
    // A new session: sound that was asked for before the loss is asked for again.
    if (m_bAudioStarted) {
      char text[64];
      std::snprintf(text, sizeof text, "audiostream.cgi?streamid=1&chn=%d&", m_audioChannel.load());
      SendCgi(text);
    }
    RaiseStatus(CONNECT_STATUS_ONLINE);
  } else if (result == 4) {
    // Result 4 is reported at the third occurrence. Other failures share the counter and are
    // reported once it is above 0: two wrong logins in a row raise the password status at the
    // second, and a 4 followed by another failure raises it at once.
    if (++m_nTimesINVALID_REQ >= 3) RaiseStatus(CONNECT_STATUS_INVALID_APP);
  } else if (m_nTimesINVALID_REQ == 0) {
    m_nTimesINVALID_REQ = 1;
  } else {
    RaiseStatus(CONNECT_STATUS_INVALID_USER_PWD);
  }
}

void SE_CPPPPChannel::ProcessCameraParams(const char* p) {
  MSG_GET_CAMERA_PARAM_RESP r;
  if (m_cgiPacket.CameraParams(p, m_cmdVersion, &r)) RaiseMsg(SEP2P_MSG_GET_CAMERA_PARAM_RESP, &r, sizeof r, &m_bCommandRecvRun);
}

// One reply can hold several groups of settings. Each reader gets the whole text and its event is
// raised only if it reports success, which is how the six queries that share get_params.cgi get
// their separate responses.
void SE_CPPPPChannel::ProcessGetParams(const char* p) {
  uint16_t type = m_cmdVersion;
  {
    MSG_GET_CURRENT_WIFI_RESP r;
    if (m_cgiPacket.CurrentWifi(p, &r)) RaiseMsg(SEP2P_MSG_GET_CURRENT_WIFI_RESP, &r, sizeof r, &m_bCommandRecvRun);
  }
  {
    MSG_GET_USER_INFO_RESP r;
    if (m_cgiPacket.UserInfo(p, &r)) RaiseMsg(SEP2P_MSG_GET_USER_INFO_RESP, &r, sizeof r, &m_bCommandRecvRun);
  }
  {
    MSG_GET_FTP_INFO_RESP r;
    if (m_cgiPacket.FtpInfo(p, &r)) RaiseMsg(SEP2P_MSG_GET_FTP_INFO_RESP, &r, sizeof r, &m_bCommandRecvRun);
  }
  {
    MSG_GET_EMAIL_INFO_RESP r;
    if (m_cgiPacket.EmailInfo(p, &r)) RaiseMsg(SEP2P_MSG_GET_EMAIL_INFO_RESP, &r, sizeof r, &m_bCommandRecvRun);
  }
  {
    MSG_GET_DATETIME_RESP r;
    if (m_cgiPacket.Datetime(p, &r)) RaiseMsg(SEP2P_MSG_GET_DATETIME_RESP, &r, sizeof r, &m_bCommandRecvRun);
  }
  {
    MSG_GET_ALARM_INFO_RESP r;
    if (m_cgiPacket.AlarmInfo(p, type, &r)) RaiseMsg(SEP2P_MSG_GET_ALARM_INFO_RESP, &r, sizeof r, &m_bCommandRecvRun);
  }
}

// Counterpart of HandleUserMsg: a 16-byte prefix holds the message code in bytes 12 and 13, and
// the rest is the client's data. A length of exactly 16 raises the event with an empty body.
void SE_CPPPPChannel::ProcessPassThrough(const char* p, int length) {
  // Too short to carry its message code: dropped.
  if (length < 16) return;
  uint16_t code;
  std::memcpy(&code, p + 12, sizeof code);
  RaiseMsg(code, p + 16, static_cast<uint32_t>(length - 16), &m_bCommandRecvRun);
}

// Turns each camera reply into the matching SDK event and keeps what other methods need later,
// such as firmware version, talk result and device data. Most cases search p as text, so it must
// be NUL-terminated.
void SE_CPPPPChannel::ProcessCommand(uint16_t cmd, char* p, int length) {
  const std::atomic<int>* run = &m_bCommandRecvRun;
  // An empty reply becomes an empty string, so text searches find nothing. It is a literal and
  // must not be written to; 0x1A9, which gets p as writable bytes, checks the length first.
  if (length <= 0) p = const_cast<char*>("");
  switch (cmd) {
    case 0x6002:
      ProcessGetParams(p);
      break;
    case 0x6003:
      ProcessCameraParams(p);
      break;
    case 0x6006: {
      MSG_GET_SDCARD_REC_PARAM_RESP r;
      if (m_cgiPacket.SdcardRecParam(p, &r)) RaiseMsg(SEP2P_MSG_GET_SDCARD_REC_PARAM_RESP, &r, sizeof r, run);
      break;
    }
    case 0x6007:
      break;  // the old file-list form: read by nobody
    case 0x600C:
      RaiseSetResult(SEP2P_MSG_SET_ALARM_INFO_RESP, p);
      break;
    case 0x600E:
      // Series L is rebooted after a successful change of users, and likewise of Wi-Fi below. The
      // reboot is requested before the client is told the result.
      if (sep2p::isSeriesL(m_cmdVersion) && SE_CCgiPacket::GetResult(p) == 0) SendCgi("reboot.cgi?");
      RaiseSetResult(SEP2P_MSG_SET_USER_INFO_RESP, p);
      break;
    case 0x6010:
      RaiseSetResult(SEP2P_MSG_SET_EMAIL_INFO_RESP, p);
      break;
    case 0x6011:
      if (sep2p::isSeriesL(m_cmdVersion) && SE_CCgiPacket::GetResult(p) == 0) SendCgi("reboot.cgi?");
      RaiseSetResult(SEP2P_MSG_SET_CURRENT_WIFI_RESP, p);
      break;
    case 0x6012: {
      // Taking the mask and clearing it in one step lets only the first reply of a set raise the
      // response. Later replies find 0 and count as a reset's answer only if one is pending.
      int mask = m_pendingParamMask.exchange(0);
      if (mask) {
        MSG_SET_CAMERA_PARAM_RESP r;
        std::memset(&r, 0, sizeof r);
        r.result = static_cast<int8_t>(SE_CCgiPacket::GetResult(p));
        r.nBitMaskToSet = mask;
        RaiseMsg(SEP2P_MSG_SET_CAMERA_PARAM_RESP, &r, sizeof r, run);
      } else if (m_pendingDefault.exchange(0)) {
        RaiseSetResult(SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT_RESP, p);
      }
      break;
    }
    case 0x6013:
      RaiseSetResult(SEP2P_MSG_SET_DATETIME_RESP, p);
      break;
    case 0x6015:
      // The picture is binary, so it is passed on by length and not as text.
      RaiseMsg(SEP2P_MSG_SNAP_PICTURE_RESP, p, static_cast<uint32_t>(length > 0 ? length : 0), run);
      break;
    case 0x6019:
      // RaiseSetResult sends a MSG_SET_RESULT_RESP, so the client's PTZ record must have the same
      // size.
      static_assert(sizeof(MSG_PTZ_CONTROL_RESP) == sizeof(MSG_SET_RESULT_RESP), "a result record");
      RaiseSetResult(SEP2P_MSG_PTZ_CONTROL_RESP, p);
      break;
    case 0x6028:
      break;
    case 0x6029:
      RaiseSetResult(SEP2P_MSG_SET_SDCARD_REC_PARAM_RESP, p);
      break;
    case 0x602A: {
      auto r = std::make_unique<MSG_GET_WIFI_LIST_RESP>();
      if (m_cgiPacket.WifiList(p, r.get())) RaiseMsg(SEP2P_MSG_GET_WIFI_LIST_RESP, r.get(), sizeof *r, run);
      break;
    }
    case 0x602C:
      RaiseSetResult(SEP2P_MSG_SET_FTP_INFO_RESP, p);
      break;
    case 0x60A0:
      ProcessCheckUser(p);
      break;
    case 0x6100: {
      // The camera's answer to talk: its result, 2 when it gave none, 1 when unreadable.
      char r[16] = {0};
      if (std::strstr(p, "result=")) {
        int32_t v = INT32_MIN;
        // INT32_MIN marks a value that was not read and becomes 1.
        SE_CCgiPacket::GetInt(p, "result=", &v);
        if (v == INT32_MIN) v = 1;
        // A 0 here releases TalkProcess from its wait. A reply without "result=" leaves the stored
        // value alone, so a waiting thread keeps waiting.
        m_talkResult = static_cast<uint8_t>(v);
        r[0] = static_cast<char>(v);
      } else {
        r[0] = 2;
      }
      RaiseMsg(SEP2P_MSG_START_TALK_RESP, r, sizeof r, run);
      break;
    }
    case 0x6101: {
      MSG_GET_DEVICE_VERSION_RESP r;
      // Preset with the known version and stored back only if the reply was read. StartVideo
      // relies on it to decide whether to send a stop first.
      int firm = m_nP2PFirmVer;
      if (m_cgiPacket.DeviceVersion(p, m_cmdVersion, &r, &firm)) {
        m_nP2PFirmVer = firm;
        RaiseMsg(SEP2P_MSG_GET_DEVICE_VERSION_RESP, &r, sizeof r, run);
      }
      break;
    }
    case 0x6102: {
      int32_t n = 0;
      if (SE_CCgiPacket::GetInt(p, "exceed_max_user=", &n)) {
        char text[32];
        std::snprintf(text, sizeof text, "max_user=%d", n);
        RaiseStatus(CONNECT_STATUS_EXCEED_MAX_USER, text);
      }
      break;
    }
    case 0x6103: {
      // A reply naming neither chip leaves the stored type as it was.
      if (std::strstr(p, "ic=gm8136")) m_nDevICType = 0;
      else if (std::strstr(p, "ic=gm8139")) m_nDevICType = 1;
      // Values missing from the list stay -1 and are stored as 255: "reso=2,1" gives 2, 1, 255.
      int a = -1, b = -1, c = -1;
      const char* reso = std::strstr(p, "reso=");
      if (reso) std::sscanf(reso + 5, "%d,%d,%d", &a, &b, &c);
      m_reso[0] = static_cast<uint8_t>(a);
      m_reso[1] = static_cast<uint8_t>(b);
      m_reso[2] = static_cast<uint8_t>(c);
      int32_t v;
      if (SE_CCgiPacket::GetInt(p, "dev_type=", &v)) m_nDeviceType = v;
      if (SE_CCgiPacket::GetInt(p, "max_chn=", &v)) m_nMaxChannel = v;
      // SetAlarmInfo uses this flag to decide whether the extended alarm fields are sent.
      if (SE_CCgiPacket::GetInt(p, "ex=", &v)) m_nExFlag = v;
      break;
    }
    case 0x6111:
      RaiseSetResult(SEP2P_MSG_SET_ALARM_IO_RESP, p);
      break;
    case 0x6112: {
      MSG_GET_UART_CTRL_RESP r;
      // The reader's result is not looked at here, so the event is raised for each 0x6112 reply;
      // the playback and push replies below work the same way.
      m_cgiPacket.UartCtrl(p, &r);
      RaiseMsg(SEP2P_MSG_GET_UART_CTRL_RESP, &r, sizeof r, run);
      break;
    }
    case 0x6113: {
      MSG_SET_UART_CTRL_RESP r;
      std::memset(&r, 0, sizeof r);
      r.result = static_cast<int8_t>(SE_CCgiPacket::GetResult(p));
      int32_t mask = 0;
      // A reply without "mask=" reports mask 0.
      SE_CCgiPacket::GetInt(p, "mask=", &mask);
      r.nMask = mask;
      RaiseMsg(SEP2P_MSG_SET_UART_CTRL_RESP, &r, sizeof r, run);
      break;
    }
    case 0x1A7: {
      MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP r;
      if (m_cgiPacket.RecDayByMonth(p, &r)) RaiseMsg(SEP2P_MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP, &r, sizeof r, run);
      break;
    }
    case 0x1A9: {
      // A reply shorter than the fixed record is dropped, because the list is completed in place
      // inside p. The returned n, not the received length, is the size handed to the client.
      if (length < static_cast<int>(sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP))) break;
      int n = sep2p::completeRecFileList(reinterpret_cast<unsigned char*>(p), length);
      RaiseMsg(SEP2P_MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP, p, static_cast<uint32_t>(n), run);
      break;
    }
    case 0x1AB: {
      MSG_START_PLAY_REC_FILE_RESP r;
      m_cgiPacket.StartPlayRecFile(p, &r);
      RaiseMsg(SEP2P_MSG_START_PLAY_REC_FILE_RESP, &r, sizeof r, run);
      break;
    }
    case 0x1AD: {
      MSG_STOP_PLAY_REC_FILE_RESP r;
      m_cgiPacket.StopPlayRecFile(p, &r);
      RaiseMsg(SEP2P_MSG_STOP_PLAY_REC_FILE_RESP, &r, sizeof r, run);
      break;
    }
    case 0x1BB:
    case 0x1BD: {
      MSG_GET_IPUSH_INFO_RESP r;
      m_cgiPacket.IPushInfo(p, &r);
      // Both codes share one record, and the event keeps the code the camera used.
      RaiseMsg(cmd, &r, sizeof r, run);
      break;
    }
    case 0x7000:
    case 0x7010:
      ProcessPassThrough(p, length);
      break;
    default:
      break;
  }
}
