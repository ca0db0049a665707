/*
 * Answers UDP requests on loopback from a loop thread, following a script the test can change
 * through the setters while it runs. Each datagram is parsed, counted and then answered by type,
 * with devices and relays looked up in shared state. mu_ guards that state between the two
 * threads, and findDevice and deviceEntry expect the caller to hold it.
 */
#include "testkit/p2p/p2p_server.h"

namespace testkit {

using namespace pppp;

// The loop comes last because its thread may call onReadable at once, which needs both sockets
// bound. Only sock_ is watched; other_ just sends.
P2PServer::P2PServer(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
  sock_.open();
  sock_.bind(0);
  other_.open();
  other_.bind(0);
  loop_ = std::make_unique<PeerLoop>(
      clock_, [this] { return std::vector<int>{sock_.fd()}; }, [this](int) { onReadable(); });
}

P2PServer::~P2PServer() { loop_->stop(); }

Endpoint P2PServer::endpoint() const { return loopback(sock_.localPort()); }

P2PServer::Device* P2PServer::findDevice(const DeviceId& id) {
  for (auto& d : devices_)
    if (d.first == id) return &d.second;
  return nullptr;
}

// The reference points into devices_, so it holds only until the next push_back, which may move
// the entries.
P2PServer::Device& P2PServer::deviceEntry(const DeviceId& id) {
  if (Device* d = findDevice(id)) return *d;
  devices_.push_back({id, Device{}});
  return devices_.back().second;
}

void P2PServer::addDevice(const DeviceId& id, const Endpoint& deviceAddr) {
  std::lock_guard<std::mutex> l(mu_);
  Device& d = deviceEntry(id);
  d.addr = deviceAddr;
  d.online = true;
}

void P2PServer::setResult(const DeviceId& id, std::optional<int8_t> result) {
  std::lock_guard<std::mutex> l(mu_);
  Device& d = deviceEntry(id);
  // resultSet tells a scripted nullopt, meaning no answer, from no script at all.
  d.resultSet = true;
  d.result = result;
}

void P2PServer::setPunch(bool on) {
  std::lock_guard<std::mutex> l(mu_);
  punch_ = on;
}

void P2PServer::setRelays(const std::vector<Endpoint>& relays) {
  std::lock_guard<std::mutex> l(mu_);
  relays_ = relays;
}

void P2PServer::setHelloAckFromOtherPort(bool on) {
  std::lock_guard<std::mutex> l(mu_);
  ackFromOther_ = on;
}

void P2PServer::setSilent(bool silent) {
  std::lock_guard<std::mutex> l(mu_);
  silent_ = silent;
}

int P2PServer::received(uint8_t type) const {
  std::lock_guard<std::mutex> l(mu_);
  auto it = received_.find(type);
  return it == received_.end() ? 0 : it->second;
}

void P2PServer::onReadable() {
  uint8_t buf[2048];
  Endpoint from;
  int n;
  while ((n = sock_.recvFrom(buf, sizeof buf, from)) >= 0) {
    Datagram d;
    if (parseDatagram(buf, static_cast<size_t>(n), 1280, d) != 0) continue;
    std::lock_guard<std::mutex> l(mu_);
    // Counting comes before the silence check, so received() also shows requests left unanswered.
    received_[d.type]++;
    if (silent_) continue;
    switch (d.type) {
      case MSG_HELLO:
        (ackFromOther_ ? other_ : sock_).sendTo(from, msgHelloAck(from));
        break;
      case MSG_P2P_REQ: {
        auto req = readP2pReq(d.payload, d.size);
        if (!req) break;
        Device* dev = findDevice(req->id);
        // A script wins over the online state; without one, an added device gives 0 and an unknown
        // one -2.
        std::optional<int8_t> result = dev && dev->resultSet ? dev->result
                                       : dev && dev->online  ? std::optional<int8_t>(0)
                                                             : std::optional<int8_t>(-2);
        if (!result) break;
        sock_.sendTo(from, msgP2pReqAck(*result));
        // A scripted 0 for a device never added is acknowledged, but brings no punch since there
        // is no address to send.
        if (*result == 0 && dev && dev->online && punch_) {
          sock_.sendTo(from, msgPunchTo(dev->addr));
          sock_.sendTo(dev->addr, msgPunchTo(from));
        }
        break;
      }
      case MSG_LIST_REQ1:
        if (!relays_.empty()) sock_.sendTo(from, msgListReqAck(relays_));
        break;
      case MSG_RLY_REQ: {
        auto req = readRlyReq(d.payload, d.size);
        if (!req) break;
        sock_.sendTo(from, msgRlyReqAck(0));
        Device* dev = findDevice(req->id);
        if (dev && dev->online) sock_.sendTo(dev->addr, msgRlyTo(req->relay, req->magic));
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace testkit
