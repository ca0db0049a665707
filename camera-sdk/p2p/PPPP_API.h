/*
 * The P2P transport: numbered sessions to cameras over UDP, each carrying eight reliable,
 * ordered byte channels (0..7), reached on the LAN, by hole punching through the P2P servers,
 * or through a relay.
 *
 * Results: 0 (or a handle / length) is success; errors are the ERROR_PPPP_ codes below.
 * All functions may be called from any thread except the library's own; never call
 * PPPP_Close from inside a read or write on the same session's thread of the library.
 *
 * Connect cancellation
 *   Each connect attempt can carry a token the caller creates (PPPP_ConnectToken_New). Breaking
 *   the token ends that attempt with ERROR_PPPP_USER_CONNECT_BREAK (-19) within one 100 ms step,
 *   also when the break comes before the attempt has started (it then returns -19 at once). A
 *   token breaks only its own attempt: use a fresh token per attempt, so a cancelled attempt
 *   never affects the next one and one camera never aborts another camera's connect.
 *   PPPP_Connect_Break (= PPPP_Connect_BreakAll) breaks every connect running at that moment;
 *   it is meant for de-initialisation. PPPP_DeInitialize breaks and waits for running connects
 *   itself before it closes the sessions.
 *
 * Server strings
 *   The init string and any server string are written in the library's own codec: every byte
 *   of a plain text as two letters 'A'..'P' (high nibble first). The plain text lists up to
 *   three P2P server host names, each followed by a comma; a name may carry its own port as
 *   "host:port", otherwise the configured server port (32100) is used. The tool
 *   pppp_initstr encodes and decodes such strings.
 *
 * Test seams (call before PPPP_Initialize; they keep their values over DeInitialize):
 *   PPPP_Config_ServerPort, PPPP_Config_LanPort, PPPP_Config_LanTargets,
 *   PPPP_Config_LocalPortRange below; the clock is injected from C++ through
 *   pppp::globalEngine().setOptions() (camera-sdk/p2p/engine.h).
 *   With the environment variable SMARTHOME_LOOPBACK_ONLY set, no datagram leaves for an
 *   address outside 127.0.0.0/8.
 */
#ifndef CAMERA_SDK_P2P_PPPP_API_H
#define CAMERA_SDK_P2P_PPPP_API_H

#include <netinet/in.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ERROR_PPPP_SUCCESSFUL 0
#define ERROR_PPPP_NOT_INITIALIZED -1
#define ERROR_PPPP_ALREADY_INITIALIZED -2
#define ERROR_PPPP_TIME_OUT -3
#define ERROR_PPPP_INVALID_ID -4
#define ERROR_PPPP_INVALID_PARAMETER -5
#define ERROR_PPPP_DEVICE_NOT_ONLINE -6
#define ERROR_PPPP_FAIL_TO_RESOLVE_NAME -7
#define ERROR_PPPP_INVALID_PREFIX -8
#define ERROR_PPPP_INVALID_SESSION_HANDLE -11
#define ERROR_PPPP_SESSION_CLOSED_REMOTE -12
#define ERROR_PPPP_SESSION_CLOSED_TIMEOUT -13
#define ERROR_PPPP_SESSION_CLOSED_CALLED -14
#define ERROR_PPPP_MAX_SESSION -17
#define ERROR_PPPP_UDP_PORT_BIND_FAILED -18
#define ERROR_PPPP_USER_CONNECT_BREAK -19
#define ERROR_PPPP_NO_MEMORY -20

#define PPPP_MAX_SESSIONS 64
#define PPPP_CHANNELS 8

typedef struct {
  int Skt;
  struct sockaddr_in RemoteAddr;  /* the camera, or the relay in relay mode */
  struct sockaddr_in MyLocalAddr;
  struct sockaddr_in MyWanAddr;
  unsigned int ConnectTime;       /* seconds since the session became ready */
  char DID[24];
  unsigned char bRole;            /* 0 client, 1 device */
  unsigned char bMode;            /* 0 direct (P2P), 1 relay */
} st_PPPP_SessionInfo;

/* Library */
int PPPP_Initialize(const char* initString);
int PPPP_DeInitialize(void);

