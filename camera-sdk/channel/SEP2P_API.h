/*
 * The camera SDK's flat C interface: one process-wide device table of 64 cameras named by their
 * device ID (DID) text, one channel per camera with its own threads, the camera's command set
 * (SEP2P_SendMsg) with fixed-size request and reply records, and LAN search.
 *
 * Results are the SEP2P_ERR_ codes below. Replies, media and alarms come back later through the
 * per-camera callbacks; the DID they carry is exactly the text the caller gave SEP2P_Connect.
 *
 * Threads and callbacks
 *   Callbacks run on the SDK's own threads (per camera: command, command-receive, video, audio,
 *   alarm, talk; the LAN search's receive thread) while the SDK holds that callback kind's mutex
 *   for the camera; the series-L talk refusal of SEP2P_SendMsg runs on the caller's own thread.
 *   The payload pointers are valid only during the call.
 *
 * The end of a session
 *   A session the channel found (status CONNECT_STATUS_CONNECTED was raised) ends with exactly one
 *   CONNECT_STATUS_DISCONNECTED (4) to the registered message callback, whether it was lost, or
 *   ended by SEP2P_Disconnect or SEP2P_DeInitialize; a channel stopped before it found a session
 *   raises no status 4. Status 4 comes after the session's replies, login statuses and talk
 *   answers, never before one of them; after the status 4 of a stop nothing more comes (nor a
 *   talk refusal on a caller's thread once the stop has begun). The stop waits for a message
 *   callback in flight: a caller must not stop a camera while holding a lock its callbacks take.
 *   SEP2P_Disconnect made from inside one of the camera's own message callbacks (the talk refusal
 *   included) tells status 4 at once, into that callback, before it returns; made from inside
 *   another callback (media, alarm, another camera's), it may come after SEP2P_Disconnect
 *   returned, on the SDK's thread. SEP2P_Connect and SEP2P_Disconnect called outside the SDK's
 *   threads first wait for such a stop of the same DID still under way, so once SEP2P_Disconnect
 *   returned there no callback of that DID runs any more.
 *   From inside a callback a caller MAY call, for any camera including its own:
 *     SEP2P_SendMsg, SEP2P_SendTalkData, SEP2P_GetAVParameter, SEP2P_GetSDKVersion,
 *     SEP2P_Connect, SEP2P_Set*Callback (also re-registering the running callback) and
 *     SEP2P_Disconnect (the camera is removed at once; when it is the callback's own camera its
 *     threads are joined by a helper thread after the callback returns).
 *   SEP2P_DeInitialize, SEP2P_StartSearch and SEP2P_StopSearch called from an SDK thread are
 *   refused with SEP2P_ERR_CALLED_FROM_CALLBACK instead of waiting for the very thread they run on.
 *
 * Texts
 *   DID, user name and password are at most 63 characters (longer: -5). Texts taken from request
 *   records are read up to their field width. A text that would change the meaning of a CGI
 *   request ("&", CR, LF) is refused with -5; a request that would not fit its buffer is refused.
 */
#ifndef CAMERA_SDK_CHANNEL_SEP2P_API_H
#define CAMERA_SDK_CHANNEL_SEP2P_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SEP2P_SDK_VERSION 0x01000002

/* Result codes */
#define SEP2P_ERR_SUCCESS 0
#define SEP2P_ERR_NOT_INITIALIZED -1
#define SEP2P_ERR_NO_PRODUCT_TYPE -3
#define SEP2P_ERR_INVALID_PARAMETER -5
#define SEP2P_ERR_TABLE_FULL -200
#define SEP2P_ERR_ALREADY_CONNECTED -201
#define SEP2P_ERR_NOT_FOUND_OR_REFUSED -203
#define SEP2P_ERR_CODEC_MISMATCH -204
#define SEP2P_ERR_RESOLUTION_RANGE -205
#define SEP2P_ERR_NO_LIVE_VIDEO -206
#define SEP2P_ERR_TALK_BLOCK_TOO_LONG -207
#define SEP2P_ERR_TALK_NOT_STARTED -208
#define SEP2P_ERR_CALLED_FROM_CALLBACK -209
#define SEP2P_ERR_SEARCH_START_FAILED -210

