/*
 * Runs P2P sessions in a fixed table of slots. connect and accept claim a slot and hand over to
 * establish, which runs a protocol thread until the session is ready and then starts a receive and
 * a send thread; read, write and check work on the session's core until closeSlot drains it and
 * joins the threads. mu_ guards the slots, the options and each core, csMu guards the connect
 * state, and where both are held mu_ is taken first. A slot's skt is -1 when free, -2 while
 * connecting and the socket's fd once open. initialize has to come before any session call.
 */
#include "camera-sdk/p2p/engine.h"

#include <cstring>
#include <random>

#include "camera-sdk/p2p/ids.h"

namespace pppp {

// Held by shared_ptr in the slot, in each thread and in running calls, so resetting a slot does
// not free it under them. Its threads must be joined before the last holder goes, because
// destroying a joinable std::thread ends the process.
struct Engine::Session {
  std::shared_ptr<Clock> clock;
  UdpSocket sock;
  int fd = -1;
  std::string did;
  std::mutex csMu;  // guards cs between the connecting thread and the protocol thread
  ConnectState cs;
  std::atomic<bool> exitProto{false};
  SessionCore core;  // guarded by the library lock
  uint32_t connectTime = 0;
  uint32_t myLanIp = 0;
  std::thread proto, recv, send;
  std::atomic<bool> protoDone{false}, recvDone{false}, sendDone{false};
  // Set by the first caller of closeSlot; a later caller sees it and waits for closed instead of
  // joining the same threads twice.
  std::atomic<bool> closing{false};
  std::atomic<bool> closed{false};  // set by the close that stopped the threads, as its last step
};

class Engine::SocketSender : public Sender {
 public:
  explicit SocketSender(UdpSocket& s) : s_(s) {}
  void send(const Endpoint& to, const Bytes& b) override { s_.sendTo(to, b); }

 private:
  UdpSocket& s_;
};

namespace {

// Keeps the count of running connects, so de-initialisation can wait for them.
class ConnectCount {
 public:
  // Does not count up: the caller has already done so under mu_, together with claiming its slot.
  // The destructor locks mu_, so it must not run while this thread holds it.
  ConnectCount(std::mutex& mu, int& n, std::condition_variable& cv) : mu_(mu), n_(n), cv_(cv) {}
  ~ConnectCount() {
    std::lock_guard<std::mutex> l(mu_);
    if (--n_ == 0) cv_.notify_all();
  }

 private:
  std::mutex& mu_;
  int& n_;
  std::condition_variable& cv_;
};

void sendAll(UdpSocket& sock, const std::vector<Endpoint>& to, const Bytes& b) {
  for (const auto& e : to)
    if (e.ip != 0) sock.sendTo(e, b);
}

}  // namespace

Engine::Engine(EngineOptions opts) : opts_(std::move(opts)), clock_(opts_.clock ? opts_.clock : realClock()) {}

Engine::~Engine() {
  bool init;
  {
    std::lock_guard<std::mutex> l(mu_);
    // Read under the lock but acted on after it, since deinitialize locks mu_ itself.
    init = initialized_;
  }
  if (init) deinitialize();
}

int Engine::setOptions(const EngineOptions& opts) {
  std::lock_guard<std::mutex> l(mu_);
  // Options and clock stay fixed while initialised; detect relies on this when it uses clock_
  // without the lock.
  if (initialized_) return -2;
  opts_ = opts;
  clock_ = opts_.clock ? opts_.clock : realClock();
  return 0;
}

EngineOptions Engine::options() const {
  std::lock_guard<std::mutex> l(mu_);
  return opts_;
}

int Engine::initialize(const char* initString) {
  std::lock_guard<std::mutex> l(mu_);
  if (initialized_) return -2;
  initialized_ = true;
  // A null string counts as empty. The cut at 256 characters matches the length that connect
  // compares.
  initString_ = initString ? std::string(initString).substr(0, 256) : std::string();
  servers_.clear();
  // Zero means no detection has been made yet, so the first connect runs one.
  lastResolveTime_ = 0;
  resolveValidSec_ = 0;
  myLanIp_ = 0;
  for (auto& s : slots_) s = Slot{};
  // Makes slot 0 the first one claimSlot tries.
  lastHandle_ = PPPP_MAX_SESSIONS - 1;
  return 0;
}

int Engine::deinitialize() {
  std::shared_ptr<Clock> clock;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (!initialized_ || stopping_) return -1;
    // Set in one locked step with the new break generation: later connects are refused, and those
    // already running see a changed breakGen_ and give up.
    stopping_ = true;
    breakGen_++;
    clock = clock_;
  }
  if (clock->isVirtual()) {
    // An attached thread blocked on a condition variable would count as running and stop virtual
    // time, so the connects could never reach their next break check. Sleeping on the clock lets
    // them go on.
    ClockAttach attached(*clock);
    for (;;) {
      {
        std::lock_guard<std::mutex> l(mu_);
        if (activeConnects_ == 0) break;
      }
      clock->sleepMs(1);
    }
  } else {
    std::unique_lock<std::mutex> l(mu_);
    connectsDone_.wait(l, [&] { return activeConnects_ == 0; });
  }
  // mu_ must be free here, as closeSlot takes it and the session threads need it to end. Free
  // slots just return -11.
  for (int h = 0; h < PPPP_MAX_SESSIONS; ++h) closeSlot(h, false);
  std::lock_guard<std::mutex> l(mu_);
  // Cleared only now, so that options and clock cannot change while sessions are still closing.
  initialized_ = false;
  stopping_ = false;
  return 0;
}

