// The PPPP_ and SmartP2P_ C functions: a facade over the process-wide engine.
#include <string>

#include "camera-sdk/p2p/PPPP_API.h"
#include "camera-sdk/p2p/engine.h"

using pppp::globalEngine;

extern "C" {

// The engine's return code reaches the C caller unchanged, here and in the other forwarding
// functions.
int PPPP_Initialize(const char* initString) { return globalEngine().initialize(initString); }
int PPPP_DeInitialize(void) { return globalEngine().deinitialize(); }

int PPPP_Connect(const char* prefix, int serial, const char* checkCode, unsigned char mode, int localPort,
                 const char* serverString) {
  return globalEngine().connect(prefix, serial, checkCode, mode, localPort, serverString);
}
int PPPP_ConnectByDID(const char* did, unsigned char mode, int localPort) {
  // A null server string is passed on here; PPPP_ConnectByDIDWithServer is the variant that lets
  // the caller supply one.
  return globalEngine().connectByDid(did, mode, localPort, nullptr);
}
int PPPP_ConnectByDIDWithServer(const char* did, unsigned char mode, int localPort, const char* serverString) {
  return globalEngine().connectByDid(did, mode, localPort, serverString);
}
// Both break functions do the same: they act on the whole engine, not on one connect. Use a token
// to break a single attempt.
int PPPP_Connect_Break(void) { return globalEngine().breakAll(); }
int PPPP_Connect_BreakAll(void) { return globalEngine().breakAll(); }

// The token starts with one reference, which belongs to the caller and is given up through
// PPPP_ConnectToken_Free.
PPPP_ConnectToken* PPPP_ConnectToken_New(void) { return new PPPP_ConnectToken(); }
void PPPP_ConnectToken_Break(PPPP_ConnectToken* token) {
  // Only raises the atomic flag, so it can be called from another thread while a connect holds the
  // token. It releases no reference; the caller must still free the token.
  if (token) token->broken = true;
}
void PPPP_ConnectToken_Free(PPPP_ConnectToken* token) {
  // The atomic decrement lets just one holder see zero and delete the token. After this call the
  // caller must not touch the token, even if another reference keeps it alive.
  if (token && --token->refs == 0) delete token;
}
int PPPP_ConnectByDIDWithToken(const char* did, unsigned char mode, int localPort, const char* serverString,
                               PPPP_ConnectToken* token) {
  return globalEngine().connectByDid(did, mode, localPort, serverString, token);
}

int PPPP_Check(int handle, st_PPPP_SessionInfo* info) { return globalEngine().check(handle, info); }
int PPPP_Read(int handle, unsigned char channel, char* buffer, int* size, unsigned int timeoutMs) {
  return globalEngine().read(handle, channel, buffer, size, timeoutMs);
}
int PPPP_Write(int handle, unsigned char channel, const char* data, int size) {
  return globalEngine().write(handle, channel, data, size);
}
int PPPP_Check_Buffer(int handle, unsigned char channel, unsigned int* writeSize, int* readSize) {
  return globalEngine().checkBuffer(handle, channel, writeSize, readSize);
}
int PPPP_Close(int handle) { return globalEngine().close(handle); }
int PPPP_ForceClose(int handle) { return globalEngine().forceClose(handle); }

int PPPP_Config_ServerPort(unsigned short port) {
  // Works on a copy of the current options and writes the whole set back, so the other settings
  // keep their values. The result is that of setOptions, which refuses changes while the engine is
  // initialised, so configure first.
  auto o = globalEngine().options();
  o.serverPort = port;
  return globalEngine().setOptions(o);
}
int PPPP_Config_LanPort(unsigned short port) {
  auto o = globalEngine().options();
  o.lanPort = port;
  return globalEngine().setOptions(o);
}
// Takes a comma-separated list of address:port items. The list is built in a copy, so a bad item
// returns -5 and leaves the engine's options as they were.
int PPPP_Config_LanTargets(const char* list) {
  auto o = globalEngine().options();
  o.lanTargets.clear();
  // A null or empty list clears the override, which returns LAN search to the interfaces'
  // broadcast addresses.
  o.lanTargetsSet = list && *list;
  std::string s = list ? list : "";
  size_t start = 0;
  while (o.lanTargetsSet && start < s.size()) {
    size_t comma = s.find(',', start);
    std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Moving to s.size() ends the loop after the last item. A trailing comma also ends it, but an
    // empty item between two commas has no colon and gives -5.
    start = comma == std::string::npos ? s.size() : comma + 1;
    size_t colon = item.rfind(':');
    if (colon == std::string::npos) return -5;
    int port = std::atoi(item.c_str() + colon + 1);
    auto ep = pppp::parseEndpoint(item.substr(0, colon), static_cast<uint16_t>(port));
    // The range test uses the int, not the narrowed value: port 65537 would be cast to 1, but is
    // refused here.
    if (!ep || port <= 0 || port > 65535) return -5;
    o.lanTargets.push_back(*ep);
  }
  return globalEngine().setOptions(o);
}
int PPPP_Config_LocalPortRange(int first, int count) {
  // The last port is first + count - 1, so 10000 with 20000 ports ends at 29999; 65535 with a
  // count of 1 is accepted, with 2 refused.
  if (first <= 0 || count <= 0 || first + count - 1 > 65535) return -5;
  auto o = globalEngine().options();
  o.portFirst = first;
  o.portCount = count;
  return globalEngine().setOptions(o);
}

int SmartP2P_GetAPIVersion(void) { return SMARTP2P_API_VERSION; }
// The SmartP2P_ functions from here on forward to their PPPP_ counterparts and so share the same
// engine and handles. A handle from one set works with the other, and de-initialising through
// either ends both.
int SmartP2P_Initialize(const char* initString) { return PPPP_Initialize(initString); }
int SmartP2P_DeInitialize(void) { return PPPP_DeInitialize(); }
int SmartP2P_Connect(const char* did, unsigned char mode, int localPort) { return PPPP_ConnectByDID(did, mode, localPort); }
int SmartP2P_ConnectByServer(const char* did, unsigned char mode, int localPort, const char* serverString) {
  return PPPP_ConnectByDIDWithServer(did, mode, localPort, serverString);
}
int SmartP2P_ConnectWithToken(const char* did, unsigned char mode, int localPort, const char* serverString,
                              PPPP_ConnectToken* token) {
  // The token comes from PPPP_ConnectToken_New, and is broken and freed through the PPPP_
  // functions too.
  return PPPP_ConnectByDIDWithToken(did, mode, localPort, serverString, token);
}
int SmartP2P_Check(int handle, st_PPPP_SessionInfo* info) { return PPPP_Check(handle, info); }
int SmartP2P_Read(int handle, unsigned char channel, char* buffer, int* size, unsigned int timeoutMs) {
  return PPPP_Read(handle, channel, buffer, size, timeoutMs);
}
int SmartP2P_Write(int handle, unsigned char channel, const char* data, int size) {
  return PPPP_Write(handle, channel, data, size);
}
int SmartP2P_Check_Buffer(int handle, unsigned char channel, unsigned int* writeSize, int* readSize) {
  return PPPP_Check_Buffer(handle, channel, writeSize, readSize);
}
int SmartP2P_ForceClose(int handle) { return PPPP_ForceClose(handle); }

}  // extern "C"
