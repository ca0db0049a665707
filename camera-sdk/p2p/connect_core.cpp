/*
 * Turns each connect-time datagram into changes of a ConnectState and a list of packets for the
 * caller to send, with no socket, clock or lock of its own. handleProto moves rlyReqResult forward
 * from -5 towards 1 as answers arrive, while relayStep moves the same field back when an answer
 * stays out, so the two must not run at the same time. connectResult reads the state once both are
 * over.
 */
#include "camera-sdk/p2p/connect_core.h"

namespace pppp {

ConnectPlan decodeConnectMode(uint8_t mode) {
  ConnectPlan p;
  p.lanFirst = (mode & 1) != 0;
  int n = (mode >> 1) & 15;
  // Mode 7 gives lanFirst and n = 3, so 30 steps; mode 30 gives n = 15, so no P2P phase at all.
  p.p2pSteps = n == 0 ? 45 : n == 15 ? 0 : 10 * n;
  return p;
}

namespace {

void repeat(std::vector<ProtoAction>& out, const Endpoint& to, const Bytes& b) {
  for (int k = 0; k < kPunchRepeats; ++k) out.push_back(ProtoAction{k == 0 ? 0 : kPunchGapMs, to, b});
}

void becomeReady(ConnectState& s, const Endpoint& from, uint8_t mode) {
  s.remote = from;
  s.ready = true;
  s.mode = mode;
}

bool ownId(const ConnectState& s, const Datagram& d) {
  auto id = readIdRecord(d.payload, d.size);
  return id && *id == s.id;
}

}  // namespace

void handleProto(ConnectState& s, const Endpoint& from, const Datagram& d, std::vector<ProtoAction>& out) {
  // Once ready, remote and mode stay as they were set: a late datagram cannot move the session to
  // another peer.
  if (s.ready) return;
  switch (d.type) {
    case MSG_HELLO_ACK:
      if (auto a = readAddrField(d.payload, d.size)) s.myWan = *a;
      break;
    case MSG_P2P_REQ_ACK:
      // Only 1 (no answer yet) and -2 may be replaced, so with several servers the first other
      // answer stands. A payload byte of 255 reads as -1.
      if (d.size >= 1 && (s.p2pReqResult == 1 || s.p2pReqResult == -2)) s.p2pReqResult = static_cast<int8_t>(d.payload[0]);
      break;
    case MSG_LAN_HELLO:
      // A device answers a LAN search by starting the punch exchange from its side.
      if (s.role == kDevice) out.push_back(ProtoAction{0, from, msgPunchPkt(s.id)});
      break;
    case MSG_PUNCH_TO:
      if (auto a = readAddrField(d.payload, d.size)) repeat(out, *a, msgPunchPkt(s.id));
      break;
    case MSG_PUNCH_PKT:
      if (!ownId(s, d)) break;
      if (s.role == kDevice) {
        repeat(out, from, msgP2pRdy(s.id));
        becomeReady(s, from, kModeP2p);
      } else {
        out.push_back(ProtoAction{0, from, msgPunchPkt(s.id)});
      }
      break;
    case MSG_P2P_RDY:
      if (ownId(s, d)) becomeReady(s, from, kModeP2p);
      break;
    case MSG_LIST_REQ_ACK: {
      // The state test drops a second server's list, so p2pAddr stays the server that later gets
      // the relay request.
      if (s.role != kClient || s.rlyReqResult != -5) break;
      std::vector<Endpoint> relays = readRelayList(d.payload, d.size);
      if (relays.empty()) break;  // no relay offered: keep asking
      s.rlyReqResult = -4;
      s.p2pAddr = from;
      for (size_t k = 0; k < relays.size(); ++k)
        out.push_back(ProtoAction{k == 7 ? kRelayHelloPauseMs : 0, relays[k], msgRlyHello()});
      break;
    }
    case MSG_RLY_HELLO_ACK:
      if (s.role != kClient || s.rlyReqResult != -4) break;
      s.rlyReqResult = -3;
      s.rlyAddr = from;
      out.push_back(ProtoAction{0, from, msgRlyPort()});
      break;
    case MSG_RLY_PORT_ACK: {
      if (s.role != kClient || s.rlyReqResult != -3) break;
      auto a = readRlyPortAck(d.payload, d.size);
      if (!a) break;
      s.rlyReqResult = -2;
      s.rlyAddr.port = a->port;
      s.rlyMagic = a->magic;
      out.push_back(ProtoAction{0, s.p2pAddr, msgRlyReq(s.id, s.rlyAddr, s.rlyMagic)});
      break;
    }
    case MSG_RLY_REQ_ACK:
      if (s.rlyReqResult == -2) s.rlyReqResult = -1;
      break;
    case MSG_RLY_TO: {
      auto t = readRlyTo(d.payload, d.size);
      if (!t) break;
      if (s.role == kDevice) {
        s.joinRelay = t->relay;
        s.joinRelayKnown = true;
      }
      repeat(out, t->relay, msgRlyPkt(t->magic, s.id, s.role));
      break;
    }
    case MSG_RLY_RDY:
      if (!ownId(s, d)) break;
      if (s.role == kClient) {
        // State -2 counts too, since the relay's ready message can overtake the server's
        // acknowledgement.
        if ((s.rlyReqResult == -2 || s.rlyReqResult == -1) && from == s.rlyAddr) {
          s.rlyReqResult = 1;
          becomeReady(s, from, kModeRelay);
        }
      } else if (s.joinRelayKnown && from == s.joinRelay) {
        becomeReady(s, from, kModeRelay);
      }
      break;
    case MSG_DEV_LGN_ACK:
      if (d.size >= 1) s.loginResult = static_cast<int8_t>(d.payload[0]);
      break;
    default:
      // MSG_DEV_LGN_ACK_CRC needs the login scrambling, which this client never uses: dropped.
      // MSG_SDEV_RUN asks us to act as a relay, which we never do.
      break;
  }
}

RelayStep relayStep(int& state, int& prev, int& n) {
  RelayStep r;
  // A state acts only when n divides by 3, at 60, 57, 54 and so on, which leaves time for an
  // answer. A fallback keeps n and asks for no sleep, so the next call acts at once.
  if (n % 3 != 0) {
    n--;
    return r;
  }
  // prev must keep the state found on entry: after -1 falls back to -2 the next turn sees prev =
  // -1 and sends nothing; only a -2 still there three steps later repeats the relay request.
  const int acted = state;
  switch (state) {
    case -5:
      r.action = RelayAction::SendListReq;
      n--;
      break;
    case -4:
      if (prev == -4) {
        state = -5;
        r.sleep = false;
      } else {
        n--;
      }
      break;
    case -3:
      if (prev == -3) r.action = RelayAction::SendPort;
      n--;
      break;
    case -2:
      if (prev == -2) r.action = RelayAction::SendRlyReq;
      n--;
      break;
    case -1:
      if (prev == -1) {
        state = -2;
        r.sleep = false;
      } else {
        n--;
      }
      break;
    default:
      n--;
      break;
  }
  prev = acted;
  return r;
}

int connectResult(const ConnectState& s, bool broken) {
  if (s.ready) return 0;
  switch (s.p2pReqResult) {
    case -3: return -8;
    case -2: return -6;
    case -1: return -4;
    default: break;
  }
  if (s.p2pReqResult < 0) return -3;  // an answer we do not know: a failure the caller may retry
  // Tested after the server's answers, so a break does not hide a refusal such as -3, which gives
  // -8.
  if (broken) return -19;
  return -3;
}

}  // namespace pppp
