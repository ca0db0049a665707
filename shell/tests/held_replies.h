#pragma once
// Releases the answers the host simulator holds and waits until the cloud link has handed out that
// many more frames, so that what they do on the screens has been done.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/cloud_link.h"
#include "platform/foundation/main_queue.h"
#include "testkit/host/host_simulator.h"

inline bool releaseAndHandOut(testkit::HostSimulator& host, std::size_t answers) {
  auto link = SingelSocket::sharedInstance();
  const uint64_t frames = link->statistics().framesDelivered;
  host.releaseReplies();
  const bool handedOut = fnd::MainQueue::main().runUntil(
      [&] { return link->statistics().framesDelivered >= frames + answers; }, std::chrono::seconds(10));
  fnd::MainQueue::main().runUntilIdle();
  return handedOut;
}
