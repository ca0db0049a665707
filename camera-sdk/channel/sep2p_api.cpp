// The SEP2P_ C functions over the device table, the channels and the LAN search.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera-sdk/channel/SEP2P_API.h"
#include "camera-sdk/channel/cgi_request.h"
#include "camera-sdk/channel/management.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/channel/payload_codec.h"
#include "camera-sdk/channel/search.h"
#include "camera-sdk/channel/transport.h"

namespace {

// The built-in P2P initialisation string (the library's letter codec of the server list).
const char kDefaultInitString[] =
    "DBDCDHCODACODACODBDKDDDCDBDADACMDBDCDHCODACODACODBDKDDDCDBDADACMDBDCDHCODACODACODBCM";
const char kFingerprint[] = "SE7Q2K9W4M1X8R5T3B6N0P2L7H4C9D1F5G8J3V6Y0Z2A";

// Two mutexes guard separate parts: `lock` covers the flag, the prefixes, the table and the
// transport, `searchLock` covers only `search`. No function here holds both at once, so there is
// no lock order to keep; keep it that way when adding calls.
struct State {
  std::mutex lock;  // initialisation, the prefix table and the objects below
  bool initialized = false;
  std::vector<ST_InitInfo> prefixes;
  // Shared, so that a call which took its own copy can finish on the table after
  // SEP2P_DeInitialize has let go of it.
  std::shared_ptr<SE_CPPPPChannelManagement> table;
  std::shared_ptr<sep2p::Transport> transport;
  std::mutex searchLock;
  std::unique_ptr<SE_CSearchDVS> search;
};

// Built on first use, which C++ makes safe against two threads arriving together, and independent
// of the order of global constructors.
State& state() {
  static State s;
  return s;
}

// Null stands for "not initialised", and the entry points that need a device test for that first.
// The returned copy keeps the table alive after the lock is released.
std::shared_ptr<SE_CPPPPChannelManagement> table() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.initialized ? s.table : nullptr;
}

// Takes `s.lock` itself, and that mutex is not recursive, so it must not be called while the lock
// is held. The first entry whose prefix occurs in the ID wins, so table order counts; with no
// match the result is an empty string.
std::string serverFor(const std::string& did) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  for (const auto& e : s.prefixes) {
    // strnlen stops at the field's size because a full field need not end in a zero. An empty
    // prefix is passed over, since find("") would match every ID.
    std::string prefix(e.chPrefix, strnlen(e.chPrefix, sizeof e.chPrefix));
    if (!prefix.empty() && did.find(prefix) != std::string::npos)
      return std::string(e.chInitString, strnlen(e.chInitString, sizeof e.chInitString));
  }
  return std::string();
}

}  // namespace

extern "C" {

// The version number is returned in every case; the text is written only into a buffer of 220
// bytes or more. Works before SEP2P_Initialize, as it uses no shared state.
int32_t SEP2P_GetSDKVersion(char* chDesc, int32_t nDescMaxSize) {
  if (chDesc && nDescMaxSize >= 220) {
    auto t = sep2p::transport();
    std::snprintf(chDesc, static_cast<size_t>(nDescMaxSize),
                  "SmartP2P SDK(%X), 64Bit, BuildTime:%s, Maximum concurrent connect number:%d,fingerprint:%s",
                  static_cast<unsigned>(t->apiVersion()), "2015-11-27", SEP2P_MAX_DEVICES, kFingerprint);
  }
  return SEP2P_SDK_VERSION;
}

// A second call succeeds without reading its arguments. Two or more entries fill the prefix table,
// one entry only starts the library, and null or a count of zero or less uses the built-in string,
// except null with a count of 1. With three entries and a first init string, entry 0 starts the
// library and entries 1 and 2 become prefixes.
int32_t SEP2P_Initialize(ST_InitInfo* pInitInfo, int32_t nNum) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.initialized) return SEP2P_ERR_SUCCESS;
  // Tested before the flag is set, so a refused call leaves the SDK uninitialised and can be
  // repeated.
  if (pInitInfo && nNum > SEP2P_MAX_INIT_ENTRIES) return SEP2P_ERR_INVALID_PARAMETER;
  s.initialized = true;
  s.transport = sep2p::transport();
  s.prefixes.clear();
  if (!pInitInfo && nNum == 1) {
    // One entry announced but none given: no P2P library (every connect then fails).
  } else if (pInitInfo && nNum == 1) {
    // The copy goes into a zeroed buffer because a field filled to its last byte has no terminator
    // of its own.
    char init[257] = {0};
    std::memcpy(init, pInitInfo[0].chInitString, sizeof pInitInfo[0].chInitString);
    s.transport->initialize(init);
  } else if (pInitInfo && nNum >= 2) {
    int from = 0;
    // With an empty first init string the library is not started here and entry 0 counts as a
    // prefix entry like the rest.
    if (pInitInfo[0].chInitString[0]) {
      char init[257] = {0};
      std::memcpy(init, pInitInfo[0].chInitString, sizeof pInitInfo[0].chInitString);
      s.transport->initialize(init);
      from = 1;
    }
    for (int i = from; i < nNum; ++i) s.prefixes.push_back(pInitInfo[i]);
  } else if (!pInitInfo || nNum <= 0) {
    s.transport->initialize(kDefaultInitString);
  }
  if (!s.table) s.table = std::make_shared<SE_CPPPPChannelManagement>();
  return SEP2P_ERR_SUCCESS;
}

