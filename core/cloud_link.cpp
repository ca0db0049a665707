#include "core/cloud_link.h"

#include <algorithm>

#include "platform/foundation/notification_center.h"

#ifndef CLOUD_SERVER_ADDRESS
#define CLOUD_SERVER_ADDRESS "127.0.0.1"
#endif

namespace {

std::shared_ptr<SingelSocket>& instance() {
  static std::shared_ptr<SingelSocket> link;
  return link;
}

SingelSocket::Server& configuredServer() {
  static SingelSocket::Server server = SingelSocket::defaultServer();
  return server;
}

std::function<void(const std::string&)>& logSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

}  // namespace

SingelSocket::Server SingelSocket::defaultServer() {
  return Server{CLOUD_SERVER_ADDRESS, kCloudServerPort, nullptr};
}

void SingelSocket::useServer(Server server) { configuredServer() = std::move(server); }

void SingelSocket::setLog(std::function<void(const std::string&)> log) { logSink() = std::move(log); }

std::shared_ptr<SingelSocket> SingelSocket::sharedInstance() {
  auto& link = instance();
  if (!link) {
    link = std::shared_ptr<SingelSocket>(new SingelSocket(configuredServer()));
    link->socketConnectHost();
  }
  return link;
}

void SingelSocket::destroySharedInstance() {
  auto link = std::move(instance());
  if (!link) return;
  link->stopped_ = true;
  link->retryTimer_.cancel();
  link->socket_.reset();  // closes without a callback
  link->pending_.clear();
}

SingelSocket::SingelSocket(Server server) : server_(std::move(server)) {
  if (!server_.resolver) server_.resolver = net::systemResolver();
}

SingelSocket::~SingelSocket() { retryTimer_.cancel(); }

void SingelSocket::log(const std::string& line) const {
  if (logSink()) logSink()(line);
}

std::string SingelSocket::getProperIPWithAddress(net::Resolver& resolver, const std::string& address,
                                                 uint16_t port) {
  std::string chosen = address;
  for (const auto& a : resolver.resolve(address, port)) {
    if (a.isIPv6()) chosen = a.host();
  }
  return chosen;
}

void SingelSocket::socketConnectHost() {
  auto sock = net::TcpClient::create(weak_from_this(), server_.resolver);
  socket_ = sock;
  sock->setIPv4PreferredOverIPv6(true);
  const std::string host = getProperIPWithAddress(*server_.resolver, server_.address, server_.port);
  ++stats_.connectAttempts;
  log("connecting to " + host + ":" + std::to_string(server_.port));
  net::Error err;
  if (!sock->connectToHost(host, server_.port, &err)) {
    // Cannot start at all (no address configured): a failed attempt like any other, reported on
    // a later turn so the retry never recurses.
    std::weak_ptr<SingelSocket> weak = weak_from_this();
    fnd::MainQueue::main().post([weak, sock, err] {
      auto self = weak.lock();
      if (self && self->socket_ == sock) self->lost(err);
    });
  }
}

void SingelSocket::didConnectToHost(net::TcpClient& sock, const std::string& host, uint16_t port) {
  if (&sock != socket_.get() || stopped_) return;
  connected_ = true;
  connectedAt_ = fnd::now();
  frameOnConnection_ = false;
  ++generation_;
  stepQueued_ = false;
  frames_.reset();
  ++stats_.connects;
  log("connected to " + host + ":" + std::to_string(port));
  auto keep = socket_;
  while (!pending_.empty() && socket_ == keep) {
    PendingWrite w = std::move(pending_.front());
    pending_.pop_front();
    keep->writeData(std::move(w.frame), w.timeout, w.tag);
  }
  keep->readData(-1, tag_);
}

void SingelSocket::didReadData(net::TcpClient& sock, std::vector<uint8_t> data, int64_t tag) {
  if (&sock != socket_.get() || stopped_) return;
  ++stats_.chunksRead;
  stats_.bytesRead += data.size();
  readTag_ = tag;
  frames_.append(data);
  // The next read starts once the frames this chunk completed have been handed out (step), so a
  // server sending faster than screens take frames fills its socket, not this buffer.
  if (frames_.hasFrame()) {
    queueStep();
  } else {
    socket_->readData(-1, tag_);
  }
}

