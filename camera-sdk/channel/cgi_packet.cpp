/*
 * Turns the camera's key=value reply text into fixed-size records, and fills in missing time
 * lengths in binary record-file lists. The fillers share one scheme: zero the record, then search
 * the whole text for one key after another, so a missing key normally leaves its field at zero.
 * Numbers pass through scanInt and quoted strings through GetText. Where a reply has required
 * keys, one flag gathers whether they were all found, while optional keys are read without
 * touching it. Some values are then recoded from the camera's scale to the record's. No state is
 * kept between calls.
 */
#include "camera-sdk/channel/cgi_packet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera-sdk/channel/cgi_request.h"
#include "camera-sdk/channel/payload_codec.h"

namespace {

// Longer values are refused, not cut. A buffer that must hold any accepted value needs one byte
// more for the terminator, hence the 129-byte buffers in DeviceVersion.
constexpr size_t kMaxTextValue = 128;

// strtol-based "%d": optional blanks, sign, digits; saturates to int32 range instead of
// overflowing.
bool scanInt(const char* p, int32_t* out) {
  while (*p == ' ' || *p == '\t') ++p;
  // The look-ahead is needed because strtoll returns 0 for text without digits, which could not be
  // told from a real 0. It also keeps strtoll from skipping a line break: for "key=" followed by a
  // newline and "5", the newline is no digit, so the scan fails and does not take a number from
  // the next line.
  const char* q = p;
  if (*q == '-' || *q == '+') ++q;
  if (*q < '0' || *q > '9') return false;
  long long v = std::strtoll(p, nullptr, 10);
  // strtoll itself stops at the long long limits, so even a longer digit string arrives here as a
  // huge value and ends at the int32 bound: 3000000000 becomes 2147483647.
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = static_cast<int32_t>(v);
  return true;
}

// GetInt for record fields that are not int32_t. The value is read at full int32 width and then
// cast, so only what fits T survives. Unlike GetInt it does not test its pointers: text must not
// be null, which makes that a precondition of the fillers that use it.
template <typename T>
bool getNum(const char* text, const char* key, T* dst) {
  int32_t v = 0;
  const char* p = std::strstr(text, key);
  if (!p) return false;
  // The field is written only after a successful scan, so a key with nothing readable behind it
  // keeps the zero from the filler's memset, yet still counts as found.
  if (scanInt(p + std::strlen(key), &v)) *dst = static_cast<T>(v);
  return true;
}

}  // namespace

bool SE_CCgiPacket::GetInt(const char* text, const char* key, int32_t* dst) {
  if (!text || !key) return false;
  // A plain substring search: a key also matches at the end of a longer name, as "user=" would
  // inside "ftp_user=". Before adding a key, check which longer names in the same reply end with
  // it and may come earlier.
  const char* p = std::strstr(text, key);
  if (!p) return false;
  int32_t v;
  if (scanInt(p + std::strlen(key), &v)) *dst = v;
  return true;
}

bool SE_CCgiPacket::GetText(const char* text, const char* key, char* dst, size_t width) {
  if (!text || !key || !dst || width == 0) return false;
  // The opening quote is part of the pattern, so an unquoted value is not found at all, and the
  // character after the match is the first of the value.
  std::string pat = std::string(key) + "\"";
  const char* p = std::strstr(text, pat.c_str());
  if (!p) return false;
  p += pat.size();
  const char* end = std::strchr(p, '"');
  // Without a closing quote the value may have been cut off in transit, so nothing is copied. On
  // every false return dst stays as it was.
  if (!end) return false;
  size_t n = static_cast<size_t>(end - p);
  // Tested before the cut to width: a value of 129 characters fails even if dst is large, while
  // 100 characters into a 32-byte field succeed and store the first 31. An empty pair of quotes is
  // a success with an empty string.
  if (n > kMaxTextValue) return false;
  if (n > width - 1) n = width - 1;
  std::memcpy(dst, p, n);
  dst[n] = 0;
  return true;
}

