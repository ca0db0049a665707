/*
 * Runs one TCP connection at a time as a chain of asio handlers on the main queue. A connect
 * request becomes a list of permitted addresses that are tried in turn; once one answers, queued
 * writes and reads are pumped one of each at a time. The state of an attempt lives in a Conn, and
 * conn_ marks the current one: a handler whose Conn is no longer conn_ returns without acting,
 * which is how cancelled work is dropped. Failures and disconnects meet in finish(), which clears
 * conn_ before it reports the end.
 */
#include "platform/net/tcp_client.h"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <deque>

#include "platform/foundation/main_queue.h"
#include "platform/net/loopback_guard.h"

namespace net {

namespace {
struct PendingWrite {
  std::vector<uint8_t> data;
  double timeout;
  int64_t tag;
  // Tells a timer whether the operation it was armed for is still at the front of its queue.
  uint64_t id;
};
struct PendingRead {
  double timeout;
  int64_t tag;
  uint64_t id;
};
}  // namespace

// One connection attempt and, once it succeeds, the connection. Handlers hold it (the socket must
// outlive them) and check that it is still the client's current one before acting.
struct TcpClient::Conn {
  explicit Conn(asio::io_context& io) : sock(io) {}
  asio::ip::tcp::socket sock;
  std::string host;
  uint16_t port = 0;
  std::vector<SocketAddress> candidates;
  // Index of the next address to try; it only moves forward, so each candidate gets one attempt.
  std::size_t nextCandidate = 0;
  // Overwritten by each failed attempt, so when all candidates fail the last failure is the one
  // reported.
  Error lastError;
  bool connected = false;
  // The front entry owns the bytes asio is sending. A deque keeps references to it valid while
  // more writes are pushed at the back, which a vector would not.
  std::deque<PendingWrite> writes;
  bool writing = false;
  std::deque<PendingRead> reads;
  bool waitingRead = false;
  std::vector<uint8_t> readBuf;
  // Reads and writes draw from the same counter, so an id is not reused within a connection.
  uint64_t nextId = 1;
  fnd::TimerHandle writeTimer, readTimer;
};

std::shared_ptr<TcpClient> TcpClient::create(std::weak_ptr<TcpClientDelegate> delegate,
                                             std::shared_ptr<Resolver> resolver) {
  return std::shared_ptr<TcpClient>(new TcpClient(std::move(delegate), std::move(resolver)));
}

TcpClient::TcpClient(std::weak_ptr<TcpClientDelegate> delegate, std::shared_ptr<Resolver> resolver)
    : delegate_(std::move(delegate)), resolver_(resolver ? std::move(resolver) : systemResolver()) {}

// Closing the socket aborts pending operations, but their handlers hold the client weakly, fail to
// lock it and return, so no callback is made.
TcpClient::~TcpClient() {
  if (conn_) {
    conn_->writeTimer.cancel();
    conn_->readTimer.cancel();
    std::error_code ignored;
    conn_->sock.close(ignored);
  }
}

std::vector<SocketAddress> TcpClient::lookupHost(const std::string& host, uint16_t port) const {
  return resolver_->resolve(host, port);
}

bool TcpClient::isConnected() const { return conn_ && conn_->connected; }

std::string TcpClient::connectedHost() const { return isConnected() ? conn_->host : std::string(); }

uint16_t TcpClient::connectedPort() const { return isConnected() ? conn_->port : 0; }

bool TcpClient::connectToHost(const std::string& host, uint16_t port, Error* err) {
  auto fail = [&](std::errc e, const char* why) {
    if (err) *err = Error{std::make_error_code(e), why};
    return false;
  };
  if (conn_) return fail(std::errc::already_connected, "already connected or connecting");
  if (endReportPending_) return fail(std::errc::operation_in_progress, "the last end is not reported yet");
  if (host.empty()) return fail(std::errc::invalid_argument, "no host given");

  auto c = std::make_shared<Conn>(fnd::MainQueue::main().io());
  c->host = host;
  c->port = port;
  // Set before the lookup starts, so a second connect is refused and writes issued meanwhile are
  // queued on this Conn.
  conn_ = c;
  if (auto a = parseAddress(host)) {
    // This runs inside the caller's call, so startAttempts defers the reports of its own failures.
    startAttempts(c, {SocketAddress{*a, port}});
    return true;
  }
  // Name lookup may block, so it runs off the main queue; the answer comes back to it.
  std::weak_ptr<TcpClient> weakSelf = weak_from_this();
  auto resolver = resolver_;
  fnd::globalQueue().post([weakSelf, c, resolver, host, port] {
    auto list = resolver->resolve(host, port);
    fnd::MainQueue::main().post([weakSelf, c, list = std::move(list)]() mutable {
      if (auto self = weakSelf.lock()) self->startAttempts(c, std::move(list));
    });
  });
  return true;
}

void TcpClient::startAttempts(const std::shared_ptr<Conn>& c, std::vector<SocketAddress> list) {
  // The lookup cannot be cancelled. If the caller disconnected while it ran, its answer arrives
  // here for an old Conn and is dropped.
  if (c != conn_) return;
  if (list.empty()) {
    finish(c, Error{asio::error::host_not_found, "no address found for " + c->host}, true);
    return;
  }
  if (preferIPv4_) {
    std::stable_partition(list.begin(), list.end(),
                          [](const SocketAddress& a) { return !a.isIPv6(); });
  }
  Error refused;
  for (auto& a : list) {
    a.port = c->port;
    if (auto why = checkDestination(a.address)) {
      refused = Error{std::make_error_code(std::errc::permission_denied), *why};
    } else {
      c->candidates.push_back(a);
    }
  }
  if (c->candidates.empty()) {
    finish(c, refused, true);
    return;
  }
  tryNext(c);
}

void TcpClient::tryNext(const std::shared_ptr<Conn>& c) {
  // startAttempts never calls with an empty list, so this is reached only from a connect handler,
  // where reporting at once is allowed.
  if (c->nextCandidate >= c->candidates.size()) {
    finish(c, c->lastError, false);
    return;
  }
  const SocketAddress& a = c->candidates[c->nextCandidate++];
  std::error_code ec;
  // A failed socket is closed so that async_connect opens a new one of the next address's family.
  if (c->sock.is_open()) c->sock.close(ec);
  asio::ip::tcp::endpoint ep(a.address, a.port);
  std::weak_ptr<TcpClient> weakSelf = weak_from_this();
  c->sock.async_connect(ep, [weakSelf, c, ep](const std::error_code& ec) {
    auto self = weakSelf.lock();
    if (!self || c != self->conn_) return;
    if (ec) {
      c->lastError = Error{ec, "connect to " + ep.address().to_string() + ":" +
                                   std::to_string(ep.port()) + " failed: " + ec.message()};
      self->tryNext(c);
      return;
    }
    self->onConnected(c);
  });
}

void TcpClient::onConnected(const std::shared_ptr<Conn>& c) {
  std::error_code ec;
  c->sock.set_option(asio::ip::tcp::no_delay(true), ec);
  c->sock.non_blocking(true, ec);  // the drain after each read must never block
  auto ep = c->sock.remote_endpoint(ec);
  if (ec) {
    finish(c, Error{ec, "connection lost while being set up: " + ec.message()}, false);
    return;
  }
  c->connected = true;
  // From here on host is the peer's address, not the name that was asked for.
  c->host = ep.address().to_string();
  c->port = ep.port();
  // The delegate may release the last reference to this client; self keeps it alive for the check
  // of conn_ below. onReadable and finish do the same.
  auto self = shared_from_this();
  if (auto d = delegate_.lock()) d->didConnectToHost(*this, c->host, c->port);
  // The delegate may have disconnected, or even disconnected and let a new attempt replace this
  // one.
  if (c != conn_) return;
  pumpWrites(c);
  pumpReads(c);
}

void TcpClient::writeData(std::vector<uint8_t> data, double timeout, int64_t tag) {
  if (!conn_) return;
  auto c = conn_;
  c->writes.push_back(PendingWrite{std::move(data), timeout, tag, c->nextId++});
  if (c->connected) pumpWrites(c);
}

void TcpClient::readData(double timeout, int64_t tag) {
  if (!conn_) return;
  auto c = conn_;
  c->reads.push_back(PendingRead{timeout, tag, c->nextId++});
  if (c->connected) pumpReads(c);
}

void TcpClient::armTimer(const std::shared_ptr<Conn>& c, bool forWrite, double timeout,
                         uint64_t id) {
  if (timeout < 0) return;
  std::weak_ptr<TcpClient> weakSelf = weak_from_this();
  // Weak, so a waiting timer does not keep an ended connection and its buffers alive.
  std::weak_ptr<Conn> weakConn = c;
  auto delay = std::chrono::duration_cast<fnd::Duration>(std::chrono::duration<double>(timeout));
  auto h = fnd::MainQueue::main().postAfter(delay, [weakSelf, weakConn, forWrite, id] {
    auto self = weakSelf.lock();
    auto c = weakConn.lock();
    if (!self || !c || c != self->conn_) return;
    // A timer that is already due may still run after its operation completed. Without the id
    // check it would end the connection on behalf of the next operation in the queue.
    bool current = forWrite ? (!c->writes.empty() && c->writes.front().id == id)
                            : (!c->reads.empty() && c->reads.front().id == id);
    if (!current) return;
    self->finish(c, Error{std::make_error_code(std::errc::timed_out),
                          forWrite ? "write timed out" : "read timed out"},
                 false);
  });
  (forWrite ? c->writeTimer : c->readTimer) = h;
}

void TcpClient::pumpWrites(const std::shared_ptr<Conn>& c) {
  // One async_write at a time: it may send in several pieces, and a second one running alongside
  // could mix its bytes in between.
  if (c->writing || c->writes.empty() || !c->connected) return;
  c->writing = true;
  const PendingWrite& w = c->writes.front();
  armTimer(c, true, w.timeout, w.id);
  std::weak_ptr<TcpClient> weakSelf = weak_from_this();
  asio::async_write(c->sock, asio::buffer(w.data), [weakSelf, c](const std::error_code& ec, std::size_t) {
    auto self = weakSelf.lock();
    if (!self || c != self->conn_) return;
    c->writing = false;
    c->writeTimer.cancel();
    if (ec) {
      self->finish(c, Error{ec, "write failed: " + ec.message()}, false);
      return;
    }
    int64_t tag = c->writes.front().tag;
    // Removed before the callback, so a write issued from inside it starts the next entry and
    // never sends this one again.
    c->writes.pop_front();
    if (auto d = self->delegate_.lock()) d->didWriteDataWithTag(*self, tag);
    // Does nothing if a write issued in the callback has already started the pump.
    if (c == self->conn_) self->pumpWrites(c);
  });
}

void TcpClient::pumpReads(const std::shared_ptr<Conn>& c) {
  // Reads share readBuf, so only one may be under way.
  if (c->waitingRead || c->reads.empty() || !c->connected) return;
  c->waitingRead = true;
  armTimer(c, false, c->reads.front().timeout, c->reads.front().id);
  // async_read_some rather than a readiness wait: asio's reactor is edge-triggered and only read
  // operations try the socket before waiting, so bytes already buffered are never left waiting
  // for an edge that does not come.
  c->readBuf.resize(kFirstRead);
  std::weak_ptr<TcpClient> weakSelf = weak_from_this();
  c->sock.async_read_some(asio::buffer(c->readBuf), [weakSelf, c](const std::error_code& ec,
                                                                  std::size_t n) {
    auto self = weakSelf.lock();
    if (!self || c != self->conn_) return;
    c->waitingRead = false;
    if (ec) {
      self->finish(c, Error{ec, ec == asio::error::eof ? std::string("connection closed by peer")
                                                       : "read failed: " + ec.message()},
                   false);
      return;
    }
    self->onReadable(c, n);
  });
}

// The first n bytes are in c->readBuf; takes whatever else the socket holds now, up to
// kMaxReadChunk, and completes the current read with all of it.
void TcpClient::onReadable(const std::shared_ptr<Conn>& c, std::size_t n) {
  std::vector<uint8_t> data(c->readBuf.begin(), c->readBuf.begin() + static_cast<std::ptrdiff_t>(n));
  std::error_code readErr;
  // A short read has emptied the socket. A full one, 64 KiB, may have left more, so the loop goes
  // on until the socket would block, fails or the chunk limit is reached.
  if (n == c->readBuf.size()) {
    std::size_t got = data.size();
    while (got < kMaxReadChunk && !readErr) {
      // Doubles the room up to the limit: 64 KiB grows to 128 KiB, then towards 1 MiB as bytes
      // come in. The unused tail is cut off after the loop.
      data.resize(std::min(kMaxReadChunk, std::max<std::size_t>(got * 2, kFirstRead)));
      got += c->sock.read_some(asio::buffer(data.data() + got, data.size() - got), readErr);
    }
    data.resize(got);
  }
  // would_block only means the socket is empty for now. Any other error is a real end, but the
  // bytes read before it are delivered first.
  const bool ended =
      readErr && readErr != asio::error::would_block && readErr != asio::error::try_again;

  auto self = shared_from_this();
  PendingRead r = c->reads.front();
  // The read leaves the queue before its callback, so a new one issued there gets its own turn.
  // The data is already out of readBuf, which that read may reuse.
  c->reads.pop_front();
  c->readTimer.cancel();
  if (auto d = delegate_.lock()) d->didReadData(*this, std::move(data), r.tag);
  if (c != conn_) return;
  if (ended) {
    finish(c,
           Error{readErr, readErr == asio::error::eof ? std::string("connection closed by peer")
                                                     : "read failed: " + readErr.message()},
           false);
    return;
  }
  pumpReads(c);
}

void TcpClient::disconnect() {
  if (conn_) finish(conn_, Error{}, true);
}

void TcpClient::finish(std::shared_ptr<Conn> c, Error err, bool deferCallback) {
  if (c != conn_) return;
  // Cleared first, so aborted handlers see an old Conn, a second finish() returns at once, and the
  // delegate may reconnect from its callback.
  conn_ = nullptr;
  c->writeTimer.cancel();
  c->readTimer.cancel();
  std::error_code ignored;
  c->sock.close(ignored);
  if (deferCallback) {
    // Blocks new attempts until the report is out; otherwise the late callback could be taken for
    // the end of the next connection.
    endReportPending_ = true;
    std::weak_ptr<TcpClient> weakSelf = weak_from_this();
    fnd::MainQueue::main().post([weakSelf, err = std::move(err)] {
      auto self = weakSelf.lock();
      if (!self) return;
      // Cleared before the callback so that the delegate can connect again from inside it.
      self->endReportPending_ = false;
      if (auto d = self->delegate_.lock()) d->socketDidDisconnect(*self, err);
    });
    return;
  }
  auto self = shared_from_this();
  if (auto d = delegate_.lock()) d->socketDidDisconnect(*this, err);
}

}  // namespace net
