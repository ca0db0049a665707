#pragma once
// A small HTTP/1.1 server for tests and for the service peers of `make run`: listens on 127.0.0.1
// (an ephemeral port unless one is given) and serves each connection on a thread of its own, so a
// held connection holds up nothing else. One request per connection; the connection is closed
// after the answer.
//
// Answers come from handlers (method, path, body -> answer) or from a table of canned answers by
// path (the query included); paths with neither get 404. Answers can be damaged on purpose: cut
// short of their announced length, raw bytes that are not HTTP, the connection closed without any
// answer, or held open without an answer until the server stops.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    bool hold = false;                // read the request, answer nothing, keep the connection open
    std::optional<std::string> raw = std::nullopt;  // send exactly these bytes instead of an HTTP answer, close
  };
  struct Request {
    std::string method;
    std::string target;  // path and query
    std::string body;
  };
  using Handler = std::function<Answer(const Request&)>;

  // port 0: an ephemeral port. Throws std::runtime_error when the port cannot be had.
  explicit HttpServer(uint16_t port = 0);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const;
  std::string url(const std::string& path) const;  // "http://127.0.0.1:<port>" + path

  void answer(const std::string& path, Answer answer);
  // A handler for a method and path (the query excluded); it runs on the connection's thread, so
  // it locks what it shares. It wins over a canned answer.
  void handle(const std::string& method, const std::string& path, Handler handler);
  // The request targets received, in order.
  std::vector<std::string> requests() const;
  // The requests received, in order, with method and body.
  std::vector<Request> received() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testkit
