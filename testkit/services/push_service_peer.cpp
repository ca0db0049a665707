/*
 * Serves the push client's POST routes over a local HTTP server and keeps what they report for the
 * test to read. Every route leads to Impl::serve, which checks the credentials and device, then
 * updates the records according to the route's name. Server threads and the test share those
 * records, so serve and the accessors that read them take the same mutex.
 */
#include "testkit/services/push_service_peer.h"

#include <map>
#include <mutex>

namespace testkit {

struct PushServicePeer::Impl {
  Options options;
  mutable std::mutex mutex;
  bool unregistered = false;
  std::vector<Start> starts;
  std::vector<std::string> tokens;
  struct Device {
    std::string token;
    std::optional<std::string> tag;
  };
  std::map<std::string, Device> devices;
  std::vector<fnd::Value> notifications, launches;
  std::optional<HttpServer::Answer> scripted;

  // Should serialising fail, an empty object is sent, so the body is still JSON.
  static HttpServer::Answer json(const fnd::Value& v) {
    return {200, fnd::serialise(v, fnd::Layout::Compact).value_or("{}"), "application/json"};
  }
  // The refusal lives in the body: a 401 here still travels with HTTP status 200.
  static HttpServer::Answer refuse(int status, const std::string& why) {
    return json(fnd::Value{{"status", status}, {"error", why}});
  }
  void log(const std::string& line) {
    // serve calls this with the mutex held, so the callback must not call accessors such as
    // tokens(), which would lock it again.
    if (options.log) options.log("push service: " + line);
  }

  HttpServer::Answer serve(const std::string& what, const HttpServer::Request& r) {
    std::lock_guard lock(mutex);
    // A scripted answer is used once and comes before parsing, so the request it answers leaves no
    // trace in these records.
    if (scripted) {
      HttpServer::Answer a = *scripted;
      scripted.reset();
      return a;
    }
    auto parsed = fnd::parse(r.body);
    if (!parsed || !parsed->is_object()) return refuse(400, "the request is not a JSON object");
    const fnd::Value& v = *parsed;
    // The id must be an unsigned JSON number: with accessId 7, 7 passes while "7" and -7 are
    // refused.
    const bool known = v.contains("access_id") && v["access_id"].is_number_unsigned() &&
                       v["access_id"].get<uint64_t>() == options.accessId && v.contains("access_key") &&
                       v["access_key"] == options.accessKey;
    if (!known) return refuse(401, "unknown access id or key");
    if (!v.contains("device") || !v["device"].is_string()) return refuse(400, "no device");
    const std::string device = v["device"];
    auto text = [&](const char* k) -> std::optional<std::string> {
      if (v.contains(k) && v[k].is_string()) return v[k].get<std::string>();
      return std::nullopt;
    };
    if (what == "start") {
      starts.push_back({v["access_id"].get<uint64_t>(), v["access_key"], device});
      log("started for device " + device);
      return json(fnd::Value{{"status", 0}, {"unregistered", unregistered}});
    }
    if (what == "token") {
      auto token = text("token");
      if (!token || token->empty()) return refuse(400, "no token");
      tokens.push_back(*token);
      // tokens keeps each registration while the device keeps its latest: after A then B, tokens
      // holds both, but the device is found by B alone.
      devices[device].token = *token;
      log("device " + device + " token " + *token);
    } else if (what == "tag/set" || what == "tag/delete") {
      auto tag = text("tag");
      if (!tag) return refuse(400, "no tag");
      auto& d = devices[device];
      if (what == "tag/set") {
        d.tag = *tag;
        log("device " + device + " tagged \"" + *tag + "\"");
      } else if (d.tag == *tag) {
        // Reached only when the tag is the current one; deleting another changes nothing yet still
        // gets status 0.
        d.tag.reset();
        log("device " + device + " tag \"" + *tag + "\" removed");
      }
    } else if (what == "received") {
      // A report without its field still adds a default value, so the count matches the accepted
      // requests.
      notifications.push_back(v.contains("notification") ? v["notification"] : fnd::Value());
    } else if (what == "launch") {
      launches.push_back(v.contains("options") ? v["options"] : fnd::Value());
    }
    return json(fnd::Value{{"status", 0}});
  }
};

PushServicePeer::PushServicePeer() : PushServicePeer(Options{}) {}

PushServicePeer::PushServicePeer(Options options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  // The port is read from impl_ because options has been moved from.
  server_ = std::make_unique<HttpServer>(impl_->options.port);
  // Handlers hold their own reference to Impl, so it lives as long as the server keeps them.
  auto impl = impl_;
  for (std::string what : {"start", "token", "tag/set", "tag/delete", "received", "launch"}) {
    server_->handle("POST", "/push/" + what,
                    [impl, what](const HttpServer::Request& r) { return impl->serve(what, r); });
  }
}

PushServicePeer::~PushServicePeer() = default;

uint16_t PushServicePeer::port() const { return server_->port(); }
std::string PushServicePeer::url() const { return server_->url(""); }

void PushServicePeer::setUnregistered(bool unregistered) {
  std::lock_guard lock(impl_->mutex);
  impl_->unregistered = unregistered;
}

std::vector<PushServicePeer::Start> PushServicePeer::starts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->starts;
}

std::vector<std::string> PushServicePeer::tokens() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->tokens;
}

std::optional<std::string> PushServicePeer::tagOfToken(const std::string& token) const {
  std::lock_guard lock(impl_->mutex);
  for (const auto& [device, d] : impl_->devices) {
    // Should two devices share a token, the first in device order decides.
    if (d.token == token) return d.tag;
  }
  return std::nullopt;
}

std::optional<std::string> PushServicePeer::tagOfDevice(const std::string& device) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->devices.find(device);
  // Unknown and untagged devices look the same to the caller.
  if (it == impl_->devices.end()) return std::nullopt;
  return it->second.tag;
}

std::vector<fnd::Value> PushServicePeer::notifications() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->notifications;
}

std::vector<fnd::Value> PushServicePeer::launches() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->launches;
}

void PushServicePeer::scriptNext(HttpServer::Answer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripted = std::move(answer);
}

std::vector<HttpServer::Request> PushServicePeer::received() const { return server_->received(); }

}  // namespace testkit
