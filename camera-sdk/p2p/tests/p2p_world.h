// A small world for the P2P tests on loopback and in virtual time: three P2P servers, a relay,
// one camera, and the process-wide engine pointed at them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "camera-sdk/p2p/PPPP_API.h"
#include "camera-sdk/p2p/engine.h"
#include "camera-sdk/p2p/ids.h"
#include "testkit/p2p/camera_device.h"
#include "testkit/p2p/lossy_link.h"
#include "testkit/p2p/p2p_server.h"
#include "testkit/p2p/relay.h"

namespace pppp_test {

inline const char* kDid = "ABC-123456-XYZ";
inline pppp::DeviceId camId() { return *pppp::DeviceId::make("ABC", 123456, "XYZ"); }

// The comma follows the last address too, since serverNames ignores a name that has none.
inline std::string serverString(const std::vector<pppp::Endpoint>& servers) {
  std::string plain;
  for (const auto& s : servers) plain += s.text() + ",";
  return pppp::encodeServerString(plain);
}

// Construction order matters: the creating thread joins the clock first, the servers, relay and
// camera start next, and the engine is initialised last, when their ports are known. The engine is
// process-wide, so two worlds must not exist at once.
struct World {
  std::shared_ptr<pppp::VirtualClock> clock = std::make_shared<pppp::VirtualClock>();
  std::unique_ptr<pppp::ClockAttach> attached;
  std::unique_ptr<testkit::P2PServer> s1, s2, s3;
  std::unique_ptr<testkit::Relay> relay;
  std::unique_ptr<testkit::CameraDevice> camera;
  std::string init;

  // lanTargets empty: the LAN search goes to the camera itself.
  explicit World(bool withCamera = true, std::vector<pppp::Endpoint> lanTargets = {},
                 testkit::CameraDevice::Serve serve = testkit::CameraDevice::Serve::Echo) {
    attached = std::make_unique<pppp::ClockAttach>(*clock);
    s1 = std::make_unique<testkit::P2PServer>(clock);
    s2 = std::make_unique<testkit::P2PServer>(clock);
    s3 = std::make_unique<testkit::P2PServer>(clock);
    relay = std::make_unique<testkit::Relay>(clock);
    if (withCamera) {
      camera = std::make_unique<testkit::CameraDevice>(clock, camId(), serve);
      for (auto* s : {s1.get(), s2.get(), s3.get()}) s->addDevice(camId(), camera->endpoint());
      if (lanTargets.empty()) lanTargets.push_back(camera->endpoint());
    }
    for (auto* s : {s1.get(), s2.get(), s3.get()}) s->setRelays({relay->endpoint()});
    init = serverString({s1->endpoint(), s2->endpoint(), s3->endpoint()});
    pppp::EngineOptions o;
    o.clock = clock;
    o.lanTargetsSet = true;
    o.lanTargets = lanTargets;
    // The options, with the clock in them, are set before PPPP_Initialize and again only after
    // PPPP_DeInitialize.
    EXPECT_EQ(pppp::globalEngine().setOptions(o), 0);
    EXPECT_EQ(PPPP_Initialize(init.c_str()), 0);
  }
  // The engine stops first, while its peers still run, and this thread leaves the clock after the
  // last of them has gone. Resetting the options then removes this world's clock and LAN targets
  // from the shared engine.
  ~World() {
    PPPP_DeInitialize();
    camera.reset();
    relay.reset();
    s1.reset();
    s2.reset();
    s3.reset();
    attached.reset();
    pppp::globalEngine().setOptions(pppp::EngineOptions{});
  }
  void allServers(const std::function<void(testkit::P2PServer&)>& f) {
    f(*s1);
    f(*s2);
    f(*s3);
  }
  int64_t now() { return clock->nowMs(); }
};

// Seed for randomised tests: PPPP_TEST_SEED overrides; printed with every failure.
inline uint64_t testSeed() {
  // The text is read as decimal; text that does not start with a number gives seed 0.
  if (const char* s = getenv("PPPP_TEST_SEED")) return std::strtoull(s, nullptr, 10);
  return std::random_device{}();
}

// The same seed and length give the same bytes, so a test can compare an echo without sending the
// data twice.
inline std::vector<char> randomBytes(size_t n, uint64_t seed) {
  std::mt19937_64 r(seed);
  std::vector<char> v(n);
  for (auto& c : v) c = static_cast<char>(r());
  return v;
}

// Passing an earlier result as h continues the hash, so data read in pieces gives the same value
// as the whole. The cast keeps negative chars from being sign-extended into the upper bits.
inline uint64_t fnv(const char* p, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(p[i])) * 1099511628211ull;
  return h;
}

}  // namespace pppp_test