int Engine::breakAll() {
  std::lock_guard<std::mutex> l(mu_);
  if (!initialized_) return -1;
  // A counter rather than a flag: a connect that started at 4 sees 5 and ends with -19, while one
  // that starts afterwards records 5 and is not touched.
  breakGen_++;
  return 0;
}

// The caller holds mu_. The search starts after the slot claimed last, so a handle just closed is
// tried last: with lastHandle_ at 3 it begins at 4. The -2 keeps other connects out, while lookups
// by handle still answer -11.
int Engine::claimSlot() {
  for (int k = 0; k < PPPP_MAX_SESSIONS; ++k) {
    int h = (lastHandle_ + 1 + k) % PPPP_MAX_SESSIONS;
    if (slots_[h].skt == -1) {
      slots_[h].skt = -2;
      slots_[h].s.reset();
      lastHandle_ = h;
      return h;
    }
  }
  return -17;
}

// Takes mu_ itself, so callers must not hold it. Used when a connect fails before its handle is
// given out.
void Engine::releaseSlot(int h) {
  std::lock_guard<std::mutex> l(mu_);
  slots_[h].skt = -1;
  slots_[h].s.reset();
}

bool Engine::bindLocal(UdpSocket& sock, int localPort) {
  // A port the caller names gets one attempt and no fallback to another.
  if (localPort > 0) return localPort <= 65535 && sock.bind(static_cast<uint16_t>(localPort));
  int first, count;
  {
    std::lock_guard<std::mutex> l(mu_);
    first = opts_.portFirst;
    count = opts_.portCount > 0 ? opts_.portCount : 1;
  }
  // Ports come from a generator of this call's own, never from reseeding the process's.
  std::mt19937 rng(std::random_device{}());
  // With portFirst 20000 and portCount 100 each try draws from 20000 to 20099. The same port can
  // be drawn twice, so the limit counts tries, not ports.
  for (int tries = 0; tries < 1000; ++tries) {
    int port = first + static_cast<int>(rng() % static_cast<unsigned>(count));
    if (port > 0 && port <= 65535 && sock.bind(static_cast<uint16_t>(port))) return true;
  }
  return false;
}

