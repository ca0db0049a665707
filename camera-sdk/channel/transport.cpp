/*
 * Keeps one shared transport behind a mutex; the getter fills an empty slot with the P2P
 * library's, so setting null restores that.
 */
#include "camera-sdk/channel/transport.h"

#include <mutex>

namespace sep2p {

namespace {
std::mutex g_lock;
std::shared_ptr<Transport> g_transport;
}  // namespace

void setTransport(std::shared_ptr<Transport> t) {
  std::lock_guard<std::mutex> g(g_lock);
  g_transport = std::move(t);
}

std::shared_ptr<Transport> transport() {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_transport) g_transport = p2pTransport();
  return g_transport;
}

}  // namespace sep2p
