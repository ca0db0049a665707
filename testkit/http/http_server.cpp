#include "testkit/http/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testkit {

struct HttpServer::Impl {
  int listener = -1;
  int wake[2] = {-1, -1};
  uint16_t port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, Answer> answers;
  std::vector<std::string> requests;

  void run() {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        int c = ::accept(listener, nullptr, nullptr);
        if (c >= 0) serve(c);
      }
    }
  }

  static void sendAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }

  void serve(int fd) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    std::string target;
    size_t sp1 = request.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
    if (sp2 != std::string::npos) target = request.substr(sp1 + 1, sp2 - sp1 - 1);
    Answer a;
    {
      std::lock_guard lock(mutex);
      requests.push_back(target);
      auto it = answers.find(target);
      if (it == answers.end()) {
        a.status = 404;
        a.body = "not found";
      } else {
        a = it->second;
      }
    }
    if (!a.closeWithoutAnswer) {
      std::string head = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Type: " +
                         a.contentType + "\r\nContent-Length: " + std::to_string(a.body.size()) +
                         "\r\nConnection: close\r\n\r\n";
      sendAll(fd, head + (a.truncate ? a.body.substr(0, a.body.size() / 2) : a.body));
    }
    ::close(fd);
  }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
  impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (impl_->listener < 0 ||
      ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listener, 16) != 0 ||
      ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe(impl_->wake) != 0) {
    throw std::runtime_error("HttpServer: cannot listen on 127.0.0.1");
  }
  impl_->port = ntohs(addr.sin_port);
  impl_->thread = std::thread([this] { impl_->run(); });
}

HttpServer::~HttpServer() {
  char b = 1;
  (void)!::write(impl_->wake[1], &b, 1);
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
  impl_->answers[path] = std::move(answer);
}

std::vector<std::string> HttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace testkit
