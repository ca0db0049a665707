// The camera's command set: what each SEP2P_MSG_ request sends.
#include <cstdio>
#include <cstring>

#include "camera-sdk/channel/cgi_request.h"
#include "camera-sdk/channel/channel.h"
#include "camera-sdk/channel/payload_codec.h"

using sep2p::format;

namespace {
// SendMsg's callers see these three most often: the request was accepted, the argument was wrong,
// or the request could not be handed on.
constexpr int kOk = SEP2P_ERR_SUCCESS;
constexpr int kBad = SEP2P_ERR_INVALID_PARAMETER;
constexpr int kRefused = SEP2P_ERR_NOT_FOUND_OR_REFUSED;

// The sending calls report success as nonzero while SendMsg answers with SEP2P_ERR_ codes, so
// their results must pass through here. kOk means only that the request was accepted for sending,
// not that the camera carried it out.
int queued(int r) { return r ? kOk : kRefused; }
}  // namespace

// Each out pointer may be null, which skips that value. The values are whatever the replies 0x6101
// and 0x6103 last stored, so before those arrive the caller gets the members' earlier contents.
uint16_t SE_CPPPPChannel::GetProductType(int* firmVer, int* icType, uint8_t reso[7], ST_AVParameter* param) {
  if (firmVer) *firmVer = m_nP2PFirmVer;
  if (icType) *icType = m_nDevICType;
  if (reso)
    for (int i = 0; i < 7; ++i) reso[i] = m_reso[i];
  if (param) {
    param->nDeviceType = static_cast<uint8_t>(m_nDeviceType.load());
    param->nMaxChannel = static_cast<uint8_t>(m_nMaxChannel.load());
  }
  return m_cmdVersion;
}

// The three entries come from aefmt0 to aefmt2 in the login reply, and any other index gives -1.
// Entry 2 is the one the talk code uses to choose its codec.
int SE_CPPPPChannel::GetAudioFormat(int index) {
  if (index < 0 || index > 2) return -1;
  return m_aefmt[index];
}

// Builds the complete GET line with its own credentials, so it goes to PushWholeRequest and not
// through SendCgi. It returns nonzero for success and 0 when no text could be made; callers must
// translate that into an SEP2P_ERR_ code.
int SE_CPPPPChannel::CameraControl(int param, int value) {
  auto t = format("GET /camera_control.cgi?param=%d&value=%d&user=%s&pwd=%s&manuf=razarozo&", param, value,
                  m_user.c_str(), m_pwd.c_str());
  return t ? PushWholeRequest(*t) : 0;
}

// The payload is optional: without one, channel 0 is started and the request carries no
// resolution. With one, the codec and resolution are checked against the camera series before any
// state changes.
int SE_CPPPPChannel::StartVideo(void* payload, int length) {
  uint16_t type = m_cmdVersion;
  int firm = m_nP2PFirmVer;
  bool hasReso = false;
  int reso = 0, channel = 0;
  if (payload && length > 0) {
    if (length < static_cast<int>(sizeof(MSG_START_VIDEO))) return kBad;
    MSG_START_VIDEO req;
    // Copied out, so the caller's buffer need not be aligned for the record.
    std::memcpy(&req, payload, sizeof req);
    // Series M and X accept H.264 only and series L accepts MJPEG only. The unsigned cast lets one
    // comparison catch negative values too: -1 becomes 4294967295 and is refused. A type outside
    // these series skips both checks.
    if (sep2p::isSeriesM(type) || sep2p::isSeriesX(type)) {
      if (req.eVideoCodecID != AV_CODECID_VIDEO_H264) return SEP2P_ERR_CODEC_MISMATCH;
      if (static_cast<uint32_t>(req.eVideoReso) >= 255) return SEP2P_ERR_RESOLUTION_RANGE;
    } else if (sep2p::isSeriesL(type)) {
      if (req.eVideoCodecID != AV_CODECID_VIDEO_MJPEG) return SEP2P_ERR_CODEC_MISMATCH;
      if (static_cast<uint32_t>(req.eVideoReso) >= 4) return SEP2P_ERR_RESOLUTION_RANGE;
    }
    hasReso = true;
    reso = req.eVideoReso;
    channel = req.nChannel;
  }
  // Firmware 0x10011 and older on series M gets a stop before the start. StopVideo also clears
  // m_bLiveVideo, so this has to come before the flag is set below.
  if (sep2p::isSeriesM(type) && firm <= 0x10011) StopVideo(channel);
  // Mode 2 means the codec is not settled yet: VideoProcess picks H.264 or MJPEG from the first
  // frame it recognises. It is set before the request goes out, so that the first frame of the new
  // stream already finds it.
  m_videoMode = 2;
  std::optional<std::string> text =
      hasReso ? format("livestream.cgi?streamid=%d&resolution=%d&chn=%d&", 10, sep2p::mapStartVideoResolution(reso),
                       channel)
              : format("livestream.cgi?streamid=%d&chn=%d&", 10, channel);
  if (!SendCgi(*text)) return kRefused;
  // Set only once the request is accepted, because StartAudio and the start of talk refuse to work
  // without it.
  m_bLiveVideo = true;
  return kOk;
}

