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
  link->holdTimer_.cancel();
  link->socket_.reset();  // closes without a callback
  link->pending_.clear();
  link->pendingBytes_ = 0;
  link->carried_.clear();
  link->saves_.clear();  // their answers can no longer come; nobody is told
}

SingelSocket::SingelSocket(Server server) : server_(std::move(server)) {
  if (!server_.resolver) server_.resolver = net::systemResolver();
}

SingelSocket::~SingelSocket() {
  retryTimer_.cancel();
  holdTimer_.cancel();
}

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
  ++connection_;
  connectedAt_ = fnd::now();
  frameOnConnection_ = false;
  reading_ = false;
  frames_.reset();  // empty already: an ended connection leaves only its whole frames (carried_)
  ++stats_.connects;
  log("connected to " + host + ":" + std::to_string(port));
  auto expired = expirePending();
  holdTimer_.cancel();
  auto keep = socket_;
  const ConnectionId carrying = connection_;
  std::vector<std::function<void(ConnectionId)>> carried;
  while (!pending_.empty() && socket_ == keep) {
    PendingWrite w = std::move(pending_.front());
    pending_.pop_front();
    pendingBytes_ -= w.frame.size();
    keep->writeData(std::move(w.frame), w.timeout, w.tag);
    carried.push_back(std::move(w.onCarried));
  }
  // Once the kept writes are out: their writers learn the connection, in the order they wrote, and
  // a writer told of its drop may write again.
  for (auto& onCarried : carried) {
    if (onCarried) onCarried(carrying);
  }
  tellDropped(std::move(expired));
  readOn();
}

void SingelSocket::didReadData(net::TcpClient& sock, std::vector<uint8_t> data, int64_t tag) {
  if (&sock != socket_.get() || stopped_) return;
  reading_ = false;
  ++stats_.chunksRead;
  stats_.bytesRead += data.size();
  readTag_ = tag;
  frames_.append(data);
  // The next read starts once the frames this chunk completed have been handed out (step), so a
  // server sending faster than screens take frames fills its socket, not this buffer.
  if (frames_.hasFrame()) {
    frameOnConnection_ = true;
    queueStep();
  } else {
    readOn();
  }
}

void SingelSocket::readOn() {
  if (!connected_ || !socket_ || reading_ || stopped_) return;
  if (!carried_.empty() || frames_.hasFrame()) return;
  reading_ = true;
  socket_->readData(-1, tag_);
}

void SingelSocket::queueStep() {
  if (stepQueued_) return;
  stepQueued_ = true;
  std::weak_ptr<SingelSocket> weak = weak_from_this();
  fnd::MainQueue::main().post([weak] {
    if (auto self = weak.lock()) self->step();
  });
}

