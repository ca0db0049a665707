#pragma once
// Notifications by name, delivered synchronously: post() calls every matching observer, in the
// order they registered, before it returns, on the posting thread (the main queue in practice).
// An observer lives as long as its token: removing the token or letting go of it ends the
// observation, and an observer is never called after that, also not by a post already under way.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace fnd {

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, compared by identity; may be null
  Value userInfo;                // null when none
};

class NotificationCenter;

// Keeps an observation alive. Move-only; destroying it removes the observer.
//
// After a removal the observer is never called again. A removal made outside any observer call
// also waits for a call of that observer already running on another thread, so the observer may
// use what its owner destroys right after removing it; such an observer must therefore never wait
// for the thread that removes it (a lock that thread holds, or a synchronous hop to it). A removal
// made from inside an observer call waits for nothing: two observers removing each other from two
// posts would otherwise wait for each other.
class ObserverToken {
 public:
  ObserverToken() = default;
  ObserverToken(ObserverToken&&) noexcept = default;
  ObserverToken& operator=(ObserverToken&& o) noexcept;
  ObserverToken(const ObserverToken&) = delete;
  ObserverToken& operator=(const ObserverToken&) = delete;
  ~ObserverToken();
  void remove();
  bool active() const { return entry_ != nullptr; }

 private:
  friend class NotificationCenter;
  struct Entry;
  std::shared_ptr<Entry> entry_;
};

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // Observes `name` (every name when empty) from `object` (every sender when null).
  [[nodiscard]] ObserverToken addObserver(std::string name, Observer observer,
                                          const void* object = nullptr);
  void post(const std::string& name, const void* object = nullptr, Value userInfo = Value());
  std::size_t observerCount() const;

 private:
  friend class ObserverToken;
  void remove(const std::shared_ptr<ObserverToken::Entry>& e);
  mutable std::mutex m_;
  std::vector<std::weak_ptr<ObserverToken::Entry>> entries_;
};

}  // namespace fnd