#define SEP2P_MAX_DEVICES 64
#define SEP2P_MAX_INIT_ENTRIES 17
#define SEP2P_MAX_TEXT 63

/* Product types (the version field of every camera reply). */
#define CMD_VERSION_UNKNOWN 0xFFFF
#define PRODUCT_TYPE_L 0x0100

/* Connection statuses (tag_MSG_CONNECT_STATUS.eConnectStatus) */
#define CONNECT_STATUS_CONNECTING 0
#define CONNECT_STATUS_INITIALING 1
#define CONNECT_STATUS_CONNECTED 2
#define CONNECT_STATUS_CONNECT_FAILED 3
#define CONNECT_STATUS_DISCONNECTED 4
#define CONNECT_STATUS_INVALID_ID 5
#define CONNECT_STATUS_DEVICE_NOT_ONLINE 6
#define CONNECT_STATUS_CONNECT_TIMEOUT 7
#define CONNECT_STATUS_INVALID_USER_PWD 8
#define CONNECT_STATUS_INVALID_APP 9
#define CONNECT_STATUS_EXCEED_MAX_USER 10
#define CONNECT_STATUS_ONLINE 11

/* Message codes */
#define SEP2P_MSG_GET_NVR_CHN_INFO 0x096
#define SEP2P_MSG_CONNECT_STATUS 0x100
#define SEP2P_MSG_CONNECT_MODE 0x101
#define SEP2P_MSG_START_VIDEO 0x110
#define SEP2P_MSG_STOP_VIDEO 0x111
#define SEP2P_MSG_START_AUDIO 0x112
#define SEP2P_MSG_STOP_AUDIO 0x113
#define SEP2P_MSG_START_TALK 0x114
#define SEP2P_MSG_START_TALK_RESP 0x115
#define SEP2P_MSG_STOP_TALK 0x117
#define SEP2P_MSG_GET_CAMERA_PARAM 0x120
#define SEP2P_MSG_GET_CAMERA_PARAM_RESP 0x121
#define SEP2P_MSG_SET_CAMERA_PARAM 0x122
#define SEP2P_MSG_SET_CAMERA_PARAM_RESP 0x123
#define SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT 0x124
#define SEP2P_MSG_SET_CAMERA_PARAM_DEFAULT_RESP 0x125
#define SEP2P_MSG_PTZ_CONTROL 0x126
#define SEP2P_MSG_PTZ_CONTROL_RESP 0x127
#define SEP2P_MSG_SNAP_PICTURE 0x128
#define SEP2P_MSG_SNAP_PICTURE_RESP 0x129
#define SEP2P_MSG_GET_CURRENT_WIFI 0x130
#define SEP2P_MSG_GET_CURRENT_WIFI_RESP 0x131
#define SEP2P_MSG_SET_CURRENT_WIFI 0x132
#define SEP2P_MSG_SET_CURRENT_WIFI_RESP 0x133
#define SEP2P_MSG_GET_WIFI_LIST 0x134
#define SEP2P_MSG_GET_WIFI_LIST_RESP 0x135
#define SEP2P_MSG_GET_USER_INFO 0x140
#define SEP2P_MSG_GET_USER_INFO_RESP 0x141
#define SEP2P_MSG_SET_USER_INFO 0x142
#define SEP2P_MSG_SET_USER_INFO_RESP 0x143
#define SEP2P_MSG_GET_DATETIME 0x150
#define SEP2P_MSG_GET_DATETIME_RESP 0x151
#define SEP2P_MSG_SET_DATETIME 0x152
#define SEP2P_MSG_SET_DATETIME_RESP 0x153
#define SEP2P_MSG_GET_FTP_INFO 0x160
#define SEP2P_MSG_GET_FTP_INFO_RESP 0x161
#define SEP2P_MSG_SET_FTP_INFO 0x162
#define SEP2P_MSG_SET_FTP_INFO_RESP 0x163
#define SEP2P_MSG_GET_EMAIL_INFO 0x170
#define SEP2P_MSG_GET_EMAIL_INFO_RESP 0x171
#define SEP2P_MSG_SET_EMAIL_INFO 0x172
#define SEP2P_MSG_SET_EMAIL_INFO_RESP 0x173
#define SEP2P_MSG_GET_ALARM_INFO 0x180
#define SEP2P_MSG_GET_ALARM_INFO_RESP 0x181
#define SEP2P_MSG_SET_ALARM_INFO 0x182
#define SEP2P_MSG_SET_ALARM_INFO_RESP 0x183
#define SEP2P_MSG_SET_ALARM_IO 0x184
#define SEP2P_MSG_SET_ALARM_IO_RESP 0x185
#define SEP2P_MSG_GET_UART_CTRL 0x186
#define SEP2P_MSG_GET_UART_CTRL_RESP 0x187
#define SEP2P_MSG_SET_UART_CTRL 0x188
#define SEP2P_MSG_SET_UART_CTRL_RESP 0x189
#define SEP2P_MSG_GET_SDCARD_REC_PARAM 0x190
#define SEP2P_MSG_GET_SDCARD_REC_PARAM_RESP 0x191
#define SEP2P_MSG_SET_SDCARD_REC_PARAM 0x192
#define SEP2P_MSG_SET_SDCARD_REC_PARAM_RESP 0x193
#define SEP2P_MSG_FORMAT_SDCARD 0x194
#define SEP2P_MSG_REBOOT_DEVICE 0x196
#define SEP2P_MSG_GET_DEVICE_VERSION 0x1A0
#define SEP2P_MSG_GET_DEVICE_VERSION_RESP 0x1A1
#define SEP2P_MSG_GET_REMOTE_REC_DAY_BY_MONTH 0x1A6
#define SEP2P_MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP 0x1A7
#define SEP2P_MSG_GET_REMOTE_REC_FILE_BY_DAY 0x1A8
#define SEP2P_MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP 0x1A9
#define SEP2P_MSG_START_PLAY_REC_FILE 0x1AA
#define SEP2P_MSG_START_PLAY_REC_FILE_RESP 0x1AB
#define SEP2P_MSG_STOP_PLAY_REC_FILE 0x1AC
#define SEP2P_MSG_STOP_PLAY_REC_FILE_RESP 0x1AD
#define SEP2P_MSG_GET_IPUSH_INFO 0x1BA
#define SEP2P_MSG_GET_IPUSH_INFO_RESP 0x1BB
#define SEP2P_MSG_SET_IPUSH_INFO 0x1BC
#define SEP2P_MSG_SET_IPUSH_INFO_RESP 0x1BD