int SE_CCgiPacket::GetResult(const char* text) {
  if (!text) return 2;
  const char* p = std::strstr(text, "result=");
  if (!p) return 2;
  int32_t v;
  // The 7 is the length of "result=". A key without a number counts as refused, so a garbled
  // answer is not mistaken for success.
  if (!scanInt(p + 7, &v)) return 1;
  return v == 0 ? 0 : 1;
}

// Refuses the reply only when it carries a non-zero result. A missing "result=" is accepted, and
// so are missing settings, which stay zero.
bool SE_CCgiPacket::CameraParams(const char* text, uint16_t type, MSG_GET_CAMERA_PARAM_RESP* out) {
  std::memset(out, 0, sizeof *out);
  int32_t result = 0;
  if (GetInt(text, "result=", &result) && result != 0) return false;
  int32_t v = 0;
  // Swaps 0 with 2 and 3 with 4 and passes other values through. mapCameraParamResolution holds
  // the same exchange for the way out, so the two must be changed together.
  if (GetInt(text, "resolution=", &v)) {
    switch (v) {
      case 0: v = 2; break;
      case 2: v = 0; break;
      case 3: v = 4; break;
      case 4: v = 3; break;
      default: break;
    }
    out->nResolution = v;
  }
  GetInt(text, "vbright=", &out->nBright);
  // On series M the camera's levels 1 to 7 are spread over the record's scale: 1 gives 63, 4 gives
  // 159 and 7 gives 255. Zero and values above 7 are left alone. contrastToCamera is the way back.
  if (GetInt(text, "vcontrast=", &out->nContrast) && sep2p::isSeriesM(type) && out->nContrast >= 1 &&
      out->nContrast <= 7)
    out->nContrast = out->nContrast * 32 + 31;
  GetInt(text, "vhue=", &out->nHue);
  GetInt(text, "vsaturation=", &out->nSaturation);
  int32_t osd = 0, osdn = 0;
  if (GetInt(text, "OSDEnable=", &osd)) out->bOSD = osd;
  // Both switches share one field: OSDEnable in the low byte, OSDNEnable from bit 8 up. With both
  // at 1 the field holds 1 + 256 = 257. The shift is done unsigned because shifting a large or
  // negative int could overflow.
  if (GetInt(text, "OSDNEnable=", &osdn)) out->bOSD |= static_cast<int32_t>(static_cast<uint32_t>(osdn) << 8);
  int32_t mode = 0;
  // The field becomes a two-way choice: 60 gives 1, any other number gives 0.
  if (GetInt(text, "mode=", &mode)) out->nMode = mode == 60 ? 1 : 0;
  GetInt(text, "flip=", &out->nFlip);
  getNum(text, "irled=", &out->nIRLed);
  return true;
}

// All keys are required. Each getter stands to the left of "&& ok" so that it still runs after an
// earlier failure; swapping the operands would stop the filling at the first missing key. A key
// slot sent as empty quotes counts as present.
bool SE_CCgiPacket::CurrentWifi(const char* text, MSG_GET_CURRENT_WIFI_RESP* out) {
  std::memset(out, 0, sizeof *out);
  bool ok = GetInt(text, "wifi_enable=", &out->bEnable);
  ok = GetText(text, "wifi_ssid=", out->chSSID, sizeof out->chSSID) && ok;
  ok = GetInt(text, "wifi_mode=", &out->nMode) && ok;
  ok = GetInt(text, "wifi_authtype=", &out->nAuthtype) && ok;
  ok = GetInt(text, "wifi_encrypt=", &out->nEncrypt) && ok;
  ok = GetInt(text, "wifi_keyformat=", &out->nKeyFormat) && ok;
  ok = GetInt(text, "wifi_defkey=", &out->nDefkey) && ok;
  ok = GetText(text, "wifi_key1=", out->chKey1, sizeof out->chKey1) && ok;
  ok = GetText(text, "wifi_key2=", out->chKey2, sizeof out->chKey2) && ok;
  ok = GetText(text, "wifi_key3=", out->chKey3, sizeof out->chKey3) && ok;
  ok = GetText(text, "wifi_key4=", out->chKey4, sizeof out->chKey4) && ok;
  ok = GetInt(text, "wifi_key1_bits=", &out->nKey1_bits) && ok;
  ok = GetInt(text, "wifi_key2_bits=", &out->nKey2_bits) && ok;
  ok = GetInt(text, "wifi_key3_bits=", &out->nKey3_bits) && ok;
  ok = GetInt(text, "wifi_key4_bits=", &out->nKey4_bits) && ok;
  ok = GetText(text, "wifi_wpa_psk=", out->chWPAPsk, sizeof out->chWPAPsk) && ok;
  return ok;
}

