/*
 * Decides from one environment variable and an address whether a destination may be used. The
 * variable is read at each check, so nothing is cached.
 */
#include "platform/net/loopback_guard.h"

#include <cstdlib>
#include <cstring>

namespace net {

bool loopbackOnly() {
  const char* v = std::getenv("SMARTHOME_LOOPBACK_ONLY");
  return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

bool isLoopbackV4(const asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4().to_bytes()[0] == 127;
  const auto v6 = address.to_v6();
  // The mapped test comes first because the conversion throws for other IPv6 addresses; ::1
  // therefore gives false.
  return v6.is_v4_mapped() &&
         asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_bytes()[0] == 127;
}

std::optional<std::string> checkDestination(const asio::ip::address& address) {
  if (!loopbackOnly() || isLoopbackV4(address)) return std::nullopt;
  return "destination " + address.to_string() +
         " is outside 127.0.0.0/8 and refused while SMARTHOME_LOOPBACK_ONLY is set";
}

}  // namespace net
