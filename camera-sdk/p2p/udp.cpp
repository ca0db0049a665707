#include "camera-sdk/p2p/udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sock_diag.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace pppp {

// A bound socket seen as the destination of datagrams from sockets of this process. A loopback
// datagram is normally in the receive queue by the time sendto returns, but on a loaded machine
// the kernel may hand its delivery to a later softirq run: until then the destination looks
// quiet although a datagram is on its way. Counting both ends lets virtual time tell the two apart.
struct SocketInbox {
  int fd = -1;
  uint64_t key = 0;
  std::atomic<uint64_t> sent{0};     // counted sends towards this socket
  std::atomic<uint64_t> arrived{0};  // received here (or written off), never more than sent
};

namespace {

std::atomic<uint64_t> gRefused{0};
std::atomic<bool> gCounting{false};

uint64_t addrKey(uint32_t ip, uint16_t port) { return (static_cast<uint64_t>(ip) << 16) | port; }

// Bound sockets by address and by descriptor. Never destroyed: sockets may still close while
// the process exits.
struct InboxTable {
  std::mutex m;
  std::unordered_map<uint64_t, std::shared_ptr<SocketInbox>> byAddr;
  std::unordered_map<int, std::shared_ptr<SocketInbox>> byFd;
};

InboxTable& inboxes() {
  static InboxTable* t = new InboxTable;
  return *t;
}

bool isLoopback(uint32_t ip) { return (ip >> 24) == 127; }

// The socket of this process that a datagram to `to` reaches, if any.
std::shared_ptr<SocketInbox> inboxFor(const Endpoint& to) {
  if (!isLoopback(to.ip)) return nullptr;
  InboxTable& t = inboxes();
  std::lock_guard<std::mutex> l(t.m);
  auto it = t.byAddr.find(addrKey(to.ip, to.port));
  if (it == t.byAddr.end()) it = t.byAddr.find(addrKey(0, to.port));  // bound to every address
  return it == t.byAddr.end() ? nullptr : it->second;
}

// Datagrams the kernel dropped at this socket (receive buffer full), as it counts them.
uint64_t kernelDrops(int fd) {
  uint32_t mem[SK_MEMINFO_VARS] = {};
  socklen_t len = sizeof mem;
  if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, mem, &len) != 0 || len <= SK_MEMINFO_DROPS * sizeof(uint32_t))
    return 0;
  return mem[SK_MEMINFO_DROPS];
}

// Under the table lock.
uint64_t outstanding(SocketInbox& b) {
  const uint64_t sent = b.sent.load(), arrived = b.arrived.load();
  if (sent <= arrived) return 0;
  const uint64_t gone = arrived + kernelDrops(b.fd);
  return sent > gone ? sent - gone : 0;
}

void credit(SocketInbox& b, uint64_t n) {
  // Datagrams from senders outside the count (another process, a raw socket) may arrive too:
  // arrivals never run ahead of counted sends, so such a datagram cannot hide a later one.
  uint64_t a = b.arrived.load();
  for (;;) {
    const uint64_t sent = b.sent.load();
    if (a >= sent) return;
    const uint64_t next = a + n < sent ? a + n : sent;
    if (b.arrived.compare_exchange_weak(a, next)) return;
  }
}

}  // namespace

void countLoopbackDatagrams() { gCounting.store(true); }

uint64_t loopbackInFlight(int fd) {
  InboxTable& t = inboxes();
  std::lock_guard<std::mutex> l(t.m);
  auto it = t.byFd.find(fd);
  return it == t.byFd.end() ? 0 : outstanding(*it->second);
}

uint64_t writeOffInFlight(int fd) {
  InboxTable& t = inboxes();
  std::lock_guard<std::mutex> l(t.m);
  auto it = t.byFd.find(fd);
  if (it == t.byFd.end()) return 0;
  SocketInbox& b = *it->second;
  uint64_t n = outstanding(b);
  credit(b, n);
  return n;
}

void noteLoopbackSend(const Endpoint& to) {
  if (auto b = inboxFor(to)) b->sent++;
}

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

UdpSocket::UdpSocket(UdpSocket&& o) noexcept : fd_(o.fd_), inbox_(std::move(o.inbox_)) { o.fd_ = -1; }

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    inbox_ = std::move(o.inbox_);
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
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  socklen_t l = sizeof a;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l) == 0) {
    auto b = std::make_shared<SocketInbox>();
    b->fd = fd_;
    b->key = addrKey(ntohl(a.sin_addr.s_addr), ntohs(a.sin_port));
    InboxTable& t = inboxes();
    std::lock_guard<std::mutex> g(t.m);
    t.byAddr[b->key] = b;
    t.byFd[fd_] = b;
    inbox_ = std::move(b);
  }
  return true;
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
  // Counted before the kernel has it, so it is never delivered uncounted.
  std::shared_ptr<SocketInbox> dest = gCounting.load(std::memory_order_relaxed) ? inboxFor(to) : nullptr;
  if (dest) dest->sent++;
  ssize_t r = ::sendto(fd_, data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (r < 0 && dest) dest->sent--;
  return r < 0 ? -1 : static_cast<int>(r);
}

int UdpSocket::recvFrom(uint8_t* buf, size_t cap, Endpoint& from) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  ssize_t r = ::recvfrom(fd_, buf, cap, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &l);
  if (r < 0) return -1;
  from.ip = ntohl(a.sin_addr.s_addr);
  from.port = ntohs(a.sin_port);
  if (inbox_ && isLoopback(from.ip) && gCounting.load(std::memory_order_relaxed)) credit(*inbox_, 1);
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
  if (inbox_) {
    // Out of the table before the descriptor can be reused; datagrams still on their way here
    // are lost with the socket.
    InboxTable& t = inboxes();
    std::lock_guard<std::mutex> g(t.m);
    auto a = t.byAddr.find(inbox_->key);
    if (a != t.byAddr.end() && a->second == inbox_) t.byAddr.erase(a);
    auto f = t.byFd.find(fd_);
    if (f != t.byFd.end() && f->second == inbox_) t.byFd.erase(f);
    inbox_.reset();
  }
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