// The stop shares livestream.cgi with the start and differs by streamid: 16 here, 10 there. The
// result of the send is ignored, so the channel counts as stopped even when the request did not
// get out. Audio keeps its own state and is stopped separately.
int SE_CPPPPChannel::StopVideo(int channel) {
  SendCgi(*format("livestream.cgi?streamid=%d&chn=%d&", 16, channel));
  m_bLiveVideo = false;
  return kOk;
}

int SE_CPPPPChannel::StartAudio(void* payload, int length) {
  uint16_t type = m_cmdVersion;
  int channel = 0;
  if (payload && length > 0) {
    // Four bytes of codec and one byte of channel are all that is read.
    if (length < 5) return kBad;
    int32_t codec;
    std::memcpy(&codec, payload, 4);
    // Series M takes G.726 or G.711A, series X only AAC, series L only ADPCM.
    if (sep2p::isSeriesM(type) && codec != AV_CODECID_AUDIO_G726 && codec != AV_CODECID_AUDIO_G711A)
      return SEP2P_ERR_CODEC_MISMATCH;
    if (sep2p::isSeriesX(type) && codec != AV_CODECID_AUDIO_AAC) return SEP2P_ERR_CODEC_MISMATCH;
    if (sep2p::isSeriesL(type) && codec != AV_CODECID_AUDIO_ADPCM) return SEP2P_ERR_CODEC_MISMATCH;
    channel = static_cast<const uint8_t*>(payload)[4];
  }
  if (!m_bLiveVideo) return SEP2P_ERR_NO_LIVE_VIDEO;
  // A second start succeeds without sending anything, even if it names another channel. To change
  // the channel, audio must be stopped first.
  if (m_bAudioStarted) {
    std::printf("if (m_bAudioStarted == 1)\n");
    std::fflush(stdout);
    return kOk;
  }
  if (!SendCgi(*format("audiostream.cgi?streamid=1&chn=%d&", channel))) return kRefused;
  // The channel is stored before the flag is raised, because ProcessCheckUser tests the flag and
  // then uses the channel to ask for sound again after a reconnect.
  m_audioChannel = channel;
  m_bAudioStarted = 1;
  return kOk;
}

int SE_CPPPPChannel::StopAudio(int channel) {
  // The exchange tests and clears in one step, so of two simultaneous stops only one sends the
  // request. With the flag down, AudioProcess drops live sound and a new login no longer asks for
  // it.
  if (m_bAudioStarted.exchange(0)) SendCgi(*format("audiostream.cgi?streamid=16&chn=%d&", channel));
  return kOk;
}

