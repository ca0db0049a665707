#include "core/http_get.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/msg_manager.h"
#include "platform/foundation/main_queue.h"

namespace {

bool loopbackOnly() {
  const char* v = std::getenv("SMARTHOME_LOOPBACK_ONLY");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

struct Transfer {
  std::string body;
  bool tooLarge = false;
  bool refused = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->body.size() + n > kMaxHttpBody) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->body.append(data, n);
  return n;
}

curl_socket_t openSocket(void* user, curlsocktype, struct curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  if (loopbackOnly()) {
    bool loopback = false;
    if (address->family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
      loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (!loopback) {
      t->refused = true;
      return CURL_SOCKET_BAD;
    }
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

void runGet(const std::string& url, HttpCompletion completion) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Transfer t;
  std::optional<NetError> error;
  long status = 0;
  CURL* curl = curl_easy_init();
  if (!curl) {
    error = NetError{"cannot start an HTTP request", 0};
  } else {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &t);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (t.refused) {
      error = NetError{"destination outside 127.0.0.0/8 refused (SMARTHOME_LOOPBACK_ONLY)", 0};
    } else if (t.tooLarge) {
      error = NetError{"answer larger than " + std::to_string(kMaxHttpBody) + " bytes", status};
    } else if (rc != CURLE_OK) {
      error = NetError{curl_easy_strerror(rc), status};
    } else if (status < 200 || status > 299) {
      error = NetError{"HTTP status " + std::to_string(status), status};
    }
    curl_easy_cleanup(curl);
  }
  auto shared = std::make_shared<HttpCompletion>(std::move(completion));
  if (error) {
    fnd::MainQueue::main().post([shared, error] { (*shared)(std::nullopt, error); });
  } else {
    fnd::MainQueue::main().post(
        [shared, body = std::move(t.body)]() mutable { (*shared)(std::move(body), std::nullopt); });
  }
}

}  // namespace

void httpGet(std::string url, HttpCompletion completion) {
  fnd::globalQueue().post([url = std::move(url), completion = std::move(completion)]() mutable {
    runGet(url, std::move(completion));
  });
}
