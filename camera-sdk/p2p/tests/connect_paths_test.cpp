// Every way a connect can go, over loopback sockets in virtual time.
#include <gtest/gtest.h>

#include <thread>

#include "camera-sdk/p2p/tests/p2p_world.h"

using namespace pppp;
using namespace pppp_test;

namespace {

st_PPPP_SessionInfo info(int h) {
  st_PPPP_SessionInfo i;
  EXPECT_EQ(PPPP_Check(h, &i), 0);
  return i;
}

// Needs a peer that echoes on the same channel. PPPP_Read takes the wanted count in size and
// returns the count read there, so both the size and the bytes are compared. A failed ASSERT ends
// this helper, not the calling test.
void expectEcho(int h, int channel, size_t n) {
  auto data = randomBytes(n, 7);
  ASSERT_EQ(PPPP_Write(h, static_cast<unsigned char>(channel), data.data(), static_cast<int>(n)), static_cast<int>(n));
  std::vector<char> back(n);
  int size = static_cast<int>(n);
  ASSERT_EQ(PPPP_Read(h, static_cast<unsigned char>(channel), back.data(), &size, 5000), 0);
  EXPECT_EQ(size, static_cast<int>(n));
  EXPECT_EQ(back, data);
}

}  // namespace

// The servers stay silent, so a session can come only from the LAN search that mode 1 puts first.
// The id is passed in lower case without hyphens to show that the session reports the normalised
// form.
TEST(ConnectIntegration, LanSearchFindsTheCamera) {
  World w;
  w.allServers([](testkit::P2PServer& s) { s.setSilent(true); });
  int h = PPPP_ConnectByDID("abc123456xyz", 1, 0);
  ASSERT_GE(h, 0);
  auto i = info(h);
  EXPECT_EQ(i.bMode, 0);
  EXPECT_EQ(i.bRole, 0);
  EXPECT_STREQ(i.DID, "ABC-123456-XYZ");
  EXPECT_EQ(ntohs(i.RemoteAddr.sin_port), w.camera->endpoint().port);
  EXPECT_EQ(w.s1->received(MSG_P2P_REQ), 0);  // found within the LAN steps
  expectEcho(h, 0, 3000);
  EXPECT_EQ(PPPP_Close(h), 0);
  EXPECT_EQ(PPPP_Check(h, &i), -11);
}

// The camera exists and is registered with the servers, but the search is sent to a port where it
// does not listen. That forces the connect past its LAN steps.
TEST(ConnectIntegration, PunchThroughTheServer) {
  World w(true, {loopback(9)});  // the LAN search finds nothing
  // Servers 2 and 3 answer "not online"; server 1's later "found" still wins.
  w.s2->setResult(camId(), -2);
  w.s3->setResult(camId(), -2);
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(info(h).bMode, 0);
  EXPECT_GT(w.s1->received(MSG_P2P_REQ), 0);
  EXPECT_EQ(w.s1->received(MSG_LIST_REQ1), 0);
  expectEcho(h, 3, 100);
  EXPECT_EQ(PPPP_Close(h), 0);
}

