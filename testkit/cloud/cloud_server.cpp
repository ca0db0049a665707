/*
 * A loopback TCP server for tests: it cuts what clients send into frames, keeps a record of them
 * and sends back the bytes a test hands it. One thread runs the io_context; calls from test
 * threads that touch connections are posted there and waited for, so the connection list needs no
 * lock. Records, counters, mode and handler are shared between threads under one mutex. Each read
 * is parsed, recorded, then passed to the frame handler on that same thread.
 */
#include "testkit/cloud/cloud_server.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <cstring>
#include <deque>
#include <future>
#include <list>
#include <mutex>
#include <thread>

namespace testkit {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The length goes out low byte first: 300 (0x12C) becomes 2C 01 00 00. A negative length is sent
// as its two's complement, and onBytes treats such a head as damage.
Bytes cloudHead(int32_t length) {
  auto u = static_cast<uint32_t>(length);
  return Bytes{'@', 'Q', 'I', 'N', static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
               static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
}

Bytes cloudFrame(std::span<const uint8_t> payload) {
  Bytes f = cloudHead(static_cast<int32_t>(payload.size()));
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

Bytes cloudFrame(std::string_view payload) { return cloudFrame(bytesOf(payload)); }

using asio::ip::tcp;

struct Connection {
  explicit Connection(tcp::socket s) : sock(std::move(s)) {}
  tcp::socket sock;
  std::array<uint8_t, 65536> readBuf{};
  Bytes pending;  // bytes not yet parsed into frames
  // The front is the buffer of the write under way, so it stays here until that write completes;
  // push_back on a deque does not move it.
  std::deque<Bytes> outbox;
  bool writing = false;
  bool open = true;
  bool closeWhenWritten = false;
};

struct CloudServer::Impl : std::enable_shared_from_this<Impl> {
  asio::io_context io;
  // Keeps run() from returning when nothing is pending, as in Refuse mode with no client
  // connected.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::unique_ptr<tcp::acceptor> acceptor;
  // 0 lets the system choose at the first listen(); the chosen port is kept, so listening again
  // after Refuse uses the same one.
  uint16_t port = 0;
  std::thread thread;
  CloudServer* owner = nullptr;

  mutable std::mutex m;  // guards what tests read: the counters and the records below
  Mode mode = Mode::Accept;
  int accepted = 0;
  int open = 0;
  Bytes received;
  std::vector<Bytes> frames;
  bool damaged = false;
  FrameHandler handler;

  std::list<std::shared_ptr<Connection>> conns;  // server thread only

  void listen() {
    acceptor = std::make_unique<tcp::acceptor>(io);
    tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
    acceptor->open(ep.protocol());
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    acceptor->bind(ep);
    acceptor->listen();
    port = acceptor->local_endpoint().port();
    accept();
  }

  void accept() {
    auto self = shared_from_this();
    acceptor->async_accept([self, a = acceptor.get()](const std::error_code& ec, tcp::socket s) {
      // Drops a completion that belongs to an acceptor already closed or replaced by setMode.
      if (ec || a != self->acceptor.get()) return;
      Mode md;
      {
        std::lock_guard<std::mutex> l(self->m);
        ++self->accepted;
        md = self->mode;
      }
      if (md == Mode::CloseOnAccept) {
        std::error_code ignored;
        s.close(ignored);
      } else {
        s.set_option(tcp::no_delay(true));
        auto c = std::make_shared<Connection>(std::move(s));
        self->conns.push_back(c);
        {
          std::lock_guard<std::mutex> l(self->m);
          ++self->open;
        }
        self->read(c);
      }
      self->accept();
    });
  }

  void read(const std::shared_ptr<Connection>& c) {
    auto self = shared_from_this();
    c->sock.async_read_some(asio::buffer(c->readBuf), [self, c](const std::error_code& ec, std::size_t n) {
      if (!c->open) return;
      if (ec) {
        self->close(c);
        return;
      }
      self->onBytes(c, n);
      if (c->open) self->read(c);
    });
  }

  void onBytes(const std::shared_ptr<Connection>& c, std::size_t n) {
    const uint8_t* p = c->readBuf.data();
    c->pending.insert(c->pending.end(), p, p + n);
    std::vector<Bytes> whole;
    bool bad = false;
    std::size_t at = 0;
    // Example: 20 pending bytes that start with a frame of 5 payload bytes yield that frame (8 + 5
    // = 13); the 7 left are less than a head and wait for the next read.
    while (c->pending.size() - at >= 8) {
      if (std::memcmp(c->pending.data() + at, "@QIN", 4) != 0) {
        bad = true;
        break;
      }
      const uint8_t* h = c->pending.data() + at + 4;
      int32_t len = static_cast<int32_t>(uint32_t(h[0]) | uint32_t(h[1]) << 8 |
                                         uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24);
      if (len < 0) {
        bad = true;
        break;
      }
      // An incomplete frame stays with its head, which is parsed again when more bytes come. The
      // loop condition keeps the subtraction from wrapping below zero.
      if (c->pending.size() - at - 8 < static_cast<std::size_t>(len)) break;
      whole.emplace_back(c->pending.begin() + at + 8, c->pending.begin() + at + 8 + len);
      at += 8 + len;
    }
    if (bad) at = c->pending.size();  // a damaged stream is recorded, not parsed further
    c->pending.erase(c->pending.begin(), c->pending.begin() + at);
    FrameHandler h;
    {
      std::lock_guard<std::mutex> l(m);
      received.insert(received.end(), p, p + n);
      for (auto& f : whole) frames.push_back(f);
      damaged = damaged || bad;
      // Copied so that the handler is called without m held: it may then use accessors such as
      // frames(), which lock m and already show this frame.
      h = handler;
    }
    if (h) {
      for (auto& f : whole) h(*owner, f);
    }
  }

  void close(const std::shared_ptr<Connection>& c) {
    if (!c->open) return;
    c->open = false;
    std::error_code ignored;
    c->sock.shutdown(tcp::socket::shutdown_both, ignored);
    c->sock.close(ignored);
    conns.remove(c);
    std::lock_guard<std::mutex> l(m);
    --open;
  }

  // Sends one buffer at a time, since overlapping async_write calls could mix their bytes; each
  // completion calls it again for the next. With closeWhenWritten set, the call that finds the
  // outbox empty closes the connection.
  void write(const std::shared_ptr<Connection>& c) {
    if (c->open && !c->writing && c->outbox.empty() && c->closeWhenWritten) {
      close(c);
      return;
    }
    if (c->writing || c->outbox.empty() || !c->open) return;
    c->writing = true;
    auto self = shared_from_this();
    asio::async_write(c->sock, asio::buffer(c->outbox.front()),
                      [self, c](const std::error_code& ec, std::size_t) {
                        c->writing = false;
                        if (!c->open) return;
                        if (ec) {
                          self->close(c);
                          return;
                        }
                        c->outbox.pop_front();
                        self->write(c);
                      });
  }

  // Runs f on the server's thread and waits for it (at once when already there).
  template <class F>
  auto onThread(F f) -> decltype(f()) {
    // Posting from the server's own thread and then waiting would deadlock, so a call from a frame
    // handler runs f directly. Other callers block, which lets f capture their locals by
    // reference.
    if (std::this_thread::get_id() == thread.get_id()) return f();
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto fut = task.get_future();
    asio::post(io, [&task] { task(); });
    return fut.get();
  }
};

CloudServer::CloudServer() : impl_(std::make_shared<Impl>()) {
  impl_->owner = this;
  // Listening before the thread starts means the port is known and clients can connect once the
  // constructor returns.
  impl_->listen();
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

CloudServer::~CloudServer() {
  impl_->onThread([this] {
    // A copy, since close() removes from conns and would invalidate the iteration.
    auto conns = impl_->conns;
    for (auto& c : conns) impl_->close(c);
    if (impl_->acceptor) impl_->acceptor->close();
    impl_->acceptor.reset();
    impl_->work.reset();
    return 0;
  });
  // Every socket is closed, so the loop ends once the cancelled handlers have run and let go of
  // the server (they hold it).
  impl_->thread.join();
}

uint16_t CloudServer::port() const { return impl_->port; }

void CloudServer::setMode(Mode mode) {
  impl_->onThread([&] {
    Mode old;
    {
      std::lock_guard<std::mutex> l(impl_->m);
      old = impl_->mode;
      impl_->mode = mode;
    }
    if (mode == Mode::Refuse && old != Mode::Refuse) {
      impl_->acceptor->close();
      impl_->acceptor.reset();
    } else if (mode != Mode::Refuse && old == Mode::Refuse) {
      impl_->listen();
    }
    return 0;
  });
}

// Goes to the most recently accepted connection still open, without adding a head. True means
// queued, not that the peer received it.
bool CloudServer::send(std::span<const uint8_t> bytes) {
  Bytes copy(bytes.begin(), bytes.end());
  return impl_->onThread([&] {
    if (impl_->conns.empty()) return false;
    auto c = impl_->conns.back();
    c->outbox.push_back(std::move(copy));
    impl_->write(c);
    return true;
  });
}

bool CloudServer::sendAndClose(std::span<const uint8_t> bytes) {
  Bytes copy(bytes.begin(), bytes.end());
  return impl_->onThread([&] {
    if (impl_->conns.empty()) return false;
    auto c = impl_->conns.back();
    c->outbox.push_back(std::move(copy));
    c->closeWhenWritten = true;
    impl_->write(c);
    return true;
  });
}

void CloudServer::dropConnections() {
  impl_->onThread([&] {
    auto conns = impl_->conns;
    for (auto& c : conns) impl_->close(c);
    return 0;
  });
}

void CloudServer::setFrameHandler(FrameHandler handler) {
  std::lock_guard<std::mutex> l(impl_->m);
  impl_->handler = std::move(handler);
}

// Also counts connections closed at once by CloseOnAccept, which openConnections() leaves out.
int CloudServer::acceptCount() const {
  std::lock_guard<std::mutex> l(impl_->m);
  return impl_->accepted;
}

int CloudServer::openConnections() const {
  std::lock_guard<std::mutex> l(impl_->m);
  return impl_->open;
}

Bytes CloudServer::received() const {
  std::lock_guard<std::mutex> l(impl_->m);
  return impl_->received;
}

std::vector<Bytes> CloudServer::frames() const {
  std::lock_guard<std::mutex> l(impl_->m);
  return impl_->frames;
}

bool CloudServer::streamDamaged() const {
  std::lock_guard<std::mutex> l(impl_->m);
  return impl_->damaged;
}

// Bytes of an unfinished frame stay in the connection, so a frame begun before the clear can still
// appear whole in frames() while received() holds only its tail.
void CloudServer::clearReceived() {
  std::lock_guard<std::mutex> l(impl_->m);
  impl_->received.clear();
  impl_->frames.clear();
  impl_->damaged = false;
}

}  // namespace testkit