void SingelSocket::queueStep() {
  if (stepQueued_) return;
  stepQueued_ = true;
  std::weak_ptr<SingelSocket> weak = weak_from_this();
  const uint64_t gen = generation_;
  fnd::MainQueue::main().post([weak, gen] {
    if (auto self = weak.lock()) self->step(gen);
  });
}

// One examination of the buffer: hands out at most one frame, and queues the next examination
// while more whole frames wait, so other work of the main queue runs between deliveries.
void SingelSocket::step(uint64_t generation) {
  if (generation != generation_ || stopped_) return;
  stepQueued_ = false;
  auto keep = shared_from_this();
  if (auto payload = frames_.next()) {
    frameOnConnection_ = true;
    std::vector<uint8_t> data(payload->begin(), payload->end());
    if (auto receiver = delegate_.lock()) {
      ++stats_.framesDelivered;
      receiver->dataFromServer(data, readTag_);
    } else {
      ++stats_.framesDropped;
      log("frame of " + std::to_string(data.size()) + " bytes dropped: no screen holds the link");
    }
  }
  if (stopped_ || generation != generation_) return;
  // Queued after the delivery, so what the receiver queued runs before the next frame. Once no
  // whole frame is left, reading goes on (a lost connection's successor starts its own).
  if (frames_.hasFrame()) {
    queueStep();
  } else if (connected_ && socket_) {
    socket_->readData(-1, tag_);
  }
}

void SingelSocket::socketDidDisconnect(net::TcpClient& sock, const net::Error& err) {
  if (&sock != socket_.get() || stopped_) return;
  lost(err);
}

void SingelSocket::lost(const net::Error& err) {
  auto keep = shared_from_this();
  const bool wasConnected = connected_;
  connected_ = false;
  ++stats_.losses;
  const bool steady =
      wasConnected && (frameOnConnection_ || fnd::now() - connectedAt_ >= kSteadyConnection);
  failures_ = steady ? 1 : failures_ + 1;
  log(std::string(wasConnected ? "connection lost" : "connect failed") +
      (err.message.empty() ? std::string() : ": " + err.message));

  fnd::NotificationCenter::defaultCenter().post(kTcpConnectStatusNotification, nullptr,
                                                fnd::Value{{"isConnect", "NO"}});
  if (stopped_ || instance().get() != this) return;

  // The first attempt after a loss is immediate; the ones after it back off.
  fnd::Duration delay = fnd::Duration::zero();
  if (failures_ > 1) {
    delay = kFirstRetryDelay;
    for (int i = 2; i < failures_ && delay < kMaxRetryDelay; ++i) delay *= 2;
    delay = std::min(delay, kMaxRetryDelay);
  }
  if (delay == fnd::Duration::zero()) {
    socketConnectHost();
    return;
  }
  socket_.reset();
  log("next attempt in " +
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()) + " ms");
  std::weak_ptr<SingelSocket> weak = weak_from_this();
  retryTimer_ = fnd::MainQueue::main().postAfter(delay, [weak] {
    auto self = weak.lock();
    if (self && !self->stopped_ && !self->socket_) self->socketConnectHost();
  });
}

void SingelSocket::writeData(const std::vector<uint8_t>& data, double timeout, int64_t tag) {
  if (!CloudFrame::payloadFits(data.size())) {
    log("request of " + std::to_string(data.size()) + " bytes is too long for a frame; not sent");
    return;
  }
  tag_ = tag;
  if (stopped_) return;
  auto frame = CloudFrame::encode(data);
  // After shutdown() the socket has already let the connection go while its end is still to be
  // reported; a write handed to it then would vanish, so it waits for the next connection too.
  if (connected_ && socket_ && socket_->isConnected()) {
    socket_->writeData(std::move(frame), timeout, tag);
  } else {
    pending_.push_back(PendingWrite{std::move(frame), timeout, tag});
  }
}

void SingelSocket::shutdown() {
  if (socket_) socket_->disconnect();
}

SingelSocket::State SingelSocket::state() const {
  if (connected_) return State::Connected;
  return socket_ ? State::Connecting : State::WaitingToReconnect;
}

const SingelSocket::Statistics& SingelSocket::statistics() const {
  stats_.bytesSkipped = frames_.stats().bytesSkipped;
  stats_.damagedHeads = frames_.stats().damagedHeads;
  return stats_;
}
