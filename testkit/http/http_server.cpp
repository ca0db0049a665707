/*
 * Serves prepared HTTP answers on loopback, one request per connection. The accept thread polls
 * the listener and a pipe, and gives each connection a thread that reads the request, logs it,
 * picks a handler or stored answer, sends it and closes. The answers, handlers and log are shared
 * with the callers under one mutex. Stopping relies on the pipe: the destructor writes a byte that
 * nobody reads, so the pipe stays readable and ends the waits of all threads, which are joined
 * before the descriptors are closed.
 */
#include "testkit/http/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testkit {

namespace {
// Limits the head while it is read and, separately, the body length a client announces.
constexpr std::size_t kMaxRequest = 1024 * 1024;

std::string lower(std::string s) {
  // The unsigned char parameter matters, as tolower is undefined for negative values. The length
  // stays the same, so positions found in the result also fit the original text.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

// The mutex guards answers, handlers and requests. The descriptors and the port are set before the
// thread starts and then only read until it has been joined.
struct HttpServer::Impl {
  int listener = -1;
  int wake[2] = {-1, -1};
  uint16_t port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, Answer> answers;
  std::map<std::pair<std::string, std::string>, Handler> handlers;
  std::vector<Request> requests;
  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  // A list keeps its elements in place while others are added or erased; each running thread holds
  // a reference to its own element.
  std::list<Connection> connections;  // accept thread only

  void run() {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      // Stop is checked before accepting, so a connection still waiting at that moment is not
      // served.
      if (fds[1].revents) break;
      // Finished threads are collected only when the loop wakes, so the last ones stay until the
      // next connection or the stop.
      reap();
      if (fds[0].revents & POLLIN) {
        int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        auto& conn = connections.emplace_back();
        conn.thread = std::thread([this, c, &conn] {
          serve(c);
          conn.done = true;
        });
      }
    }
    // These joins return because the waits inside serve() watch the same pipe.
    for (auto& c : connections) c.thread.join();
    connections.clear();
  }

  void reap() {
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->done) {
        it->thread.join();
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Waits for fd to be readable; false when the server stops or nothing comes within 2 s.
  bool waitReadable(int fd, int ms = 2000) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
    if (::poll(p, 2, ms) <= 0) return false;
    // A stop wins even when the socket has data too. The time-out applies to each wait, not to the
    // whole request.
    return !p[1].revents;
  }

  static void sendAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      // send may take only part of the data, hence the offset. MSG_NOSIGNAL turns a client that
      // has gone into an error return instead of a signal that would end the process.
      ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }

  bool readRequest(int fd, Request& out) {
    std::string data;
    char buf[4096];
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      if (data.size() > kMaxRequest || !waitReadable(fd)) return false;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      data.append(buf, static_cast<size_t>(n));
    }
    std::string head = data.substr(0, headEnd);
    size_t sp1 = head.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is "/a". A missing first
    // space carries over, and one check covers both.
    size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) return false;
    out.method = head.substr(0, sp1);
    out.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    std::string lowHead = lower(head);
    size_t cl = lowHead.find("\r\ncontent-length:");
    // The searched text is 17 characters long, so parsing starts right after the colon; strtoul
    // skips blanks and stops at the line end. The leading line break in the search keeps it from
    // matching inside another header's value.
    if (cl != std::string::npos) length = std::strtoul(head.c_str() + cl + 17, nullptr, 10);
    if (length > kMaxRequest) return false;
    out.body = data.substr(headEnd + 4);
    while (out.body.size() < length) {
      if (!waitReadable(fd)) return false;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      out.body.append(buf, static_cast<size_t>(n));
    }
    // Cuts off bytes beyond the announced length; without a Content-Length the body is empty.
    out.body.resize(length);
    return true;
  }

  void serve(int fd) {
    Request request;
    bool whole = readRequest(fd, request);
    Answer a;
    Handler handler;
    {
      std::lock_guard lock(mutex);
      // Logged even when reading failed, with whatever had been parsed by then.
      requests.push_back(request);
      // Handlers match on method and path, stored answers on the full target: for "/a?x=1" a
      // handler for "/a" applies, but an answer must be stored under "/a?x=1".
      std::string path = request.target.substr(0, request.target.find('?'));
      auto h = handlers.find({request.method, path});
      // Copied so that it can run after the lock is released; a handler may then call this
      // server's own methods without locking the mutex twice.
      if (h != handlers.end()) handler = h->second;
      auto it = answers.find(request.target);
      if (it != answers.end()) {
        a = it->second;
      } else {
        a.status = 404;
        a.body = "not found";
      }
    }
    // A handler takes precedence over a stored answer but sees complete requests only; an
    // incomplete one gets the stored answer or the 404.
    if (whole && handler) a = handler(request);
    if (a.hold) {
      // Until the server stops.
      pollfd p{wake[0], POLLIN, 0};
      while (::poll(&p, 1, -1) <= 0) {
      }
    } else if (a.raw) {
      sendAll(fd, *a.raw);
    } else if (!a.closeWithoutAnswer) {
      // Content-Length gives the full size even when truncating: a body of 10 bytes is announced
      // as 10, 5 are sent, and the close leaves the client short.
      std::string head = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Type: " +
                         a.contentType + "\r\nContent-Length: " + std::to_string(a.body.size()) +
                         "\r\nConnection: close\r\n\r\n";
      sendAll(fd, head + (a.truncate ? a.body.substr(0, a.body.size() / 2) : a.body));
    }
    ::close(fd);
  }
};

HttpServer::HttpServer(uint16_t port) : impl_(std::make_unique<Impl>()) {
  impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  if (impl_->listener >= 0) ::setsockopt(impl_->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  // getsockname writes the bound address back into addr, so port 0 yields the port the system
  // chose. The pipe comes last, so on any failure the listener is the only descriptor to close.
  if (impl_->listener < 0 ||
      ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listener, 64) != 0 ||
      ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(impl_->wake, O_CLOEXEC) != 0) {
    if (impl_->listener >= 0) ::close(impl_->listener);
    throw std::runtime_error("HttpServer: cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  impl_->port = ntohs(addr.sin_port);
  impl_->thread = std::thread([this] { impl_->run(); });
}

HttpServer::~HttpServer() {
  char b = 1;
  (void)!::write(impl_->wake[1], &b, 1);
  // Joining comes before the closes: threads still poll these descriptors, and a closed number
  // could be reused for something else.
  impl_->thread.join();
  ::close(impl_->listener);
  ::close(impl_->wake[0]);
  ::close(impl_->wake[1]);
}

uint16_t HttpServer::port() const { return impl_->port; }

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void HttpServer::answer(const std::string& path, Answer answer) {
  std::lock_guard lock(impl_->mutex);
  // Replaces an earlier answer for the same target; requests already being answered keep their
  // copy.
  impl_->answers[path] = std::move(answer);
}

void HttpServer::handle(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handlers[{method, path}] = std::move(handler);
}

std::vector<std::string> HttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> out;
  for (const auto& r : impl_->requests) out.push_back(r.target);
  return out;
}

std::vector<HttpServer::Request> HttpServer::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace testkit
