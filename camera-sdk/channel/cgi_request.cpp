/*
 * Builds the text of the camera's CGI requests from fixed-size request records, in the form
 * "name.cgi?key=value&". Each builder first takes its string fields through fieldText, then puts
 * them and the numbers into one format call. An empty optional means the record cannot be
 * expressed, because a string holds a separator or the text exceeds kMaxCgiRequest; no shortened
 * request is returned. The small mapping functions convert settings from the record's scale to the
 * camera's and mirror conversions made when replies are read.
 */
#include "camera-sdk/channel/cgi_request.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sep2p {

namespace {
// Values are inserted without escaping, so an "&" would end the value and begin another parameter,
// and a CR or LF would break the line. Such text is refused, not altered.
bool clean(const std::string& s) { return s.find_first_of("&\r\n") == std::string::npos; }
}  // namespace

// A field may be filled to its last byte without a terminator; strnlen stops at the width in that
// case.
std::optional<std::string> fieldText(const char* field, size_t width) {
  std::string s(field, strnlen(field, width));
  if (!clean(s)) return std::nullopt;
  return s;
}

std::optional<std::string> shortText(const char* text) {
  if (!text) return std::nullopt;
  size_t n = strnlen(text, 64);
  // Up to 63 characters pass. The scan stops at 64, which is enough to tell that the text is too
  // long without reading further.
  if (n > 63) return std::nullopt;
  std::string s(text, n);
  if (!clean(s)) return std::nullopt;
  return s;
}

std::optional<std::string> format(const char* fmt, ...) {
  std::vector<char> buf(kMaxCgiRequest + 1);
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf.data(), buf.size(), fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would need, even when it had to cut it, so a larger
  // n reveals the overflow. The buffer's extra byte is for the terminator, which lets a text of
  // exactly kMaxCgiRequest characters through.
  if (n < 0 || static_cast<size_t>(n) > kMaxCgiRequest) return std::nullopt;
  return std::string(buf.data(), static_cast<size_t>(n));
}

// Not reversible, unlike mapCameraParamResolution: 2 and 3 both become 0, while 0 becomes 2 and 4
// becomes 3.
int mapStartVideoResolution(int r) {
  switch (r) {
    case 0: return 2;
    case 2:
    case 3: return 0;
    case 4: return 3;
    default: return r;
  }
}

int mapCameraParamResolution(int r) {
  // Applying the table twice gives the original value back (0 to 2 to 0, 3 to 4 to 3), so it
  // matches the switch in CameraParams. Values outside 0 to 5 pass unchanged.
  static const int table[] = {2, 1, 0, 4, 3, 5};
  return r >= 0 && r <= 5 ? table[r] : r;
}

int contrastToCamera(int v) {
  // Values up to 7 are taken as levels already and pass through, including 0 and negatives.
  if (v <= 7) return v;
  // The inverse of level * 32 + 31, with 16 added to round: 100 gives 85 / 32 = 2, the level of
  // 95. Small values such as 8 come out as 0 and are raised to 1 below.
  int level = (v - 31 + 16) / 32;  // nearest of 63, 95, ... 255
  if (level < 1) level = 1;
  if (level > 7) level = 7;
  return level;
}

int audioAlarmToCamera(int v) {
  if (v <= 0) return 0;
  int level = (v + 5) / 10;  // nearest of 10, 20, ... 100
  // Any positive value stays at least 1, so a setting of 3, which rounds to 0, does not turn into
  // off. 14 gives 1 and 15 gives 2.
  if (level < 1) level = 1;
  if (level > 10) level = 10;
  return level;
}

// Declares the checked string as an optional called name and leaves the calling function if the
// field is refused. It therefore works only where std::nullopt can be returned, cannot be the
// unbraced body of an if, and needs a member that is an array, since sizeof of a pointer would
// give the wrong width.
#define FIELD(name, rec, member)                                   \
  auto name = fieldText((rec).member, sizeof((rec).member));       \
  if (!name) return std::nullopt

