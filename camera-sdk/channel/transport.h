// What the channel layer needs of the P2P transport: connect by DID with a cancel token of its
// own, session check, channel reads and writes, buffer state and closing. The application uses
// the PPPP_ library (p2p_transport.cpp); tests may put another transport in its place before
// SEP2P_Initialize.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace sep2p {

// Cancels one connect attempt, before or while it runs.
class ConnectToken {
 public:
  virtual ~ConnectToken() = default;
  virtual void cancel() = 0;
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual int apiVersion() = 0;
  virtual int initialize(const char* initString) = 0;
  virtual int deinitialize() = 0;
  virtual std::shared_ptr<ConnectToken> newToken() = 0;
  // serverString empty: the library's own init string. Returns a session handle or an error
  // (the PPPP_ codes).
  virtual int connect(const std::string& did, const std::string& serverString, ConnectToken* token) = 0;
  // Breaks every connect in progress (de-initialisation only).
  virtual int breakAll() = 0;
  // relayMode receives 1 for a relayed session, 0 for a direct one.
  virtual int check(int handle, int* relayMode) = 0;
  virtual int read(int handle, int channel, char* buffer, int* size, unsigned timeoutMs) = 0;
  virtual int write(int handle, int channel, const char* data, int size) = 0;
  virtual int checkBuffer(int handle, int channel, unsigned* toSend, int* toRead) = 0;
  virtual int forceClose(int handle) = 0;
};

// The transport of the SDK; nullptr goes back to the P2P library. Set it before SEP2P_Initialize.
void setTransport(std::shared_ptr<Transport> t);
std::shared_ptr<Transport> transport();
// The P2P library's transport (or, in a build without it, one that never connects).
std::shared_ptr<Transport> p2pTransport();

}  // namespace sep2p