/* Stream codec ids (tag_stStreamHead.AVType, tag_stAVParameter) */
#define AV_CODECID_VIDEO_MJPEG 1
#define AV_CODECID_VIDEO_H264 2
#define AV_CODECID_AUDIO_ADPCM 256
#define AV_CODECID_AUDIO_G726 257
#define AV_CODECID_AUDIO_G711A 258
#define AV_CODECID_AUDIO_AAC 259

#pragma pack(push, 1)

typedef struct tag_stInitInfo {
  char chPrefix[8];
  char chInitString[256];
} ST_InitInfo;

typedef struct tag_stAVParameter {
  uint32_t nVideoCodecID;
  uint32_t nAudioCodecID;
  char nVideoParameter[7];
  char nAudioParameter;
  uint8_t nDeviceType;
  uint8_t nMaxChannel;
  char reserve[6];
} ST_AVParameter;

typedef struct tag_stStreamHead {
  uint32_t nCodecID;
  int8_t nParameter;   /* frame type */
  int8_t nLivePlayback; /* 1 SD-card playback, 0 live */
  uint8_t nChannel;
  int8_t reserve1;
  uint32_t nStreamDataLen;
  uint32_t nTimestamp; /* ms */
  uint8_t nNumConnected;
  uint8_t nNumLiveView;
  char reserve2[2];
  uint32_t nPlaybackID;
} ST_StreamHead;

