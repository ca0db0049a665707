// HTTP requests for the phone's outside services (weather, SMS codes, push): GET, and POST with a
// JSON body. The body of the answer comes back as raw bytes.
//
// - Every request runs concurrently on the main queue's socket loop: a server that never answers
//   holds up only its own request. A request gives up after kHttpConnectTimeout without a
//   connection and after kHttpTotalTimeout in all.
// - The completion runs on the main queue, exactly once, with either the body (a 2xx answer) or an
//   error (no connection, time-out, an HTTP status outside 2xx, an answer that is not HTTP or is cut
//   short, a body larger than the request's cap, a destination refused by the loopback-only rule).
// - While SMARTHOME_LOOPBACK_ONLY is set, any address outside 127.0.0.0/8 is refused before
//   connecting.
// - The functions may be called from any thread; the request starts on the main queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace net {

struct NetError {
  std::string message;
  long httpStatus = 0;  // 0 when no HTTP status was received
};

inline constexpr std::size_t kMaxHttpBody = 8 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kHttpConnectTimeout{10'000};
inline constexpr std::chrono::milliseconds kHttpTotalTimeout{30'000};

using HttpCompletion =
    std::function<void(std::optional<std::string> body, std::optional<NetError> error)>;

void httpGet(std::string url, HttpCompletion completion, std::size_t maxBody = kMaxHttpBody);

// POSTs the JSON text of body ("Content-Type: application/json"). A body that cannot be written
// as JSON (invalid UTF-8, a number that is not finite) is an error; nothing is sent.
void httpPostJson(std::string url, const fnd::Value& body, HttpCompletion completion,
                  std::size_t maxBody = kMaxHttpBody);

// Requests started and not yet completed (the completion not yet run). Main queue only.
std::size_t httpRequestsInFlight();

// Tests: shorter time-outs for requests started afterwards; reset with the defaults.
void setHttpTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);

}  // namespace net
