#include "camera-sdk/channel/management.h"

#include <cstring>

#include "camera-sdk/channel/os.h"

SE_CPPPPChannelManagement::~SE_CPPPPChannelManagement() { StopAll(); }

int SE_CPPPPChannelManagement::Add(const std::string& did, const std::string& user, const std::string& pwd,
                                   const std::string& server, std::shared_ptr<sep2p::Transport> transport) {
  awaitStopsOf(did);
  std::lock_guard<std::mutex> g(m_lock);
  for (auto& s : m_slots) {
    if (s.bValid && did == s.did) {
      if (s.channel->CommandThreadEnded()) {
        // The channel gave up (connect failed for good, invalid ID): start it again.
        s.channel->Restart();
        return SEP2P_ERR_SUCCESS;
      }
      s.channel->Wake();
      return SEP2P_ERR_ALREADY_CONNECTED;
    }
  }
  for (auto& s : m_slots) {
    if (s.bValid) continue;
    s.bValid = 1;
    std::snprintf(s.did, sizeof s.did, "%s", did.c_str());
    s.channel = std::make_shared<SE_CPPPPChannel>(did, user, pwd, server, std::move(transport));
    s.channel->Start();
    return SEP2P_ERR_SUCCESS;
  }
  return SEP2P_ERR_TABLE_FULL;
}

std::shared_ptr<SE_CPPPPChannel> SE_CPPPPChannelManagement::Find(const std::string& did) {
  std::lock_guard<std::mutex> g(m_lock);
  for (auto& s : m_slots)
    if (s.bValid && did == s.did) return s.channel;
  return nullptr;
}

bool SE_CPPPPChannelManagement::Stop(const std::string& did) {
  std::shared_ptr<SE_CPPPPChannel> ch;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& s : m_slots) {
      if (s.bValid && did == s.did) {
        std::memset(s.did, 0, sizeof s.did);
        ch = std::move(s.channel);
        s.bValid = 0;
        break;
      }
    }
  }
  if (!ch) {
    awaitStopsOf(did);
    return false;
  }
  if (sep2p::onSdkThread()) {
    // Called from a callback: the channel's threads (maybe this one) are joined by a helper
    // once the callback has returned. The stop begins here: from inside a message callback of
    // the channel, its status 4 is told at once (BeginStop).
    ch->BeginStop();
    reap(did, std::move(ch));
  } else {
    ch->Stop();
    awaitStopsOf(did);
  }
  return true;
}

void SE_CPPPPChannelManagement::awaitStopsOf(const std::string& did) {
  // An SDK thread may be the very thread such a helper waits for.
  if (sep2p::onSdkThread()) return;
  std::vector<std::shared_ptr<ReapState>> pending;
  {
    std::lock_guard<std::mutex> g(m_reaperLock);
    for (auto& r : m_reapers)
      if (r.did == did) pending.push_back(r.state);
  }
  for (auto& st : pending) {
    std::unique_lock<std::mutex> g(st->m);
    st->cv.wait(g, [&] { return st->done; });
  }
}

void SE_CPPPPChannelManagement::reap(const std::string& did, std::shared_ptr<SE_CPPPPChannel> ch) {
  // Helpers that have done their work are collected here, so a long run of disconnects from
  // callbacks does not pile up ended threads until de-initialisation.
  std::vector<std::thread> ended;
  {
    std::lock_guard<std::mutex> g(m_reaperLock);
    for (auto it = m_reapers.begin(); it != m_reapers.end();) {
      bool done;
      {
        std::lock_guard<std::mutex> d(it->state->m);
        done = it->state->done;
      }
      if (done) {
        ended.push_back(std::move(it->thread));
        it = m_reapers.erase(it);
      } else {
        ++it;
      }
    }
    auto state = std::make_shared<ReapState>();
    m_reapers.push_back({did, std::thread([ch, state]() mutable {
                           ch->Stop();
                           ch.reset();
                           {
                             std::lock_guard<std::mutex> d(state->m);
                             state->done = true;
                           }
                           state->cv.notify_all();
                         }),
                         state});
  }
  for (auto& t : ended) t.join();  // past their last step: returns at once
}

void SE_CPPPPChannelManagement::joinReapers() {
  // A channel being stopped by a helper may itself disconnect another camera from a callback:
  // helpers added meanwhile are joined too.
  for (;;) {
    std::vector<Reaper> r;
    {
      std::lock_guard<std::mutex> g(m_reaperLock);
      r.swap(m_reapers);
    }
    if (r.empty()) return;
    for (auto& t : r)
      if (t.thread.joinable()) t.thread.join();
  }
}

void SE_CPPPPChannelManagement::StopAll() {
  std::vector<std::shared_ptr<SE_CPPPPChannel>> all;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& s : m_slots) {
      if (!s.bValid) continue;
      s.channel->ClearRunFlags();
      all.push_back(std::move(s.channel));
      std::memset(s.did, 0, sizeof s.did);
      s.bValid = 0;
    }
  }
  for (auto& ch : all) ch->Stop();
  all.clear();
  joinReapers();
}