typedef struct tag_MSG_CONNECT_STATUS {
  int32_t eConnectStatus;
  char reserve[60];
} MSG_CONNECT_STATUS;

typedef struct tag_MSG_START_VIDEO_REQ {
  int32_t eVideoCodecID;
  int32_t eVideoReso;
  uint8_t nChannel;
  char reserve[7];
} MSG_START_VIDEO;

typedef struct tag_MSG_PTZ_CONTROL_REQ {
  uint8_t nCtrlCmd;
  uint8_t nCtrlParam;
  uint8_t nChannel;
  char reserve[13];
} MSG_PTZ_CONTROL_REQ;

#define SEP2P_ENUM_PTZ_STOP 0
#define SEP2P_ENUM_PTZ_UP 1
#define SEP2P_ENUM_PTZ_DOWN 2
#define SEP2P_ENUM_PTZ_LEFT 3
#define SEP2P_ENUM_PTZ_RIGHT 4
#define SEP2P_ENUM_PTZ_LEFT_RIGHT 48
#define SEP2P_ENUM_PTZ_UP_DOWN 49
#define SEP2P_ENUM_PTZ_PRESET_SET 64
#define SEP2P_ENUM_PTZ_PRESET_CALL 65

typedef struct tag_MSG_PTZ_CONTROL_RESP {
  int8_t result;
  uint8_t reserve1;
  char reserve[14];
} MSG_PTZ_CONTROL_RESP;

typedef struct tag_MSG_GET_REMOTE_REC_DAY_BY_MONTH_REQ {
  int32_t nYearMon;
  int32_t nRecType;
  char reserve[136];
} MSG_GET_REMOTE_REC_DAY_BY_MONTH_REQ;

typedef struct tag_MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP {
  int32_t nYearMon;
  int32_t nRecType;
  char chDay[128];
  char reserve[8];
} MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP;

typedef struct tag_MSG_GET_REMOTE_REC_FILE_BY_DAY_REQ {
  int32_t nYearMonDay;
  int32_t nRecType; /* 1 schedule, 2 alarm, 3 all */
  int32_t nBeginNoOfThisTime;
  int32_t nEndNoOfThisTime;
  char reserve[8];
} MSG_GET_REMOTE_REC_FILE_BY_DAY_REQ;

typedef struct tag_SEP2P_RESULT_REC_FILE_INFO {
  char chStartTime[32];
  char chEndTime[32];
  uint8_t nRecType;
  char reserve[7];
  uint32_t nTimeLen; /* seconds */
  uint32_t nFileSize; /* KB */
  char chFilePath[120];
} SEP2P_RESULT_REC_FILE_INFO;

typedef struct tag_MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP {
  int32_t nResult;
  int32_t nFileTotalCount;
  int32_t nBeginNoOfThisTime;
  int32_t nEndNoOfThisTime;
  char reserve[8];
  /* followed by (nEndNoOfThisTime - nBeginNoOfThisTime + 1) SEP2P_RESULT_REC_FILE_INFO */
} MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP;

typedef struct tag_MSG_START_PLAY_REC_FILE_REQ {
  uint8_t bOnlyPlayIFrame;
  char reserve1[3];
  int32_t nBeginPos;
  char chFilePath[128];
} MSG_START_PLAY_REC_FILE_REQ;

typedef struct tag_MSG_START_PLAY_REC_FILE_RESP {
  int8_t nResult;
  int8_t nAudioParam;
  char reserve1[2];
  int32_t nBeginPos;
  char chFilePath[120];
  int32_t nTimeLen;
  int32_t nFileSize;
  uint32_t nPlaybackID;
  char reserve2[4];
} MSG_START_PLAY_REC_FILE_RESP;