// Refused on the SDK's own threads, because the shutdown has to see those threads end and a
// callback would be waiting for itself.
int32_t SEP2P_DeInitialize(void) {
  if (sep2p::onSdkThread()) return SEP2P_ERR_CALLED_FROM_CALLBACK;
  State& s = state();
  std::shared_ptr<SE_CPPPPChannelManagement> tbl;
  std::shared_ptr<sep2p::Transport> tr;
  {
    // Everything is moved out under the lock and torn down after it is released. Other calls see
    // "not initialised" at once, and a callback still running can take the lock in table() without
    // blocking the shutdown.
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.initialized) return SEP2P_ERR_SUCCESS;
    s.initialized = false;
    tbl = std::move(s.table);
    tr = std::move(s.transport);
    s.prefixes.clear();
  }
  // Channels first (connects in progress are broken so their threads return), then the LAN
  // search, then the P2P library under them.
  if (tr) tr->breakAll();
  if (tbl) tbl->StopAll();
  tbl.reset();
  {
    std::lock_guard<std::mutex> g(s.searchLock);
    s.search.reset();
  }
  if (tr) tr->deinitialize();
  return SEP2P_ERR_SUCCESS;
}

// `searchLock` is held from the test to the assignment, so two callers cannot both start a search.
// While one runs, a second start succeeds but its callback and user data are ignored.
int32_t SEP2P_StartSearch(SEP2P_SearchCallbackFn pSearchCallBack, void* pUserData) {
  if (!table()) return SEP2P_ERR_NOT_INITIALIZED;
  if (sep2p::onSdkThread()) return SEP2P_ERR_CALLED_FROM_CALLBACK;
  State& s = state();
  std::lock_guard<std::mutex> g(s.searchLock);
  if (s.search) return SEP2P_ERR_SUCCESS;
  auto search = std::make_unique<SE_CSearchDVS>(pSearchCallBack, pUserData);
  // On failure the local object is destroyed and `s.search` stays null, so the start can be tried
  // again.
  if (!search->Start()) return SEP2P_ERR_SEARCH_START_FAILED;
  s.search = std::move(search);
  return SEP2P_ERR_SUCCESS;
}

// The search is moved out under the lock and destroyed after it, so the lock is not held while the
// search ends. With no search running this succeeds too.
int32_t SEP2P_StopSearch(void) {
  if (!table()) return SEP2P_ERR_NOT_INITIALIZED;
  if (sep2p::onSdkThread()) return SEP2P_ERR_CALLED_FROM_CALLBACK;
  State& s = state();
  std::unique_ptr<SE_CSearchDVS> search;
  {
    std::lock_guard<std::mutex> g(s.searchLock);
    search = std::move(s.search);
  }
  search.reset();
  return SEP2P_ERR_SUCCESS;
}

