// The device side of a camera for tests: a second P2P engine in the device role that answers
// LAN searches, punches, joins relays, and then echoes every channel back (or sources data).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "camera-sdk/p2p/engine.h"

namespace testkit {

class CameraDevice {
 public:
  enum class Serve { Echo, Sink, Idle };  // echo back, read and discard, or leave unread
  // engine: shared device engine (initialised by the caller), or null for one of its own.
  CameraDevice(std::shared_ptr<pppp::Clock> clock, const pppp::DeviceId& id, Serve serve = Serve::Echo,
               pppp::Engine* engine = nullptr);
  ~CameraDevice();

  pppp::Endpoint endpoint() const { return pppp::loopback(port_); }
  pppp::Engine& engine() { return *engine_; }
  // Handle of the session being served, -1 between sessions.
  int handle() const { return handle_; }
  int sessions() const { return sessions_; }
  // Called on the device's thread once a session is ready, before serving it.
  void onSession(std::function<void(pppp::Engine&, int)> f);
  // Closes the current session from the device's side (sends MSG_CLOSE).
  void closeSession();
  // Bytes read from a channel over all sessions (Echo and Sink), and their FNV-1a hash.
  uint64_t received(int channel) const { return received_[channel]; }
  uint64_t receivedHash(int channel) const { return hash_[channel]; }
  void stop();

 private:
  void run();
  void serve(int h);

  std::shared_ptr<pppp::Clock> clock_;
  pppp::DeviceId id_;
  Serve mode_;
  std::unique_ptr<pppp::Engine> own_;
  pppp::Engine* engine_;
  uint16_t port_ = 0;
  pppp::UdpSocket first_;
  PPPP_ConnectToken* token_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closeNow_{false};
  std::atomic<int> handle_{-1};
  std::atomic<int> sessions_{0};
  std::atomic<uint64_t> received_[pppp::kChannels] = {};
  std::atomic<uint64_t> hash_[pppp::kChannels] = {};
  std::mutex mu_;
  std::function<void(pppp::Engine&, int)> onSession_;
  std::thread thread_;
};

}  // namespace testkit