std::optional<std::string> wifiText(const MSG_SET_CURRENT_WIFI_REQ& r) {
  FIELD(ssid, r, chSSID);
  FIELD(k1, r, chKey1);
  FIELD(k2, r, chKey2);
  FIELD(k3, r, chKey3);
  FIELD(k4, r, chKey4);
  FIELD(psk, r, chWPAPsk);
  // The channel goes out as the 32-bit value that begins at the channel byte.
  int32_t channel;
  std::memcpy(&channel, &r.nChannel, sizeof channel);
  // The arguments follow the order of the text, not of the record. A new parameter has to be added
  // at the same position in both.
  return format(
      "set_wifi.cgi?enable=%d&ssid=%s&encrypt=%d&defkey=%d&key1=%s&key2=%s&key3=%s&key4=%s&authtype=%d&"
      "keyformat=%d&key1_bits=%d&key2_bits=%d&key3_bits=%d&key4_bits=%d&channel=%d&mode=%d&wpa_psk=%s&",
      r.bEnable, ssid->c_str(), r.nEncrypt, r.nDefkey, k1->c_str(), k2->c_str(), k3->c_str(), k4->c_str(),
      r.nAuthtype, r.nKeyFormat, r.nKey1_bits, r.nKey2_bits, r.nKey3_bits, r.nKey4_bits, channel, r.nMode,
      psk->c_str());
}

std::optional<std::string> userText(const MSG_SET_USER_INFO_REQ& r) {
  FIELD(u1, r, chUser1);
  FIELD(u2, r, chUser2);
  FIELD(u3, r, chUser3);
  FIELD(p1, r, chPwd1);
  FIELD(p2, r, chPwd2);
  FIELD(p3, r, chPwd3);
  // All three names come before the three passwords. Empty fields are sent too, as "user2=&".
  return format("set_users.cgi?user1=%s&user2=%s&user3=%s&pwd1=%s&pwd2=%s&pwd3=%s&", u1->c_str(), u2->c_str(),
                u3->c_str(), p1->c_str(), p2->c_str(), p3->c_str());
}

std::optional<std::string> datetimeText(const MSG_SET_DATETIME_REQ& r) {
  FIELD(ntp, r, chNTPServer);
  // Zero means that no clock time is given: the "now" parameter is then left out entirely, so that
  // the camera is not told to set time 0.
  if (r.nSecToNow != 0)
    return format("set_datetime.cgi?now=%d&tz=%d&ntp_enable=%d&ntp_svr=%s&tz_index=%d&", r.nSecToNow,
                  r.nSecTimeZone, r.bEnableNTP, ntp->c_str(), r.nIndexTimeZoneTable);
  return format("set_datetime.cgi?tz=%d&ntp_enable=%d&ntp_svr=%s&tz_index=%d&", r.nSecTimeZone, r.bEnableNTP,
                ntp->c_str(), r.nIndexTimeZoneTable);
}

std::optional<std::string> ftpText(const MSG_SET_FTP_INFO_REQ& r) {
  FIELD(svr, r, chFTPSvr);
  FIELD(user, r, chUser);
  FIELD(pwd, r, chPwd);
  FIELD(dir, r, chDir);
  return format("set_ftp.cgi?svr=%s&port=%d&user=%s&pwd=%s&mode=%d&dir=%s&interval=%d&", svr->c_str(), r.nPort,
                user->c_str(), pwd->c_str(), r.nMode, dir->c_str(), r.nUploadInterval);
}

