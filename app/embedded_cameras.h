// The home's cameras in `make run`: simulated cameras with the home fixture's DIDs, users and
// passwords, behind one P2P test server on this machine. Started before the camera SDK is: the
// SDK's init string then names that server, and the P2P library's LAN search goes to the
// cameras instead of the network's broadcast addresses, so a camera client connects on loopback.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace testkit {
class P2PServer;
class P2PSimCamera;
}  // namespace testkit

class EmbeddedCameras {
 public:
  using Log = std::function<void(const std::string&)>;

  // ipcamers: the home's camera list ({"did", "user", "password", ...} each). Null when none of
  // them can be played (logged).
  static std::unique_ptr<EmbeddedCameras> start(const fnd::Value& ipcamers, Log log);
  // The cameras of the home-host simulator's home, while the cloud server is this machine
  // (serverAddress a 127.x.y.z address); null otherwise. Call before the application launches.
  static std::unique_ptr<EmbeddedCameras> startForServer(const std::string& serverAddress, Log log);
  ~EmbeddedCameras();

  // The init string naming the server, and the cameras' LAN endpoints ("127.0.0.1:port,...").
  const std::string& initString() const { return init_; }
  const std::string& lanTargets() const { return lan_; }
  size_t cameraCount() const { return cameras_.size(); }

 private:
  EmbeddedCameras() = default;
  std::unique_ptr<testkit::P2PServer> server_;
  std::vector<std::unique_ptr<testkit::P2PSimCamera>> cameras_;
  std::string init_, lan_;
};
