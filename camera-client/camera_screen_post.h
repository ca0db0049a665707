// How a camera screen moves a camera callback's work (copied values, SDK thread) to the main
// queue: the screen is held weakly, so the work runs only while the screen is still there.
#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/main_queue.h"

namespace camera_screen {

template <class Screen>
void postToMain(Screen& screen, std::function<void(Screen&)> work) {
  std::weak_ptr<Screen> weak = screen.template self<Screen>();
  fnd::MainQueue::main().post([weak, work = std::move(work)] {
    if (auto s = weak.lock()) work(*s);
  });
}

}  // namespace camera_screen