bool SE_CCgiPacket::WifiList(const char* text, MSG_GET_WIFI_LIST_RESP* out) {
  std::memset(out, 0, sizeof *out);
  int32_t count = 0;
  // A list without a count, or with none to show, is reported as failure, so a true return means
  // at least one entry.
  if (!GetInt(text, "ap_number=", &count) || count <= 0) return false;
  // The camera's number is not bounded by the record, so it is cut to the size of the wifi array
  // before it drives the loop.
  if (count > SEP2P_MAX_WIFI_ENTRIES) count = SEP2P_MAX_WIFI_ENTRIES;
  out->nResultCount = count;
  char key[48];
  for (int i = 0; i < count; ++i) {
    SEP2P_RESULT_WIFI_INFO& e = out->wifi[i];
    // Keys are compared literally, including the blank before "=" in this one. The results of the
    // getters are ignored here: an entry with a missing part keeps zeros there and the list is
    // still delivered.
    std::snprintf(key, sizeof key, "ap_ssid[%d] =", i);
    GetText(text, key, e.chSSID, sizeof e.chSSID);
    std::snprintf(key, sizeof key, "ap_mac[%d]=", i);
    GetText(text, key, e.chMAC, sizeof e.chMAC);
    std::snprintf(key, sizeof key, "ap_security[%d]=", i);
    GetInt(text, key, &e.nSecurity);
    std::snprintf(key, sizeof key, "ap_dbm0[%d]=", i);
    GetText(text, key, e.chDbm0, sizeof e.chDbm0);
    std::snprintf(key, sizeof key, "ap_dbm1[%d]=", i);
    GetText(text, key, e.chDbm1, sizeof e.chDbm1);
    std::snprintf(key, sizeof key, "ap_mode[%d]=", i);
    GetInt(text, key, &e.nMode);
    std::snprintf(key, sizeof key, "ap_channel[%d]=", i);
    GetInt(text, key, &e.nChannel);
  }
  return true;
}

bool SE_CCgiPacket::UserInfo(const char* text, MSG_GET_USER_INFO_RESP* out) {
  std::memset(out, 0, sizeof *out);
  bool ok = GetText(text, "user1_name=", out->chUser1, sizeof out->chUser1);
  ok = GetText(text, "user1_pwd=", out->chPwd1, sizeof out->chPwd1) && ok;
  ok = GetText(text, "user2_name=", out->chUser2, sizeof out->chUser2) && ok;
  ok = GetText(text, "user2_pwd=", out->chPwd2, sizeof out->chPwd2) && ok;
  ok = GetText(text, "user3_name=", out->chUser3, sizeof out->chUser3) && ok;
  ok = GetText(text, "user3_pwd=", out->chPwd3, sizeof out->chPwd3) && ok;
  // Optional: its absence leaves 0 and does not fail the reply, unlike the names and passwords
  // above.
  getNum(text, "cur_uroleid=", &out->nCurUserRoleID);
  return ok;
}

bool SE_CCgiPacket::Datetime(const char* text, MSG_GET_DATETIME_RESP* out) {
  std::memset(out, 0, sizeof *out);
  GetInt(text, "now=", &out->nSecToNow);
  // Zones lie within 14 hours of UTC; a larger value is bounded first, so that flipping its sign
  // cannot overflow (the reader saturates huge numbers to INT32_MIN).
  if (GetInt(text, "tz=", &out->nSecTimeZone))
    out->nSecTimeZone = -std::clamp(out->nSecTimeZone, -sep2p::kMaxTimeZoneSec, sep2p::kMaxTimeZoneSec);
  GetInt(text, "ntp_enable=", &out->bEnableNTP);
  GetText(text, "ntp_svr=", out->chNTPServer, sizeof out->chNTPServer);
  // Set after the memset and before the read, so that a reply without tz_index yields -1 instead
  // of index 0.
  out->nIndexTimeZoneTable = -1;
  GetInt(text, "tz_index=", &out->nIndexTimeZoneTable);
  return true;
}

