/*
 * Runs HTTP transfers on curl's multi socket interface, with the main queue's io_context doing the
 * waiting. A call fills a Request and posts it to the main queue, where it gets its curl handle
 * and joins the Engine. Curl names the sockets and the time-out to wait for, each wake-up is fed
 * back to curl, and finished transfers are then collected and their completions posted. The
 * Engine's maps have no lock, so its code must stay on the main queue.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>

#include "platform/foundation/main_queue.h"
#include "platform/net/loopback_guard.h"

namespace net {
namespace {

// Raised on the caller's thread before anything is posted and lowered just before the completion
// runs, so a completion no longer counts its own request.
std::atomic<std::size_t> g_inFlight{0};
std::atomic<long> g_connectMs{kHttpConnectTimeout.count()};
std::atomic<long> g_totalMs{kHttpTotalTimeout.count()};

// Owns what curl points into during a transfer. Curl does not copy the POST body or the header
// list, so the Request must live, at a fixed address, as long as its handle is in use.
struct Request {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string url;
  std::optional<std::string> postBody;
  std::size_t maxBody = kMaxHttpBody;
  std::string body;
  bool tooLarge = false;
  std::optional<std::string> refused;  // why the destination was refused
  HttpCompletion completion;

  ~Request() {
    // The handle goes first because it still refers to the header list.
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }
};

// One socket curl watches. Waits armed for an older registration carry an older generation and are
// ignored when they come back.
struct Watched {
  // The descriptor object takes over fd and would close it when destroyed, unless released first.
  explicit Watched(asio::io_context& io, int fd) : sd(io, fd) {}
  asio::posix::stream_descriptor sd;
  int what = 0;  // CURL_POLL_IN / OUT / INOUT
  unsigned generation = 0;
  bool readArmed = false, writeArmed = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Request*>(user);
  size_t n = size * count;
  // Checked before appending, so body never exceeds the cap: with a cap of 10 and 8 bytes held, 2
  // more are taken, but 3 more end the transfer.
  if (r->body.size() + n > r->maxBody) {
    // Curl will only report a write error; this flag lets collect name the real cause.
    r->tooLarge = true;
    return 0;  // aborts the transfer
  }
  r->body.append(data, n);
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

// All requests of the process, on curl's multi interface driven by the main queue's io_context.
// Made once and never destroyed, so a request still running at exit is simply abandoned.
class Engine {
 public:
  static Engine& get() {
    static Engine* engine = new Engine;
    return *engine;
  }

  void start(std::unique_ptr<Request> r) {
    Request* raw = r.get();
    // Stored before curl gets the handle, because collect finds the owner of a finished transfer
    // through this map.
    requests_[raw->easy] = std::move(r);
    // This only makes curl ask for a time-out through onTimer; the transfer gets going when that
    // timer fires.
    CURLMcode rc = curl_multi_add_handle(multi_, raw->easy);
    if (rc != CURLM_OK) {
      auto owned = std::move(requests_[raw->easy]);
      requests_.erase(raw->easy);
      finish(std::move(owned), NetError{std::string("cannot start an HTTP request: ") + curl_multi_strerror(rc), 0});
    }
  }

  static curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* r = static_cast<Request*>(user);
    if (loopbackOnly()) {
      r->refused = checkDestination(addressOf(*address));
      if (r->refused) return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

  // A kept-alive connection can outlive the request that opened it, so this goes through get() and
  // not through a Request. Watching ends before the close, since the system may give the same
  // number to the next socket.
  static int closeSocket(void*, curl_socket_t fd) {
    get().forget(fd);
    return ::close(fd);
  }

 private:
  Engine() : timer_(fnd::MainQueue::main().io()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  }

  // Curl's socket callback: what to wait for on s (or to stop waiting).
  static int onSocket(CURL*, curl_socket_t s, int what, void* user, void*) {
    auto* self = static_cast<Engine*>(user);
    if (what == CURL_POLL_REMOVE) {
      self->forget(s);
      return 0;
    }
    auto& w = self->sockets_[s];
    if (!w) w = std::make_shared<Watched>(fnd::MainQueue::main().io(), s);
    // A wait already armed for a direction no longer wanted is left to come back once; arm then
    // does not renew it.
    w->what = what;
    self->arm(w, s);
    return 0;
  }

  // One timer serves the whole multi handle. A negative time-out means none is wanted, and setting
  // a new expiry cancels the pending wait, whose handler then returns on its error code. Even a
  // time-out of 0 goes through the loop, because curl must not be re-entered from its own
  // callback.
  static int onTimer(CURLM*, long timeoutMs, void* user) {
    auto* self = static_cast<Engine*>(user);
    if (timeoutMs < 0) {
      self->timer_.cancel();
      return 0;
    }
    self->timer_.expires_after(std::chrono::milliseconds(timeoutMs));
    self->timer_.async_wait([self](const std::error_code& ec) {
      if (ec) return;
      int running = 0;
      curl_multi_socket_action(self->multi_, CURL_SOCKET_TIMEOUT, 0, &running);
      self->collect();
    });
    return 0;
  }

  // Each wait fires once, so ready calls this again after every event. The armed flags prevent a
  // second wait in the same direction; CURL_POLL_INOUT has both bits and arms both. The handlers
  // hold w, which keeps it alive after forget has dropped it from the map.
  void arm(const std::shared_ptr<Watched>& w, curl_socket_t s) {
    const unsigned gen = w->generation;
    if ((w->what & CURL_POLL_IN) && !w->readArmed) {
      w->readArmed = true;
      w->sd.async_wait(asio::posix::stream_descriptor::wait_read,
                       [this, w, s, gen](const std::error_code& ec) { ready(w, s, gen, ec, CURL_CSELECT_IN); });
    }
    if ((w->what & CURL_POLL_OUT) && !w->writeArmed) {
      w->writeArmed = true;
      w->sd.async_wait(asio::posix::stream_descriptor::wait_write,
                       [this, w, s, gen](const std::error_code& ec) { ready(w, s, gen, ec, CURL_CSELECT_OUT); });
    }
  }

  void ready(const std::shared_ptr<Watched>& w, curl_socket_t s, unsigned gen, const std::error_code& ec,
             int event) {
    if (gen != w->generation) return;  // the socket was forgotten meanwhile
    (event == CURL_CSELECT_IN ? w->readArmed : w->writeArmed) = false;
    if (ec) return;
    int running = 0;
    curl_multi_socket_action(multi_, s, event, &running);
    collect();
    // During the calls above curl may have dropped s, or opened a new socket with the same number,
    // so only an unchanged registration is armed again.
    auto it = sockets_.find(s);
    if (it != sockets_.end() && it->second == w) arm(w, s);
  }

  // Stops watching s without closing it (curl owns the descriptor).
  void forget(curl_socket_t s) {
    auto it = sockets_.find(s);
    if (it == sockets_.end()) return;
    auto w = it->second;
    sockets_.erase(it);
    // Cancelling cannot recall a handler that is already queued with success; the new generation
    // makes ready ignore it.
    ++w->generation;
    w->readArmed = w->writeArmed = false;
    std::error_code ignored;
    w->sd.cancel(ignored);
    // Without the release, destroying w would close a socket that curl still uses.
    w->sd.release();
  }

  // Hands out the requests curl has finished.
  void collect() {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      // The handle and result are copied out first, because removing the handle from the multi
      // invalidates m.
      CURL* easy = m->easy_handle;
      CURLcode rc = m->data.result;
      auto it = requests_.find(easy);
      if (it == requests_.end()) continue;
      auto r = std::move(it->second);
      requests_.erase(it);
      // Has to come before the Request is destroyed, which cleans up the handle.
      curl_multi_remove_handle(multi_, easy);
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      std::optional<NetError> error;
      // The recorded causes are tested before curl's code, which would show only a failed connect
      // or write. The status is kept beside transport errors, so an answer that times out halfway
      // can carry 200. Redirects are not followed: a 302 is an error, while a 204 succeeds with an
      // empty body.
      if (r->refused) {
        error = NetError{*r->refused, 0};
      } else if (r->tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        error = NetError{"answer larger than " + std::to_string(r->maxBody) + " bytes", status};
      } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        error = NetError{std::string("no answer in time: ") + curl_easy_strerror(rc), status};
      } else if (rc != CURLE_OK) {
        error = NetError{curl_easy_strerror(rc), status};
      } else if (status < 200 || status > 299) {
        error = NetError{"HTTP status " + std::to_string(status), status};
      }
      finish(std::move(r), error);
    }
  }

  static void finish(std::unique_ptr<Request> r, std::optional<NetError> error) {
    auto completion = std::make_shared<HttpCompletion>(std::move(r->completion));
    std::optional<std::string> body;
    // A partial body is dropped when there is an error.
    if (!error) body = std::move(r->body);
    r.reset();
    // Posted rather than called, so a completion that starts another request does not run inside
    // collect's loop.
    fnd::MainQueue::main().post([completion, body = std::move(body), error]() mutable {
      --g_inFlight;
      if (*completion) (*completion)(std::move(body), std::move(error));
    });
  }

  CURLM* multi_ = nullptr;
  asio::steady_timer timer_;
  std::map<CURL*, std::unique_ptr<Request>> requests_;
  std::map<curl_socket_t, std::shared_ptr<Watched>> sockets_;
};

// Only fills the Request and posts it, which is why any thread may call it; curl is first touched
// inside the posted task.
void submit(std::string url, std::optional<std::string> postBody, HttpCompletion completion,
            std::size_t maxBody) {
  ++g_inFlight;
  // The shared_ptr around the unique_ptr keeps the lambda copyable.
  auto r = std::make_shared<std::unique_ptr<Request>>(std::make_unique<Request>());
  (*r)->url = std::move(url);
  (*r)->postBody = std::move(postBody);
  (*r)->maxBody = maxBody;
  (*r)->completion = std::move(completion);
  // Read at the call, so a later setHttpTimeouts does not affect this request.
  const long connectMs = g_connectMs.load(), totalMs = g_totalMs.load();
  fnd::MainQueue::main().post([r, connectMs, totalMs]() mutable {
    Engine& engine = Engine::get();  // initialises curl before the first easy handle
    std::unique_ptr<Request> req = std::move(*r);
    req->easy = curl_easy_init();
    if (!req->easy) {
      auto completion = std::move(req->completion);
      fnd::MainQueue::main().post([completion] {
        --g_inFlight;
        if (completion) completion(std::nullopt, NetError{"cannot start an HTTP request", 0});
      });
      return;
    }
    CURL* c = req->easy;
    Request* raw = req.get();
    curl_easy_setopt(c, CURLOPT_URL, raw->url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for time-outs, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, totalMs);
    // Stops an answer early when it announces too large a size; onBody catches those that announce
    // none.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(raw->maxBody));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, raw);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &Engine::openSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, raw);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &Engine::closeSocket);
    curl_easy_setopt(c, CURLOPT_PRIVATE, raw);
    if (raw->postBody) {
      raw->headers = curl_slist_append(raw->headers, "Content-Type: application/json");
      // An empty value removes the header curl may add to larger posts, which would make it wait
      // for a go-ahead before sending the body.
      raw->headers = curl_slist_append(raw->headers, "Expect:");
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, raw->headers);
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(raw->postBody->size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, raw->postBody->data());
    }
    // Moving the pointer leaves the Request where it is, so the addresses given to curl stay
    // valid.
    engine.start(std::move(req));
  });
}

}  // namespace

void httpGet(std::string url, HttpCompletion completion, std::size_t maxBody) {
  submit(std::move(url), std::nullopt, std::move(completion), maxBody);
}

void httpPostJson(std::string url, const fnd::Value& body, HttpCompletion completion, std::size_t maxBody) {
  // Serialised on the calling thread, so body need not outlive the call.
  auto text = fnd::serialise(body, fnd::Layout::Compact);
  if (!text) {
    // Counted and posted like a real request, so the completion never runs inside this call.
    ++g_inFlight;
    fnd::MainQueue::main().post([completion = std::move(completion)] {
      --g_inFlight;
      if (completion) completion(std::nullopt, NetError{"the request body cannot be written as JSON", 0});
    });
    return;
  }
  submit(std::move(url), std::move(*text), std::move(completion), maxBody);
}

std::size_t httpRequestsInFlight() { return g_inFlight.load(); }

void setHttpTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
  g_connectMs = static_cast<long>(connect.count());
  g_totalMs = static_cast<long>(total.count());
}

}  // namespace net