// Resolves the configured servers, greets them all and counts up to three answers, then stores the
// list for later connects. The lock is held only to copy settings and to store results, so slow
// lookups and waits do not hold up running sessions. Silence from the servers is no error: the
// result is still 0.
int Engine::detect(int localPort, std::vector<Endpoint>& table, const std::function<bool()>& broken) {
  std::string init;
  EngineOptions o;
  {
    std::lock_guard<std::mutex> l(mu_);
    init = initString_;
    o = opts_;
  }
  Clock& clock = *clock_;
  std::vector<Endpoint> resolved;
  if (auto plain = decodeServerString(init)) {
    for (const auto& n : serverNames(*plain)) {
      // Names that do not resolve are skipped: nothing is ever sent to 0.0.0.0.
      if (auto ip = resolveHost(n.host)) resolved.push_back(Endpoint{*ip, n.port ? n.port : o.serverPort});
    }
  }
  int acks = 0;
  uint32_t lanIp = 0;
  if (!resolved.empty()) {
    UdpSocket sock;
    if (!sock.open() || !bindLocal(sock, localPort)) return -18;
    sendAll(sock, resolved, msgHello());
    uint8_t buf[1500];
    Endpoint last;
    // The first answer may take 5 s and each further one 1 s, so a detection waits about 7 s at
    // most.
    int waitMs = 5000;
    while (acks < 3) {
      const int64_t t0 = clock.nowMs();
      bool got = false;
      while (!got) {
        if (broken()) return -19;  // a break ends the wait; the detection is not kept
        int left = static_cast<int>(waitMs - (clock.nowMs() - t0));
        if (left <= 0) break;
        // Waits in slices of at most 100 ms so that a break is noticed soon; with 50 ms left the
        // slice is 50 ms.
        if (clock.waitReadable(sock.fd(), left < kP2pStepMs ? left : kP2pStepMs) < 0) continue;
        Endpoint from;
        int n = sock.recvFrom(buf, sizeof buf, from);
        if (n < 0) break;
        Datagram d;
        // Other traffic is skipped without moving t0, so it cannot stretch the wait.
        if (parseDatagram(buf, static_cast<size_t>(n), kProtoPayloadBuf, d) != 0) continue;
        if (d.type != MSG_HELLO_ACK || d.size != kAddrFieldSize) continue;
        // Only acknowledgements from a configured server port count.
        for (const auto& r : resolved)
          if (r.port == from.port) got = true;
        if (got) last = from;
      }
      if (!got) break;
      acks++;
      waitMs = 1000;
    }
    // Connecting a UDP socket sends nothing; it makes the system choose a route, whose local
    // address is then this machine's LAN address.
    if (acks > 0 && sock.connectTo(last)) lanIp = sock.localIp().value_or(0);
  }
  uint32_t now = clock.epochSeconds();
  std::lock_guard<std::mutex> l(mu_);
  servers_ = resolved;
  // Without an answer the LAN address from an earlier detection is kept.
  if (acks > 0) myLanIp_ = lanIp;
  lastResolveTime_ = now;
  // A detection nobody answered is tried again soon, not kept for a day.
  resolveValidSec_ = acks > 0 ? o.detectionValidSec : o.detectionRetrySec;
  table = resolved;
  return 0;
}

int Engine::connectByDid(const char* did, uint8_t mode, int localPort, const char* server, PPPP_ConnectToken* token) {
  {
    std::lock_guard<std::mutex> l(mu_);
    if (!initialized_) return -1;
  }
  DidParts p;
  // Only splits the DID; connect takes the lock again and repeats the state checks, as the library
  // may have been stopped in between.
  if (parseDid(did, p) != 0) return -4;
  return connect(p.prefix.c_str(), p.serial, p.check.c_str(), mode, localPort, server, token);
}

