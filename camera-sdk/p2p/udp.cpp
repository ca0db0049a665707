#include "camera-sdk/p2p/udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pppp {

namespace {

std::atomic<uint64_t> gRefused{0};

}  // namespace

sockaddr_in toSockaddr(const Endpoint& ep) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(ep.port);
  a.sin_addr.s_addr = htonl(ep.ip);
  return a;
}

bool loopbackOnly() {
  const char* v = getenv("SMARTHOME_LOOPBACK_ONLY");
  return v && *v && strcmp(v, "0") != 0;
}

bool destinationAllowed(const Endpoint& to) {
  if (to.ip == 0 || to.port == 0) return false;  // never sent to an empty address
  if (loopbackOnly() && (to.ip >> 24) != 127) return false;
  return true;
}

uint64_t refusedSends() { return gRefused.load(); }

UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket(UdpSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

bool UdpSocket::open() {
  close();
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  int buf = 1 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  return true;
}

bool UdpSocket::bind(uint16_t port) {
  if (fd_ < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(loopbackOnly() ? INADDR_LOOPBACK : INADDR_ANY);
  return ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

uint16_t UdpSocket::localPort() const {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l) != 0) return 0;
  return ntohs(a.sin_port);
}

int UdpSocket::sendTo(const Endpoint& to, const uint8_t* data, size_t len) {
  if (!destinationAllowed(to)) {
    gRefused++;
    errno = EACCES;
    return -1;
  }
  sockaddr_in a = toSockaddr(to);
  ssize_t r = ::sendto(fd_, data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return r < 0 ? -1 : static_cast<int>(r);
}

int UdpSocket::recvFrom(uint8_t* buf, size_t cap, Endpoint& from) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  ssize_t r = ::recvfrom(fd_, buf, cap, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &l);
  if (r < 0) return -1;
  from.ip = ntohl(a.sin_addr.s_addr);
  from.port = ntohs(a.sin_port);
  return static_cast<int>(r);
}

bool UdpSocket::connectTo(const Endpoint& to) {
  if (!destinationAllowed(to)) return false;
  sockaddr_in a = toSockaddr(to);
  return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

std::optional<uint32_t> UdpSocket::localIp() const {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l) != 0) return std::nullopt;
  return ntohl(a.sin_addr.s_addr);
}

void UdpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::vector<Endpoint> interfaceBroadcasts(uint16_t port) {
  std::vector<Endpoint> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  int seen = 0;
  for (ifaddrs* i = list; i && seen < 16; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    seen++;
    if (!(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr) continue;
    auto* b = reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr);
    uint32_t ip = ntohl(b->sin_addr.s_addr);
    if (ip != 0) out.push_back(Endpoint{ip, port});
  }
  freeifaddrs(list);
  return out;
}

std::optional<uint32_t> resolveHost(const std::string& name) {
  if (name.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  // Under the loopback rule no name may cause a query to a name server: only numeric addresses
  // and the local host's own name are looked up.
  if (loopbackOnly() && name != "localhost") hints.ai_flags = AI_NUMERICHOST;
  addrinfo* res = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
  uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(res);
  return ip;
}

}  // namespace pppp
