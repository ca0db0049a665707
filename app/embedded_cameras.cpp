/*
 * Plays a list of cameras against one local P2P server and points the camera SDK at them. Each
 * usable entry becomes a simulated camera whose endpoint joins the LAN target list; the list and
 * the init string are then handed over before the SDK is initialised. The returned object owns the
 * server and the cameras, so it must live as long as they are to answer.
 */
#include "app/embedded_cameras.h"

#include "camera-client/QVMCamera.h"
#include "camera-sdk/p2p/PPPP_API.h"
#include "camera-sdk/p2p/ids.h"
#include "camera-sdk/p2p/wire.h"
#include "testkit/camera/p2p_camera.h"
#include "testkit/host/host_simulator.h"
#include "testkit/p2p/p2p_server.h"

std::unique_ptr<EmbeddedCameras> EmbeddedCameras::start(const fnd::Value& ipcamers, Log log) {
  std::unique_ptr<EmbeddedCameras> world(new EmbeddedCameras());
  auto clock = pppp::realClock();
  world->server_ = std::make_unique<testkit::P2PServer>(clock);
  // A value that is not an array counts as an empty list, which ends in the null result below.
  for (const auto& entry : ipcamers.is_array() ? ipcamers : fnd::Value::array()) {
    testkit::SimCameraConfig cfg;
    cfg.did = fnd::asString(fnd::lookup(entry, "did"));
    cfg.user = fnd::asString(fnd::lookup(entry, "user"));
    cfg.password = fnd::asString(fnd::lookup(entry, "password"));
    pppp::DidParts parts;
    // The ID has to pass twice: its text must parse, and the parsed prefix, serial and check must
    // form a valid DeviceId. A bad entry is skipped without stopping the others.
    if (cfg.did.empty() || pppp::parseDid(cfg.did.c_str(), parts) != 0 ||
        !pppp::DeviceId::make(parts.prefix, static_cast<uint32_t>(parts.serial), parts.check)) {
      log("embedded cameras: \"" + cfg.did + "\" is no camera ID; not played");
      continue;
    }
    auto camera = std::make_unique<testkit::P2PSimCamera>(clock, cfg, *world->server_);
    world->lan_ += (world->lan_.empty() ? "" : ",") + camera->device().endpoint().text();
    log("embedded cameras: " + cfg.did + " (user " + cfg.user + ") at " + camera->device().endpoint().text());
    world->cameras_.push_back(std::move(camera));
  }
  // Returning here destroys the server too and leaves the SDK's settings untouched.
  if (world->cameras_.empty()) return nullptr;
  // One camera's string serves for all, since they share the same server.
  world->init_ = world->cameras_.front()->initString();
  // Both before the SDK starts: the P2P library reads them when it is initialised.
  PPPP_Config_LanTargets(world->lan_.c_str());
  QVMCamera::useInitString(world->init_);
  log("embedded cameras: P2P server " + world->server_->endpoint().text() + " named by the camera SDK's init string");
  return world;
}

std::unique_ptr<EmbeddedCameras> EmbeddedCameras::startForServer(const std::string& serverAddress, Log log) {
  if (serverAddress.rfind("127.", 0) != 0) return nullptr;
  const fnd::Value home = testkit::HostSimulator::loadFixture(testkit::HostSimulator::defaultFixturePath());
  return start(fnd::lookup(home, "ipcamers"), std::move(log));
}

EmbeddedCameras::~EmbeddedCameras() {
  // The cameras were built with a reference to the server, so they go first.
  cameras_.clear();
  server_.reset();
}