typedef struct tag_MSG_STOP_PLAY_REC_FILE_REQ {
  char reserve[16];
  char chFilePath[120];
} MSG_STOP_PLAY_REC_FILE_REQ;

typedef struct tag_MSG_STOP_PLAY_REC_FILE_RESP {
  int8_t nResult;
  char reserve[15];
  char chFilePath[120];
} MSG_STOP_PLAY_REC_FILE_RESP;

typedef struct tag_MSG_SET_IPUSH_INFO_REQ {
  uint8_t bEnable;
  char reserve[103];
} MSG_SET_IPUSH_INFO_REQ;

typedef struct tag_MSG_GET_IPUSH_INFO_RESP {
  int8_t bEnable;
  int8_t nResult;
  char reserve[102];
} MSG_GET_IPUSH_INFO_RESP;

/* Answer to a SET request: result 0 done, 1 refused, 2 no result. */
typedef struct tag_MSG_SET_RESULT_RESP {
  int8_t result;
  char reserve[15];
} MSG_SET_RESULT_RESP;

typedef struct tag_MSG_SET_CAMERA_PARAM_RESP {
  int8_t result;
  char reserve[11];
  int32_t nBitMaskToSet;
} MSG_SET_CAMERA_PARAM_RESP;

typedef struct tag_MSG_GET_CAMERA_PARAM_RESP {
  int32_t nResolution;
  int32_t nBright;
  int32_t nContrast;
  int32_t nHue;
  int32_t nSaturation;
  int32_t bOSD;
  int32_t nMode;
  int32_t nFlip;
  char reserve1[8];
  int8_t nIRLed;
  char reserve2[11];
  int32_t nBitMaskToSet; /* SET request only */
} MSG_GET_CAMERA_PARAM_RESP, MSG_SET_CAMERA_PARAM_REQ;

#define BIT_MASK_CAM_PARAM_RESOLUTION 0x001
#define BIT_MASK_CAM_PARAM_BRIGHT 0x002
#define BIT_MASK_CAM_PARAM_CONTRAST 0x004
#define BIT_MASK_CAM_PARAM_HUE 0x008
#define BIT_MASK_CAM_PARAM_SATURATION 0x010
#define BIT_MASK_CAM_PARAM_OSD 0x020
#define BIT_MASK_CAM_PARAM_MODE 0x040
#define BIT_MASK_CAM_PARAM_FLIP 0x080
#define BIT_MASK_CAM_PARAM_IRLED 0x100

typedef struct tag_MSG_GET_CURRENT_WIFI_RESP {
  int32_t bEnable;
  char chSSID[128];
  uint8_t nChannel;
  int8_t reserve1;
  char reserve2[2];
  int32_t nMode;
  int32_t nAuthtype;
  int32_t nEncrypt;
  int32_t nKeyFormat;
  int32_t nDefkey;
  char chKey1[128];
  char chKey2[128];
  char chKey3[128];
  char chKey4[128];
  int32_t nKey1_bits;
  int32_t nKey2_bits;
  int32_t nKey3_bits;
  int32_t nKey4_bits;
  char chWPAPsk[128];
} MSG_GET_CURRENT_WIFI_RESP, MSG_SET_CURRENT_WIFI_REQ;

typedef struct tag_SEP2P_RESULT_WIFI_INFO {
  char chSSID[64];
  char chMAC[64];
  int32_t nSecurity;
  char chDbm0[32];
  char chDbm1[32];
  int32_t nMode;
  int32_t nChannel;
} SEP2P_RESULT_WIFI_INFO;

#define SEP2P_MAX_WIFI_ENTRIES 50

typedef struct tag_MSG_GET_WIFI_LIST_RESP {
  int32_t nResultCount;
  SEP2P_RESULT_WIFI_INFO wifi[SEP2P_MAX_WIFI_ENTRIES];
} MSG_GET_WIFI_LIST_RESP;

