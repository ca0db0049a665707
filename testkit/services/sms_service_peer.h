#pragma once
// The SMS verification-code service, as the application's SMS client meets it, on 127.0.0.1.
//
// POST /sms/send {appkey, appsecret, phone, zone, method, custom_id}: "sends" a new 4-digit code to
// (zone, phone) (drawn from the seed, so a run is repeatable) and answers {"status":0}.
// POST /sms/verify {appkey, appsecret, phone, zone, code}: {"status":0} when code is the last one
// sent to (zone, phone). Refusals are {"status":n,"error":"..."} with HTTP 200: 401 unknown key
// or secret, 400 a request that is not such an object, 467 no code sent to that number, 468 wrong
// code. scriptNext() answers the next request with a given (possibly damaged) answer instead.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testkit/http/http_server.h"

namespace testkit {

class SmsServicePeer {
 public:
  struct Options {
    uint16_t port = 0;  // 0: ephemeral
    uint32_t seed = 1;
    std::string appKey = "7c1e95a0d3f8";
    std::string appSecret = "9b7e1c45aa30f6d28e4b71c09d5f3a6e";
    std::function<void(const std::string&)> log;  // each code "sent", on the server's threads
  };

  SmsServicePeer();
  explicit SmsServicePeer(Options options);  // throws std::runtime_error when the port is taken
  ~SmsServicePeer();

  uint16_t port() const;
  std::string url() const;  // "http://127.0.0.1:<port>"

  // The last code sent to phone (any zone).
  std::optional<std::string> lastCode(const std::string& phone) const;
  std::size_t codesSent() const;
  std::size_t verifications() const;  // verify requests accepted
  // The next request, whatever it is, gets this answer and changes nothing.
  void scriptNext(HttpServer::Answer answer);
  std::vector<HttpServer::Request> received() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace testkit