// Sends one camera_control request for each known bit set in the mask; brightness and hue together
// give param 1, then param 9. Contrast and IR values are converted in the caller's own record,
// which is therefore changed on return.
int SE_CPPPPChannel::ApplyCameraParams(MSG_SET_CAMERA_PARAM_REQ* r) {
  uint16_t type = m_cmdVersion;
  int mask = r->nBitMaskToSet;
  // Kept before the first send, so that the 0x6012 reply can tell the client which parameters it
  // answers. The reply handler takes the mask and zeroes it, so one set raises one response.
  m_pendingParamMask = mask;
  bool all = true;
  // The call stands left of && on purpose: the other way round, the first failure would keep the
  // remaining parameters from being sent.
  auto send = [&](int param, int value) { all = CameraControl(param, value) && all; };
  if (mask & BIT_MASK_CAM_PARAM_RESOLUTION) send(0, sep2p::mapCameraParamResolution(r->nResolution));
  if (mask & BIT_MASK_CAM_PARAM_BRIGHT) send(1, r->nBright);
  if (mask & BIT_MASK_CAM_PARAM_CONTRAST) {
    if (sep2p::isSeriesM(type)) r->nContrast = sep2p::contrastToCamera(r->nContrast);
    send(2, r->nContrast);
  }
  if (mask & BIT_MASK_CAM_PARAM_HUE) send(9, r->nHue);
  if (mask & BIT_MASK_CAM_PARAM_SATURATION) send(8, r->nSaturation);
  if (mask & BIT_MASK_CAM_PARAM_OSD) send(10, r->bOSD);
  if (mask & BIT_MASK_CAM_PARAM_FLIP) send(5, r->nFlip);
  if (mask & BIT_MASK_CAM_PARAM_IRLED) {
    // Series L takes the IR value inverted: 0 or less is sent as 1, anything above 0 as 0.
    if (sep2p::isSeriesL(type)) r->nIRLed = r->nIRLed <= 0 ? 1 : 0;
    send(14, r->nIRLed);
  }
  if (mask & BIT_MASK_CAM_PARAM_MODE) send(3, r->nMode);
  return all ? kOk : kRefused;
}

// The camera answers this with the same 0x6012 as a parameter set. m_pendingDefault marks the
// answer as belonging to a reset, but the handler looks at it only when no parameter mask is
// waiting.
int SE_CPPPPChannel::ResetCameraParams() {
  m_pendingDefault = 1;
  // Series L gets its defaults one by one: brightness 128, contrast 128, flip 0. The others have a
  // single request for it, param 15.
  if (sep2p::isSeriesL(m_cmdVersion)) {
    bool all = CameraControl(1, 128);
    all = CameraControl(2, 128) && all;
    all = CameraControl(5, 0) && all;
    return all ? kOk : kRefused;
  }
  return queued(CameraControl(15, 0));
}