typedef struct tag_MSG_GET_USER_INFO_RESP {
  char chUser1[64];
  char chPwd1[64];
  char chUser2[64];
  char chPwd2[64];
  char chUser3[64];
  char chPwd3[64];
  uint8_t nCurUserRoleID;
  char reserve[7];
} MSG_GET_USER_INFO_RESP, MSG_SET_USER_INFO_REQ;

typedef struct tag_MSG_GET_DATETIME_RESP {
  int32_t nSecToNow;
  int32_t nSecTimeZone;
  int32_t bEnableNTP;
  char chNTPServer[64];
  int32_t nIndexTimeZoneTable;
} MSG_GET_DATETIME_RESP, MSG_SET_DATETIME_REQ;

typedef struct tag_MSG_GET_FTP_INFO_RESP {
  char chFTPSvr[64];
  char chUser[64];
  char chPwd[64];
  char chDir[128];
  int32_t nPort;
  int32_t nMode;
  int32_t nUploadInterval;
} MSG_GET_FTP_INFO_RESP, MSG_SET_FTP_INFO_REQ;

typedef struct tag_MSG_GET_EMAIL_INFO_RESP {
  char chSMTPSvr[64];
  char chUser[64];
  char chPwd[64];
  char chSender[64];
  char chReceiver1[64];
  char chReceiver2[64];
  char chReceiver3[64];
  char chReceiver4[64];
  char chSubject[64];
  int32_t nSMTPPort;
  int32_t nSSLAuth;
  char chText[64];
} MSG_GET_EMAIL_INFO_RESP, MSG_SET_EMAIL_INFO_REQ;

typedef struct tag_MSG_GET_ALARM_INFO_RESP {
  int32_t bMDEnable;
  int32_t nMDSensitivity;
  int32_t bInputAlarm;
  int32_t nInputAlarmMode;
  int32_t bIOLinkageWhenAlarm;
  int32_t nIOOutLevel;
  int32_t nPresetbitWhenAlarm;
  int32_t bMailWhenAlarm;
  int32_t bSnapshotToSDWhenAlarm;
  int32_t bRecordToSDWhenAlarm;
  int32_t bSnapshotToFTPWhenAlarm;
  int32_t bRecordToFTPWhenAlarm;
  int32_t nUploadInterval;
  int32_t bScheduleEnable;
  int32_t nSchedule[21]; /* sun_0, sun_1, sun_2, mon_0 ... sat_2 */
  uint8_t nAudioAlarm;
  uint8_t nTimeIOOut;
  uint8_t bSpeakerAlarm;
  uint8_t nTimeSpeaker;
  char chMDName[64];
  int32_t nMDArea1[4]; /* first value of motion areas 0..3 */
  int32_t nMDArea2[4];
  int32_t nMDArea3[4];
  int32_t nMDArea4[4];
  uint8_t nTriggerType;
  uint8_t bTempAlarm;
  uint8_t bHumiAlarm;
  char reserve[5];
  int16_t nTempMin;
  int16_t nTempMax;
  int16_t nHumiMin;
  int16_t nHumiMax;
} MSG_GET_ALARM_INFO_RESP, MSG_SET_ALARM_INFO_REQ;

typedef struct tag_MSG_GET_SDCARD_REC_PARAM_RESP {
  int32_t bRecordCoverInSDCard;
  int32_t nRecordTimeLen;
  int32_t nRecordSize;
  int32_t bRecordTime;
  int32_t nSchedule[21];
  int32_t nSDCardStatus;
  int32_t nSDTotalSpace;
  int32_t nSDFreeSpace;
} MSG_GET_SDCARD_REC_PARAM_RESP, MSG_SET_SDCARD_REC_PARAM_REQ;

