#pragma once
// A listener whose queue of waiting connections is full: the kernel drops further SYNs, so a
// connect to it stays under way until the queue is emptied (release(): the next SYN retry, a
// second or so, gets through) or the listener goes (close(): the next retry is refused).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testkit {

class StalledListener {
 public:
  // On a loopback address; port 0 takes an ephemeral one. Another address of 127.0.0.0/8 may take
  // the port a peer listens on at 127.0.0.1.
  explicit StalledListener(const std::string& address = "127.0.0.1", uint16_t port = 0) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "listener on " << address;
    }
    port_ = ntohs(a.sin_port);
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&a), len) != 0) ADD_FAILURE() << "filler";
  }
  ~StalledListener() { close(); }
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;

  uint16_t port() const { return port_; }
  // Takes the filler off the queue; the waiting connect gets through at its next SYN retry.
  void release() {
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd >= 0) ::close(fd);
  }
  // Closes the listener: the waiting connect is refused at its next SYN retry.
  void close() {
    for (int* fd : {&listener_, &filler_, &accepted_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
  // Accepts the next connection and reads what it sends within `wait`.
  std::vector<uint8_t> acceptAndRead(std::size_t want, std::chrono::milliseconds wait) {
    std::vector<uint8_t> got;
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return got;
    accepted_ = ::accept(listener_, nullptr, nullptr);
    const auto end = std::chrono::steady_clock::now() + wait;
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
      pollfd q{accepted_, POLLIN, 0};
      if (::poll(&q, 1, 20) != 1) continue;
      uint8_t buf[4096];
      ssize_t n = ::read(accepted_, buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

 private:
  int listener_ = -1, filler_ = -1, accepted_ = -1;
  uint16_t port_ = 0;
};

}  // namespace testkit
