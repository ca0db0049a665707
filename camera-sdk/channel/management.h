// The device table: 64 slots of DID text and channel, under one lock. The lock is held only to
// find, add or remove a slot; channel work (and above all a channel's stop with its joins) runs
// outside it, so one camera's disconnect never blocks calls for the others.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/channel/SEP2P_API.h"
#include "camera-sdk/channel/channel.h"

class SE_CPPPPChannelManagement {
 public:
  SE_CPPPPChannelManagement() = default;
  ~SE_CPPPPChannelManagement();

  // 0 added and started (or an ended channel started again), -201 present, -200 full. Called
  // outside the SDK's threads, it first waits for a stop of the same DID still under way in a
  // helper (see Stop), so the new channel's messages never meet the old one's.
  int Add(const std::string& did, const std::string& user, const std::string& pwd, const std::string& server,
          std::shared_ptr<sep2p::Transport> transport);
  std::shared_ptr<SE_CPPPPChannel> Find(const std::string& did);
  // Removes the slot, then stops the channel outside the table lock. False when not found.
  // Called from an SDK thread (a callback), the stop begins there (BeginStop) and a helper joins
  // the channel once the callback has returned. Called outside the SDK's threads, it also waits
  // for such a stop of the same DID still under way, so that once it returns no callback of that
  // DID's earlier channels runs any more (what a client's teardown relies on).
  bool Stop(const std::string& did);
  // De-initialisation: every slot emptied, every channel stopped and deleted.
  void StopAll();

 private:
  struct Slot {
    char did[64] = {0};
    std::shared_ptr<SE_CPPPPChannel> channel;
    int bValid = 0;
  };
  void reap(const std::string& did, std::shared_ptr<SE_CPPPPChannel> ch);
  void joinReapers();
  void awaitStopsOf(const std::string& did);

  std::mutex m_lock;
  Slot m_slots[SEP2P_MAX_DEVICES];
  struct ReapState {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  struct Reaper {
    std::string did;
    std::thread thread;
    std::shared_ptr<ReapState> state;
  };
  std::mutex m_reaperLock;
  std::vector<Reaper> m_reapers;
};
