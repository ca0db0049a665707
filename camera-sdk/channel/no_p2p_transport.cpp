// Built only when the P2P library is not part of the build (a developer build of this folder
// alone): every connect fails for good, so channels end with CONNECT_FAILED.
#include "camera-sdk/channel/transport.h"

namespace sep2p {

namespace {

class NoToken : public ConnectToken {
 public:
  void cancel() override {}
};

class NoTransport : public Transport {
 public:
  int apiVersion() override { return 0; }
  int initialize(const char*) override { return 0; }
  int deinitialize() override { return 0; }
  std::shared_ptr<ConnectToken> newToken() override { return std::make_shared<NoToken>(); }
  int connect(const std::string&, const std::string&, ConnectToken*) override { return -1; }
  int breakAll() override { return 0; }
  int check(int, int*) override { return -11; }
  int read(int, int, char*, int*, unsigned) override { return -11; }
  int write(int, int, const char*, int) override { return -11; }
  int checkBuffer(int, int, unsigned*, int*) override { return -11; }
  int forceClose(int) override { return -11; }
};

}  // namespace

std::shared_ptr<Transport> p2pTransport() { return std::make_shared<NoTransport>(); }

}  // namespace sep2p
