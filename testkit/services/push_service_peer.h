#pragma once
// The push-notification service, as the application's push client meets it, on 127.0.0.1.
//
// Every request is a JSON POST carrying {access_id, access_key, device}; unknown credentials get
// {"status":401,"error":"..."}. /push/start answers {"status":0,"unregistered":<scripted>};
// /push/token records the device's token; /push/tag/set gives the device its one tag (replacing
// the last); /push/tag/delete removes it when it is that tag; /push/received and /push/launch are
// recorded. Nothing is ever pushed to the phone. scriptNext() answers the next request with a given
// (possibly damaged) answer instead.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "testkit/http/http_server.h"

namespace testkit {

class PushServicePeer {
 public:
  struct Options {
    uint16_t port = 0;  // 0: ephemeral
    uint32_t accessId = 3165047209u;
    std::string accessKey = "QK3TW8RN2LUV";
    std::function<void(const std::string&)> log;  // tokens and tags, on the server's threads
  };
  struct Start {
    uint64_t accessId = 0;
    std::string accessKey;
    std::string device;
  };

  PushServicePeer();
  explicit PushServicePeer(Options options);  // throws std::runtime_error when the port is taken
  ~PushServicePeer();

  uint16_t port() const;
  std::string url() const;  // "http://127.0.0.1:<port>"

  void setUnregistered(bool unregistered);
  std::vector<Start> starts() const;  // accepted starts, in order
  std::vector<std::string> tokens() const;  // tokens registered, in order
  // The tag of the device that registered token (none when it has no tag or the token is unknown).
  std::optional<std::string> tagOfToken(const std::string& token) const;
  std::optional<std::string> tagOfDevice(const std::string& device) const;
  std::vector<fnd::Value> notifications() const;  // reported received notifications
  std::vector<fnd::Value> launches() const;       // reported launch options
  void scriptNext(HttpServer::Answer answer);
  std::vector<HttpServer::Request> received() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace testkit