int Engine::connect(const char* prefix, int serial, const char* check, uint8_t mode, int localPort, const char* server,
                    PPPP_ConnectToken* token) {
  std::shared_ptr<Clock> clock;
  uint64_t gen;
  int h;
  bool needDetect;
  std::string init;
  EngineOptions o;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (!initialized_ || stopping_) return -1;
    // strnlen stops at 8, so an unterminated prefix or check is not read further; seven characters
    // is the longest accepted.
    if (!prefix || !check || strnlen(prefix, 8) >= 8 || strnlen(check, 8) >= 8 || serial < 0) return -4;
    if (!didFits(prefix, serial, check)) return -4;
    if (token && token->broken) return -19;
    h = claimSlot();
    if (h < 0) return -17;
    // Claiming, counting and reading breakGen_ share one lock with the stopping_ test, so
    // deinitialize either waits for this connect or has already refused it.
    activeConnects_++;
    gen = breakGen_;
    clock = clock_;
    o = opts_;
    init = initString_;
    // With a last detection at 1000 and 600 s of validity, time 1599 still uses the stored list
    // and 1600 detects again.
    needDetect = lastResolveTime_ == 0 || clock->epochSeconds() - lastResolveTime_ >= resolveValidSec_;
  }
  ConnectCount counted(mu_, activeConnects_, connectsDone_);
  // Declared after the count, so this thread leaves the clock before the count drops and
  // deinitialize can go on.
  ClockAttach attached(*clock);
  if (token) token->refs++;
  // Drops this call's reference on every return path; whoever drops the last one deletes the
  // token.
  std::unique_ptr<PPPP_ConnectToken, void (*)(PPPP_ConnectToken*)> tokenRef(token, [](PPPP_ConnectToken* t) {
    if (t && --t->refs == 0) delete t;
  });

  auto s = std::make_shared<Session>();
  s->clock = clock;
  // The result is used without a test, so the length and sign checks above have to stay ahead of
  // it.
  s->cs.id = *DeviceId::make(prefix, static_cast<uint32_t>(serial), check);
  s->cs.role = kClient;
  s->did = formatDid(prefix, serial, check);
  {
    std::lock_guard<std::mutex> l(mu_);
    // skt is still -2, so calls by handle go on answering -11; only snapshot can already see the
    // session.
    slots_[h].s = s;
  }

  std::vector<Endpoint> servers;
  if (needDetect) {
    int r = detect(localPort, servers, [&] { return (token && token->broken) || breakGen_ != gen; });
    if (r != 0) {
      releaseSlot(h);
      return r;
    }
  }
  // The configured servers come from the shared list, also when no new detection was needed. A
  // server string of the call's own is stricter than detection: one name that does not resolve
  // fails the connect with -7.
  if (!server || strncmp(server, init.c_str(), 256) == 0) {
    std::lock_guard<std::mutex> l(mu_);
    servers = servers_;
  } else {
    servers.clear();
    auto plain = decodeServerString(std::string(server).substr(0, 256));
    if (!plain) {
      releaseSlot(h);
      return -7;
    }
    for (const auto& n : serverNames(*plain)) {
      auto ip = resolveHost(n.host);
      if (!ip) {
        releaseSlot(h);
        return -7;
      }
      servers.push_back(Endpoint{*ip, n.port ? n.port : o.serverPort});
    }
  }
  if (!s->sock.open() || !bindLocal(s->sock, localPort)) {
    releaseSlot(h);
    return -18;
  }
  s->fd = s->sock.fd();
  {
    std::lock_guard<std::mutex> l(mu_);
    s->myLanIp = myLanIp_;
  }
  s->cs.myLocal = Endpoint{s->myLanIp, s->sock.localPort()};
  // The outside address is unknown until a server's hello answer fills it in; until then only the
  // port is set.
  s->cs.myWan = Endpoint{0, s->sock.localPort()};
  ConnectPlan plan = decodeConnectMode(mode);
  // establish returns only when the set-up is over, so passing the address of the local plan
  // holds.
  return establish(h, s, &plan, servers, token, gen, -1);
}

int Engine::accept(const DeviceId& id, uint16_t localPort, PPPP_ConnectToken* token, int budgetMs) {
  UdpSocket sock;
  if (!sock.open() || !sock.bind(localPort)) return -18;
  return accept(id, std::move(sock), token, budgetMs);
}

// The socket is taken over only after a slot is claimed, so an early refusal leaves the caller's
// socket as it was.
int Engine::accept(const DeviceId& id, UdpSocket&& bound, PPPP_ConnectToken* token, int budgetMs) {
  std::shared_ptr<Clock> clock;
  uint64_t gen;
  int h;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (!initialized_ || stopping_) return -1;
    if (token && token->broken) return -19;
    h = claimSlot();
    if (h < 0) return -17;
    activeConnects_++;
    gen = breakGen_;
    clock = clock_;
  }
  ConnectCount counted(mu_, activeConnects_, connectsDone_);
  ClockAttach attached(*clock);
  auto s = std::make_shared<Session>();
  s->clock = clock;
  s->cs.id = id;
  s->cs.role = kDevice;
  // strnlen bounds the copy to 8 characters, so a field without a closing zero is not read past
  // its end.
  s->did = formatDid(std::string(id.prefix, strnlen(id.prefix, 8)), static_cast<int>(id.serial),
                     std::string(id.check, strnlen(id.check, 8)));
  {
    std::lock_guard<std::mutex> l(mu_);
    slots_[h].s = s;
  }
  s->sock = std::move(bound);
  if (!s->sock.isOpen()) {
    releaseSlot(h);
    return -18;
  }
  s->fd = s->sock.fd();
  s->cs.myLocal = Endpoint{0, s->sock.localPort()};
  return establish(h, s, nullptr, {}, token, gen, budgetMs);
}

