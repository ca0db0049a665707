// An in-process stand-in for the P2P transport: numbered sessions with eight ordered byte
// channels each way, reached by DID. The simulated camera sits on the device side of a session;
// the SDK's channel sees the same calls it makes on the P2P library (connect with a cancel
// token, check, read with a time-out, write, buffer state, close). Connect outcomes can be
// scripted per DID: time-outs, "not online", invalid IDs, an attempt that hangs until cancelled.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera-sdk/channel/transport.h"

namespace testkit {

class Pipe {
 public:
  // Appends; false when closed.
  bool write(const char* data, size_t n);
  // Waits up to timeoutMs for n bytes; returns how many were taken (all of n, or what was there
  // at the time-out / close).
  size_t read(char* dst, size_t n, int timeoutMs, bool* closed);
  void close();
  size_t pending();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<char> q_;
  bool closed_ = false;
};

// One session as both sides see it.
struct LinkSession {
  Pipe toDevice[8];
  Pipe toClient[8];
  std::atomic<bool> closed{false};
  bool relay = false;
  void close() {
    closed = true;
    for (auto& p : toDevice) p.close();
    for (auto& p : toClient) p.close();
  }
};

// The camera's side of a session, whatever carries it.
class DeviceLink {
 public:
  virtual ~DeviceLink() = default;
  // Reads exactly n bytes; false when the session closed first.
  virtual bool readExact(int channel, char* dst, size_t n) = 0;
  virtual bool write(int channel, const void* data, size_t n) = 0;
  virtual void close() = 0;
  virtual bool closed() const = 0;
};

class MemoryDeviceLink : public DeviceLink {
 public:
  explicit MemoryDeviceLink(std::shared_ptr<LinkSession> s) : s_(std::move(s)) {}
  bool readExact(int channel, char* dst, size_t n) override;
  bool write(int channel, const void* data, size_t n) override;
  void close() override { s_->close(); }
  bool closed() const override { return s_->closed; }

 private:
  std::shared_ptr<LinkSession> s_;
};

class MemoryTransport : public sep2p::Transport {
 public:
  using Acceptor = std::function<void(std::shared_ptr<DeviceLink>)>;
  // A script entry: 0 connects, a negative value is the connect result, kHang waits until
  // the attempt is cancelled (then -19).
  static constexpr int kHang = 1;

  MemoryTransport() = default;
  ~MemoryTransport() override;

  // A device that accepts sessions for did (the camera starts its threads in `accept`).
  void addDevice(const std::string& did, Acceptor accept, bool relay = false);
  void removeDevice(const std::string& did);
  // Results of the next connect attempts for did, in order; when used up, a present device
  // connects and an absent one gives -6 (not online).
  void script(const std::string& did, std::vector<int> results);
  // Connect attempts so far for did, and the server string each used.
  int attempts(const std::string& did);
  std::vector<std::string> serverStrings(const std::string& did);
  bool deinitialized() const { return deinitCount_ > 0; }
  // Reads' time-outs are divided by this (tests in shortened time).
  void setTimeoutDivisor(int d) { divisor_ = d < 1 ? 1 : d; }

  int apiVersion() override { return 0x01050102; }
  int initialize(const char*) override;
  int deinitialize() override;
  std::shared_ptr<sep2p::ConnectToken> newToken() override;
  int connect(const std::string& did, const std::string& serverString, sep2p::ConnectToken* token) override;
  int breakAll() override;
  int check(int handle, int* relayMode) override;
  int read(int handle, int channel, char* buffer, int* size, unsigned timeoutMs) override;
  int write(int handle, int channel, const char* data, int size) override;
  int checkBuffer(int handle, int channel, unsigned* toSend, int* toRead) override;
  int forceClose(int handle) override;

 private:
  std::shared_ptr<LinkSession> session(int handle);

  std::mutex m_;
  std::condition_variable cv_;
  struct Device {
    Acceptor accept;
    bool relay = false;
  };
  std::map<std::string, Device> devices_;
  std::map<std::string, std::deque<int>> scripts_;
  std::map<std::string, int> attempts_;
  std::map<std::string, std::vector<std::string>> servers_;
  std::map<int, std::shared_ptr<LinkSession>> sessions_;
  int nextHandle_ = 0;
  uint64_t breakGen_ = 0;
  int deinitCount_ = 0;
  int divisor_ = 1;
};

}  // namespace testkit
