// The CGI texts of the camera's command set, built from the request records. Record texts are
// read up to their field width and go in verbatim, as the cameras expect them; a text holding
// "&", CR or LF would change the request and is refused instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "camera-sdk/channel/SEP2P_API.h"

namespace sep2p {

// Longest CGI request the channel sends (the "GET /" line with its login keys).
constexpr size_t kMaxCgiRequest = 2047;

// The field's text up to its NUL or its width; nullopt when it holds "&", CR or LF.
std::optional<std::string> fieldText(const char* field, size_t width);
// A caller's C text (DID, user, password): nullopt when longer than 63 characters or holding
// "&", CR or LF.
std::optional<std::string> shortText(const char* text);

// printf into a string; nullopt when the result would exceed kMaxCgiRequest.
std::optional<std::string> format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A time zone lies within 14 hours of UTC, either way (in seconds, as the camera keeps it).
constexpr int32_t kMaxTimeZoneSec = 14 * 3600;

int mapStartVideoResolution(int r);
int mapCameraParamResolution(int r);
// Write side of the 'M' series contrast: the exact inverse of the read side's v * 32 + 31.
int contrastToCamera(int v);
// Write side of the 'X' series audio alarm: the exact inverse of the read side's v * 10.
int audioAlarmToCamera(int v);

std::optional<std::string> wifiText(const MSG_SET_CURRENT_WIFI_REQ& r);
std::optional<std::string> userText(const MSG_SET_USER_INFO_REQ& r);
std::optional<std::string> datetimeText(const MSG_SET_DATETIME_REQ& r);
std::optional<std::string> ftpText(const MSG_SET_FTP_INFO_REQ& r);
std::optional<std::string> mailText(const MSG_SET_EMAIL_INFO_REQ& r);
std::optional<std::string> alarmText(const MSG_SET_ALARM_INFO_REQ& r);
std::optional<std::string> recordScheduleText(const MSG_SET_SDCARD_REC_PARAM_REQ& r);
// Empty text: nothing to send (mask 0).
std::optional<std::string> uartText(const MSG_SET_UART_CTRL_REQ& r);
std::optional<std::string> playbackStartText(const MSG_START_PLAY_REC_FILE_REQ& r);
std::optional<std::string> playbackStopText(const MSG_STOP_PLAY_REC_FILE_REQ& r);

}  // namespace sep2p
