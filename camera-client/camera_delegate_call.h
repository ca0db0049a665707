// One call to an optional delegate method: only a receiver that is still there and answers the
// method is called.
#pragma once

#include <memory>

namespace camera_delegate {

template <class D, class F>
void call(const std::weak_ptr<D>& receiver, typename D::Method method, F&& f) {
  auto d = receiver.lock();
  if (d && d->answers(method)) f(*d);
}

}  // namespace camera_delegate