// One examination: hands out at most one frame (those of ended connections first), and queues the
// next examination while more whole frames wait, so other work of the main queue runs between
// deliveries.
void SingelSocket::step() {
  stepQueued_ = false;
  if (stopped_) return;
  auto keep = shared_from_this();
  std::vector<uint8_t> data;
  int64_t tag = readTag_;
  ConnectionId from = connection_;
  bool have = false;
  if (!carried_.empty()) {
    data = std::move(carried_.front().payload);
    tag = carried_.front().tag;
    from = carried_.front().connection;
    carried_.pop_front();
    have = true;
  } else if (auto payload = frames_.next()) {
    data.assign(payload->begin(), payload->end());
    have = true;
  }
  if (have) {
    // The waiting saves see every frame first, whoever gets it: a save's answer is owed to it even
    // when its screen is gone or no screen holds the link.
    frameConnection_ = from;
    frameAnswers_ = saves_.pair(data, from);
    if (auto receiver = delegate_.lock()) {
      ++stats_.framesDelivered;
      receiver->dataFromServer(data, tag);
    } else {
      ++stats_.framesDropped;
      log("frame of " + std::to_string(data.size()) + " bytes dropped: no screen holds the link");
    }
    frameAnswers_ = 0;
    frameConnection_ = 0;
  }
  if (stopped_) return;
  // Queued after the delivery, so what the receiver queued runs before the next frame. Once no
  // whole frame is left, reading goes on.
  if (!carried_.empty() || frames_.hasFrame()) {
    queueStep();
  } else {
    readOn();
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
  reading_ = false;
  // What the connection completed is still handed out, before anything of the next one; an
  // unfinished frame's bytes go.
  while (auto payload = frames_.next()) {
    carried_.push_back(
        CarriedFrame{std::vector<uint8_t>(payload->begin(), payload->end()), readTag_, connection_});
  }
  if (const std::size_t rest = frames_.bufferedBytes(); rest > 0) {
    stats_.unfinishedBytesDropped += rest;
    log(std::to_string(rest) + " bytes of an unfinished frame dropped with the connection");
  }
  frames_.reset();
  if (!carried_.empty()) queueStep();
  ++stats_.losses;
  const bool steady =
      wasConnected && (frameOnConnection_ || fnd::now() - connectedAt_ >= kSteadyConnection);
  failures_ = steady ? 1 : failures_ + 1;
  log(std::string(wasConnected ? "connection lost" : "connect failed") +
      (err.message.empty() ? std::string() : ": " + err.message));

  endedConnection_ = wasConnected ? connection_ : 0;
  // The answers the ended connection owed can no longer come (a write still kept was carried by
  // none of it and waits on).
  saves_.connectionEnded(endedConnection_);
  fnd::NotificationCenter::defaultCenter().post(kTcpConnectStatusNotification, nullptr,
                                                fnd::Value{{"isConnect", "NO"}});
  endedConnection_ = 0;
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
  // Last, once the link waits: a writer told of its drop that writes again is refused at once.
  dropAllPending("the link waits to reconnect");
}

bool SingelSocket::writeData(const std::vector<uint8_t>& data, double timeout, int64_t tag,
                             std::function<void()> onDropped,
                             std::function<void(ConnectionId)> onCarried) {
  if (!CloudFrame::payloadFits(data.size())) {
    log("request of " + std::to_string(data.size()) + " bytes is too long for a frame; not sent");
    return false;
  }
  tag_ = tag;
  if (stopped_) return false;
  auto frame = CloudFrame::encode(data);
  // After shutdown() the socket has already let the connection go while its end is still to be
  // reported; a write handed to it then would vanish, so it is kept like one made while
  // connecting (the loss that follows reconnects at once after a steady connection).
  if (connected_ && socket_ && socket_->isConnected()) {
    socket_->writeData(std::move(frame), timeout, tag);
    if (onCarried) onCarried(connection_);
    return true;
  }
  if (!socket_) {
    dropPending(1, frame.size(), "the link waits to reconnect");
    return false;
  }
  if (pendingBytes_ + frame.size() > kMaxPendingBytes) {
    dropPending(1, frame.size(), "too much waits for the connection");
    return false;
  }
  pendingBytes_ += frame.size();
  pending_.push_back(PendingWrite{std::move(frame), timeout, tag, fnd::now(), std::move(onDropped),
                                  std::move(onCarried)});
  if (pending_.size() == 1) expirePending();  // sets the hold timer; nothing is due yet
  return true;
}

void SingelSocket::tellDropped(std::vector<std::function<void()>> told) {
  for (auto& onDropped : told) {
    if (onDropped) onDropped();
  }
}

void SingelSocket::dropPending(std::size_t count, std::size_t bytes, const char* why) {
  if (count == 0) return;
  stats_.writesDropped += count;
  log(std::to_string(count) + (count == 1 ? " request" : " requests") + " of " +
      std::to_string(bytes) + " bytes dropped: " + why);
}

void SingelSocket::dropAllPending(const char* why) {
  holdTimer_.cancel();
  const std::size_t count = pending_.size(), bytes = pendingBytes_;
  std::vector<std::function<void()>> told;
  for (auto& w : pending_) told.push_back(std::move(w.onDropped));
  pending_.clear();
  pendingBytes_ = 0;
  dropPending(count, bytes, why);
  tellDropped(std::move(told));
}

std::vector<std::function<void()>> SingelSocket::expirePending() {
  holdTimer_.cancel();
  const fnd::TimePoint t = fnd::now();
  std::size_t count = 0, bytes = 0;
  std::vector<std::function<void()>> told;
  while (!pending_.empty() && t - pending_.front().issued >= kWriteHold) {
    ++count;
    bytes += pending_.front().frame.size();
    pendingBytes_ -= pending_.front().frame.size();
    told.push_back(std::move(pending_.front().onDropped));
    pending_.pop_front();
  }
  dropPending(count, bytes, "no connection within 5 s");
  if (!pending_.empty()) {
    std::weak_ptr<SingelSocket> weak = weak_from_this();
    holdTimer_ = fnd::MainQueue::main().postAfter(pending_.front().issued + kWriteHold - t, [weak] {
      if (auto self = weak.lock(); self && !self->stopped_) tellDropped(self->expirePending());
    });
  }
  return told;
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