// Shared by both roles: with a plan it drives the P2P and relay phases, and with none (the device
// side) it only waits while the protocol thread reacts. Returns the handle, or a negative result
// after giving the slot back.
int Engine::establish(int h, std::shared_ptr<Session> s, const ConnectPlan* plan, const std::vector<Endpoint>& servers,
                      PPPP_ConnectToken* token, uint64_t gen, int budgetMs) {
  Clock& clock = *s->clock;
  auto broken = [&] { return (token && token->broken) || breakGen_ != gen; };
  auto ready = [&] {
    std::lock_guard<std::mutex> l(s->csMu);
    return s->cs.ready;
  };
  clock.expectAttach();
  s->proto = std::thread(&Engine::protoThread, this, s);

  if (plan) {
    sendAll(s->sock, servers, msgHello());
    {
      std::lock_guard<std::mutex> l(s->csMu);
      s->cs.p2pReqResult = 1;
    }
    // Server-assisted phase, with the LAN search first when asked.
    std::vector<Endpoint> lanTargets;
    {
      std::lock_guard<std::mutex> l(mu_);
      lanTargets = opts_.lanTargetsSet ? opts_.lanTargets : interfaceBroadcasts(opts_.lanPort);
    }
    // Negative steps are the LAN search: from -14 to -1 at 100 ms each, about 1.4 s, with a LAN
    // hello on the even ones. Server requests start at 0, so a plan with 0 P2P steps sends none.
    int i = plan->lanFirst ? -kLanSteps : 0;
    while (i < plan->p2pSteps && !broken()) {
      if (plan->lanFirst && i < 0 && i % 2 == 0) {
        std::lock_guard<std::mutex> l(mu_);
        sendAll(s->sock, lanTargets, msgLanHello());
      }
      int8_t result;
      Endpoint local;
      bool isReady;
      {
        std::lock_guard<std::mutex> l(s->csMu);
        local = s->cs.myLocal;
        result = s->cs.p2pReqResult;
        isReady = s->cs.ready;
      }
      if (i >= 0 && i % 5 == 0) sendAll(s->sock, servers, msgP2pReq(s->cs.id, local));
      if (isReady || result == -1 || result == -3) break;
      // After an answer of 0 or -2 the count runs twice as fast: 45 steps then take 23 turns,
      // about 2.3 s instead of 4.5 s.
      i += (result == 0 || result == -2) ? 2 : 1;
      clock.sleepMs(kP2pStepMs);
    }
    // Relay phase, while the device may still be reached.
    int n = kRelayBudgetSteps, prev = -5;
    {
      std::lock_guard<std::mutex> l(s->csMu);
      s->cs.rlyReqResult = -5;
    }
    while (!broken()) {
      RelayStep step;
      Endpoint rly, p2p;
      uint32_t magic;
      {
        std::lock_guard<std::mutex> l(s->csMu);
        // Any negative server answer, -2 included, skips the relay phase.
        if (s->cs.ready || s->cs.p2pReqResult < 0) break;
        // Runs under csMu because handleProto changes the same relay state from the protocol
        // thread. The addresses are copied here so that sending happens outside the lock.
        step = relayStep(s->cs.rlyReqResult, prev, n);
        rly = s->cs.rlyAddr;
        p2p = s->cs.p2pAddr;
        magic = s->cs.rlyMagic;
      }
      switch (step.action) {
        case RelayAction::SendListReq: sendAll(s->sock, servers, msgListReq(s->cs.id)); break;
        case RelayAction::SendPort: s->sock.sendTo(rly, msgRlyPort()); break;
        case RelayAction::SendRlyReq: s->sock.sendTo(p2p, msgRlyReq(s->cs.id, rly, magic)); break;
        case RelayAction::None: break;
      }
      if (step.sleep) clock.sleepMs(kP2pStepMs);
      // Each turn that sleeps uses one step of n, so the 60 steps last about 6 s; turns without
      // sleep cost nothing.
      if (n < 1) break;
    }
  } else {
    const int64_t start = clock.nowMs();
    while (!ready() && !broken() && (budgetMs < 0 || clock.nowMs() - start < budgetMs)) clock.sleepMs(kP2pStepMs);
  }

  int result;
  {
    std::lock_guard<std::mutex> l(s->csMu);
    result = plan ? connectResult(s->cs, broken()) : (s->cs.ready ? 0 : broken() ? -19 : -3);
  }
  s->exitProto = true;
  // The protocol thread has to be gone before the receive thread starts, as both would read from
  // the same socket.
  joinInTime(clock, s->proto, s->protoDone);
  if (result != 0) {
    s->sock.close();
    releaseSlot(h);
    return result;
  }
  clock.sleepMs(110);
  {
    std::lock_guard<std::mutex> l(s->csMu);
    s->core.peer = s->cs.remote;
  }
  s->connectTime = clock.epochSeconds();
  std::lock_guard<std::mutex> l(mu_);
  if (stopping_ || breakGen_ != gen) {
    // De-initialisation began while this session came up: it must not outlive the library.
    s->sock.close();
    slots_[h].skt = -1;
    slots_[h].s.reset();
    return -19;
  }
  s->core.sessionExit = false;
  // Opening the slot and starting both threads happen under one hold of mu_, so a closeSlot that
  // finds the slot open also finds both threads to join.
  slots_[h].skt = s->fd;
  s->clock->expectAttach();
  s->recv = std::thread(&Engine::recvThread, this, s);
  s->clock->expectAttach();
  s->send = std::thread(&Engine::sendThread, this, s);
  return h;
}

