// The P2P engine: the session table, connection set-up and the session threads, driving the
// state machines of connect_core and session_core through UdpSocket and a Clock. The PPPP_ C
// functions are a facade over one process-wide engine; tests may run more (a camera's side).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/p2p/PPPP_API.h"
#include "camera-sdk/p2p/clock.h"
#include "camera-sdk/p2p/connect_core.h"
#include "camera-sdk/p2p/session_core.h"
#include "camera-sdk/p2p/udp.h"

struct PPPP_ConnectToken {
  std::atomic<bool> broken{false};
  std::atomic<int> refs{1};
};

namespace pppp {

struct EngineOptions {
  std::shared_ptr<Clock> clock = realClock();
  uint16_t serverPort = 32100;
  uint16_t lanPort = 32108;
  bool lanTargetsSet = false;  // use lanTargets instead of the interfaces' broadcast addresses
  std::vector<Endpoint> lanTargets;
  int portFirst = 10000;
  int portCount = 20000;
  uint32_t detectionValidSec = 86400;  // after an answered detection
  uint32_t detectionRetrySec = 60;     // after a detection nobody answered
  int closeLingerMs = 6000;            // PPPP_Close gives up after this long without an acknowledgement
};

struct SessionSnapshot {
  SessionStats stats;
  uint16_t window[kChannels] = {};
};

class Engine {
 public:
  explicit Engine(EngineOptions opts = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Options take effect for the next initialize; -2 while initialised.
  int setOptions(const EngineOptions& opts);
  EngineOptions options() const;

  int initialize(const char* initString);
  int deinitialize();

  int connect(const char* prefix, int serial, const char* check, uint8_t mode, int localPort, const char* server,
              PPPP_ConnectToken* token = nullptr);
  int connectByDid(const char* did, uint8_t mode, int localPort, const char* server, PPPP_ConnectToken* token = nullptr);
  int breakAll();

  // The camera's side: waits on localPort until a client reaches this device (LAN search, punch
  // or relay), then returns the ready session's handle. budgetMs < 0 waits until broken.
  int accept(const DeviceId& id, uint16_t localPort, PPPP_ConnectToken* token, int budgetMs);
  // The same on a socket the caller has bound already (the session takes it over).
  int accept(const DeviceId& id, UdpSocket&& bound, PPPP_ConnectToken* token, int budgetMs);

  int check(int handle, st_PPPP_SessionInfo* info);
  int read(int handle, int channel, char* buffer, int* size, unsigned timeoutMs);
  int write(int handle, int channel, const char* data, int size);
  int checkBuffer(int handle, int channel, unsigned* toSend, int* toRead);
  int close(int handle);
  int forceClose(int handle);

  // Counters of a session for tests and benchmarks; false for a free slot.
  bool snapshot(int handle, SessionSnapshot& out);
  uint32_t lastResolveTime();
  std::string myLanIp();

 private:
  struct Session;
  struct Slot {
    int skt = -1;  // -1 free, -2 claimed by a connect, else the socket
    std::shared_ptr<Session> s;
  };
  class SocketSender;

  int claimSlot();
  void releaseSlot(int h);
  int sessionState(int handle, std::shared_ptr<Session>& s);  // under mu_
  int detect(int localPort, std::vector<Endpoint>& servers, const std::function<bool()>& broken);
  bool bindLocal(UdpSocket& sock, int localPort);
  void protoThread(std::shared_ptr<Session> s);
  void recvThread(std::shared_ptr<Session> s);
  void sendThread(std::shared_ptr<Session> s);
  int establish(int h, std::shared_ptr<Session> s, const ConnectPlan* plan, const std::vector<Endpoint>& servers,
                PPPP_ConnectToken* token, uint64_t gen, int budgetMs);
  void startSessionThreads(const std::shared_ptr<Session>& s);
  int closeSlot(int handle, bool force);

  mutable std::mutex mu_;  // the library lock
  std::condition_variable connectsDone_;
  EngineOptions opts_;
  std::shared_ptr<Clock> clock_;
  bool initialized_ = false;
  bool stopping_ = false;
  std::string initString_;
  std::vector<Endpoint> servers_;  // filled by network detection
  uint32_t lastResolveTime_ = 0;
  uint32_t resolveValidSec_ = 0;
  uint32_t myLanIp_ = 0;
  Slot slots_[PPPP_MAX_SESSIONS];
  int lastHandle_ = PPPP_MAX_SESSIONS - 1;
  std::atomic<uint64_t> breakGen_{0};
  int activeConnects_ = 0;
};

Engine& globalEngine();

}  // namespace pppp
