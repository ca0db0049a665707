/*
 * Carries sessions between an SDK-side caller and a simulated device inside one process. connect()
 * looks the DID up, gives the new session a handle and passes its device end to the registered
 * acceptor; from then on each side writes into pipes that the other reads, one pair per channel.
 * The transport's mutex guards its maps and scripts, while every pipe has its own, so a blocked
 * read does not hold up a connect or a check. Closing a session closes its pipes and wakes their
 * readers.
 */
#include "testkit/camera/memory_link.h"

#include <chrono>
#include <cstring>

namespace testkit {

bool Pipe::write(const char* data, size_t n) {
  std::lock_guard<std::mutex> g(m_);
  if (closed_) return false;
  q_.insert(q_.end(), data, data + n);
  cv_.notify_all();
  return true;
}

size_t Pipe::read(char* dst, size_t n, int timeoutMs, bool* closed) {
  std::unique_lock<std::mutex> g(m_);
  auto ready = [&] { return q_.size() >= n || closed_; };
  if (timeoutMs < 0)
    cv_.wait(g, ready);
  else
    cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), ready);
  size_t take = std::min(n, q_.size());
  // A partial read is only handed out at a time-out or a close, like the P2P library does.
  std::copy(q_.begin(), q_.begin() + static_cast<std::ptrdiff_t>(take), dst);
  q_.erase(q_.begin(), q_.begin() + static_cast<std::ptrdiff_t>(take));
  // Reports the close only once the queue is drained and the read came up short. With 10 bytes
  // queued at the close, reading 8 gives 8 and false, and the next read of 8 gives 2 and true.
  if (closed) *closed = closed_ && q_.empty() && take < n;
  return take;
}

void Pipe::close() {
  std::lock_guard<std::mutex> g(m_);
  closed_ = true;
  cv_.notify_all();
}

size_t Pipe::pending() {
  std::lock_guard<std::mutex> g(m_);
  return q_.size();
}

bool MemoryDeviceLink::readExact(int channel, char* dst, size_t n) {
  size_t got = 0;
  while (got < n) {
    bool closed = false;
    // Each round waits at most 200 ms and keeps what arrived, so a time-out only leads to another
    // round.
    got += s_->toDevice[channel].read(dst + got, n - got, 200, &closed);
    if (closed) return false;
  }
  return true;
}

bool MemoryDeviceLink::write(int channel, const void* data, size_t n) {
  return s_->toClient[channel].write(static_cast<const char*>(data), n);
}

namespace {
// Borrows the transport's mutex and condition variable, so cancel() can wake a hanging connect(),
// and the token must not outlive the transport.
class MemToken : public sep2p::ConnectToken {
 public:
  explicit MemToken(std::mutex& m, std::condition_variable& cv) : m_(m), cv_(cv) {}
  void cancel() override {
    std::lock_guard<std::mutex> g(m_);
    cancelled = true;
    cv_.notify_all();
  }
  bool cancelled = false;  // under m_

 private:
  std::mutex& m_;
  std::condition_variable& cv_;
};
}  // namespace

MemoryTransport::~MemoryTransport() {
  std::lock_guard<std::mutex> g(m_);
  for (auto& [h, s] : sessions_) s->close();
}

void MemoryTransport::addDevice(const std::string& did, Acceptor accept, bool relay) {
  std::lock_guard<std::mutex> g(m_);
  devices_[did] = Device{std::move(accept), relay};
}

void MemoryTransport::removeDevice(const std::string& did) {
  std::lock_guard<std::mutex> g(m_);
  devices_.erase(did);
}

void MemoryTransport::script(const std::string& did, std::vector<int> results) {
  std::lock_guard<std::mutex> g(m_);
  auto& q = scripts_[did];
  q.insert(q.end(), results.begin(), results.end());
}

int MemoryTransport::attempts(const std::string& did) {
  std::lock_guard<std::mutex> g(m_);
  return attempts_[did];
}

std::vector<std::string> MemoryTransport::serverStrings(const std::string& did) {
  std::lock_guard<std::mutex> g(m_);
  return servers_[did];
}

int MemoryTransport::initialize(const char*) { return 0; }

int MemoryTransport::deinitialize() {
  std::lock_guard<std::mutex> g(m_);
  ++deinitCount_;
  for (auto& [h, s] : sessions_) s->close();
  sessions_.clear();
  return 0;
}

