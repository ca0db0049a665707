// The SMS verification-code service client: the application registers with its key and secret
// once; the account screens ask for a code to be sent to a phone number and have a typed code
// checked.
//
// Each call is one JSON POST to the service (<url>/sms/send, <url>/sms/verify) carrying the
// application key and secret; the service answers {"status":0} or {"status":n,"error":"..."}.
// The completion runs once, on the main queue, with no error when the service accepted, else with
// an error naming the cause: the service refused (its text), the service could not be reached,
// answered an HTTP status outside 2xx, an answer cut short or over 64 KiB, or one that is not such
// an object. Before registerApp every call fails at once and nothing is sent.
//
// One shared instance, aimed at the build's SMS_SERVICE_URL; tests put one of their own in its
// place. Main queue only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/services/service_error.h"

namespace svc {

enum class SmsCodeMethod { Text = 0, Voice = 1 };

class SmsCodeService {
 public:
  using Completion = std::function<void(const std::optional<ServiceError>& error)>;
  static constexpr std::size_t kMaxAnswer = 64 * 1024;

  static SmsCodeService& sharedInstance();
  // Tests: the shared instance becomes service (a fresh one aimed at the build's URL when null).
  static void setSharedInstance(std::shared_ptr<SmsCodeService> service);
  static std::string defaultUrl();

  explicit SmsCodeService(std::string url = defaultUrl());

  void registerApp(std::string key, std::string secret);
  bool isRegistered() const { return !key_.empty(); }
  // customId: the application's own tag for the request ("" for none).
  void getVerificationCode(SmsCodeMethod method, const std::string& phone, const std::string& zone,
                           const std::string& customId, Completion completion);
  void commitVerificationCode(const std::string& code, const std::string& phone, const std::string& zone,
                              Completion completion);

  const std::string& url() const { return url_; }

 private:
  void post(const std::string& path, fnd::Value body, Completion completion);
  std::string url_, key_, secret_;
};

}  // namespace svc
