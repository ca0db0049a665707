// The UDP layer of the P2P library and its test peers. While SMARTHOME_LOOPBACK_ONLY is set it
// refuses every destination outside 127.0.0.0/8, whatever the address came from (settings, the
// interface list or a datagram).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera-sdk/p2p/wire.h"

namespace pppp {

bool loopbackOnly();
// The socket address of an endpoint (IPv4, network byte order).
sockaddr_in toSockaddr(const Endpoint& ep);
bool destinationAllowed(const Endpoint& to);
// Sends refused by the loopback rule since the process started.
uint64_t refusedSends();

// Starts counting the datagrams that sockets of this process send each other over loopback, for
// good (a VirtualClock does so when it is made). Until then sends and receives pay nothing for it:
// the application on real time never counts.
void countLoopbackDatagrams();
// Datagrams that sockets of this process sent over loopback to the socket on fd and that have
// not shown up there yet: neither received nor dropped by the receiving socket. Only exact while
// fd's receive queue is empty (the caller has just seen it unreadable); 0 for other fds. Virtual
// time uses it to hold still while the kernel still carries a datagram between two peers.
uint64_t loopbackInFlight(int fd);
// Gives up on the datagrams loopbackInFlight(fd) counts (the kernel lost them on the way).
uint64_t writeOffInFlight(int fd);
// Notes a datagram on its way to `to` as if a socket of this process had sent it (for a sender
// that writes to the kernel on its own).
void noteLoopbackSend(const Endpoint& to);

struct SocketInbox;

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(UdpSocket&& o) noexcept;
  UdpSocket& operator=(UdpSocket&& o) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Non-blocking IPv4 datagram socket with broadcast allowed.
  bool open();
  // Binds to port (0: any free port). Under the loopback rule it binds to 127.0.0.1.
  bool bind(uint16_t port);
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  uint16_t localPort() const;
  // Bytes sent, or -1 (refused destination or socket error).
  int sendTo(const Endpoint& to, const uint8_t* data, size_t len);
  int sendTo(const Endpoint& to, const Bytes& b) { return sendTo(to, b.data(), b.size()); }
  // Length of the datagram as it arrived (it may exceed cap: then only cap bytes are copied),
  // or -1 when nothing is waiting.
  int recvFrom(uint8_t* buf, size_t cap, Endpoint& from);
  // Fixes the peer so that the kernel picks the local address towards it.
  bool connectTo(const Endpoint& to);
  std::optional<uint32_t> localIp() const;
  void close();

 private:
  int fd_ = -1;
  std::shared_ptr<SocketInbox> inbox_;  // set while bound
};

// Broadcast address of every IPv4 interface that is up and has one, loopback excluded, at most 16.
std::vector<Endpoint> interfaceBroadcasts(uint16_t port);
// Thread-safe name lookup (IPv4).
std::optional<uint32_t> resolveHost(const std::string& name);

}  // namespace pppp