std::optional<std::string> mailText(const MSG_SET_EMAIL_INFO_REQ& r) {
  FIELD(svr, r, chSMTPSvr);
  FIELD(user, r, chUser);
  FIELD(pwd, r, chPwd);
  FIELD(sender, r, chSender);
  FIELD(r1, r, chReceiver1);
  FIELD(r2, r, chReceiver2);
  FIELD(r3, r, chReceiver3);
  FIELD(r4, r, chReceiver4);
  FIELD(subject, r, chSubject);
  FIELD(text, r, chText);
  return format(
      "set_mail.cgi?svr=%s&user=%s&pwd=%s&sender=%s&receiver1=%s&receiver2=%s&receiver3=%s&receiver4=%s&"
      "subject=%s&port=%d&ssl=%d&text=%s&",
      svr->c_str(), user->c_str(), pwd->c_str(), sender->c_str(), r1->c_str(), r2->c_str(), r3->c_str(),
      r4->c_str(), subject->c_str(), r.nSMTPPort, r.nSSLAuth, text->c_str());
}

std::optional<std::string> alarmText(const MSG_SET_ALARM_INFO_REQ& r) {
  FIELD(name, r, chMDName);
  // The reverse of what AlarmInfo does: area 1 is gathered from element 1 of each of the four
  // arrays. The piece has no closing "&", which the outer format supplies.
  auto md = format("md0=%d-%d-%d-%d&md1=%d-%d-%d-%d&md2=%d-%d-%d-%d&md3=%d-%d-%d-%d", r.nMDArea1[0], r.nMDArea2[0],
                   r.nMDArea3[0], r.nMDArea4[0], r.nMDArea1[1], r.nMDArea2[1], r.nMDArea3[1], r.nMDArea4[1],
                   r.nMDArea1[2], r.nMDArea2[2], r.nMDArea3[2], r.nMDArea4[2], r.nMDArea1[3], r.nMDArea2[3],
                   r.nMDArea3[3], r.nMDArea4[3]);
  if (!md) return std::nullopt;
  // The schedule switch is derived: it is on as soon as motion or input alarm is on.
  int scheduleEnable = (r.bMDEnable > 0 || r.bInputAlarm > 0) ? 1 : 0;
  const int32_t* s = r.nSchedule;
  return format(
      "set_alarm.cgi?ex=1&motion_armed=%d&motion_sensitivity=%d&input_armed=%d&ioin_level=%d&preset=%d&"
      "iolinkage=%d&ioout_level=%d&mail=%d&record=%d&alarm_snapshot=%d&alarm_ftpsnapshot=%d&alarm_ftprecord=%d&"
      "upload_interval=%d&schedule_enable=%d&aalarm=%d&md_name=%s&%s&time_ioout=%d&spk_alarm=%d&time_spk=%d&"
      "trig_type=%d&is_atemp=%d&is_ahumi=%d&temp_min=%d&temp_max=%d&humi_min=%d&humi_max=%d&"
      "schedule_sun_0=%d&schedule_sun_1=%d&schedule_sun_2=%d&schedule_mon_0=%d&schedule_mon_1=%d&"
      "schedule_mon_2=%d&schedule_tue_0=%d&schedule_tue_1=%d&schedule_tue_2=%d&schedule_wed_0=%d&"
      "schedule_wed_1=%d&schedule_wed_2=%d&schedule_thu_0=%d&schedule_thu_1=%d&schedule_thu_2=%d&"
      "schedule_fri_0=%d&schedule_fri_1=%d&schedule_fri_2=%d&schedule_sat_0=%d&schedule_sat_1=%d&"
      "schedule_sat_2=%d&",
      r.bMDEnable, r.nMDSensitivity, r.bInputAlarm, r.nInputAlarmMode, r.nPresetbitWhenAlarm, r.bIOLinkageWhenAlarm,
      r.nIOOutLevel, r.bMailWhenAlarm, r.bRecordToSDWhenAlarm, r.bSnapshotToSDWhenAlarm, r.bSnapshotToFTPWhenAlarm,
      r.bRecordToFTPWhenAlarm, r.nUploadInterval, scheduleEnable, r.nAudioAlarm, name->c_str(), md->c_str(),
      r.nTimeIOOut, r.bSpeakerAlarm, r.nTimeSpeaker, r.nTriggerType, r.bTempAlarm, r.bHumiAlarm, r.nTempMin,
      r.nTempMax, r.nHumiMin, r.nHumiMax, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11],
      s[12], s[13], s[14], s[15], s[16], s[17], s[18], s[19], s[20]);
}

