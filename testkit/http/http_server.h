#pragma once
// A small HTTP/1.1 server for tests: listens on 127.0.0.1 on an ephemeral port, on a thread of its
// own, and answers GETs from a table of canned answers by path (the query included). One request
// per connection; the connection is closed after the answer.
//
// Answers can be damaged on purpose: cut short of their announced length, or the connection closed
// without any answer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testkit {

class HttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    bool closeWithoutAnswer = false;  // accept, read the request, close
    bool truncate = false;            // announce the whole body, send half of it, close
  };

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const;
  std::string url(const std::string& path) const;  // "http://127.0.0.1:<port>" + path

  // Paths without an answer get 404.
  void answer(const std::string& path, Answer answer);
  // The request targets received, in order.
  std::vector<std::string> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testkit
