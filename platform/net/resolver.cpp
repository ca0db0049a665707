/*
 * Turns a host text into socket addresses with getaddrinfo, copying each IPv4 or IPv6 entry into a
 * SocketAddress and skipping other families. A failed lookup gives an empty list. Callers of
 * systemResolver() share one resolver, which keeps no state.
 */
#include "platform/net/resolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <optional>

#include "platform/net/loopback_guard.h"

namespace net {

std::optional<asio::ip::address> parseAddress(const std::string& host) {
  std::error_code ec;
  auto a = asio::ip::make_address(host, ec);
  if (ec) return std::nullopt;
  return a;
}

namespace {

class SystemResolver final : public Resolver {
 public:
  std::vector<SocketAddress> resolve(const std::string& host, uint16_t port) override {
    std::vector<SocketAddress> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST makes getaddrinfo fail on a name instead of querying for it.
    if (loopbackOnly() && host != "localhost") hints.ai_flags |= AI_NUMERICHOST;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return out;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
      SocketAddress sa;
      sa.port = port;
      if (ai->ai_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        asio::ip::address_v4::bytes_type b;
        // sin_addr is in network order, as bytes_type is, so the bytes are copied without a swap.
        std::memcpy(b.data(), &in->sin_addr, b.size());
        sa.address = asio::ip::address_v4(b);
      } else if (ai->ai_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
        asio::ip::address_v6::bytes_type b;
        std::memcpy(b.data(), &in6->sin6_addr, b.size());
        sa.address = asio::ip::address_v6(b, in6->sin6_scope_id);
      } else {
        continue;
      }
      out.push_back(sa);
    }
    freeaddrinfo(list);
    return out;
  }
};

}  // namespace

std::shared_ptr<Resolver> systemResolver() {
  static auto r = std::make_shared<SystemResolver>();
  return r;
}

}  // namespace net