typedef struct tag_MSG_GET_DEVICE_VERSION_RESP {
  char chP2papi_ver[32];
  char chFwp2p_app_ver[32];
  char chFwp2p_app_buildtime[32];
  char chFwddns_app_ver[32];
  char chFwhard_ver[32];
  char chVendor[32];
  char chProduct[32];
  char product_series[4];
  int32_t imn_ver_of_device;
  int8_t is_push_function;
  char reserve1[3];
  char imn_server_port[96];
  char reserve2[20];
} MSG_GET_DEVICE_VERSION_RESP;

typedef struct tag_MSG_UART_CTRL {
  uint8_t ua_enable[24];
  char uart_server[64];
  uint16_t uart_port;
  char reserve[58];
  int32_t nMask; /* SET request: 1 alarm enable, 2 server, 4 port */
} MSG_GET_UART_CTRL_RESP, MSG_SET_UART_CTRL_REQ;

typedef struct tag_MSG_SET_UART_CTRL_RESP {
  int8_t result;
  char reserve[11];
  int32_t nMask;
} MSG_SET_UART_CTRL_RESP;

typedef struct tag_SEP2P_RESULT_SEARCH_INFO {
  char szDeviceID[80];
  char mac[6];
  uint16_t nPort;
  char szIpAddr[32];
  char szDevName[129];
  char szProductType[23];
} SEP2P_RESULT_SEARCH_INFO;

#pragma pack(pop)

/* Callbacks; the SDK ignores their return values. */
typedef int32_t (*SEP2P_StreamCallbackFn)(const char* pDID, char* pData, uint32_t nDataSize, void* pUserData);
typedef int32_t (*SEP2P_RecvMsgCallbackFn)(const char* pDID, uint32_t nMsgType, char* pMsg, uint32_t nMsgSize,
                                          void* pUserData);
typedef int32_t (*SEP2P_EventCallbackFn)(const char* pDID, uint32_t nEventType, char* pEventData,
                                        uint32_t nEventDataSize, void* pUserData);
typedef int32_t (*SEP2P_SearchCallbackFn)(const void* pSearchResult, uint32_t nDataSize, void* pUserData);

int32_t SEP2P_GetSDKVersion(char* chDesc, int32_t nDescMaxSize);
int32_t SEP2P_Initialize(ST_InitInfo* pInitInfo, int32_t nNum);
int32_t SEP2P_DeInitialize(void);

int32_t SEP2P_StartSearch(SEP2P_SearchCallbackFn pSearchCallBack, void* pUserData);
int32_t SEP2P_StopSearch(void);

int32_t SEP2P_Connect(const char* pDID, const char* pUsername, const char* pPassword);
int32_t SEP2P_Disconnect(const char* pDID);
int32_t SEP2P_GetAVParameter(const char* pDID, ST_AVParameter* pAVParameter);
int32_t SEP2P_SendTalkData(const char* pDID, const char* pData, int32_t nDataSize, uint32_t nTimestamp);
int32_t SEP2P_SendMsg(const char* pDID, int32_t nMsgType, void* pMsgData, int32_t nMsgDataSize);

int32_t SEP2P_SetStreamCallback(const char* pDID, SEP2P_StreamCallbackFn pFn, void* pUserData);
int32_t SEP2P_SetRecvMsgCallback(const char* pDID, SEP2P_RecvMsgCallbackFn pFn, void* pUserData);
int32_t SEP2P_SetEventCallback(const char* pDID, SEP2P_EventCallbackFn pFn, void* pUserData);

/* LAN search seams (call before SEP2P_StartSearch). targets: comma list of "a.b.c.d:port" that
 * take the place of the broadcast probes to ports 8600-8602; NULL or "" goes back to them.
 * The local port is bound in [firstPort, firstPort + count).
 * While the environment variable SMARTHOME_LOOPBACK_ONLY is set, a target outside 127.0.0.0/8
 * is refused (-5) and a search without targets does not start (SEP2P_ERR_SEARCH_START_FAILED). */
int32_t SEP2P_Config_SearchTargets(const char* targets);
int32_t SEP2P_Config_SearchPortRange(int32_t firstPort, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