std::shared_ptr<sep2p::ConnectToken> MemoryTransport::newToken() { return std::make_shared<MemToken>(m_, cv_); }

int MemoryTransport::connect(const std::string& did, const std::string& serverString, sep2p::ConnectToken* token) {
  auto* tok = static_cast<MemToken*>(token);
  std::unique_lock<std::mutex> g(m_);
  // Counted before the cancel check, so an attempt cancelled beforehand still shows in attempts().
  ++attempts_[did];
  servers_[did].push_back(serverString);
  if (tok && tok->cancelled) return -19;
  int result = 0;
  auto& q = scripts_[did];
  if (!q.empty()) {
    result = q.front();
    q.pop_front();
  }
  // Read under the lock, so only a breakAll() made after this point ends the wait, and nothing has
  // to be reset for the next attempt.
  uint64_t gen = breakGen_;
  if (result == kHang) {
    cv_.wait(g, [&] { return (tok && tok->cancelled) || breakGen_ != gen; });
    return -19;
  }
  if (result < 0) return result;
  auto it = devices_.find(did);
  if (it == devices_.end()) return -6;
  auto s = std::make_shared<LinkSession>();
  s->relay = it->second.relay;
  int h = nextHandle_++ % 64;
  while (sessions_.count(h)) h = nextHandle_++ % 64;
  sessions_[h] = s;
  Acceptor accept = it->second.accept;
  // The acceptor is copied and runs unlocked, so it may call back into the transport, whose mutex
  // is not recursive.
  g.unlock();
  accept(std::make_shared<MemoryDeviceLink>(s));
  return h;
}

int MemoryTransport::breakAll() {
  std::lock_guard<std::mutex> g(m_);
  ++breakGen_;
  cv_.notify_all();
  return 0;
}

std::shared_ptr<LinkSession> MemoryTransport::session(int handle) {
  std::lock_guard<std::mutex> g(m_);
  auto it = sessions_.find(handle);
  return it == sessions_.end() ? nullptr : it->second;
}

int MemoryTransport::check(int handle, int* relayMode) {
  auto s = session(handle);
  if (!s) return -11;
  if (s->closed) return -12;
  if (relayMode) *relayMode = s->relay ? 1 : 0;
  return 0;
}

int MemoryTransport::read(int handle, int channel, char* buffer, int* size, unsigned timeoutMs) {
  auto s = session(handle);
  // An unknown handle gives -11 even when the arguments are wrong too; bad arguments on a known
  // one give -5.
  if (!s || channel < 0 || channel > 7 || !size || *size < 0) return s ? -5 : -11;
  bool closed = false;
  // At least 1 ms is left after the division, as a negative time-out would make the pipe wait
  // without limit.
  int t = static_cast<int>(timeoutMs) / divisor_;
  size_t got = s->toClient[channel].read(buffer, static_cast<size_t>(*size), t < 1 ? 1 : t, &closed);
  bool whole = got == static_cast<size_t>(*size);
  *size = static_cast<int>(got);
  // A full read wins over a close. Asking for 100 bytes when 40 came before the time-out sets size
  // to 40 and returns -3.
  if (whole) return 0;
  if (closed) return -12;
  return -3;
}

int MemoryTransport::write(int handle, int channel, const char* data, int size) {
  auto s = session(handle);
  if (!s) return -11;
  if (channel < 0 || channel > 7 || size < 0) return -5;
  if (s->closed) return -12;
  return s->toDevice[channel].write(data, static_cast<size_t>(size)) ? size : -12;
}

int MemoryTransport::checkBuffer(int handle, int channel, unsigned* toSend, int* toRead) {
  auto s = session(handle);
  if (!s) return -11;
  if (s->closed) return -12;
  if (channel < 0 || channel > 7) return -5;
  if (toSend) *toSend = static_cast<unsigned>(s->toDevice[channel].pending());
  if (toRead) *toRead = static_cast<int>(s->toClient[channel].pending());
  return 0;
}

int MemoryTransport::forceClose(int handle) {
  std::shared_ptr<LinkSession> s;
  {
    std::lock_guard<std::mutex> g(m_);
    auto it = sessions_.find(handle);
    if (it == sessions_.end()) return -11;
    s = it->second;
    sessions_.erase(it);
  }
  s->close();
  return 0;
}

}  // namespace testkit