// All seven keys are required, and a string longer than GetText accepts makes the whole reply
// fail, just as a missing one does.
bool SE_CCgiPacket::FtpInfo(const char* text, MSG_GET_FTP_INFO_RESP* out) {
  std::memset(out, 0, sizeof *out);
  bool ok = GetText(text, "ftp_svr=", out->chFTPSvr, sizeof out->chFTPSvr);
  ok = GetText(text, "ftp_user=", out->chUser, sizeof out->chUser) && ok;
  ok = GetText(text, "ftp_pwd=", out->chPwd, sizeof out->chPwd) && ok;
  ok = GetText(text, "ftp_dir=", out->chDir, sizeof out->chDir) && ok;
  ok = GetInt(text, "ftp_port=", &out->nPort) && ok;
  ok = GetInt(text, "ftp_mode=", &out->nMode) && ok;
  ok = GetInt(text, "ftp_upload_interval=", &out->nUploadInterval) && ok;
  return ok;
}

bool SE_CCgiPacket::EmailInfo(const char* text, MSG_GET_EMAIL_INFO_RESP* out) {
  std::memset(out, 0, sizeof *out);
  bool ok = GetText(text, "mail_svr=", out->chSMTPSvr, sizeof out->chSMTPSvr);
  ok = GetText(text, "mail_user=", out->chUser, sizeof out->chUser) && ok;
  ok = GetText(text, "mail_pwd=", out->chPwd, sizeof out->chPwd) && ok;
  ok = GetText(text, "mail_sender=", out->chSender, sizeof out->chSender) && ok;
  ok = GetText(text, "mail_receiver1=", out->chReceiver1, sizeof out->chReceiver1) && ok;
  ok = GetText(text, "mail_receiver2=", out->chReceiver2, sizeof out->chReceiver2) && ok;
  ok = GetText(text, "mail_receiver3=", out->chReceiver3, sizeof out->chReceiver3) && ok;
  ok = GetText(text, "mail_receiver4=", out->chReceiver4, sizeof out->chReceiver4) && ok;
  // Subject and body text do not enter the flag, so a reply without them, or with one too long for
  // GetText, still succeeds with an empty field.
  GetText(text, "subject=", out->chSubject, sizeof out->chSubject);
  ok = GetInt(text, "mail_port=", &out->nSMTPPort) && ok;
  ok = GetInt(text, "mailssl=", &out->nSSLAuth) && ok;
  GetText(text, "text=", out->chText, sizeof out->chText);
  return ok;
}

