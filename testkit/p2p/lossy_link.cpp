/*
 * Relays UDP datagrams between a client and a target, damaging the traffic by separate rules for
 * each direction. Datagrams reaching the front socket go to the target through the back socket,
 * and the target's answers return the other way. take() decides a datagram's fate on arrival and
 * queues survivors with a due time; flushDue() sends what is due. Rules, counters and queue are
 * shared under mu_.
 */
#include "testkit/p2p/lossy_link.h"

namespace testkit {

using namespace pppp;

LossyLink::LossyLink(std::shared_ptr<Clock> clock, const Endpoint& target, uint64_t seed, LinkRules toTarget,
                     LinkRules fromTarget)
    : clock_(std::move(clock)), target_(target), seed_(seed), rng_(seed) {
  dir_[0].rules = toTarget;
  dir_[1].rules = fromTarget;
  front_.open();
  front_.bind(0);
  back_.open();
  back_.bind(0);
  start_ = clock_->nowMs();
  loop_ = std::make_unique<PeerLoop>(
      clock_, [this] { return std::vector<int>{front_.fd(), back_.fd()}; }, [this](int i) { onReadable(i); },
      [this] { return nextDue(); }, [this] { flushDue(); });
}

// The loop's callbacks use the sockets and the queue, so it stops before those members go.
LossyLink::~LossyLink() { loop_->stop(); }

Endpoint LossyLink::front() const { return loopback(front_.localPort()); }

LinkCounters LossyLink::counters(bool toTarget) const {
  std::lock_guard<std::mutex> l(mu_);
  return dir_[toTarget ? 0 : 1].counters;
}

void LossyLink::setRules(bool toTarget, const LinkRules& rules) {
  std::lock_guard<std::mutex> l(mu_);
  dir_[toTarget ? 0 : 1].rules = rules;
}

void LossyLink::onReadable(int index) {
  uint8_t buf[2048];
  Endpoint from;
  int n;
  UdpSocket& s = index == 0 ? front_ : back_;
  while ((n = s.recvFrom(buf, sizeof buf, from)) >= 0) {
    std::lock_guard<std::mutex> l(mu_);
    if (index == 0) {
      // Answers go to whoever sent last, so the link suits one client at a time.
      lastSender_ = from;
      take(true, buf, static_cast<size_t>(n > 2048 ? 2048 : n));
    } else if (from == target_) {
      take(false, buf, static_cast<size_t>(n > 2048 ? 2048 : n));
    }
  }
  // Sends undelayed datagrams at once. It locks mu_ itself, so it runs after the lock above is
  // released.
  flushDue();
}

void LossyLink::take(bool toTarget, const uint8_t* data, size_t n) {
  Direction& d = dir_[toTarget ? 0 : 1];
  const LinkRules& r = d.rules;
  const int64_t now = clock_->nowMs();
  const int64_t t = now - start_;
  std::uniform_real_distribution<double> u(0, 1);
  bool drop = false;
  if (r.blackholeFromMs >= 0 && t >= r.blackholeFromMs) drop = true;
  if (n >= 8 && data[0] == kMagic && data[1] == MSG_DRW && data[4] == 0xD1) {
    int ch = data[5];
    // Numbering starts at 0 for each channel and counts every matching datagram, resends and
    // dropped ones included.
    int k = d.dataSeen[ch]++;
    if (ch == r.dropDataChannel && k == r.dropDataNth) drop = true;
  }
  if (n >= 4 && data[0] == kMagic && data[1] == MSG_DRW_ACK && r.dropAcksFromMs >= 0 && t >= r.dropAcksFromMs &&
      (r.dropAcksUntilMs < 0 || t < r.dropAcksUntilMs))
    drop = true;
  // Draw every number on every datagram, so one rule's outcome never shifts another's.
  double pLoss = u(rng_), pBurst = u(rng_), pReorder = u(rng_), pDup = u(rng_);
  int jitter = r.jitterMs > 0 ? static_cast<int>(rng_() % static_cast<uint64_t>(r.jitterMs + 1)) : 0;
  // The datagram that starts a burst is lost with it; the one that ends it is judged by pLoss
  // again.
  if (d.inBurst) {
    if (pBurst < r.burstExit) d.inBurst = false;
  } else if (pBurst < r.burstEnter) {
    d.inBurst = true;
  }
  if (d.inBurst || pLoss < r.loss) drop = true;
  if (drop) {
    d.counters.dropped++;
    return;
  }
  int64_t at = now + r.delayMs + jitter;
  if (pReorder < r.reorder) {
    // The extra wait lets later datagrams overtake: with delayMs 50 and reorderMs 30 this one
    // leaves after 80 ms, while one arriving 10 ms later leaves at 60.
    at += r.reorderMs;
    d.counters.reordered++;
  }
  Bytes b(data, data + n);
  d.counters.passed++;
  if (pDup < r.duplicate) {
    d.counters.duplicated++;
    queue_.push(Pending{at + 1, order_++, toTarget, b});
  }
  queue_.push(Pending{at, order_++, toTarget, std::move(b)});
}

int64_t LossyLink::nextDue() {
  std::lock_guard<std::mutex> l(mu_);
  return queue_.empty() ? -1 : queue_.top().at;
}

void LossyLink::flushDue() {
  std::lock_guard<std::mutex> l(mu_);
  const int64_t now = clock_->nowMs();
  while (!queue_.empty() && queue_.top().at <= now) {
    // p refers into the queue, so pop() has to come after the send.
    const Pending& p = queue_.top();
    if (p.toTarget)
      back_.sendTo(target_, p.bytes);
    else if (!lastSender_.empty())
      front_.sendTo(lastSender_, p.bytes);
    queue_.pop();
  }
}

}  // namespace testkit