void Engine::protoThread(std::shared_ptr<Session> s) {
  Clock& clock = *s->clock;
  ClockAttach attached(clock);
  uint8_t buf[1500];
  std::vector<ProtoAction> acts;
  while (!s->exitProto) {
    if (clock.waitReadable(s->fd, kProtoRecvTimeoutMs) < 0) continue;
    Endpoint from;
    int n = s->sock.recvFrom(buf, sizeof buf, from);
    if (n < 0) continue;
    Datagram d;
    if (parseDatagram(buf, static_cast<size_t>(n), kProtoPayloadBuf, d) != 0) continue;
    acts.clear();
    bool ready;
    {
      // Only the state change is locked. The packets are sent afterwards, so their delays do not
      // block the connecting thread.
      std::lock_guard<std::mutex> l(s->csMu);
      handleProto(s->cs, from, d, acts);
      if (d.type == MSG_HELLO_ACK) s->cs.myLocal = Endpoint{s->myLanIp, s->sock.localPort()};
      ready = s->cs.ready;
    }
    for (const auto& a : acts) {
      if (a.delayMs > 0) clock.sleepMs(a.delayMs);
      s->sock.sendTo(a.to, a.bytes);
    }
    // Tested after the sends: on a device the queue holds the ready messages its peer is waiting
    // for.
    if (ready) {
      s->exitProto = true;
      break;
    }
  }
  s->protoDone = true;
}

void Engine::recvThread(std::shared_ptr<Session> s) {
  Clock& clock = *s->clock;
  ClockAttach attached(clock);
  SocketSender out(s->sock);
  uint8_t buf[2048];
  while (!s->core.sessionExit) {
    int n = -1;
    Endpoint from;
    // Waits without the lock, for at most 40 ms, which also bounds how long a close waits for this
    // thread to notice.
    if (clock.waitReadable(s->fd, 40) >= 0) n = s->sock.recvFrom(buf, sizeof buf, from);
    std::lock_guard<std::mutex> l(mu_);
    // A close may have set this during the wait; the core must not send anything after the close
    // message.
    if (s->core.sessionExit) break;
    if (n < 0)
      s->core.onRecvTimeout(out);
    else
      s->core.onDatagram(from, buf, static_cast<size_t>(n), out);
  }
  s->recvDone = true;
}

void Engine::sendThread(std::shared_ptr<Session> s) {
  Clock& clock = *s->clock;
  ClockAttach attached(clock);
  SocketSender out(s->sock);
  while (!s->core.sessionExit) {
    clock.sleepMs(10);
    std::lock_guard<std::mutex> l(mu_);
    if (s->core.sessionExit) break;
    s->core.sendCycle(out);
  }
  s->sendDone = true;
}

// The caller holds mu_. On -12, -13, -14 and -20 the session is still handed out, which read needs
// to deliver what arrived before the end; on -11 it is left unset. A close by this side hides the
// other reasons.
int Engine::sessionState(int handle, std::shared_ptr<Session>& s) {
  if (handle < 0 || handle >= PPPP_MAX_SESSIONS || slots_[handle].skt < 0 || !slots_[handle].s) return -11;
  s = slots_[handle].s;
  const SessionCore& c = s->core;
  if (c.callClose) return -14;
  if (c.noMemory) return -20;
  if (c.timeoutClose) return -13;
  if (c.remoteClose) return -12;
  return 0;
}

