/*
 * Answers the send and verify routes from state kept in memory. The HTTP handlers and the public
 * methods share one Impl, and its mutex guards the codes, the counters and the scripted answer
 * between the server's threads and the test. A request takes a waiting scripted answer first;
 * otherwise it is checked and then does its own work. A verification can succeed only after a send
 * to the same zone and phone.
 */
#include "testkit/services/sms_service_peer.h"

#include <map>
#include <mutex>
#include <random>

#include "platform/foundation/value.h"

namespace testkit {

struct SmsServicePeer::Impl {
  Options options;
  mutable std::mutex mutex;
  std::mt19937 random;
  // A new send replaces the pair's code, so the older one no longer verifies. Verifying leaves the
  // entry in place.
  std::map<std::pair<std::string, std::string>, std::string> codes;  // (zone, phone) -> code
  // Keyed by phone alone: one number used in two zones keeps the later code.
  std::map<std::string, std::string> lastByPhone;
  std::optional<HttpServer::Answer> scripted;
  std::size_t sent = 0, verified = 0;

  static HttpServer::Answer json(const fnd::Value& v) {
    // The HTTP status is 200 for refusals too, since refuse() comes through here; their own status
    // is only in the body.
    return {200, fnd::serialise(v, fnd::Layout::Compact).value_or("{}"), "application/json"};
  }
  static HttpServer::Answer refuse(int status, const std::string& why) {
    return json(fnd::Value{{"status", status}, {"error", why}});
  }

  // The request's object when it is one from a known application; else the refusal.
  std::optional<HttpServer::Answer> check(const HttpServer::Request& r, fnd::Value& out) {
    auto v = fnd::parse(r.body);
    if (!v || !v->is_object()) return refuse(400, "the request is not a JSON object");
    // Tests presence and type before any value is read, so a missing or non-string field ends in a
    // refusal.
    auto text = [&](const char* k) { return v->contains(k) && (*v)[k].is_string(); };
    if (!text("appkey") || !text("appsecret") || (*v)["appkey"] != options.appKey ||
        (*v)["appsecret"] != options.appSecret) {
      return refuse(401, "unknown application key or secret");
    }
    if (!text("phone") || !text("zone") || (*v)["phone"].get<std::string>().empty()) {
      return refuse(400, "phone number and zone are needed");
    }
    // Written only once every check has passed; after a refusal the caller's value is untouched.
    out = *v;
    return std::nullopt;
  }

  HttpServer::Answer send(const HttpServer::Request& r) {
    // Held for the whole request, the log callback included, so that callback must not call
    // lastCode() or the counters: they lock the same mutex.
    std::lock_guard lock(mutex);
    if (scripted) return takeScripted();
    fnd::Value v;
    if (auto refusal = check(r, v)) return *refusal;
    const std::string zone = v["zone"], phone = v["phone"];
    // Starting at 1000 gives four digits without a leading zero.
    const std::string code = std::to_string(std::uniform_int_distribution<int>(1000, 9999)(random));
    codes[{zone, phone}] = code;
    lastByPhone[phone] = code;
    ++sent;
    if (options.log) options.log("SMS service: code " + code + " sent to +" + zone + " " + phone);
    return json(fnd::Value{{"status", 0}});
  }

  HttpServer::Answer verify(const HttpServer::Request& r) {
    std::lock_guard lock(mutex);
    if (scripted) return takeScripted();
    fnd::Value v;
    if (auto refusal = check(r, v)) return *refusal;
    auto it = codes.find({v["zone"].get<std::string>(), v["phone"].get<std::string>()});
    if (it == codes.end()) return refuse(467, "no code was sent to this number");
    if (!v.contains("code") || !v["code"].is_string() || v["code"] != it->second) {
      return refuse(468, "wrong verification code");
    }
    ++verified;
    return json(fnd::Value{{"status", 0}});
  }

  // The caller must hold the mutex. The answer is copied out before the reset destroys it, and
  // serves one request only.
  HttpServer::Answer takeScripted() {
    HttpServer::Answer a = *scripted;
    scripted.reset();
    return a;
  }
};

SmsServicePeer::SmsServicePeer() : SmsServicePeer(Options{}) {}

SmsServicePeer::SmsServicePeer(Options options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->random.seed(impl_->options.seed);
  server_ = std::make_unique<HttpServer>(impl_->options.port);
  // The handlers hold their own reference to the Impl rather than to this object, so the state
  // lives as long as they do.
  auto impl = impl_;
  server_->handle("POST", "/sms/send", [impl](const HttpServer::Request& r) { return impl->send(r); });
  server_->handle("POST", "/sms/verify", [impl](const HttpServer::Request& r) { return impl->verify(r); });
}

SmsServicePeer::~SmsServicePeer() = default;

uint16_t SmsServicePeer::port() const { return server_->port(); }
std::string SmsServicePeer::url() const { return server_->url(""); }

std::optional<std::string> SmsServicePeer::lastCode(const std::string& phone) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->lastByPhone.find(phone);
  if (it == impl_->lastByPhone.end()) return std::nullopt;
  return it->second;
}

std::size_t SmsServicePeer::codesSent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sent;
}

std::size_t SmsServicePeer::verifications() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->verified;
}

void SmsServicePeer::scriptNext(HttpServer::Answer answer) {
  std::lock_guard lock(impl_->mutex);
  // A second call before the next request replaces the waiting answer.
  impl_->scripted = std::move(answer);
}

std::vector<HttpServer::Request> SmsServicePeer::received() const { return server_->received(); }

}  // namespace testkit
