/*
 * Builds the bodies for sending and checking a verification code and passes both through post,
 * which adds the stored key and secret and calls the service. registerApp must come first, since
 * post refuses to send while the key is empty. The service's answer object is dropped, and the
 * completion learns only whether there was an error.
 */
#include "platform/services/sms_code_service.h"

#include "platform/foundation/main_queue.h"
#include "platform/services/service_call.h"

#ifndef SMARTHOME_SMS_SERVICE_URL
#define SMARTHOME_SMS_SERVICE_URL "http://127.0.0.1:10006"
#endif

namespace svc {

namespace {
// Created on first use; handing out the pointer by reference is what makes replacement possible.
std::shared_ptr<SmsCodeService>& shared() {
  static std::shared_ptr<SmsCodeService> s = std::make_shared<SmsCodeService>();
  return s;
}
}  // namespace

SmsCodeService& SmsCodeService::sharedInstance() { return *shared(); }

void SmsCodeService::setSharedInstance(std::shared_ptr<SmsCodeService> service) {
  shared() = service ? std::move(service) : std::make_shared<SmsCodeService>();
}

std::string SmsCodeService::defaultUrl() { return SMARTHOME_SMS_SERVICE_URL; }

// Trailing slashes are removed because post appends paths that start with one.
SmsCodeService::SmsCodeService(std::string url) : url_(std::move(url)) {
  while (!url_.empty() && url_.back() == '/') url_.pop_back();
}

// Only the key decides isRegistered, so an empty key puts the client back in the unregistered
// state whatever the secret is.
void SmsCodeService::registerApp(std::string key, std::string secret) {
  key_ = std::move(key);
  secret_ = std::move(secret);
}

void SmsCodeService::getVerificationCode(SmsCodeMethod method, const std::string& phone, const std::string& zone,
                                         const std::string& customId, Completion completion) {
  // The method travels as its enum number, 0 for Text and 1 for Voice, so those values are part of
  // the request format.
  post("/sms/send",
       fnd::Value{{"phone", phone}, {"zone", zone}, {"method", static_cast<int>(method)}, {"custom_id", customId}},
       std::move(completion));
}

void SmsCodeService::commitVerificationCode(const std::string& code, const std::string& phone,
                                            const std::string& zone, Completion completion) {
  post("/sms/verify", fnd::Value{{"phone", phone}, {"zone", zone}, {"code", code}}, std::move(completion));
}

void SmsCodeService::post(const std::string& path, fnd::Value body, Completion completion) {
  if (!isRegistered()) {
    // Posted instead of called directly, so the completion arrives through the main queue here as
    // it does for a real answer.
    fnd::MainQueue::main().post([completion = std::move(completion)] {
      if (completion) completion(ServiceError{"SMS service: the application is not registered", 0});
    });
    return;
  }
  body["appkey"] = key_;
  body["appsecret"] = secret_;
  detail::callService("SMS service", url_ + path, body, kMaxAnswer,
                      [completion = std::move(completion)](std::optional<ServiceError> error, const fnd::Value&) {
                        if (completion) completion(error);
                      });
}

}  // namespace svc
