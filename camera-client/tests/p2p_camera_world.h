// The world of the end-to-end camera tests: the simulated camera behind a P2P test server, found
// by the connect's LAN search over the real P2P library on loopback, the SDK initialised for it,
// a private data root, and a camera client aimed at the camera (not yet connected). Release the
// test's own references to the client before the world goes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "camera-client/QVMCamera.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/p2p/engine.h"
#include "platform/foundation/files.h"
#include "testkit/camera/p2p_camera.h"
#include "testkit/case_data_root.h"

namespace camtest {

class P2PCameraWorld {
 public:
  P2PCameraWorld(testkit::SimCameraConfig cfg, const std::string& rootName) {
    root = testkit::enterCaseDataRoot(rootName);
    sep2p::setClock(std::make_shared<sep2p::ScaledClock>(10));
    sep2p::setTransport(nullptr);  // the P2P library
    world = std::make_unique<testkit::P2PSimCamera>(pppp::realClock(), cfg);
    world->useForLanSearch();
    QVMCamera::useInitString(world->initString());
    QVMCamera::initSDK();
    camera = QVMCamera::create();
    camera->setM_sDID(cfg.did);
    camera->setM_sUsername(cfg.user);
    camera->setM_sPassword(cfg.password);
  }
  ~P2PCameraWorld() {
    camera.reset();
    QVMCamera::deInitializeSDK();
    world.reset();
    pppp::globalEngine().setOptions(pppp::EngineOptions{});
    sep2p::setClock(nullptr);
    QVMCamera::useInitString("");
    testkit::leaveCaseDataRoot(root);
  }
  P2PCameraWorld(const P2PCameraWorld&) = delete;
  P2PCameraWorld& operator=(const P2PCameraWorld&) = delete;

  testkit::SimCamera& sim() { return world->camera(); }

  std::filesystem::path root;
  std::unique_ptr<testkit::P2PSimCamera> world;
  std::shared_ptr<QVMCamera> camera;
};

}  // namespace camtest
