// One call of an outside phone service: a JSON POST whose answer is a JSON object with an integer
// "status" (0: accepted) and, when refused, an "error" text. Shared by the SMS and push clients.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/services/service_error.h"

namespace svc::detail {

// done runs once, on the main queue: with no error and the answer object when the service
// accepted; otherwise with an error whose description starts with serviceName and names the cause.
void callService(const std::string& serviceName, const std::string& url, const fnd::Value& body, std::size_t maxAnswer,
                 std::function<void(std::optional<ServiceError> error, const fnd::Value& answer)> done);

}  // namespace svc::detail
