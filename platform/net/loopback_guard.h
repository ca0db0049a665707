#pragma once
// While SMARTHOME_LOOPBACK_ONLY=1 (every test run sets it), no socket of this program may reach an
// address outside 127.0.0.0/8. Every socket layer asks checkDestination() before it connects or
// sends, and refuses with the error it gives.
#include <optional>
#include <string>

#include <asio/ip/address.hpp>

namespace net {

// True while the environment variable SMARTHOME_LOOPBACK_ONLY is set to anything but "" or "0".
bool loopbackOnly();

// 127.0.0.0/8, also in its IPv4-mapped IPv6 form (::ffff:127.x.y.z), which reaches the same hosts.
bool isLoopbackV4(const asio::ip::address& address);

// Empty when the destination may be used; otherwise the reason it is refused.
std::optional<std::string> checkDestination(const asio::ip::address& address);

}  // namespace net
