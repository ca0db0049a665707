/*
 * Fetches a URL with libcurl on the global queue and reports on the main queue, with either the
 * body or a NetError. httpGet only posts the work; runGet blocks in curl_easy_perform, during
 * which curl calls openSocket and onBody. Both callbacks write into the one Transfer on runGet's
 * stack, on the same thread, so it needs no lock, and runGet reads it afterwards to choose the
 * error.
 */
#include "core/http_get.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "core/msg_manager.h"
#include "platform/foundation/main_queue.h"
#include "platform/net/loopback_guard.h"

namespace {

struct Transfer {
  std::string body;
  bool tooLarge = false;
  std::optional<std::string> refused;  // why the destination was refused
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->body.size() + n > kMaxHttpBody) {
    // The limit is tested before appending, so the body never grows past kMaxHttpBody; one of
    // exactly that size still passes.
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->body.append(data, n);
  return n;
}

// The destination as an address; an unspecified one for families other than IPv4 and IPv6.
asio::ip::address addressOf(const curl_sockaddr& a) {
  if (a.family == AF_INET) {
    asio::ip::address_v4::bytes_type b;
    std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in*>(&a.addr)->sin_addr, b.size());
    return asio::ip::address_v4(b);
  }
  if (a.family == AF_INET6) {
    asio::ip::address_v6::bytes_type b;
    std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in6*>(&a.addr)->sin6_addr, b.size());
    return asio::ip::address_v6(b);
  }
  return asio::ip::address_v6();
}

// Curl calls this once the host name is resolved, so the check sees the address about to be
// connected to, not the text of the URL.
curl_socket_t openSocket(void* user, curlsocktype, struct curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  if (net::loopbackOnly()) {
    t->refused = net::checkDestination(addressOf(*address));
    if (t->refused) return CURL_SOCKET_BAD;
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
    // libcurl may also support schemes such as file and ftp; with this list such a URL ends in an
    // error.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for time-outs, which act on the whole process and do not suit
    // a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &t);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The flags set by the callbacks come before rc, because curl reports those aborts only as
    // general connect or write errors.
    if (t.refused) {
      error = NetError{*t.refused, 0};
    } else if (t.tooLarge) {
      error = NetError{"answer larger than " + std::to_string(kMaxHttpBody) + " bytes", status};
    } else if (rc != CURLE_OK) {
      // status is still 0 here when no response arrived. Redirects are not followed by default, so
      // a 301 ends in the next branch as an error.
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
