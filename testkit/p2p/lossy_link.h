// An impairment layer between two peers: datagrams sent to front() go on to the target, the
// target's answers come back to the last sender. Each direction has its own rules, applied under
// one seeded generator so that a failing run can be replayed from its seed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <vector>

#include "camera-sdk/p2p/clock.h"
#include "camera-sdk/p2p/udp.h"
#include "camera-sdk/p2p/wire.h"
#include "testkit/p2p/peer_loop.h"

namespace testkit {

struct LinkRules {
  double loss = 0;            // independent loss probability
  double burstEnter = 0;      // chance per datagram to enter a loss burst
  double burstExit = 1;       // chance per datagram to leave it
  double reorder = 0;         // chance to hold a datagram back by reorderMs
  int reorderMs = 15;
  double duplicate = 0;       // chance to deliver a datagram twice
  int delayMs = 0;            // one-way delay
  int jitterMs = 0;           // extra delay drawn from 0..jitterMs
  int dropDataChannel = -1;   // with dropDataNth >= 0: drop the k-th (0-based) MSG_DRW of this channel
  int dropDataNth = -1;
  int64_t dropAcksFromMs = -1;  // drop MSG_DRW_ACK between these link times (ms since creation)
  int64_t dropAcksUntilMs = -1;
  int64_t blackholeFromMs = -1;  // drop everything from this link time on
};

struct LinkCounters {
  uint64_t passed = 0;
  uint64_t dropped = 0;
  uint64_t duplicated = 0;
  uint64_t reordered = 0;
};

class LossyLink {
 public:
  LossyLink(std::shared_ptr<pppp::Clock> clock, const pppp::Endpoint& target, uint64_t seed, LinkRules toTarget,
            LinkRules fromTarget);
  ~LossyLink();
  pppp::Endpoint front() const;
  uint64_t seed() const { return seed_; }
  LinkCounters counters(bool toTarget) const;
  void setRules(bool toTarget, const LinkRules& rules);

 private:
  struct Pending {
    int64_t at;
    uint64_t order;
    bool toTarget;
    pppp::Bytes bytes;
    bool operator>(const Pending& o) const { return at != o.at ? at > o.at : order > o.order; }
  };
  struct Direction {
    LinkRules rules;
    bool inBurst = false;
    int dataSeen[256] = {};
    LinkCounters counters;
  };
  void onReadable(int index);
  void take(bool toTarget, const uint8_t* data, size_t n);
  void flushDue();
  int64_t nextDue();

  std::shared_ptr<pppp::Clock> clock_;
  pppp::Endpoint target_;
  pppp::Endpoint lastSender_;
  pppp::UdpSocket front_, back_;
  uint64_t seed_;
  std::mt19937_64 rng_;
  int64_t start_;
  mutable std::mutex mu_;
  Direction dir_[2];  // 0: towards the target, 1: back
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> queue_;
  uint64_t order_ = 0;
  std::unique_ptr<PeerLoop> loop_;
};

}  // namespace testkit