int Engine::check(int handle, st_PPPP_SessionInfo* info) {
  std::lock_guard<std::mutex> l(mu_);
  if (!initialized_) return -1;
  if (!info) return -5;
  std::shared_ptr<Session> s;
  int r = sessionState(handle, s);
  if (r != 0) return r;
  memset(info, 0, sizeof *info);
  info->Skt = s->fd;
  info->RemoteAddr = toSockaddr(s->core.peer);
  {
    std::lock_guard<std::mutex> c(s->csMu);
    info->MyLocalAddr = toSockaddr(s->cs.myLocal);
    info->MyWanAddr = toSockaddr(s->cs.myWan);
    info->bRole = s->cs.role;
    info->bMode = s->cs.mode;
  }
  // The session's age in seconds, not the moment it was connected.
  info->ConnectTime = s->clock->epochSeconds() - s->connectTime;
  snprintf(info->DID, sizeof info->DID, "%s", s->did.c_str());
  return 0;
}

// Collects bytes until the buffer is full, the time is over or the session ends, and reports the
// count through size. Holding its own reference to the session, it can go on while another thread
// closes the handle.
int Engine::read(int handle, int channel, char* buffer, int* size, unsigned timeoutMs) {
  std::shared_ptr<Session> s;
  size_t want, got;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (!initialized_) return -1;
    if (channel < 0 || channel >= kChannels || !buffer || !size || *size <= 0) return -5;
    want = static_cast<size_t>(*size);
    int r = sessionState(handle, s);
    if (r == -11) return r;
    // After a time-out or a remote close, data that is still deliverable is handed out first and
    // the error comes once it is gone.
    if (r == -14 || r == -20 || ((r == -13 || r == -12) && !s->core.deliverable(channel))) {
      *size = 0;
      return r;
    }
    got = s->core.readSome(channel, reinterpret_cast<uint8_t*>(buffer), want);
  }
  if (got == want) {
    *size = static_cast<int>(got);
    return 0;
  }
  Clock& clock = *s->clock;
  ClockAttach attached(clock);
  int t = timeoutMs < 10 ? 10 : static_cast<int>(timeoutMs > 0x7FFFFFF0u ? 0x7FFFFFF0u : timeoutMs);
  const int64_t start = clock.nowMs();
  // The loop counts 10 ms turns, but a sleep can last longer, so elapsed time is limited too: for
  // 2500 ms that is 250 turns or 3000 ms, whichever comes first.
  const int64_t limitMs = (static_cast<int64_t>(timeoutMs) / 1000 + 1) * 1000;
  bool stopped = false;
  while (t >= 10 && got < want) {
    {
      std::lock_guard<std::mutex> l(mu_);
      got += s->core.readSome(channel, reinterpret_cast<uint8_t*>(buffer) + got, want - got);
      if (got == want) break;
      const SessionCore& c = s->core;
      if (c.callClose || c.noMemory || c.timeoutClose || c.remoteClose) {
        stopped = true;  // what was deliverable has been taken
        break;
      }
    }
    clock.sleepMs(10);
    t -= 10;
    if (clock.nowMs() - start > limitMs) {
      *size = static_cast<int>(got);
      return -3;
    }
  }
  *size = static_cast<int>(got);
  if (got == want) return 0;
  if (!stopped) return -3;
  const SessionCore& c = s->core;
  if (c.callClose) return -14;
  if (c.noMemory) return -20;
  // Bytes read before the session ended count as success; the next read reports the end.
  if (c.timeoutClose) return got ? 0 : -13;
  if (c.remoteClose) return got ? 0 : -12;
  return 0;
}

int Engine::write(int handle, int channel, const char* data, int size) {
  std::lock_guard<std::mutex> l(mu_);
  if (!initialized_) return -1;
  if (channel < 0 || channel >= kChannels || !data || size <= 0) return -5;
  std::shared_ptr<Session> s;
  int r = sessionState(handle, s);
  if (r != 0) return r;
  // The core gets no sender here: data is only queued, and the send thread sends it in its next
  // cycles.
  return s->core.write(channel, reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size));
}

int Engine::checkBuffer(int handle, int channel, unsigned* toSend, int* toRead) {
  std::lock_guard<std::mutex> l(mu_);
  if (!initialized_) return -1;
  if (channel < 0 || channel >= kChannels) return -5;
  std::shared_ptr<Session> s;
  int r = sessionState(handle, s);
  if (r != 0) return r;
  s->core.pending(channel, toSend, toRead);
  return 0;
}

