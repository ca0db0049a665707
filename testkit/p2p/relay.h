// A relay server for tests: greets, hands out a forwarding port with a magic word, joins the
// two ends when the device's relay packet arrives (MSG_RLY_RDY to both, sent from the forwarding
// port) and then forwards every datagram between them.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "camera-sdk/p2p/clock.h"
#include "camera-sdk/p2p/udp.h"
#include "camera-sdk/p2p/wire.h"
#include "testkit/p2p/peer_loop.h"

namespace testkit {

class Relay {
 public:
  explicit Relay(std::shared_ptr<pppp::Clock> clock);
  ~Relay();
  pppp::Endpoint endpoint() const;
  // Forwarded datagrams so far.
  int forwarded() const;
  // Greets but never gives a port.
  void setRefusePort(bool refuse);

 private:
  struct Allocation {
    uint32_t magic = 0;
    pppp::UdpSocket sock;
    pppp::Endpoint client;
    pppp::Endpoint device;
    bool joined = false;
  };
  std::vector<int> fds();
  void onReadable(int index);
  void onMain();
  void onAllocation(Allocation& a);

  std::shared_ptr<pppp::Clock> clock_;
  pppp::UdpSocket main_;
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<Allocation>> allocs_;
  uint32_t nextMagic_ = 0x5EED0001;
  int forwarded_ = 0;
  bool refusePort_ = false;
  std::unique_ptr<PeerLoop> loop_;
};

}  // namespace testkit
