/*
 * Runs push-service requests through a queue that lets one out at a time. The public methods hand
 * a path and body to call, which appends to queue_ and starts pump; each reply clears busy_, runs
 * the caller's callback and pumps again, so the queue drains itself. An accepted start sets
 * started_, which the other requests need when they reach the front. Replies may come after the
 * service is destroyed, so they check a weak reference to alive_ before touching it.
 */
#include "platform/services/push_service.h"

#include "platform/foundation/files.h"
#include "platform/foundation/main_queue.h"
#include "platform/services/service_call.h"

#ifndef SMARTHOME_PUSH_SERVICE_URL
#define SMARTHOME_PUSH_SERVICE_URL "http://127.0.0.1:10007"
#endif

namespace svc {

namespace {
// Returns the pointer itself by reference so that setSharedInstance can swap the object. A
// reference taken earlier from sharedInstance does not keep the old object alive.
std::shared_ptr<PushService>& shared() {
  static std::shared_ptr<PushService> s = std::make_shared<PushService>();
  return s;
}

void fail(const PushService::Failure& err, std::string why) {
  fnd::MainQueue::main().post([err, why = std::move(why)] {
    if (err) err(ServiceError{why, 0});
  });
}
}  // namespace

PushService& PushService::sharedInstance() { return *shared(); }

void PushService::setSharedInstance(std::shared_ptr<PushService> service) {
  shared() = service ? std::move(service) : std::make_shared<PushService>();
}

std::string PushService::defaultUrl() { return SMARTHOME_PUSH_SERVICE_URL; }

// Trailing slashes are dropped because every path begins with one; "base//" and "/push/token" join
// as "base/push/token".
PushService::PushService(std::string url) : url_(std::move(url)) {
  while (!url_.empty() && url_.back() == '/') url_.pop_back();
}

void PushService::start(uint32_t accessId, std::string accessKey) {
  accessId_ = accessId;
  accessKey_ = std::move(accessKey);
  starting_ = true;
  std::weak_ptr<bool> alive = alive_;
  call("/push/start", fnd::Value::object(),
       [this, alive](const fnd::Value& answer) {
         if (alive.expired()) return;
         starting_ = false;
         started_ = true;
         // A missing or non-boolean field counts as false, and a later accepted start overwrites
         // the value.
         unregistered_ = answer.contains("unregistered") && answer["unregistered"].is_boolean() &&
                         answer["unregistered"].get<bool>();
         // If no handler is set yet, the flag stays up until setReregistrationHandler supplies
         // one.
         handlerDue_ = true;
         runHandlerIfDue();
       },
       [this, alive](const ServiceError&) {
         if (!alive.expired()) starting_ = false;
       });
}

void PushService::setReregistrationHandler(std::function<void()> handler) {
  handler_ = std::move(handler);
  runHandlerIfDue();
}

void PushService::runHandlerIfDue() {
  if (!handlerDue_ || !handler_) return;
  // Clearing the flag and copying the handler first lets the handler install another one without
  // running twice or destroying itself while it runs.
  handlerDue_ = false;
  auto h = handler_;
  h();
}

void PushService::handleLaunching(const fnd::Value& options, Success ok, Failure err) {
  call("/push/launch", fnd::Value{{"options", options.is_null() ? fnd::Value::object() : options}},
       [ok](const fnd::Value&) { if (ok) ok(); }, std::move(err));
}

std::string PushService::registerDeviceToken(const std::vector<uint8_t>& token, Success ok, Failure err) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : token) {
    // High half first, two digits per byte: 0x0A gives "0a", so leading zeros survive.
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  call("/push/token", fnd::Value{{"token", hex}}, [ok](const fnd::Value&) { if (ok) ok(); }, std::move(err));
  return hex;
}

void PushService::handleReceivedNotification(const fnd::Value& notification) {
  call("/push/received", fnd::Value{{"notification", notification}}, {}, {});
}

void PushService::setTag(const std::string& tag, Success ok, Failure err) {
  call("/push/tag/set", fnd::Value{{"tag", tag}}, [ok](const fnd::Value&) { if (ok) ok(); }, std::move(err));
}

void PushService::deleteTag(const std::string& tag, Success ok, Failure err) {
  call("/push/tag/delete", fnd::Value{{"tag", tag}}, [ok](const fnd::Value&) { if (ok) ok(); }, std::move(err));
}

void PushService::call(const std::string& path, fnd::Value body, std::function<void(const fnd::Value&)> ok,
                       Failure err) {
  // Counted from queueing, so calls still waiting behind another are included.
  ++*inFlight_;
  queue_.push_back({path, std::move(body), std::move(ok), std::move(err)});
  pump();
}

// One request at a time, in the order they were made: a tag set and then removed is never removed
// and then set.
void PushService::pump() {
  while (!busy_ && !queue_.empty()) {
    Call c = std::move(queue_.front());
    queue_.pop_front();
    // Checked at the front of the queue, not when the call was made: a tag queued behind an
    // unanswered start passes if that start is accepted and fails if it is refused.
    if (c.path != "/push/start" && !started_) {
      --*inFlight_;
      fail(c.err, "push service: not started");
      continue;
    }
    c.body["access_id"] = accessId_;
    c.body["access_key"] = accessKey_;
    c.body["device"] = fnd::vendorIdentifier();
    busy_ = true;
    std::weak_ptr<bool> alive = alive_;
    // The reply holds its own share of the counter, so it can count down even after the service is
    // gone.
    auto inFlight = inFlight_;
    detail::callService("push service", url_ + c.path, c.body, kMaxAnswer,
                        [this, alive, inFlight, ok = std::move(c.ok), err = std::move(c.err)](
                            std::optional<ServiceError> error, const fnd::Value& answer) {
                          --*inFlight;
                          // Cleared before the callback, so a request made inside it can start the
                          // next send; the pump below then finds busy_ set and stops.
                          if (!alive.expired()) busy_ = false;
                          if (error) {
                            if (err) err(*error);
                          } else if (ok) {
                            ok(answer);
                          }
                          // Checked again because the callback itself may have destroyed the
                          // service.
                          if (!alive.expired()) pump();
                        });
  }
}

}  // namespace svc
