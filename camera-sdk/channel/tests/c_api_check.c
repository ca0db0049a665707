/* The interface header compiles as C, with the record sizes the camera client relies on. */
#include <stddef.h>

#include "camera-sdk/channel/SEP2P_API.h"

/* Records cross the interface as raw bytes, so a changed field type, array length or padding must
   stop the build instead of shifting data at run time. */
_Static_assert(sizeof(ST_InitInfo) == 264, "init entry");
_Static_assert(sizeof(ST_AVParameter) == 24, "AV parameters");
_Static_assert(sizeof(ST_StreamHead) == 24, "stream head");
_Static_assert(sizeof(MSG_CONNECT_STATUS) == 64, "connect status");
_Static_assert(sizeof(MSG_START_VIDEO) == 16, "start video");
_Static_assert(sizeof(MSG_PTZ_CONTROL_REQ) == 16, "ptz");
_Static_assert(sizeof(MSG_GET_CAMERA_PARAM_RESP) == 56, "camera params");
/* The offsets add what a size cannot show: two fields that swap places leave the total the same. */
_Static_assert(offsetof(MSG_GET_CAMERA_PARAM_RESP, nIRLed) == 40, "IR LED byte");
_Static_assert(offsetof(MSG_GET_CAMERA_PARAM_RESP, nBitMaskToSet) == 52, "mask");
_Static_assert(sizeof(MSG_GET_CURRENT_WIFI_RESP) == 812, "wifi");
_Static_assert(offsetof(MSG_GET_CURRENT_WIFI_RESP, chWPAPsk) == 684, "wpa");
_Static_assert(sizeof(SEP2P_RESULT_WIFI_INFO) == 204, "wifi entry");
/* 10204 is 50 times the 204 bytes of one entry plus 4, so a change to the entry shows up in both
   lines. */
_Static_assert(sizeof(MSG_GET_WIFI_LIST_RESP) == 10204, "wifi list");
_Static_assert(sizeof(MSG_GET_USER_INFO_RESP) == 392, "users");
_Static_assert(sizeof(MSG_GET_DATETIME_RESP) == 80, "date");
_Static_assert(sizeof(MSG_GET_FTP_INFO_RESP) == 332, "ftp");
_Static_assert(sizeof(MSG_GET_EMAIL_INFO_RESP) == 648, "mail");
_Static_assert(sizeof(MSG_GET_ALARM_INFO_RESP) == 288, "alarm");
_Static_assert(offsetof(MSG_GET_ALARM_INFO_RESP, nMDArea1) == 208, "motion areas");
_Static_assert(offsetof(MSG_GET_ALARM_INFO_RESP, nTempMin) == 280, "temperatures");
_Static_assert(sizeof(MSG_GET_SDCARD_REC_PARAM_RESP) == 112, "sd card");
_Static_assert(sizeof(MSG_GET_DEVICE_VERSION_RESP) == 352, "device version");
_Static_assert(offsetof(MSG_GET_DEVICE_VERSION_RESP, imn_server_port) == 236, "server list");
_Static_assert(sizeof(MSG_GET_REMOTE_REC_DAY_BY_MONTH_REQ) == 144, "days request");
_Static_assert(sizeof(MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP) == 144, "days");
_Static_assert(sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_REQ) == 24, "files request");
/* Only the head is fixed here. The file entries follow it directly, so a reply with two files is
   24 + 2 * 200 = 424 bytes. */
_Static_assert(sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP) == 24, "files head");
_Static_assert(sizeof(SEP2P_RESULT_REC_FILE_INFO) == 200, "file entry");
_Static_assert(sizeof(MSG_START_PLAY_REC_FILE_REQ) == 136, "play request");
_Static_assert(sizeof(MSG_START_PLAY_REC_FILE_RESP) == 144, "play");
_Static_assert(sizeof(MSG_STOP_PLAY_REC_FILE_REQ) == 136, "stop request");
_Static_assert(sizeof(MSG_STOP_PLAY_REC_FILE_RESP) == 136, "stop");
_Static_assert(sizeof(MSG_SET_IPUSH_INFO_REQ) == 104, "push request");
_Static_assert(sizeof(MSG_GET_IPUSH_INFO_RESP) == 104, "push");
_Static_assert(sizeof(MSG_SET_RESULT_RESP) == 16, "result");
_Static_assert(sizeof(MSG_SET_CAMERA_PARAM_RESP) == 16, "camera params result");
_Static_assert(sizeof(MSG_GET_UART_CTRL_RESP) == 152, "serial alarm");
_Static_assert(offsetof(MSG_GET_UART_CTRL_RESP, uart_port) == 88, "serial port");
_Static_assert(sizeof(SEP2P_RESULT_SEARCH_INFO) == 272, "search result");
_Static_assert(offsetof(SEP2P_RESULT_SEARCH_INFO, szProductType) == 249, "product type text");

/* Calling the function from C also proves at link time that it has C linkage. The 256-byte buffer
   is above the 220 bytes the function asks for, so the text is really written. Returns 0 when the
   version agrees with the header, otherwise 1. */
int sep2p_c_api_check(void) {
  char version[256];
  return SEP2P_GetSDKVersion(version, (int32_t)sizeof version) == SEP2P_SDK_VERSION ? 0 : 1;
}
