/*
 * Posts a JSON body and sorts the outcome into a single done call: transport failure, unreadable
 * answer, refusal or acceptance. The tests run in that order, and each failure returns at once
 * with an empty answer, so a caller sees the parsed object only when status is 0.
 */
#include "platform/services/service_call.h"

#include "platform/net/http_client.h"

namespace svc::detail {

void callService(const std::string& serviceName, const std::string& url, const fnd::Value& body, std::size_t maxAnswer,
                 std::function<void(std::optional<ServiceError> error, const fnd::Value& answer)> done) {
  net::httpPostJson(
      url, body,
      [serviceName, done = std::move(done)](std::optional<std::string> text, std::optional<net::NetError> netError) {
        if (!done) return;
        const fnd::Value none;
        if (netError) {
          // A 503 is reported as an HTTP answer; a failure with no status, or one after a 2xx
          // status, falls through to the message below.
          if (netError->httpStatus >= 300 || (netError->httpStatus > 0 && netError->httpStatus < 200)) {
            return done(ServiceError{serviceName + " answered HTTP " + std::to_string(netError->httpStatus), 0}, none);
          }
          return done(ServiceError{serviceName + " could not be reached: " + netError->message, 0}, none);
        }
        auto answer = fnd::parse(*text);
        // The order matters: each test makes the next one valid. An array or a "status" given as
        // text ends here.
        if (!answer || !answer->is_object() || !answer->contains("status") ||
            !(*answer)["status"].is_number_integer()) {
          return done(ServiceError{serviceName + " gave an answer that is not understood", 0}, none);
        }
        const long status = (*answer)["status"].get<long>();
        if (status != 0) {
          std::string why;
          if (answer->contains("error") && (*answer)["error"].is_string()) why = (*answer)["error"].get<std::string>();
          // An empty or missing text still yields a readable cause, such as "SMS service: request
          // refused (status 7)".
          if (why.empty()) why = "request refused";
          return done(ServiceError{serviceName + ": " + why + " (status " + std::to_string(status) + ")", status}, none);
        }
        done(std::nullopt, *answer);
      },
      maxAnswer);
}

}  // namespace svc::detail