// Translates the SDK's pan and tilt codes into decoder_control commands. The two patrol flags
// remember what is running, since on series L the right stop command depends on it.
int SE_CPPPPChannel::PtzControl(const MSG_PTZ_CONTROL_REQ& req) {
  bool seriesL = sep2p::isSeriesL(m_cmdVersion);
  int command = 0, onestep = 0;
  {
    // The lock covers choosing the command and updating the patrol flags together; the request is
    // sent after it is released.
    std::lock_guard<std::mutex> g(m_ptzLock);
    switch (req.nCtrlCmd) {
      case SEP2P_ENUM_PTZ_STOP:
        command = 27;
        // On series L a horizontal patrol is ended with 29 and a vertical one with 27. After
        // LEFT_RIGHT has sent 28, the first stop gives 29 and clears the flag, and a second stop
        // gives 27. If both flags are up, the vertical test comes last and 27 wins.
        if (m_bHPatrol) {
          m_bHPatrol = false;
          if (seriesL) command = 29;
        }
        if (m_bVPatrol) {
          m_bVPatrol = false;
          if (seriesL) command = 27;
        }
        break;
      case SEP2P_ENUM_PTZ_DOWN: command = 2; onestep = 1; m_bHPatrol = m_bVPatrol = false; break;
      case SEP2P_ENUM_PTZ_LEFT: command = 4; onestep = 1; m_bHPatrol = m_bVPatrol = false; break;
      case SEP2P_ENUM_PTZ_RIGHT: command = 6; onestep = 1; m_bHPatrol = m_bVPatrol = false; break;
      case SEP2P_ENUM_PTZ_LEFT_RIGHT: command = 28; m_bHPatrol = true; break;
      case SEP2P_ENUM_PTZ_UP_DOWN: command = 26; m_bVPatrol = true; break;
      // Set and call commands alternate: preset 0 uses 30 and 31, preset 15 uses 60 and 61.
      // SendMsg has already refused numbers above 15.
      case SEP2P_ENUM_PTZ_PRESET_SET: command = 30 + 2 * req.nCtrlParam; break;
      case SEP2P_ENUM_PTZ_PRESET_CALL: command = 31 + 2 * req.nCtrlParam; break;
      // Codes not named above, unknown ones included, go out as a single step of command 0.
      default: command = 0; onestep = 1; m_bHPatrol = m_bVPatrol = false; break;
    }
  }
  auto t = format("GET /decoder_control.cgi?command=%d&onestep=%d&chn=%d&user=%s&pwd=%s&manuf=razarozo&", command,
                  onestep, req.nChannel, m_user.c_str(), m_pwd.c_str());
  return queued(t && PushWholeRequest(*t));
}

// Adapts the caller's record in place to the camera before the text is made, so the caller finds
// it changed. On series L the upload interval is not the caller's: it becomes 10 with snapshots to
// FTP on and 0 with them off.
int SE_CPPPPChannel::SetAlarmInfo(MSG_SET_ALARM_INFO_REQ* r) {
  uint16_t type = m_cmdVersion;
  if (sep2p::isSeriesL(type)) r->nUploadInterval = r->bSnapshotToFTPWhenAlarm != 0 ? 10 : 0;
  if (sep2p::isSeriesX(type)) r->nAudioAlarm = static_cast<uint8_t>(sep2p::audioAlarmToCamera(r->nAudioAlarm));
  // m_nExFlag comes from "ex=" in the 0x6103 reply. While it is zero, only the low byte of enable
  // and sensitivity is sent, so 0x0305 becomes 0x05, and each schedule entry gets all bits set.
  if (m_nExFlag == 0) {
    r->bMDEnable &= 0xFF;
    r->nMDSensitivity &= 0xFF;
    for (auto& s : r->nSchedule) s = -1;
  }
  auto t = sep2p::alarmText(*r);
  if (!t) return kBad;
  return queued(SendCgi(*t));
}

// Wraps a client's message as a command head, a 16-byte prefix and the payload. The head's length
// counts the prefix: 100 payload bytes give 116. SendMsg has capped the length at 4096, so the sum
// fits the 16-bit field.
int SE_CPPPPChannel::HandleUserMsg(int code, const void* payload, int length) {
  if (!m_bOnline) return kRefused;
  // Series L reboots through a CGI request, and any payload is dropped.
  if (sep2p::isSeriesL(m_cmdVersion) && code == SEP2P_MSG_REBOOT_DEVICE) return queued(SendCgi("reboot.cgi?"));
  std::vector<char> item(sizeof(SE_CMD_HEAD) + 16 + static_cast<size_t>(length), 0);
  SE_CMD_HEAD h{sep2p::kStartCode, static_cast<uint16_t>(code), static_cast<uint16_t>(length + 16), 0};
  std::memcpy(item.data(), &h, sizeof h);
  std::memcpy(item.data() + sizeof h, "razarozo", 8);
  if (length > 0) std::memcpy(item.data() + sizeof h + 16, payload, static_cast<size_t>(length));
  return queued(PushCommand(item.data(), static_cast<int>(item.size())));
}

