// The simulated camera behind the P2P test peers: the device side of real P2P sessions on
// loopback (LAN search answered, channels carried by the P2P library), with one P2P server the
// init string can name.
#pragma once

#include <memory>
#include <string>

#include "camera-sdk/p2p/engine.h"
#include "testkit/camera/sim_camera.h"
#include "testkit/p2p/camera_device.h"
#include "testkit/p2p/p2p_server.h"

namespace testkit {

class P2PSimCamera {
 public:
  // cfg.did must be a P2P device ID ("ABC-123456-XYZ").
  P2PSimCamera(std::shared_ptr<pppp::Clock> clock, SimCameraConfig cfg);
  // The same camera behind a P2P server the caller owns and keeps alive longer (several cameras
  // behind one server).
  P2PSimCamera(std::shared_ptr<pppp::Clock> clock, SimCameraConfig cfg, P2PServer& server);
  ~P2PSimCamera();

  SimCamera& camera() { return *sim_; }
  // The init string naming this world's P2P server.
  const std::string& initString() const { return init_; }
  CameraDevice& device() { return *device_; }
  // Points the process-wide P2P engine's LAN search at this camera (call before initialising).
  void useForLanSearch();

 private:
  std::shared_ptr<pppp::Clock> clock_;
  std::unique_ptr<SimCamera> sim_;
  std::unique_ptr<P2PServer> ownServer_;
  P2PServer* server_ = nullptr;
  std::unique_ptr<CameraDevice> device_;
  std::string init_;
};

}  // namespace testkit
