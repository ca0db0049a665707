/*
 * Hands out forwarding sockets on loopback and passes datagrams between the two addresses tied to
 * each. A client asks on main_ for a port and magic; packets carrying that magic then arrive on
 * the allocated socket and settle the addresses, after which traffic flows. One loop thread does
 * this, with mu_ held through each callback.
 */
#include "testkit/p2p/relay.h"

namespace testkit {

using namespace pppp;

Relay::Relay(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
  main_.open();
  main_.bind(0);
  loop_ = std::make_unique<PeerLoop>(clock_, [this] { return fds(); }, [this](int i) { onReadable(i); });
}

Relay::~Relay() { loop_->stop(); }

Endpoint Relay::endpoint() const { return loopback(main_.localPort()); }

int Relay::forwarded() const {
  std::lock_guard<std::mutex> l(mu_);
  return forwarded_;
}

void Relay::setRefusePort(bool refuse) {
  std::lock_guard<std::mutex> l(mu_);
  refusePort_ = refuse;
}

// The order is a contract with onReadable: index 0 is main_, and index i is allocation i - 1.
// Allocations are only appended, so an index stays right after the list is built.
std::vector<int> Relay::fds() {
  std::lock_guard<std::mutex> l(mu_);
  std::vector<int> v{main_.fd()};
  for (auto& a : allocs_) v.push_back(a->sock.fd());
  return v;
}

void Relay::onReadable(int index) {
  std::lock_guard<std::mutex> l(mu_);
  if (index == 0)
    onMain();
  else if (index - 1 < static_cast<int>(allocs_.size()))
    onAllocation(*allocs_[index - 1]);
}

void Relay::onMain() {
  uint8_t buf[2048];
  Endpoint from;
  int n;
  while ((n = main_.recvFrom(buf, sizeof buf, from)) >= 0) {
    Datagram d;
    if (parseDatagram(buf, static_cast<size_t>(n), 1280, d) != 0) continue;
    if (d.type == MSG_RLY_HELLO) {
      main_.sendTo(from, msgRlyHelloAck());
    } else if (d.type == MSG_RLY_PORT && !refusePort_) {
      Allocation* a = nullptr;
      // A client that asks again from the same address gets its existing port and magic, not a
      // second allocation.
      for (auto& x : allocs_)
        if (x->client == from) a = x.get();
      if (!a) {
        auto na = std::make_unique<Allocation>();
        na->sock.open();
        na->sock.bind(0);
        na->magic = nextMagic_++;
        na->client = from;
        a = na.get();
        allocs_.push_back(std::move(na));
      }
      main_.sendTo(from, msgRlyPortAck(a->magic, a->sock.localPort()));
    }
  }
}

void Relay::onAllocation(Allocation& a) {
  uint8_t buf[2048];
  Endpoint from;
  int n;
  while ((n = a.sock.recvFrom(buf, sizeof buf, from)) >= 0) {
    Datagram d;
    int r = parseDatagram(buf, static_cast<size_t>(n), 1600, d);
    if (r == 0 && d.type == MSG_RLY_PKT) {
      auto p = readRlyPkt(d.payload, d.size);
      if (!p || p->magic != a.magic) continue;
      // Role 1 is the device; the client's address, first known from its port request, is replaced
      // by the one seen here.
      if (p->role == 1)
        a.device = from;
      else
        a.client = from;
      // As the client is known already, the device's packet alone can complete the pair; later
      // packets repeat the ready messages.
      if (!a.device.empty() && !a.client.empty()) {
        a.joined = true;
        a.sock.sendTo(a.client, msgRlyRdy(p->id));
        a.sock.sendTo(a.device, msgRlyRdy(p->id));
      }
      continue;
    }
    if (!a.joined) continue;
    // Everything else travels on unchanged, damaged datagrams included.
    if (from == a.client) {
      a.sock.sendTo(a.device, buf, static_cast<size_t>(n > 2048 ? 2048 : n));
      forwarded_++;
    } else if (from == a.device) {
      a.sock.sendTo(a.client, buf, static_cast<size_t>(n > 2048 ? 2048 : n));
      forwarded_++;
    }
  }
}

}  // namespace testkit
