#pragma once
// Host lookup: a host text and port into a list of socket addresses. The resolver is a seam: the
// TCP client and the cloud link take one, so tests can hand out any list (several IPv6 addresses,
// nothing at all) without a name server.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/ip/address.hpp>

namespace net {

struct SocketAddress {
  asio::ip::address address;
  uint16_t port = 0;

  bool isIPv6() const { return address.is_v6(); }
  // The address as text ("127.0.0.1", "64:ff9b::7f00:1").
  std::string host() const { return address.to_string(); }
  bool operator==(const SocketAddress&) const = default;
};

class Resolver {
 public:
  virtual ~Resolver() = default;
  // The addresses of host, in the order the resolver gives them; empty when lookup fails. May be
  // called from a background queue.
  virtual std::vector<SocketAddress> resolve(const std::string& host, uint16_t port) = 0;
};

// The operating system's lookup. While SMARTHOME_LOOPBACK_ONLY is set it resolves only address
// texts and "localhost", so a test can never send a query to a name server.
std::shared_ptr<Resolver> systemResolver();

// A host text that is itself an address, or nothing.
std::optional<asio::ip::address> parseAddress(const std::string& host);

}  // namespace net