// An empty ID is refused, while an empty user name or password is let through; text that shortText
// gives no value for is refused in all three.
int32_t SEP2P_Connect(const char* pDID, const char* pUsername, const char* pPassword) {
  auto tbl = table();
  if (!tbl) return SEP2P_ERR_NOT_INITIALIZED;
  if (!pDID) return SEP2P_ERR_INVALID_PARAMETER;
  auto did = sep2p::shortText(pDID);
  auto user = sep2p::shortText(pUsername);
  auto pwd = sep2p::shortText(pPassword);
  if (!did || did->empty() || !user || !pwd) return SEP2P_ERR_INVALID_PARAMETER;
  std::shared_ptr<sep2p::Transport> tr;
  {
    // This scope has to close before serverFor runs below, which locks the same mutex.
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    tr = s.transport;
  }
  return tbl->Add(*did, *user, *pwd, serverFor(*did), tr);
}

int32_t SEP2P_Disconnect(const char* pDID) {
  auto tbl = table();
  if (!tbl) return SEP2P_ERR_NOT_INITIALIZED;
  if (!pDID) return SEP2P_ERR_INVALID_PARAMETER;
  return tbl->Stop(pDID) ? SEP2P_ERR_SUCCESS : SEP2P_ERR_NOT_FOUND_OR_REFUSED;
}

// `out` may be null: the result then only tells whether the camera's series is known. An unknown
// device and an unknown series give the same code. Audio follows format 2: a value of 2 is AAC on
// an 'X' camera but G.726 on an 'M' camera, and an 'L' camera is ADPCM whatever it says.
int32_t SEP2P_GetAVParameter(const char* pDID, ST_AVParameter* out) {
  auto tbl = table();
  if (!tbl) return SEP2P_ERR_NOT_INITIALIZED;
  if (!pDID) return SEP2P_ERR_INVALID_PARAMETER;
  auto ch = tbl->Find(pDID);
  if (!ch) return SEP2P_ERR_NO_PRODUCT_TYPE;
  uint8_t reso[7];
  uint16_t type = ch->GetProductType(nullptr, nullptr, reso, out);
  int fmt2 = ch->GetAudioFormat(2);
  // Seven resolution codes per series, with 0xFF in the unused places. The casts are needed
  // because 255 does not fit a signed char in a braced list.
  static const char kM[7] = {1, 2, 4, (char)0xFF, (char)0xFF, (char)0xFF, (char)0xFF};
  static const char kL[7] = {1, 2, (char)0xFF, (char)0xFF, (char)0xFF, (char)0xFF, (char)0xFF};
  if (sep2p::isSeriesM(type)) {
    if (!out) return SEP2P_ERR_SUCCESS;
    out->nVideoCodecID = AV_CODECID_VIDEO_H264;
    std::memcpy(out->nVideoParameter, kM, 7);
    out->nAudioCodecID = fmt2 == 0 ? AV_CODECID_AUDIO_G711A : AV_CODECID_AUDIO_G726;
    out->nAudioParameter = 2;
  } else if (sep2p::isSeriesX(type)) {
    if (!out) return SEP2P_ERR_SUCCESS;
    out->nVideoCodecID = AV_CODECID_VIDEO_H264;
    std::memcpy(out->nVideoParameter, reso, 7);
    out->nAudioCodecID = fmt2 == 0 ? AV_CODECID_AUDIO_G711A : fmt2 == 1 ? AV_CODECID_AUDIO_G726 : AV_CODECID_AUDIO_AAC;
    out->nAudioParameter = 14;
  } else if (sep2p::isSeriesL(type)) {
    if (!out) return SEP2P_ERR_SUCCESS;
    out->nVideoCodecID = AV_CODECID_VIDEO_MJPEG;
    std::memcpy(out->nVideoParameter, kL, 7);
    out->nAudioCodecID = AV_CODECID_AUDIO_ADPCM;
    out->nAudioParameter = 2;
  } else {
    return SEP2P_ERR_NO_PRODUCT_TYPE;
  }
  return SEP2P_ERR_SUCCESS;
}

int32_t SEP2P_SendTalkData(const char* pDID, const char* pData, int32_t nDataSize, uint32_t nTimestamp) {
  auto tbl = table();
  if (!tbl) return SEP2P_ERR_NOT_INITIALIZED;
  if (!pDID) return SEP2P_ERR_INVALID_PARAMETER;
  auto ch = tbl->Find(pDID);
  if (!ch) return SEP2P_ERR_NOT_FOUND_OR_REFUSED;
  switch (ch->TalkAudioData(pData, nDataSize, nTimestamp)) {
    case 1: return SEP2P_ERR_SUCCESS;
    case 2: return SEP2P_ERR_TALK_BLOCK_TOO_LONG;
    case 4: return SEP2P_ERR_TALK_NOT_STARTED;
    default: return SEP2P_ERR_INVALID_PARAMETER;
  }
}

