// The push-notification service client: started once with the application's access identifier and
// key; the device token the system hands out is registered with it, the signed-in user's id is
// the device's tag (one tag per device: a new tag replaces the last), and received notifications
// and launch options are reported to it.
//
// Each call is one JSON POST to the service (<url>/push/...) carrying the credentials and the
// device's vendor identifier; answers are {"status":0,...} or {"status":n,"error":"..."}. The
// start's answer says whether the device is in the unregistered state; once a start is accepted
// the re-registration handler runs once (at once when it is set later). Requests go out one at a
// time, in the order they were made (so tag changes arrive in order); those made while the start
// is unanswered go out once it is accepted; without an accepted start they send nothing (their
// error callback says so). Success and error callbacks run once each call, on the main queue.
//
// One shared instance, aimed at the build's PUSH_SERVICE_URL; tests put one of their own in its
// place. Main queue only.
#pragma once

#include <cstddef>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/services/service_error.h"

namespace svc {

class PushService {
 public:
  using Success = std::function<void()>;
  using Failure = std::function<void(const ServiceError& error)>;
  static constexpr std::size_t kMaxAnswer = 64 * 1024;

  static PushService& sharedInstance();
  // Tests: the shared instance becomes service (a fresh one aimed at the build's URL when null).
  static void setSharedInstance(std::shared_ptr<PushService> service);
  static std::string defaultUrl();

  explicit PushService(std::string url = defaultUrl());

  void start(uint32_t accessId, std::string accessKey);
  bool isStarted() const { return started_; }
  void setReregistrationHandler(std::function<void()> handler);
  // As the last accepted start's answer said; false before.
  bool isUnregistered() const { return unregistered_; }

  void handleLaunching(const fnd::Value& options, Success ok = {}, Failure err = {});
  // Registers the system's device token; returns it as lower-case hexadecimal text.
  std::string registerDeviceToken(const std::vector<uint8_t>& token, Success ok = {}, Failure err = {});
  void handleReceivedNotification(const fnd::Value& notification);
  void setTag(const std::string& tag, Success ok = {}, Failure err = {});
  void deleteTag(const std::string& tag, Success ok = {}, Failure err = {});

  // Requests sent and not yet answered (the application waits for them before it exits).
  std::size_t requestsInFlight() const { return *inFlight_; }
  const std::string& url() const { return url_; }

 private:
  void call(const std::string& path, fnd::Value body, std::function<void(const fnd::Value&)> ok, Failure err);
  void runHandlerIfDue();
  void pump();

  std::string url_;
  uint32_t accessId_ = 0;
  std::string accessKey_;
  bool starting_ = false, started_ = false, unregistered_ = false, handlerDue_ = false;
  std::function<void()> handler_;
  struct Call {
    std::string path;
    fnd::Value body;
    std::function<void(const fnd::Value&)> ok;
    Failure err;
  };
  std::deque<Call> queue_;
  bool busy_ = false;
  std::shared_ptr<std::size_t> inFlight_ = std::make_shared<std::size_t>(0);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace svc
