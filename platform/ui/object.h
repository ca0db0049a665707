#pragma once
// The root of the toolkit's objects, and target-action: a control or bar item calls a function
// with itself as the sender. Actions bound to a target hold it weakly, so a released screen is
// never called.
#include <functional>
#include <memory>

namespace ui {

class Object {
 public:
  virtual ~Object() = default;
};

using ActionFn = std::function<void(Object* sender)>;

// Binds a member function of target, called with the sender cast to S* (null when the sender is of
// another kind).
template <class T, class S>
ActionFn bindAction(const std::shared_ptr<T>& target, void (T::*method)(S*)) {
  std::weak_ptr<T> weak = target;
  return [weak, method](Object* sender) {
    if (auto t = weak.lock()) ((*t).*method)(dynamic_cast<S*>(sender));
  };
}

template <class T>
ActionFn bindAction(const std::shared_ptr<T>& target, void (T::*method)()) {
  std::weak_ptr<T> weak = target;
  return [weak, method](Object*) {
    if (auto t = weak.lock()) ((*t).*method)();
  };
}

}  // namespace ui
