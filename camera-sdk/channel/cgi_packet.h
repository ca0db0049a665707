// Reading the camera's CGI replies: key=value texts in, fixed-size reply records out. Every
// copy stops at its field's width and every record field is written only within the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera-sdk/channel/SEP2P_API.h"

class SE_CCgiPacket {
 public:
  virtual ~SE_CCgiPacket() = default;

  // Integer value of key (which includes its "="): first occurrence anywhere in text, "%d"
  // behind it. Found: true (dst keeps its value when no number follows).
  static bool GetInt(const char* text, const char* key, int32_t* dst);
  // Text value: the key immediately followed by a double quote, up to the next double quote, at
  // most 128 characters. Copied up to width - 1 characters and terminated.
  static bool GetText(const char* text, const char* key, char* dst, size_t width);
  // Result of a SET answer: 0 ok, 1 refused or unreadable, 2 no "result=".
  static int GetResult(const char* text);

  // Fillers: true when the record may be raised. `type` is the product type.
  bool CameraParams(const char* text, uint16_t type, MSG_GET_CAMERA_PARAM_RESP* out);
  bool CurrentWifi(const char* text, MSG_GET_CURRENT_WIFI_RESP* out);
  bool WifiList(const char* text, MSG_GET_WIFI_LIST_RESP* out);
  bool UserInfo(const char* text, MSG_GET_USER_INFO_RESP* out);
  bool Datetime(const char* text, MSG_GET_DATETIME_RESP* out);
  bool FtpInfo(const char* text, MSG_GET_FTP_INFO_RESP* out);
  bool EmailInfo(const char* text, MSG_GET_EMAIL_INFO_RESP* out);
  bool AlarmInfo(const char* text, uint16_t type, MSG_GET_ALARM_INFO_RESP* out);
  bool SdcardRecParam(const char* text, MSG_GET_SDCARD_REC_PARAM_RESP* out);
  // firmVer receives the firmware version number when the reply carries one (else unchanged).
  bool DeviceVersion(const char* text, uint16_t type, MSG_GET_DEVICE_VERSION_RESP* out, int* firmVer);
  bool RecDayByMonth(const char* text, MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP* out);
  void StartPlayRecFile(const char* text, MSG_START_PLAY_REC_FILE_RESP* out);
  void StopPlayRecFile(const char* text, MSG_STOP_PLAY_REC_FILE_RESP* out);
  void IPushInfo(const char* text, MSG_GET_IPUSH_INFO_RESP* out);
  void UartCtrl(const char* text, MSG_GET_UART_CTRL_RESP* out);

  // The series letter and digit of a product type (record bytes 224, 225).
  static void ProductSeries(uint16_t type, char series[4]);
};

namespace sep2p {
// Completes the time lengths of a record-file list in place. Returns the number of bytes that
// hold the head and the whole entries it really carries (entries beyond the payload are not
// delivered).
int completeRecFileList(unsigned char* payload, int len);
// Seconds of the day of "%d-%d-%d %d:%d:%d" (parts that cannot be read count as 0); -1 when
// the parts add up to more than an int holds.
int secondsOfDay(const char* text, size_t width);
}  // namespace sep2p