// Reads the required switches and the schedule into ok, then the optional extras, and only at the
// end applies the rules of particular product series. A false return still leaves a partly filled
// record, without those last adjustments.
bool SE_CCgiPacket::AlarmInfo(const char* text, uint16_t type, MSG_GET_ALARM_INFO_RESP* out) {
  std::memset(out, 0, sizeof *out);
  bool ok = GetInt(text, "alarm_motion_armed=", &out->bMDEnable);
  ok = GetInt(text, "alarm_motion_sensitivity=", &out->nMDSensitivity) && ok;
  ok = GetInt(text, "alarm_input_armed=", &out->bInputAlarm) && ok;
  ok = GetInt(text, "alarm_ioin_level=", &out->nInputAlarmMode) && ok;
  ok = GetInt(text, "alarm_iolinkage=", &out->bIOLinkageWhenAlarm) && ok;
  ok = GetInt(text, "alarm_ioout_level=", &out->nIOOutLevel) && ok;
  ok = GetInt(text, "alarm_presetsit=", &out->nPresetbitWhenAlarm) && ok;
  ok = GetInt(text, "alarm_mail=", &out->bMailWhenAlarm) && ok;
  ok = GetInt(text, "alarm_snapshot=", &out->bSnapshotToSDWhenAlarm) && ok;
  ok = GetInt(text, "alarm_record=", &out->bRecordToSDWhenAlarm) && ok;
  // The two FTP switches are optional. On series L the snapshot one is replaced further down in
  // any case.
  GetInt(text, "alarm_ftpsnapshot=", &out->bSnapshotToFTPWhenAlarm);
  GetInt(text, "alarm_ftprecord=", &out->bRecordToFTPWhenAlarm);
  ok = GetInt(text, "alarm_upload_interval=", &out->nUploadInterval) && ok;
  ok = GetInt(text, "alarm_schedule_enable=", &out->bScheduleEnable) && ok;
  static const char* days[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  char key[48];
  for (int d = 0; d < 7; ++d)
    for (int k = 0; k < 3; ++k) {
      std::snprintf(key, sizeof key, "alarm_schedule_%s_%d=", days[d], k);
      // Three slots a day, Sunday first: day d, part k lands at d * 3 + k, so "mon_1" goes to 1 *
      // 3 + 1 = 4. alarmText writes the 21 values in the same order.
      ok = GetInt(text, key, &out->nSchedule[d * 3 + k]) && ok;
    }
  getNum(text, "aalarm=", &out->nAudioAlarm);
  getNum(text, "time_ioout=", &out->nTimeIOOut);
  getNum(text, "spk_alarm=", &out->bSpeakerAlarm);
  getNum(text, "time_spk=", &out->nTimeSpeaker);
  GetText(text, "md_name=", out->chMDName, sizeof out->chMDName);
  // Every area is searched from "md0=" onward, so without it no area is read, and md1 to md3 count
  // only if they follow it.
  const char* md = std::strstr(text, "md0=");
  if (md) {
    for (int a = 0; a < 4; ++a) {
      char k[16];
      std::snprintf(k, sizeof k, "md%d=", a);
      const char* p = std::strstr(md, k);
      if (!p) continue;
      int v[4] = {0, 0, 0, 0};
      // One readable number is enough; parts that do not follow stay 0, so "10-20" gives 10, 20,
      // 0, 0. The storage is turned round: the numbers of area a go to element a of four separate
      // arrays, so md2=1-2-3-4 sets nMDArea1[2] to 1 and nMDArea4[2] to 4.
      if (std::sscanf(p + std::strlen(k), "%d-%d-%d-%d", &v[0], &v[1], &v[2], &v[3]) >= 1) {
        out->nMDArea1[a] = v[0];
        out->nMDArea2[a] = v[1];
        out->nMDArea3[a] = v[2];
        out->nMDArea4[a] = v[3];
      }
    }
  }
  getNum(text, "trig_type=", &out->nTriggerType);
  getNum(text, "is_atemp=", &out->bTempAlarm);
  getNum(text, "is_ahumi=", &out->bHumiAlarm);
  getNum(text, "temp_min=", &out->nTempMin);
  getNum(text, "temp_max=", &out->nTempMax);
  getNum(text, "humi_min=", &out->nHumiMin);
  getNum(text, "humi_max=", &out->nHumiMax);
  if (!ok) return false;
  // For series L the FTP snapshot switch follows from the upload interval: any non-zero interval
  // means on. This overrides whatever alarm_ftpsnapshot said, so it must come after that read.
  if (sep2p::isSeriesL(type)) out->bSnapshotToFTPWhenAlarm = out->nUploadInterval != 0 ? 1 : 0;
  // Series X reports the level in steps of one and the record holds tens: 5 becomes 50.
  // audioAlarmToCamera converts back.
  if (sep2p::isSeriesX(type)) out->nAudioAlarm = static_cast<uint8_t>(out->nAudioAlarm * 10);
  return true;
}

// All keys are required, including the 21 schedule slots, which use the same day * 3 + part layout
// as in AlarmInfo.
bool SE_CCgiPacket::SdcardRecParam(const char* text, MSG_GET_SDCARD_REC_PARAM_RESP* out) {
  std::memset(out, 0, sizeof *out);
  bool ok = GetInt(text, "record_cover_enable=", &out->bRecordCoverInSDCard);
  ok = GetInt(text, "record_timer=", &out->nRecordTimeLen) && ok;
  ok = GetInt(text, "record_size=", &out->nRecordSize) && ok;
  ok = GetInt(text, "record_time_enable=", &out->bRecordTime) && ok;
  static const char* days[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  char key[48];
  for (int d = 0; d < 7; ++d)
    for (int k = 0; k < 3; ++k) {
      std::snprintf(key, sizeof key, "record_schedule_%s_%d=", days[d], k);
      ok = GetInt(text, key, &out->nSchedule[d * 3 + k]) && ok;
    }
  ok = GetInt(text, "record_sd_status=", &out->nSDCardStatus) && ok;
  ok = GetInt(text, "sdtotal=", &out->nSDTotalSpace) && ok;
  ok = GetInt(text, "sdfree=", &out->nSDFreeSpace) && ok;
  return ok;
}

// Builds a short terminated string: the memset leaves at least two zero bytes behind the letter
// and digit. Series L gets its letter alone, whatever the type number holds.
void SE_CCgiPacket::ProductSeries(uint16_t type, char series[4]) {
  std::memset(series, 0, 4);
  if (sep2p::isSeriesL(type)) {
    series[0] = 'L';
    return;
  }
  series[0] = static_cast<char>(type >> 8);
  uint8_t lo = static_cast<uint8_t>(type & 0xFF);
  // A low byte of 0 to 9 is a number and becomes a digit; a higher one is taken as a character
  // code. Type 0x4D01 gives "M1", type 0x4D41 gives "MA".
  series[1] = lo <= 9 ? static_cast<char>('0' + lo) : static_cast<char>(lo);
}

namespace {
// Splits text at '|' into at most three parts of at most `width` characters.
int splitBar(const char* text, std::string parts[3], size_t width) {
  int n = 0;
  const char* p = text;
  // Empty parts between bars count, but a trailing bar adds none: "a||b" gives three parts, "a|"
  // gives one, and empty text gives 0. In "a|b|c|d" the fourth is dropped. The caller compares
  // these counts.
  while (*p && n < 3) {
    const char* bar = std::strchr(p, '|');
    size_t len = bar ? static_cast<size_t>(bar - p) : std::strlen(p);
    parts[n++] = std::string(p, std::min(len, width));
    if (!bar) break;
    p = bar + 1;
  }
  return n;
}
}  // namespace

// The seven version and vendor strings are required and are checked before anything else is
// derived, so on failure product_series and firmVer are not touched. The push settings that follow
// are optional and cannot fail the reply.
bool SE_CCgiPacket::DeviceVersion(const char* text, uint16_t type, MSG_GET_DEVICE_VERSION_RESP* out, int* firmVer) {
  std::memset(out, 0, sizeof *out);
  bool ok = GetText(text, "p2papi_ver=", out->chP2papi_ver, sizeof out->chP2papi_ver);
  ok = GetText(text, "fwp2p_app_ver=", out->chFwp2p_app_ver, sizeof out->chFwp2p_app_ver) && ok;
  ok = GetText(text, "fwp2p_app_buildtime=", out->chFwp2p_app_buildtime, sizeof out->chFwp2p_app_buildtime) && ok;
  ok = GetText(text, "fwddns_app_ver=", out->chFwddns_app_ver, sizeof out->chFwddns_app_ver) && ok;
  ok = GetText(text, "fwhard_ver=", out->chFwhard_ver, sizeof out->chFwhard_ver) && ok;
  ok = GetText(text, "vendor=", out->chVendor, sizeof out->chVendor) && ok;
  ok = GetText(text, "product=", out->chProduct, sizeof out->chProduct) && ok;
  if (!ok) return false;
  ProductSeries(type, out->product_series);
  char imn[129] = {0};
  if (GetText(text, "imn_info=", imn, sizeof imn)) {
    int a = 0, b = 0;
    int n = std::sscanf(imn, "%d|%d", &a, &b);
    // sscanf's count tells which numbers were really there: "3|1" sets both fields, "3" only the
    // first.
    if (n >= 1) out->imn_ver_of_device = a;
    if (n >= 2) out->is_push_function = static_cast<int8_t>(b);
  }
  char serv[129] = {0}, port[129] = {0};
  if (GetText(text, "imn_serv=", serv, sizeof serv)) {
    std::string hosts[3], ports[3];
    int nh = splitBar(serv, hosts, 25);
    bool hasPort = GetText(text, "imn_port=", port, sizeof port);
    // The -1 can never equal a host count, and splitBar returns at least 0.
    int np = hasPort ? splitBar(port, ports, 5) : -1;
    // Hosts and ports are paired by position, so the list is built only if both have the same
    // number of parts. "a.b|c.d" with "80|81" gives "a.b:80|c.d:81|"; with a single port the field
    // stays empty.
    if (hasPort && nh == np) {
      std::string list;
      for (int i = 0; i < nh; ++i) list += hosts[i] + ":" + ports[i] + "|";
      // 3 x (25 + 1 + 5 + 1) = 96 characters at most: the terminator may fall just past the
      // field, so the copy keeps it inside.
      std::strncpy(out->imn_server_port, list.c_str(), sizeof out->imn_server_port - 1);
    }
  }
  if (out->chFwp2p_app_ver[0] && firmVer) {
    int a = 0, b = 0, c = 0, d = 0;
    std::sscanf(out->chFwp2p_app_ver, "%d.%d.%d.%d", &a, &b, &c, &d);
    *firmVer = static_cast<int>((static_cast<uint32_t>(a) << 24) + (static_cast<uint32_t>(b) << 16) +
                                (static_cast<uint32_t>(c) << 8) + static_cast<uint32_t>(d));
  }
  return true;
}

bool SE_CCgiPacket::RecDayByMonth(const char* text, MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP* out) {
  std::memset(out, 0, sizeof *out);
  bool ok = GetInt(text, "ym=", &out->nYearMon);
  ok = GetInt(text, "rectype=", &out->nRecType) && ok;
  ok = GetText(text, "chday=", out->chDay, sizeof out->chDay) && ok;
  return ok;
}

// Returns no verdict: whatever was found is in the record and the rest is zero. The narrower
// fields go through getNum, the int32_t ones through GetInt.
void SE_CCgiPacket::StartPlayRecFile(const char* text, MSG_START_PLAY_REC_FILE_RESP* out) {
  std::memset(out, 0, sizeof *out);
  getNum(text, "result=", &out->nResult);
  getNum(text, "aparam=", &out->nAudioParam);
  GetInt(text, "bpos=", &out->nBeginPos);
  GetText(text, "fpath=", out->chFilePath, sizeof out->chFilePath);
  GetInt(text, "tlen=", &out->nTimeLen);
  GetInt(text, "fsize=", &out->nFileSize);
  getNum(text, "pid=", &out->nPlaybackID);
}

void SE_CCgiPacket::StopPlayRecFile(const char* text, MSG_STOP_PLAY_REC_FILE_RESP* out) {
  std::memset(out, 0, sizeof *out);
  getNum(text, "result=", &out->nResult);
  GetText(text, "fpath=", out->chFilePath, sizeof out->chFilePath);
}

void SE_CCgiPacket::IPushInfo(const char* text, MSG_GET_IPUSH_INFO_RESP* out) {
  std::memset(out, 0, sizeof *out);
  getNum(text, "enable=", &out->bEnable);
  getNum(text, "result=", &out->nResult);
}

void SE_CCgiPacket::UartCtrl(const char* text, MSG_GET_UART_CTRL_RESP* out) {
  std::memset(out, 0, sizeof *out);
  char key[32];
  for (int i = 0; i < 24; ++i) {
    // These numbers are sent in quotes, so the opening quote belongs to the key and scanInt starts
    // right behind it. GetText would also work but copies first. A slot that is missing or
    // unreadable stays 0.
    std::snprintf(key, sizeof key, "ua_enable[%d]=\"", i);
    const char* p = std::strstr(text, key);
    int32_t v = 0;
    if (p && scanInt(p + std::strlen(key), &v)) out->ua_enable[i] = static_cast<uint8_t>(v);
  }
  GetText(text, "uart_server=", out->uart_server, sizeof out->uart_server);
  char port[16] = {0};
  // The port is quoted as well, so it is fetched as text and converted afterwards.
  if (GetText(text, "uart_port=", port, sizeof port)) out->uart_port = static_cast<uint16_t>(std::atoi(port));
}

namespace sep2p {

// Only the time part counts; the date is read to get past it. A time of 01:02:03 gives 3600 + 120
// + 3 = 3723. Text that begins with the time stops the scan at the first ":" and gives 0.
int secondsOfDay(const char* text, size_t width) {
  char buf[64] = {0};
  // The field may lack a terminator, so at most 63 bytes are copied into a zeroed buffer, which
  // leaves the last byte as the end for sscanf. The width passed in must not exceed the memory
  // behind text.
  std::memcpy(buf, text, std::min(width, sizeof buf - 1));
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  std::sscanf(buf, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
  // Worked out wide: parts as large as the camera cares to send must not overflow; a sum no
  // int can hold is not a time of day and counts as unreadable.
  long long total = h * 3600LL + mi * 60LL + s;
  if (total > INT32_MAX || total < INT32_MIN) return -1;
  return static_cast<int>(total);
}

// Works in three steps: count the entries that are both promised by the head and present in the
// payload, correct the head if it promised more, then work out lengths that are 0. Head and
// entries are copied out and back with memcpy because the payload need not be aligned for them.
int completeRecFileList(unsigned char* payload, int len) {
  constexpr int kHead = static_cast<int>(sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP));
  constexpr int kEntry = static_cast<int>(sizeof(SEP2P_RESULT_REC_FILE_INFO));
  // Too short for a head: nothing is touched and the length is returned as it came.
  if (len < kHead) return len;
  MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP head;
  std::memcpy(&head, payload, kHead);
  // Both indexes are inclusive, so 10 to 19 promises 10 entries. An end before the beginning
  // promises none.
  long long promised = static_cast<long long>(head.nEndNoOfThisTime) - head.nBeginNoOfThisTime + 1;
  if (promised < 0) promised = 0;
  // Integer division drops a last entry that arrived only in part.
  long long held = (len - kHead) / kEntry;
  int n = static_cast<int>(promised < held ? promised : held);
  if (n < promised) {
    // Readers walk the entries by the indexes: make them promise only what is delivered. The
    // last index is worked out wide: a first index at the bottom of the range with nothing held
    // must not wrap round into a promise of every entry there is.
    long long last = static_cast<long long>(head.nBeginNoOfThisTime) + n - 1;
    if (last < INT32_MIN) {
      head.nBeginNoOfThisTime = 0;
      last = -1;
    }
    // With a first index of 10, a promise of 10 and only 4 entries held, the last index becomes 10
    // + 4 - 1 = 13. With nothing held it is one below the first, which again reads as an empty
    // list.
    head.nEndNoOfThisTime = static_cast<int32_t>(last);
    std::memcpy(payload, &head, kHead);
  }
  for (int i = 0; i < n; ++i) {
    unsigned char* e = payload + kHead + i * kEntry;
    SEP2P_RESULT_REC_FILE_INFO info;
    std::memcpy(&info, e, kEntry);
    // A length the camera supplied is kept; only 0 is taken as missing.
    if (info.nTimeLen != 0) continue;
    int a = secondsOfDay(info.chStartTime, sizeof info.chStartTime);
    int b = secondsOfDay(info.chEndTime, sizeof info.chEndTime);
    // An entry with an unreadable time keeps length 0 and remains in the list.
    if (a < 0 || b < 0) continue;
    int d = b - a;
    // A recording may run past midnight: from 23:59:50 (86390) to 00:00:10 (10) the difference is
    // -86380, and adding a day of 86400 seconds gives 20.
    if (d < 0) d += 86400;
    info.nTimeLen = static_cast<uint32_t>(d);
    std::memcpy(e, &info, kEntry);
  }
  // Can be less than len: bytes behind the counted entries are left out of the result, so the
  // caller should go by this value.
  return kHead + n * kEntry;
}

}  // namespace sep2p