// 0x1E decodes to no LAN search and zero P2P steps, so the connect goes to the relay although
// punching would have worked.
TEST(ConnectIntegration, RelayWhenTheP2pPhaseIsSkipped) {
  World w(true, {loopback(9)});
  int h = PPPP_ConnectByDID(kDid, 0x1E, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(info(h).bMode, 1);
  EXPECT_EQ(ntohs(info(h).RemoteAddr.sin_port) != w.relay->endpoint().port, true);  // the forwarding port
  expectEcho(h, 1, 5000);
  EXPECT_GT(w.relay->forwarded(), 0);
  EXPECT_EQ(PPPP_Close(h), 0);
}

// Mode 0 runs the P2P phase first. With punching switched off at the servers that phase has to run
// out before the relay steps begin.
TEST(ConnectIntegration, RelayAfterPunchingFails) {
  World w(true, {loopback(9)});
  w.allServers([](testkit::P2PServer& s) { s.setPunch(false); });
  int h = PPPP_ConnectByDID(kDid, 0, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(info(h).bMode, 1);
  // The relay is requested from the server that listed it first.
  EXPECT_EQ(w.s1->received(MSG_RLY_REQ) + w.s2->received(MSG_RLY_REQ) + w.s3->received(MSG_RLY_REQ), 1);
  EXPECT_EQ(PPPP_Close(h), 0);
}

// There is no camera and the servers agree, so the stored answer decides alone. The codes match
// connectResult: -1 becomes -4, -2 becomes -6, -3 becomes -8, and an unknown -9 becomes the
// general -3.
TEST(ConnectIntegration, ServerResults) {
  struct Case {
    int8_t result;
    int expected;
  };
  const Case cases[] = {{-1, -4}, {-2, -6}, {-3, -8}, {-9, -3}};
  for (const auto& c : cases) {
    World w(false);
    w.allServers([&](testkit::P2PServer& s) { s.setResult(camId(), c.result); });
    EXPECT_EQ(PPPP_ConnectByDID(kDid, 0, 0), c.expected) << int(c.result);
    // A server's definite answer means no relay is tried.
    EXPECT_EQ(w.s1->received(MSG_LIST_REQ1), 0) << int(c.result);
  }
}

// With silent servers the server result stays pending, and a pending result without a break is
// reported as -3.
TEST(ConnectIntegration, NothingAnswers) {
  World w(false);
  w.allServers([](testkit::P2PServer& s) { s.setSilent(true); });
  const int64_t t0 = w.now();
  EXPECT_EQ(PPPP_ConnectByDID(kDid, 1, 0), -3);
  // The whole budget ran: detection, LAN, P2P and relay steps (in virtual time).
  EXPECT_GT(w.now() - t0, 16000);
  EXPECT_GT(w.s1->received(MSG_LIST_REQ1), 0);
}

TEST(ConnectIntegration, BreakBeforeHasNoEffectAndTokensBreakTheirOwnAttempt) {
  World w;
  EXPECT_EQ(PPPP_Connect_Break(), 0);  // nothing runs: lost
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  PPPP_Close(h);

  // Two cameras: the one nobody answers for is cancelled, the other connects regardless.
  auto ghost = *DeviceId::make("GHO", 1, "ST");
  w.allServers([&](testkit::P2PServer& s) { s.setResult(ghost, std::nullopt); });
  PPPP_ConnectToken* tGhost = PPPP_ConnectToken_New();
  PPPP_ConnectToken* tCam = PPPP_ConnectToken_New();
  // Both starting values would fail the checks below, so a thread that never stored its result
  // cannot pass unnoticed.
  int ghostResult = 0, camResult = -100;
  // Announces the thread before it exists. Virtual time moves when the known threads all wait, so
  // without this call the sleep below could run ahead before the new thread has attached.
  w.clock->expectAttach();
  std::thread a([&] {
    ClockAttach at(*w.clock);
    ghostResult = PPPP_ConnectByDIDWithToken("GHO-000001-ST", 0, 0, nullptr, tGhost);
  });
  w.clock->expectAttach();
  std::thread b([&] {
    ClockAttach at(*w.clock);
    // The ghost's attempt is broken at 200 ms and this one starts at 300 ms, so a break that
    // reached beyond its own token would show up here.
    w.clock->sleepMs(300);
    camResult = PPPP_ConnectByDIDWithToken(kDid, 1, 0, nullptr, tCam);
  });
  w.clock->sleepMs(200);
  PPPP_ConnectToken_Break(tGhost);
  {
    // join blocks outside the clock's view. Unless this thread is marked idle it counts as
    // running, virtual time stands still, and the sleeping threads never finish.
    ClockIdle idle(*w.clock);
    a.join();
    b.join();
  }
  EXPECT_EQ(ghostResult, -19);
  ASSERT_GE(camResult, 0);
  PPPP_Close(camResult);
  // The tokens are freed after both joins, when no connect can still be using them.
  PPPP_ConnectToken_Free(tGhost);
  PPPP_ConnectToken_Free(tCam);

  // A cancelled attempt does not poison the next one.
  PPPP_ConnectToken* t2 = PPPP_ConnectToken_New();
  h = PPPP_ConnectByDIDWithToken(kDid, 1, 0, nullptr, t2);
  EXPECT_GE(h, 0);
  PPPP_ConnectToken_Free(t2);
  PPPP_Close(h);
}

// PPPP_Connect_Break takes no token and reaches the attempt made without one. It comes at 2500 ms
// and the connect must return before 3000 ms, far short of the full budget.
TEST(ConnectIntegration, BreakAllDuringAConnect) {
  World w(false);
  w.allServers([](testkit::P2PServer& s) { s.setSilent(true); });
  w.clock->expectAttach();
  std::thread breaker([&] {
    ClockAttach at(*w.clock);
    w.clock->sleepMs(2500);
    PPPP_Connect_Break();
  });
  const int64_t t0 = w.now();
  EXPECT_EQ(PPPP_ConnectByDID(kDid, 1, 0), -19);
  EXPECT_LT(w.now() - t0, 3000);  // within one step of the break
  // Declared after w and therefore destroyed before it, so this thread takes part in the clock
  // again by the time World shuts down.
  ClockIdle idle(*w.clock);
  breaker.join();
}

// The servers answer the first detection, so a connect an hour later reuses its outcome and leaves
// the resolve time alone. The LAN address becoming known is the sign that an acknowledgement was
// counted.
TEST(ConnectIntegration, DetectionRunsOncePerDayWhenAnswered) {
  World w;
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  uint32_t first = globalEngine().lastResolveTime();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(globalEngine().myLanIp(), "127.0.0.1");
  PPPP_Close(h);
  w.clock->sleepMs(3600 * 1000);
  h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(globalEngine().lastResolveTime(), first);
  PPPP_Close(h);
}

// Silent servers leave detection unanswered, which must not keep the result for a day. An
// immediate second connect does not repeat it, but one made 61 seconds later does.
TEST(ConnectIntegration, UnansweredDetectionIsRetriedAfterABackOff) {
  World w;
  w.allServers([](testkit::P2PServer& s) { s.setSilent(true); });
  int h = PPPP_ConnectByDID(kDid, 1, 0);  // LAN still works
  ASSERT_GE(h, 0);
  PPPP_Close(h);
  uint32_t first = globalEngine().lastResolveTime();
  h = PPPP_ConnectByDID(kDid, 1, 0);
  PPPP_Close(h);
  EXPECT_EQ(globalEngine().lastResolveTime(), first);
  w.clock->sleepMs(61 * 1000);
  h = PPPP_ConnectByDID(kDid, 1, 0);
  PPPP_Close(h);
  EXPECT_GT(globalEngine().lastResolveTime(), first);
}

TEST(ConnectIntegration, DetectionCountsOnlyAcknowledgementsFromServerPorts) {
  World w;
  w.allServers([](testkit::P2PServer& s) { s.setHelloAckFromOtherPort(true); });
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  PPPP_Close(h);
  EXPECT_EQ(globalEngine().myLanIp(), "0.0.0.0");  // no acknowledgement counted
  uint32_t first = globalEngine().lastResolveTime();
  w.clock->sleepMs(61 * 1000);
  h = PPPP_ConnectByDID(kDid, 1, 0);
  PPPP_Close(h);
  EXPECT_GT(globalEngine().lastResolveTime(), first);  // so it was tried again soon
}

TEST(ConnectIntegration, DetectionDoesNotWaitWhenNoNameResolves) {
  World w;
  // World has already initialised the engine with its own servers, so it is shut down before
  // another server string goes in.
  PPPP_DeInitialize();
  std::string names = encodeServerString("p2p-a.invalid,p2p-b.invalid,p2p-c.invalid,");
  ASSERT_EQ(PPPP_Initialize(names.c_str()), 0);
  const int64_t t0 = w.now();
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  EXPECT_LT(w.now() - t0, 1500);  // straight to the LAN steps
  PPPP_Close(h);
}

TEST(ConnectIntegration, NamesThatDoNotResolveAreSkipped) {
  World w(true, {loopback(9)});
  PPPP_DeInitialize();
  // The usable address stands between two bad names, so skipping must neither stop the list at the
  // first failure nor spoil the later entries.
  std::string names = encodeServerString("p2p-a.invalid," + w.s1->endpoint().text() + ",p2p-c.invalid,");
  ASSERT_EQ(PPPP_Initialize(names.c_str()), 0);
  const uint64_t refused = refusedSends();
  int h = PPPP_ConnectByDID(kDid, 0, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(info(h).bMode, 0);
  EXPECT_EQ(globalEngine().myLanIp(), "127.0.0.1");  // the one server that resolved answered
  EXPECT_EQ(refusedSends(), refused);                // nothing went towards 0.0.0.0
  PPPP_Close(h);
}

// The order of the three connects matters. The first fails in detection, the second uses port 0
// and gets detection answered, and so the third skips detection and meets the taken port when the
// session binds.
TEST(ConnectIntegration, LocalPortInUse) {
  World w;
  UdpSocket taken;
  ASSERT_TRUE(taken.open() && taken.bind(0));
  EXPECT_EQ(PPPP_ConnectByDID(kDid, 1, taken.localPort()), -18);  // detection cannot bind it
  int h = PPPP_ConnectByDID(kDid, 1, 0);                          // the slot was released
  ASSERT_GE(h, 0);
  PPPP_Close(h);
  EXPECT_EQ(PPPP_ConnectByDID(kDid, 1, taken.localPort()), -18);  // now the session's own bind
}

// A string that decodes to an unresolvable name and one that does not decode at all give the same
// -7.
TEST(ConnectIntegration, ServerStringsThatDoNotResolve) {
  World w;
  std::string bad = encodeServerString("p2p.example.invalid,");
  EXPECT_EQ(PPPP_ConnectByDIDWithServer(kDid, 1, 0, bad.c_str()), -7);
  EXPECT_EQ(PPPP_ConnectByDIDWithServer(kDid, 1, 0, "not in the codec!"), -7);
  // Another valid server string works on its own table.
  std::string other = serverString({w.s1->endpoint()});
  int h = PPPP_ConnectByDIDWithServer(kDid, 0, 0, other.c_str());
  EXPECT_GE(h, 0);
  PPPP_Close(h);
}

// The server hands out a device address outside loopback. The engine tries to punch it, the socket
// layer refuses and counts the sends, and the connect ends as if nobody had answered. The counter
// also holds refusals from earlier tests, hence the difference.
TEST(ConnectIntegration, AddressesFromTheWireObeyTheLoopbackRule) {
  World w(false, {loopback(9)});
  w.s1->addDevice(camId(), *parseEndpoint("10.1.2.3", 40000));
  uint64_t before = refusedSends();
  EXPECT_EQ(PPPP_ConnectByDID(kDid, 0x02, 0), -3);
  EXPECT_GE(refusedSends() - before, 4u);  // four punches towards 10.1.2.3, never sent
}

TEST(ConnectIntegration, SixtyFourSessionsThenNoFreeSlot) {
  World w(false, {loopback(9)});
  EngineOptions o;
  o.clock = w.clock;
  // The cameras get an engine of their own. Their sessions would otherwise compete with the 64
  // client sessions for the slots being counted.
  Engine devices(o);
  devices.initialize("");
  std::vector<std::unique_ptr<testkit::CameraDevice>> cams;
  for (int k = 0; k < 64; ++k) {
    auto id = *DeviceId::make("CAM", static_cast<uint32_t>(k), "X");
    cams.push_back(std::make_unique<testkit::CameraDevice>(w.clock, id, testkit::CameraDevice::Serve::Idle, &devices));
    w.s1->addDevice(id, cams.back()->endpoint());
  }
  std::vector<int> handles;
  for (int k = 0; k < 64; ++k) {
    std::string did = formatDid("CAM", k, "X");
    int h = PPPP_ConnectByDID(did.c_str(), 0, 0);
    ASSERT_GE(h, 0) << k;
    handles.push_back(h);
  }
  // Handles rotate through all 64 slots.
  std::vector<int> sorted = handles;
  std::sort(sorted.begin(), sorted.end());
  for (int k = 0; k < 64; ++k) EXPECT_EQ(sorted[k], k);
  EXPECT_EQ(PPPP_ConnectByDID("CAM-000001-X", 0, 0), -17);
  EXPECT_EQ(PPPP_Close(handles[5]), 0);
  int again = PPPP_ConnectByDID("CAM-000005-X", 0, 0);
  // Closing one session leaves exactly one free slot, so the new connect has to receive that same
  // handle.
  EXPECT_EQ(again, handles[5]);
  EXPECT_EQ(PPPP_DeInitialize(), 0);
  // The cameras hold a pointer to devices, so they go before that engine is shut down.
  cams.clear();
  devices.deinitialize();
}

// An unanswered connect runs for more than 16000 ms, so at 7000 ms it is certainly still under
// way. It must end with the break code -19, not with its own time-out.
TEST(ConnectIntegration, DeInitializeBreaksAndWaitsForRunningConnects) {
  World w(false);
  w.allServers([](testkit::P2PServer& s) { s.setSilent(true); });
  int result = 0;
  w.clock->expectAttach();
  std::thread c([&] {
    ClockAttach at(*w.clock);
    result = PPPP_ConnectByDID(kDid, 1, 0);
  });
  w.clock->sleepMs(7000);  // well into the connect's steps
  EXPECT_EQ(PPPP_DeInitialize(), 0);
  {
    ClockIdle idle(*w.clock);
    c.join();
  }
  // De-initialisation waited for the connect's end; its result is read once the thread is done.
  EXPECT_EQ(result, -19);
}

// The same threads on the real clock: one LAN connect and an echo, to show the real-time path.
TEST(RealTimeSlow, LanConnectAndEcho) {
  auto clock = realClock();
  testkit::P2PServer s1(clock);
  testkit::CameraDevice cam(clock, camId());
  EngineOptions o;
  o.lanTargetsSet = true;
  o.lanTargets = {cam.endpoint()};
  ASSERT_EQ(globalEngine().setOptions(o), 0);
  std::string init = serverString({s1.endpoint()});
  ASSERT_EQ(PPPP_Initialize(init.c_str()), 0);
  int h = PPPP_ConnectByDID(kDid, 1, 0);
  ASSERT_GE(h, 0);
  auto data = randomBytes(50000, 11);
  ASSERT_EQ(PPPP_Write(h, 1, data.data(), 50000), 50000);
  std::vector<char> back(50000);
  int size = 50000;
  EXPECT_EQ(PPPP_Read(h, 1, back.data(), &size, 10000), 0);
  EXPECT_EQ(back, data);
  EXPECT_EQ(PPPP_Close(h), 0);
  EXPECT_EQ(PPPP_DeInitialize(), 0);
  // The engine is shared by the whole process. Default options keep the real clock and this
  // camera's address from reaching later tests.
  globalEngine().setOptions(EngineOptions{});
}