/* Connect. mode: bit 0 searches the LAN first (14 steps of 100 ms); bits 1-4 give the length
 * of the server-assisted phase (0: 45 steps, 15: none, n: 10 n); the relay phase follows.
 * localPort 0 draws a port from 10000..29999. Returns a handle 0..63 or an error; an ID whose
 * "%s-%06d-%s" form does not fit the 24-byte DID field is ERROR_PPPP_INVALID_ID. */
int PPPP_Connect(const char* prefix, int serial, const char* checkCode, unsigned char mode, int localPort,
                 const char* serverString);
int PPPP_ConnectByDID(const char* did, unsigned char mode, int localPort);
int PPPP_ConnectByDIDWithServer(const char* did, unsigned char mode, int localPort, const char* serverString);
int PPPP_Connect_Break(void);

/* Per-attempt cancellation. */
typedef struct PPPP_ConnectToken PPPP_ConnectToken;
PPPP_ConnectToken* PPPP_ConnectToken_New(void);
/* Breaks the attempt using the token (now or when it starts). Safe from any thread while the
 * token is alive. */
void PPPP_ConnectToken_Break(PPPP_ConnectToken* token);
/* Releases the caller's reference; a connect still using the token keeps it alive. */
void PPPP_ConnectToken_Free(PPPP_ConnectToken* token);
/* serverString NULL: the init string. token may be NULL. */
int PPPP_ConnectByDIDWithToken(const char* did, unsigned char mode, int localPort, const char* serverString,
                               PPPP_ConnectToken* token);
int PPPP_Connect_BreakAll(void);

/* Sessions */
int PPPP_Check(int handle, st_PPPP_SessionInfo* info);
/* Reads exactly *size bytes in order; on time-out returns -3 with *size set to what was read.
 * After a close by the peer or by time-out, what already arrived in order is still delivered;
 * the close is reported once that is used up. */
int PPPP_Read(int handle, unsigned char channel, char* buffer, int* size, unsigned int timeoutMs);
/* Returns size once all of it is queued; never reports success for data it did not take. */
int PPPP_Write(int handle, unsigned char channel, const char* data, int size);
int PPPP_Check_Buffer(int handle, unsigned char channel, unsigned int* writeSize, int* readSize);
/* Waits for the written data to be acknowledged, as long as acknowledgements still come, then
 * closes. Returns 0 once everything written was acknowledged; -3 (ERROR_PPPP_TIME_OUT) when it
 * gave up after 6 s without any acknowledgement, or when the session had ended (by time-out, by
 * the peer) with written data still unacknowledged. The session is closed and the handle free in
 * both cases. PPPP_ForceClose does not wait and returns 0. */
int PPPP_Close(int handle);
int PPPP_ForceClose(int handle);

/* Test seams */
int PPPP_Config_ServerPort(unsigned short port);
int PPPP_Config_LanPort(unsigned short port);
/* Comma list of "a.b.c.d:port" to send the LAN search to instead of the interfaces'
 * broadcast addresses; NULL or "" goes back to the interfaces. */
int PPPP_Config_LanTargets(const char* list);
int PPPP_Config_LocalPortRange(int first, int count);

/* The layer the camera SDK calls. */
#define SMARTP2P_API_VERSION 0x01050102
int SmartP2P_GetAPIVersion(void);
int SmartP2P_Initialize(const char* initString);
int SmartP2P_DeInitialize(void);
int SmartP2P_Connect(const char* did, unsigned char mode, int localPort);
int SmartP2P_ConnectByServer(const char* did, unsigned char mode, int localPort, const char* serverString);
/* The channel's connect with its own cancellation token (serverString NULL: the init string). */
int SmartP2P_ConnectWithToken(const char* did, unsigned char mode, int localPort, const char* serverString,
                              PPPP_ConnectToken* token);
int SmartP2P_Check(int handle, st_PPPP_SessionInfo* info);
int SmartP2P_Read(int handle, unsigned char channel, char* buffer, int* size, unsigned int timeoutMs);
int SmartP2P_Write(int handle, unsigned char channel, const char* data, int size);
int SmartP2P_Check_Buffer(int handle, unsigned char channel, unsigned int* writeSize, int* readSize);
int SmartP2P_ForceClose(int handle);

#ifdef __cplusplus
}
#endif

#endif
