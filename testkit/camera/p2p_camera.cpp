/*
 * Puts a simulated camera behind a real P2P engine on the device side. The device's engine reports
 * each new session, which is wrapped as a link and handed to the camera, whose threads then read
 * and write through the engine by handle. Links hold a plain reference to that engine, so the
 * camera's threads have to end before the device goes.
 */
#include "testkit/camera/p2p_camera.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "camera-sdk/p2p/ids.h"

namespace testkit {

namespace {

// A session of the device's P2P engine as the simulated camera reads and writes it.
class P2PDeviceLink : public DeviceLink {
 public:
  static constexpr unsigned kMaxBacklog = 512 * 1024;
  P2PDeviceLink(pppp::Engine& e, int h) : e_(e), h_(h) {}
  bool readExact(int channel, char* dst, size_t n) override {
    size_t got = 0;
    while (got < n) {
      if (closed_) return false;
      int size = static_cast<int>(n - got);
      int r = e_.read(h_, channel, dst + got, &size, 200);
      if (size > 0) got += static_cast<size_t>(size);
      // -3 is a time-out: the bytes it did bring are already counted, so the loop goes on, while
      // other results end the link.
      if (r == 0 || r == -3) continue;
      closed_ = true;
      return false;
    }
    return true;
  }
  bool write(int channel, const void* data, size_t n) override {
    // Like a camera's encoder, wait while the link is behind rather than queue without bound.
    unsigned toSend = 0;
    int toRead = 0;
    while (!closed_ && e_.checkBuffer(h_, channel, &toSend, &toRead) == 0 && toSend > kMaxBacklog)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (closed_) return false;
    return e_.write(h_, channel, static_cast<const char*>(data), static_cast<int>(n)) >= 0;
  }
  void close() override {
    if (!closed_.exchange(true)) e_.forceClose(h_);
  }
  bool closed() const override { return closed_; }

 private:
  pppp::Engine& e_;
  int h_;
  std::atomic<bool> closed_{false};
};

}  // namespace

P2PSimCamera::P2PSimCamera(std::shared_ptr<pppp::Clock> clock, SimCameraConfig cfg)
    : P2PSimCamera(clock, std::move(cfg), *std::make_unique<P2PServer>(clock).release()) {
  // Takes back the server released in the delegating call, so that this object deletes it.
  ownServer_.reset(server_);
}

P2PSimCamera::P2PSimCamera(std::shared_ptr<pppp::Clock> clock, SimCameraConfig cfg, P2PServer& server)
    : clock_(std::move(clock)), server_(&server) {
  pppp::DidParts parts;
  pppp::parseDid(cfg.did.c_str(), parts);
  auto id = *pppp::DeviceId::make(parts.prefix, parts.serial, parts.check);
  // The ID is read from cfg above because this move gives cfg away.
  sim_ = std::make_unique<SimCamera>(std::move(cfg));
  device_ = std::make_unique<CameraDevice>(clock_, id, CameraDevice::Serve::Idle);
  server_->addDevice(id, device_->endpoint());
  device_->onSession([this](pppp::Engine& e, int h) { sim_->accept(std::make_shared<P2PDeviceLink>(e, h)); });
  init_ = pppp::encodeServerString(server_->endpoint().text() + ",");
}

P2PSimCamera::~P2PSimCamera() {
  // The camera's threads are joined first, while the engine their links use still exists.
  sim_->stop();
  device_->stop();
  ownServer_.reset();
}

void P2PSimCamera::useForLanSearch() {
  // Starts from the current options so that only the clock and the LAN targets change.
  pppp::EngineOptions o = pppp::globalEngine().options();
  o.clock = clock_;
  o.lanTargetsSet = true;
  o.lanTargets = {device_->endpoint()};
  pppp::globalEngine().setOptions(o);
}

}  // namespace testkit
