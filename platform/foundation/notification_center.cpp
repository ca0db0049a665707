#include "platform/foundation/notification_center.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

namespace fnd {

struct ObserverToken::Entry {
  NotificationCenter* center = nullptr;
  std::string name;
  const void* object = nullptr;
  NotificationCenter::Observer observer;
  std::atomic<bool> removed{false};
  // Calls in flight, so that a removal from one thread waits for a call running on another: an
  // observer usually captures what its owner is about to destroy.
  std::mutex callsLock;
  std::condition_variable callsDone;
  int calls = 0;
};

namespace {
// The entries whose observer this thread is running. A removal from inside a call (the observer
// removing itself, its owner released inside the call, or observers of two posts removing each
// other) waits for nothing.
thread_local std::vector<const void*> tRunning;
}  // namespace

ObserverToken& ObserverToken::operator=(ObserverToken&& o) noexcept {
  if (this != &o) {
    remove();
    entry_ = std::move(o.entry_);
  }
  return *this;
}

ObserverToken::~ObserverToken() { remove(); }

void ObserverToken::remove() {
  if (!entry_) return;
  {
    std::unique_lock<std::mutex> l(entry_->callsLock);
    entry_->removed.store(true);
    if (tRunning.empty()) entry_->callsDone.wait(l, [&] { return entry_->calls == 0; });
  }
  entry_->center->remove(entry_);
  entry_.reset();
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* c = new NotificationCenter();
  return *c;
}

ObserverToken NotificationCenter::addObserver(std::string name, Observer observer,
                                              const void* object) {
  auto e = std::make_shared<ObserverToken::Entry>();
  e->center = this;
  e->name = std::move(name);
  e->object = object;
  e->observer = std::move(observer);
  {
    std::lock_guard<std::mutex> l(m_);
    entries_.push_back(e);
  }
  ObserverToken t;
  t.entry_ = std::move(e);
  return t;
}

void NotificationCenter::remove(const std::shared_ptr<ObserverToken::Entry>& e) {
  std::lock_guard<std::mutex> l(m_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const std::weak_ptr<ObserverToken::Entry>& w) {
                                  auto s = w.lock();
                                  return !s || s == e;
                                }),
                 entries_.end());
}

void NotificationCenter::post(const std::string& name, const void* object, Value userInfo) {
  std::vector<std::weak_ptr<ObserverToken::Entry>> snapshot;
  {
    std::lock_guard<std::mutex> l(m_);
    snapshot = entries_;
  }
  Notification n{name, object, std::move(userInfo)};
  for (auto& w : snapshot) {
    auto e = w.lock();  // keeps the observer alive while it runs
    if (!e) continue;
    if (!e->name.empty() && e->name != name) continue;
    if (e->object && e->object != object) continue;
    {
      std::lock_guard<std::mutex> l(e->callsLock);
      if (e->removed.load()) continue;
      ++e->calls;
    }
    tRunning.push_back(e.get());
    struct Done {
      ObserverToken::Entry& e;
      ~Done() {
        tRunning.pop_back();
        std::lock_guard<std::mutex> l(e.callsLock);
        --e.calls;
        e.callsDone.notify_all();
      }
    } done{*e};
    e->observer(n);
  }
}

std::size_t NotificationCenter::observerCount() const {
  std::lock_guard<std::mutex> l(m_);
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [](const auto& w) { return !w.expired(); }));
}

}  // namespace fnd