int32_t SEP2P_SendMsg(const char* pDID, int32_t nMsgType, void* pMsgData, int32_t nMsgDataSize) {
  auto tbl = table();
  if (!tbl) return SEP2P_ERR_NOT_INITIALIZED;
  if (!pDID || nMsgDataSize < 0) return SEP2P_ERR_INVALID_PARAMETER;
  auto ch = tbl->Find(pDID);
  if (!ch) return SEP2P_ERR_NOT_FOUND_OR_REFUSED;
  return ch->SendMsg(nMsgType, pMsgData, nMsgDataSize);
}

// Callbacks belong to a channel, so the device must have been connected first; the other two
// setters work alike. A null function is passed on and takes the callback away.
int32_t SEP2P_SetStreamCallback(const char* pDID, SEP2P_StreamCallbackFn pFn, void* pUserData) {
  auto tbl = table();
  if (!tbl) return SEP2P_ERR_NOT_INITIALIZED;
  if (!pDID) return SEP2P_ERR_INVALID_PARAMETER;
  auto ch = tbl->Find(pDID);
  if (!ch) return SEP2P_ERR_NOT_FOUND_OR_REFUSED;
  ch->SetStreamCallback(pFn, pUserData);
  return SEP2P_ERR_SUCCESS;
}

int32_t SEP2P_SetRecvMsgCallback(const char* pDID, SEP2P_RecvMsgCallbackFn pFn, void* pUserData) {
  auto tbl = table();
  if (!tbl) return SEP2P_ERR_NOT_INITIALIZED;
  if (!pDID) return SEP2P_ERR_INVALID_PARAMETER;
  auto ch = tbl->Find(pDID);
  if (!ch) return SEP2P_ERR_NOT_FOUND_OR_REFUSED;
  ch->SetRecvMsgCallback(pFn, pUserData);
  return SEP2P_ERR_SUCCESS;
}

int32_t SEP2P_SetEventCallback(const char* pDID, SEP2P_EventCallbackFn pFn, void* pUserData) {
  auto tbl = table();
  if (!tbl) return SEP2P_ERR_NOT_INITIALIZED;
  if (!pDID) return SEP2P_ERR_INVALID_PARAMETER;
  auto ch = tbl->Find(pDID);
  if (!ch) return SEP2P_ERR_NOT_FOUND_OR_REFUSED;
  ch->SetEventCallback(pFn, pUserData);
  return SEP2P_ERR_SUCCESS;
}

// The list is parsed into a copy of the configuration, which is stored only after every check
// passed; a refused list changes nothing. No initialisation is needed.
int32_t SEP2P_Config_SearchTargets(const char* targets) {
  sep2p::SearchConfig c = sep2p::searchConfig();
  if (!sep2p::parseTargets(targets, c.targets)) return SEP2P_ERR_INVALID_PARAMETER;
  // In host order the top byte of a loopback address is 127. One target outside that range refuses
  // the whole list.
  if (sep2p::loopbackOnly())
    for (const auto& t : c.targets)
      if ((ntohl(t.sin_addr.s_addr) >> 24) != 127) return SEP2P_ERR_INVALID_PARAMETER;
  sep2p::setSearchConfig(c);
  return SEP2P_ERR_SUCCESS;
}

// The range includes both ends: first port 6801 with a count of 10 covers 6801 to 6810, and a
// range may end at 65535 but not beyond.
int32_t SEP2P_Config_SearchPortRange(int32_t firstPort, int32_t count) {
  if (firstPort <= 0 || count <= 0 || firstPort + count - 1 > 65535) return SEP2P_ERR_INVALID_PARAMETER;
  sep2p::SearchConfig c = sep2p::searchConfig();
  c.firstPort = firstPort;
  c.portCount = count;
  sep2p::setSearchConfig(c);
  return SEP2P_ERR_SUCCESS;
}

}  // extern "C"
