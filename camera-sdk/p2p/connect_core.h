// Connection set-up as a state machine without sockets or clock: what the connect-time protocol
// thread does with each datagram, how a connect mode reads, and one step of the relay phase.
#pragma once

#include <cstdint>
#include <vector>

#include "camera-sdk/p2p/wire.h"

namespace pppp {

constexpr int kP2pStepMs = 100;
constexpr int kLanSteps = 14;
constexpr int kRelayBudgetSteps = 60;
constexpr int kPunchRepeats = 4;
constexpr int kPunchGapMs = 10;
constexpr int kRelayHelloPauseMs = 500;
constexpr int kProtoRecvTimeoutMs = 200;

enum Role : uint8_t { kClient = 0, kDevice = 1 };
enum Mode : uint8_t { kModeP2p = 0, kModeRelay = 1 };

struct ConnectPlan {
  bool lanFirst = false;
  int p2pSteps = 45;
};
// Bit 0: search the LAN first; bits 1-4: P2P phase length (0: 45 steps, 15: none, n: 10 n).
ConnectPlan decodeConnectMode(uint8_t mode);

// One datagram to send, after waiting delayMs.
struct ProtoAction {
  int delayMs = 0;
  Endpoint to;
  Bytes bytes;
};

struct ConnectState {
  DeviceId id;
  uint8_t role = kClient;
  int8_t p2pReqResult = 1;
  int8_t loginResult = 1;
  int rlyReqResult = -5;
  bool ready = false;
  uint8_t mode = kModeP2p;
  Endpoint remote;
  Endpoint myLocal;
  Endpoint myWan;
  Endpoint p2pAddr;
  Endpoint rlyAddr;
  uint32_t rlyMagic = 0;
  // The device side: the relay a server told it to join; its readiness comes only from there.
  Endpoint joinRelay;
  bool joinRelayKnown = false;
};

// The connect-time protocol thread's reaction to one accepted datagram.
void handleProto(ConnectState& s, const Endpoint& from, const Datagram& d, std::vector<ProtoAction>& out);

enum class RelayAction { None, SendListReq, SendPort, SendRlyReq };
struct RelayStep {
  RelayAction action = RelayAction::None;
  bool sleep = true;
};
// One turn of the relay phase loop over (state, previous state, budget n).
RelayStep relayStep(int& state, int& prev, int& n);

// PPPP_Connect's result once the phases are over. A ready session wins over any server answer.
int connectResult(const ConnectState& s, bool broken);

}  // namespace pppp
