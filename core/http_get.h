// A plain HTTP GET for the weather services: the body comes back as raw bytes.
//
// The request runs on a global queue; the completion runs on the main queue, exactly once, with
// either the body (a 2xx answer) or an error (no connection, an HTTP status outside 2xx, a body
// larger than kMaxHttpBody, a destination refused by the loopback-only rule). While
// SMARTHOME_LOOPBACK_ONLY is set, any address outside 127.0.0.0/8 is refused before connecting.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

struct NetError;

inline constexpr std::size_t kMaxHttpBody = 8 * 1024 * 1024;

using HttpCompletion =
    std::function<void(std::optional<std::string> body, std::optional<NetError> error)>;

void httpGet(std::string url, HttpCompletion completion);
