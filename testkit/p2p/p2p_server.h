// A P2P server for tests: answers hellos, P2P requests (with a scripted result), sends punch
// instructions to both ends, lists relays and forwards relay requests to the device.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "camera-sdk/p2p/clock.h"
#include "camera-sdk/p2p/udp.h"
#include "camera-sdk/p2p/wire.h"
#include "testkit/p2p/peer_loop.h"

namespace testkit {

class P2PServer {
 public:
  explicit P2PServer(std::shared_ptr<pppp::Clock> clock);
  ~P2PServer();

  pppp::Endpoint endpoint() const;
  // The device is online at deviceAddr (its session socket, as a server would have seen it).
  void addDevice(const pppp::DeviceId& id, const pppp::Endpoint& deviceAddr);
  // What MSG_P2P_REQ_ACK says for this device (0 found, -1 invalid ID, -2 not online, -3 invalid
  // prefix, or any other byte); unset: 0 for added devices, -2 for others. nullopt: no answer.
  void setResult(const pppp::DeviceId& id, std::optional<int8_t> result);
  // Only announce results, never send punch instructions.
  void setPunch(bool on);
  void setRelays(const std::vector<pppp::Endpoint>& relays);
  // Answer nothing at all.
  void setSilent(bool silent);
  // Answer hellos from a second socket, i.e. from a port other than the server's own.
  void setHelloAckFromOtherPort(bool on);
  int received(uint8_t type) const;

 private:
  void onReadable();
  struct Device {
    pppp::Endpoint addr;
    bool online = false;
    bool resultSet = false;
    std::optional<int8_t> result;
  };
  // Under mu_.
  Device* findDevice(const pppp::DeviceId& id);
  Device& deviceEntry(const pppp::DeviceId& id);
  std::shared_ptr<pppp::Clock> clock_;
  pppp::UdpSocket sock_;
  pppp::UdpSocket other_;
  bool ackFromOther_ = false;
  mutable std::mutex mu_;
  std::vector<std::pair<pppp::DeviceId, Device>> devices_;
  std::vector<pppp::Endpoint> relays_;
  bool punch_ = true;
  bool silent_ = false;
  std::map<uint8_t, int> received_;
  std::unique_ptr<PeerLoop> loop_;
};

}  // namespace testkit