// Checks the payload's size and hands each code to its request. The return value covers only
// acceptance; the camera's answer arrives later as an event from ProcessCommand. Several SET codes
// adjust the payload in place, so it must be writable.
int SE_CPPPPChannel::SendMsg(int code, void* payload, int length) {
  auto need = [&](int n) { return payload != nullptr && length >= n; };
  auto bytes = static_cast<uint8_t*>(payload);
  auto cgi = [&](const std::optional<std::string>& t) {
    // No text means the values could not be put into a request, which is reported as a bad
    // argument and not as a refusal.
    if (!t) return kBad;
    return queued(SendCgi(*t));
  };
  switch (code) {
    case SEP2P_MSG_GET_NVR_CHN_INFO:
      if (!need(16)) return kBad;
      return cgi(format("q_chn_info_nvr.cgi?chn=%d&", bytes[0]));
    case SEP2P_MSG_START_VIDEO:
      return StartVideo(payload, length);
    case SEP2P_MSG_STOP_VIDEO:
      // A missing payload is not an error for the stop codes; channel 0 is meant.
      return StopVideo(need(1) ? bytes[0] : 0);
    case SEP2P_MSG_START_AUDIO:
      return StartAudio(payload, length);
    case SEP2P_MSG_STOP_AUDIO:
      return StopAudio(need(1) ? bytes[0] : 0);
    case SEP2P_MSG_START_TALK:
      // Talk needs live video. The return value says nothing about the talk itself; its result
      // comes as SEP2P_MSG_START_TALK_RESP.
      if (!m_bLiveVideo) return SEP2P_ERR_NO_LIVE_VIDEO;
      StartTalk(need(1) ? bytes[0] : 0);
      return kOk;
    case SEP2P_MSG_STOP_TALK:
      StopTalk(need(1) ? bytes[0] : 0);
      return kOk;
    case SEP2P_MSG_GET_CAMERA_PARAM:
      return cgi(std::string("get_camera_params.cgi?"));
    case SEP2P_MSG_SET_CAMERA_PARAM: {
      if (!need(static_cast<int>(sizeof(MSG_SET_CAMERA_PARAM_REQ)))) return kBad;
      auto* r = static_cast<MSG_SET_CAMERA_PARAM_REQ*>(payload);
      // An empty mask would send nothing, and a stored mask of 0 means that no set is waiting for
      // its reply.
      if (r->nBitMaskToSet == 0) return kBad;
      return ApplyCameraParams(r);
    }
    case SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT:
      return ResetCameraParams();
    case SEP2P_MSG_PTZ_CONTROL: {
      if (!need(static_cast<int>(sizeof(MSG_PTZ_CONTROL_REQ)))) return kBad;
      MSG_PTZ_CONTROL_REQ req;
      std::memcpy(&req, payload, sizeof req);
      if ((req.nCtrlCmd == SEP2P_ENUM_PTZ_PRESET_SET || req.nCtrlCmd == SEP2P_ENUM_PTZ_PRESET_CALL) &&
          req.nCtrlParam > 15)
        return kBad;
      return PtzControl(req);
    }
    case SEP2P_MSG_SNAP_PICTURE:
      return cgi(std::string("snapshot.cgi?"));
    // These six queries share one request. The single reply is offered to the reader of each
    // section, so one query can raise several different responses.
    case SEP2P_MSG_GET_CURRENT_WIFI:
    case SEP2P_MSG_GET_USER_INFO:
    case SEP2P_MSG_GET_DATETIME:
    case SEP2P_MSG_GET_FTP_INFO:
    case SEP2P_MSG_GET_EMAIL_INFO:
    case SEP2P_MSG_GET_ALARM_INFO:
      return cgi(std::string("get_params.cgi?ex=1&"));
    case SEP2P_MSG_SET_CURRENT_WIFI:
      if (!need(static_cast<int>(sizeof(MSG_SET_CURRENT_WIFI_REQ)))) return kBad;
      if (length > static_cast<int>(sizeof(MSG_SET_CURRENT_WIFI_REQ))) return kRefused;
      return cgi(sep2p::wifiText(*static_cast<MSG_SET_CURRENT_WIFI_REQ*>(payload)));
    case SEP2P_MSG_GET_WIFI_LIST:
      return cgi(std::string("wifi_scan.cgi?"));
    case SEP2P_MSG_SET_USER_INFO: {
      if (!need(384)) return kBad;
      // Only the texts and the role byte are read: a 384-byte record is enough.
      MSG_SET_USER_INFO_REQ r;
      // Zeroed first so that fields beyond a short payload read as empty; the min keeps a longer
      // one from overrunning the record.
      std::memset(&r, 0, sizeof r);
      std::memcpy(&r, payload, std::min<size_t>(static_cast<size_t>(length), sizeof r));
      // chUser3 is required on each series, chUser1 on all but series X.
      if (r.chUser3[0] == 0) return kBad;
      if (!sep2p::isSeriesX(m_cmdVersion) && r.chUser1[0] == 0) return kBad;
      return cgi(sep2p::userText(r));
    }
    case SEP2P_MSG_SET_DATETIME: {
      if (!need(static_cast<int>(sizeof(MSG_SET_DATETIME_REQ)))) return kBad;
      auto* r = static_cast<MSG_SET_DATETIME_REQ*>(payload);
      // No zone lies further than 14 hours from UTC: a value beyond is a bad argument, refused
      // before its sign flips (INT32_MIN has no opposite) and with the caller's record unchanged.
      if (r->nSecTimeZone < -sep2p::kMaxTimeZoneSec || r->nSecTimeZone > sep2p::kMaxTimeZoneSec) return kBad;
      // The camera counts the offset the other way: 3600 from the caller goes out as -3600. The
      // caller's record keeps the flipped value, so it has to be filled again before it is reused.
      r->nSecTimeZone = -r->nSecTimeZone;
      return cgi(sep2p::datetimeText(*r));
    }
    case SEP2P_MSG_SET_FTP_INFO: {
      if (!need(static_cast<int>(sizeof(MSG_SET_FTP_INFO_REQ)))) return kBad;
      auto* r = static_cast<MSG_SET_FTP_INFO_REQ*>(payload);
      // A missing port becomes 21, the standard FTP port, and an empty directory becomes the root.
      if (r->nPort <= 0) r->nPort = 21;
      if (r->chDir[0] == 0) std::strcpy(r->chDir, "/");
      return cgi(sep2p::ftpText(*r));
    }
    case SEP2P_MSG_SET_EMAIL_INFO: {
      if (!need(static_cast<int>(sizeof(MSG_SET_EMAIL_INFO_REQ)))) return kBad;
      auto* r = static_cast<MSG_SET_EMAIL_INFO_REQ*>(payload);
      // 25 is the standard SMTP port.
      if (r->nSMTPPort <= 0) r->nSMTPPort = 25;
      return cgi(sep2p::mailText(*r));
    }
    case SEP2P_MSG_SET_ALARM_INFO:
      // The whole record is read (its last fields lie beyond byte 272).
      if (!need(static_cast<int>(sizeof(MSG_SET_ALARM_INFO_REQ)))) return kBad;
      return SetAlarmInfo(static_cast<MSG_SET_ALARM_INFO_REQ*>(payload));
    case SEP2P_MSG_SET_ALARM_IO:
      if (!need(24)) return kBad;
      return cgi(format("alarmio_ctrl.cgi?aout_io1=%d&", bytes[0]));
    case SEP2P_MSG_GET_UART_CTRL:
      return cgi(std::string("get_uart_ctrl.cgi?"));
    case SEP2P_MSG_SET_UART_CTRL: {
      if (!need(static_cast<int>(sizeof(MSG_SET_UART_CTRL_REQ)))) return kBad;
      auto t = sep2p::uartText(*static_cast<MSG_SET_UART_CTRL_REQ*>(payload));
      // An empty text differs from no text: it is answered as refused, while no text is a bad
      // argument.
      if (t && t->empty()) return kRefused;
      return cgi(t);
    }
    case SEP2P_MSG_GET_SDCARD_REC_PARAM:
      return cgi(std::string("get_record.cgi?"));
    case SEP2P_MSG_SET_SDCARD_REC_PARAM:
      if (!need(static_cast<int>(sizeof(MSG_SET_SDCARD_REC_PARAM_REQ)))) return kBad;
      return cgi(sep2p::recordScheduleText(*static_cast<MSG_SET_SDCARD_REC_PARAM_REQ*>(payload)));
    case SEP2P_MSG_FORMAT_SDCARD:
      return cgi(std::string("set_formatsd.cgi?"));
    case SEP2P_MSG_GET_DEVICE_VERSION:
      // Series L is asked with an explicit version argument, the others with SendCgi's default.
      if (sep2p::isSeriesL(m_cmdVersion)) return queued(SendCgi("get_devinfo.cgi?", sep2p::kVersionDeviceVersionL));
      return cgi(std::string("get_devinfo.cgi?"));
    case SEP2P_MSG_GET_REMOTE_REC_DAY_BY_MONTH: {
      if (!need(static_cast<int>(sizeof(MSG_GET_REMOTE_REC_DAY_BY_MONTH_REQ)))) return kBad;
      auto* r = static_cast<MSG_GET_REMOTE_REC_DAY_BY_MONTH_REQ*>(payload);
      return cgi(format("get_recfile_day.cgi?ym=%d&rectype=%d&", r->nYearMon, r->nRecType));
    }
    case SEP2P_MSG_GET_REMOTE_REC_FILE_BY_DAY: {
      if (!need(static_cast<int>(sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_REQ)))) return kBad;
      auto* r = static_cast<MSG_GET_REMOTE_REC_FILE_BY_DAY_REQ*>(payload);
      return cgi(format("get_recfile_list.cgi?ymd=%d&rectype=%d&bno=%d&eno=%d&", r->nYearMonDay, r->nRecType,
                        r->nBeginNoOfThisTime, r->nEndNoOfThisTime));
    }
    case SEP2P_MSG_START_PLAY_REC_FILE:
      if (!need(static_cast<int>(sizeof(MSG_START_PLAY_REC_FILE_REQ)))) return kBad;
      return cgi(sep2p::playbackStartText(*static_cast<MSG_START_PLAY_REC_FILE_REQ*>(payload)));
    case SEP2P_MSG_STOP_PLAY_REC_FILE:
      if (!need(static_cast<int>(sizeof(MSG_STOP_PLAY_REC_FILE_REQ)))) return kBad;
      return cgi(sep2p::playbackStopText(*static_cast<MSG_STOP_PLAY_REC_FILE_REQ*>(payload)));
    case SEP2P_MSG_GET_IPUSH_INFO:
      return cgi(std::string("ipush_get.cgi?"));
    case SEP2P_MSG_SET_IPUSH_INFO:
      if (!need(static_cast<int>(sizeof(MSG_SET_IPUSH_INFO_REQ)))) return kBad;
      return cgi(format("ipush_set.cgi?enable=%d&", bytes[0]));
    default:
      // Codes without a case above are passed to the camera as they are. The limit keeps the
      // length plus the 16-byte prefix within the head's 16-bit field, and a null payload is
      // accepted only when there is nothing to copy.
      if (length > 4096) return kBad;
      if (length > 0 && !payload) return kBad;
      return HandleUserMsg(code, payload, length);
  }
}