std::optional<std::string> recordScheduleText(const MSG_SET_SDCARD_REC_PARAM_REQ& r) {
  // Slots run three to a day from Sunday, so s[4] is schedule_mon_1, as SdcardRecParam stores it.
  const int32_t* s = r.nSchedule;
  auto t = format(
      "set_recordsch.cgi?record_cover=%d&record_timer=%d&time_schedule_enable=%d&schedule_sun_0=%d&"
      "schedule_sun_1=%d&schedule_sun_2=%d&schedule_mon_0=%d&schedule_mon_1=%d&schedule_mon_2=%d&"
      "schedule_tue_0=%d&schedule_tue_1=%d&schedule_tue_2=%d&schedule_wed_0=%d&schedule_wed_1=%d&"
      "schedule_wed_2=%d&schedule_thu_0=%d&schedule_thu_1=%d&schedule_thu_2=%d&schedule_fri_0=%d&"
      "schedule_fri_1=%d&schedule_fri_2=%d&schedule_sat_0=%d&schedule_sat_1=%d&schedule_sat_2=%d",
      r.bRecordCoverInSDCard, r.nRecordTimeLen, r.bRecordTime, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8],
      s[9], s[10], s[11], s[12], s[13], s[14], s[15], s[16], s[17], s[18], s[19], s[20]);
  if (!t) return std::nullopt;
  return *t + "&";
}

std::optional<std::string> uartText(const MSG_SET_UART_CTRL_REQ& r) {
  // An empty text, as opposed to an empty optional, says that there is nothing to send.
  if (r.nMask == 0) return std::string();
  FIELD(server, r, uart_server);
  std::string t = "set_uart_ctrl.cgi?";
  if (r.nMask & 1) {
    t += "cmd=setuartalarmattr&";
    for (int i = 0; i < 24; ++i)
      if (r.ua_enable[i] == 0 || r.ua_enable[i] == 1) {
        // Only the first slot holding 0 or 1 is sent, as one command carries one index; other
        // values mark slots to pass over. If slot 5 is the first such slot and holds 1, the text
        // is "-ua_index=5&-ua_enable=1&".
        t += *format("-ua_index=%d&-ua_enable=%d&", i, r.ua_enable[i]);
        break;
      }
  }
  // Server and port belong to the same command. With bits 2 and 4 set the port joins the server's
  // command; with bit 4 alone the port has to open the command itself.
  if (r.nMask & 2) {
    t += "cmd=setuartalarmserverattr&-uart_server=" + *server + "&";
    if (r.nMask & 4) t += *format("-uart_port=%d&", r.uart_port);
  } else if (r.nMask & 4) {
    t += *format("cmd=setuartalarmserverattr&-uart_port=%d&", r.uart_port);
  }
  t += *format("mask=%d&", r.nMask);
  // The text is put together piece by piece, so the limit that format applies to each piece must
  // be checked again for the whole.
  if (t.size() > kMaxCgiRequest) return std::nullopt;
  return t;
}

std::optional<std::string> playbackStartText(const MSG_START_PLAY_REC_FILE_REQ& r) {
  FIELD(path, r, chFilePath);
  return format("playback.cgi?cmd=start&bpos=%d&fpath=%s&onlyi=%d&", r.nBeginPos, path->c_str(), r.bOnlyPlayIFrame);
}

std::optional<std::string> playbackStopText(const MSG_STOP_PLAY_REC_FILE_REQ& r) {
  FIELD(path, r, chFilePath);
  return format("playback.cgi?cmd=stop&fpath=%s&", path->c_str());
}

}  // namespace sep2p