int Engine::close(int handle) {
  {
    std::lock_guard<std::mutex> l(mu_);
    if (!initialized_) return -1;
  }
  return closeSlot(handle, false);
}

int Engine::forceClose(int handle) {
  {
    std::lock_guard<std::mutex> l(mu_);
    if (!initialized_) return -1;
  }
  return closeSlot(handle, true);
}

// Marks the session closed for other calls, waits for acknowledgements, tells the peer, then joins
// the threads. It takes mu_ in short steps, since the threads need it to make progress and to end.
int Engine::closeSlot(int handle, bool force) {
  std::shared_ptr<Session> s;
  int lingerMs;
  bool another;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (handle < 0 || handle >= PPPP_MAX_SESSIONS || slots_[handle].skt < 0 || !slots_[handle].s) return -11;
    s = slots_[handle].s;
    s->core.callClose = true;
    // Ends the wait for acknowledgements at its first check, so a forced close does not linger.
    if (force) s->core.sessionExit = true;
    another = s->closing.exchange(true);
    lingerMs = opts_.closeLingerMs;
  }
  Clock& clock = *s->clock;
  ClockAttach attached(clock);
  if (another) {
    // Another caller is closing it already: return only once that close is over, so that no
    // caller (de-initialisation least of all) goes on while the session's threads still run.
    while (!s->closed) clock.sleepMs(10);
    return 0;
  }
  // Wait for the acknowledgements of what was written while they still come: give up only after
  // lingerMs without any, or when the session ends.
  bool drained = false;
  uint64_t acknowledged = 0;
  int64_t deadline = clock.nowMs() + lingerMs;
  for (;;) {
    {
      std::lock_guard<std::mutex> l(mu_);
      drained = s->core.drained();
      if (drained || s->core.sessionExit) break;
      if (s->core.stats.packetsAcknowledged != acknowledged) {
        acknowledged = s->core.stats.packetsAcknowledged;
        // With a linger of 1000 ms, an acknowledgement at 800 ms moves the deadline to 1800 ms, so
        // a slow but living peer still gets everything.
        deadline = clock.nowMs() + lingerMs;
      }
    }
    if (clock.nowMs() >= deadline) break;
    clock.sleepMs(10);
  }
  {
    std::lock_guard<std::mutex> l(mu_);
    drained = s->core.drained();
    s->sock.sendTo(s->core.peer, msgClose());
    // Set in the same locked step as the close message, so neither thread sends from the core
    // after it.
    s->core.sessionExit = true;
  }
  // Joined without mu_, which both threads must take to see sessionExit. Buffers and socket go
  // only after both have ended.
  joinInTime(clock, s->recv, s->recvDone);
  joinInTime(clock, s->send, s->sendDone);
  std::lock_guard<std::mutex> l(mu_);
  s->core.freeAll();
  s->sock.close();
  // Frees the slot but leaves the session in it, so snapshot can still read its final statistics
  // until the slot is claimed again.
  slots_[handle].skt = -1;
  s->closed = true;
  // Written data that never got acknowledged: the caller learns it did not get through.
  return drained || force ? 0 : -3;
}

// Tests only for a session, not for an open one, so it also works while connecting and after a
// close.
bool Engine::snapshot(int handle, SessionSnapshot& out) {
  std::lock_guard<std::mutex> l(mu_);
  if (handle < 0 || handle >= PPPP_MAX_SESSIONS || !slots_[handle].s) return false;
  const auto& s = slots_[handle].s;
  out.stats = s->core.stats;
  for (int c = 0; c < kChannels; ++c) out.window[c] = s->core.ch[c].slidWindowSize;
  return true;
}

uint32_t Engine::lastResolveTime() {
  std::lock_guard<std::mutex> l(mu_);
  return lastResolveTime_;
}

std::string Engine::myLanIp() {
  std::lock_guard<std::mutex> l(mu_);
  std::string t = Endpoint{myLanIp_, 0}.text();
  // Keeps what stands before the first colon, or the whole text when there is none.
  return t.substr(0, t.find(':'));
}

Engine& globalEngine() {
  // Built on the first call, even when several threads make it at once; its destructor
  // de-initialises at exit if nobody did.
  static Engine e;
  return e;
}

}  // namespace pppp
