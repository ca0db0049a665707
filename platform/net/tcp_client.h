#pragma once
// The TCP client the cloud link runs on. Everything happens on the main queue: calls are made on
// it, and every delegate callback arrives on it (asio handlers run by MainQueue::main().io()).
//
// What callers can rely on:
// - A read completes with all bytes available at that moment (at least one, at most
//   kMaxReadChunk), in stream order. Reads are served in the order they were issued.
// - Writes go out in the order issued. A write issued while connecting goes out once connected;
//   a read or write issued while disconnected is ignored.
// - Every end of a connection (peer close, error, time-out, disconnect()) and every failed connect
//   attempt produces exactly one socketDidDisconnect. A call that returns an error never produces
//   a callback, and no callback is ever made from inside a call.
// - Destroying the client closes its connection without any callback.
// - While SMARTHOME_LOOPBACK_ONLY is set, destinations outside 127.0.0.0/8 are refused: the attempt
//   fails with that reason (one socketDidDisconnect), nothing is sent.
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/net/resolver.h"

namespace net {

struct Error {
  std::error_code code;  // empty for an end asked for with disconnect()
  std::string message;
  explicit operator bool() const { return static_cast<bool>(code); }
};

class TcpClient;

class TcpClientDelegate {
 public:
  virtual ~TcpClientDelegate() = default;
  virtual void didConnectToHost(TcpClient& sock, const std::string& host, uint16_t port) {
    (void)sock, (void)host, (void)port;
  }
  virtual void didReadData(TcpClient& sock, std::vector<uint8_t> data, int64_t tag) {
    (void)sock, (void)data, (void)tag;
  }
  virtual void didWriteDataWithTag(TcpClient& sock, int64_t tag) { (void)sock, (void)tag; }
  virtual void socketDidDisconnect(TcpClient& sock, const Error& err) { (void)sock, (void)err; }
};

class TcpClient : public std::enable_shared_from_this<TcpClient> {
 public:
  // A socket read hands over at most this much at once; more waits for the next read.
  static constexpr std::size_t kMaxReadChunk = 1 << 20;
  static constexpr std::size_t kFirstRead = 64 << 10;

  // The delegate is held weakly; a released delegate is never called. Without a resolver the
  // system's is used.
  static std::shared_ptr<TcpClient> create(std::weak_ptr<TcpClientDelegate> delegate,
                                           std::shared_ptr<Resolver> resolver = nullptr);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // When a host has both kinds of address, try the IPv4 ones first. Off by default: the
  // resolver's order is kept.
  void setIPv4PreferredOverIPv6(bool prefer) { preferIPv4_ = prefer; }
  bool isIPv4PreferredOverIPv6() const { return preferIPv4_; }

  // Looks a host up with this client's resolver (empty when lookup fails).
  std::vector<SocketAddress> lookupHost(const std::string& host, uint16_t port) const;

  // Starts connecting. Returns false (and no callback follows) when already connected or
  // connecting, while the end of the last connection is still to be reported, or when host is
  // empty. Otherwise the outcome is one didConnectToHost or one
  // socketDidDisconnect. No time-out: the system's own connect time-out applies.
  bool connectToHost(const std::string& host, uint16_t port, Error* err = nullptr);

  // timeout in seconds; negative means none. A write or read that does not finish within its
  // time-out (counted from when it becomes the current one) ends the connection with
  // std::errc::timed_out.
  void writeData(std::vector<uint8_t> data, double timeout, int64_t tag);
  void readData(double timeout, int64_t tag);

  // Ends the connection or the attempt under way; socketDidDisconnect follows with an empty
  // error. Nothing happens when disconnected.
  void disconnect();

  bool isConnected() const;
  bool isDisconnected() const { return conn_ == nullptr; }
  // The address connected to (empty / 0 unless connected).
  std::string connectedHost() const;
  uint16_t connectedPort() const;

 private:
  struct Conn;
  TcpClient(std::weak_ptr<TcpClientDelegate> delegate, std::shared_ptr<Resolver> resolver);
  void startAttempts(const std::shared_ptr<Conn>& c, std::vector<SocketAddress> candidates);
  void tryNext(const std::shared_ptr<Conn>& c);
  void onConnected(const std::shared_ptr<Conn>& c);
  void pumpWrites(const std::shared_ptr<Conn>& c);
  void pumpReads(const std::shared_ptr<Conn>& c);
  void onReadable(const std::shared_ptr<Conn>& c, std::size_t n);
  void armTimer(const std::shared_ptr<Conn>& c, bool forWrite, double timeout, uint64_t id);
  // c is taken by value: callers pass conn_ itself, which this resets.
  // Ends c (if it is still the current connection) and reports it once: at once when called from
  // a socket handler, on a later turn of the main queue when called from a caller's call.
  void finish(std::shared_ptr<Conn> c, Error err, bool deferCallback);

  std::weak_ptr<TcpClientDelegate> delegate_;
  std::shared_ptr<Resolver> resolver_;
  bool preferIPv4_ = false;
  bool endReportPending_ = false;
  std::shared_ptr<Conn> conn_;
};

}  // namespace net
