// The transport over the PPPP_ library. DIDs go to the library exactly as the caller gave them;
// the library normalises them for its own datagrams.
#include <cstring>

#include "camera-sdk/channel/transport.h"
#include "camera-sdk/p2p/PPPP_API.h"

namespace sep2p {

namespace {

// Owns one library token from construction to destruction, so whoever shares the pointer can still
// cancel while the token is alive. The handle may be null, which is why the destructor and cancel
// both test it first.
class P2PToken : public ConnectToken {
 public:
  P2PToken() : t_(PPPP_ConnectToken_New()) {}
  ~P2PToken() override {
    if (t_) PPPP_ConnectToken_Free(t_);
  }
  void cancel() override {
    if (t_) PPPP_ConnectToken_Break(t_);
  }
  PPPP_ConnectToken* get() { return t_; }

 private:
  PPPP_ConnectToken* t_;
};

// Connect mode 1: LAN search first, then the servers, then the relay.
constexpr unsigned char kConnectMode = 1;

class P2PTransport : public Transport {
 public:
  int apiVersion() override { return SmartP2P_GetAPIVersion(); }
  int initialize(const char* initString) override { return SmartP2P_Initialize(initString); }
  int deinitialize() override { return SmartP2P_DeInitialize(); }
  std::shared_ptr<ConnectToken> newToken() override { return std::make_shared<P2PToken>(); }
  int connect(const std::string& did, const std::string& server, ConnectToken* token) override {
    // A null token, or one of another class, gives a null t, and the connect goes ahead without a
    // library token. An empty server string is passed on as null rather than as empty text.
    auto* t = dynamic_cast<P2PToken*>(token);
    return PPPP_ConnectByDIDWithToken(did.c_str(), kConnectMode, 0, server.empty() ? nullptr : server.c_str(),
                                      t ? t->get() : nullptr);
  }
  int breakAll() override { return PPPP_Connect_BreakAll(); }
  int check(int handle, int* relayMode) override {
    st_PPPP_SessionInfo info;
    std::memset(&info, 0, sizeof info);
    int r = SmartP2P_Check(handle, &info);
    // relayMode is written only when the check succeeds, and is reduced to 0 or 1; on a negative
    // result the caller's value stays as it was.
    if (r >= 0 && relayMode) *relayMode = info.bMode ? 1 : 0;
    return r;
  }
  int read(int handle, int channel, char* buffer, int* size, unsigned timeoutMs) override {
    // The cast keeps the low eight bits: channel 256 would reach the library as 0, so callers must
    // stay within 0 to 255.
    return SmartP2P_Read(handle, static_cast<unsigned char>(channel), buffer, size, timeoutMs);
  }
  int write(int handle, int channel, const char* data, int size) override {
    return SmartP2P_Write(handle, static_cast<unsigned char>(channel), data, size);
  }
  int checkBuffer(int handle, int channel, unsigned* toSend, int* toRead) override {
    return SmartP2P_Check_Buffer(handle, static_cast<unsigned char>(channel), toSend, toRead);
  }
  int forceClose(int handle) override { return SmartP2P_ForceClose(handle); }
};

}  // namespace

std::shared_ptr<Transport> p2pTransport() { return std::make_shared<P2PTransport>(); }

}  // namespace sep2p
