#include "camera-sdk/channel/channel.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "camera-sdk/channel/cgi_request.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/channel/payload_codec.h"

using sep2p::sdkClock;

namespace {

// The lock held while a callback runs: recursive, so that a callback may re-register itself or
// end its own session; it also tells whether the calling thread holds it (whoever took it, only
// the owner writes its own id there and clears it, so the caller reads its own answer reliably).
class DeliveryLock {
 public:
  void lock() {
    m_.lock();
    enter();
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    enter();
    return true;
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    m_.unlock();
  }
  bool heldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  void enter() {
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  std::recursive_mutex m_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // under m_
};

template <typename Fn>
struct CallbackSlot {
  // Held while the callback runs.
  DeliveryLock deliver;
  std::mutex ptr;
  Fn fn = nullptr;
  void* user = nullptr;

  void set(Fn f, void* u) {
    // An SDK thread (a callback) does not wait for calls in flight: the thread delivering them
    // may be waiting for this one.
    std::unique_lock<DeliveryLock> d(deliver, std::defer_lock);
    if (!sep2p::onSdkThread()) d.lock();
    std::lock_guard<std::mutex> g(ptr);
    fn = f;
    user = u;
  }
  bool has() {
    std::lock_guard<std::mutex> g(ptr);
    return fn != nullptr;
  }
  // Takes the delivery lock; gives up (false) when giveUp() turns true while waiting.
  template <typename GiveUp>
  bool lockUnless(std::unique_lock<DeliveryLock>& g, GiveUp giveUp) {
    g = std::unique_lock<DeliveryLock>(deliver, std::defer_lock);
    while (!g.try_lock()) {
      if (giveUp()) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Takes the delivery lock; when `running` is given and turns 0 while waiting, gives up.
  bool lock(std::unique_lock<DeliveryLock>& g, const std::atomic<int>* running) {
    if (!running) {
      g = std::unique_lock<DeliveryLock>(deliver);
      return true;
    }
    return lockUnless(g, [running] { return !running->load(); });
  }
  void get(Fn& f, void*& u) {
    std::lock_guard<std::mutex> g(ptr);
    f = fn;
    u = user;
  }
};

}  // namespace

struct SE_CPPPPChannel::Callbacks {
  CallbackSlot<SEP2P_StreamCallbackFn> stream;
  CallbackSlot<SEP2P_RecvMsgCallbackFn> msg;
  CallbackSlot<SEP2P_EventCallbackFn> event;
};

SE_CPPPPChannel::SE_CPPPPChannel(const std::string& did, const std::string& user, const std::string& pwd,
                                 const std::string& serverString, std::shared_ptr<sep2p::Transport> transport)
    : m_did(did),
      m_user(user),
      m_pwd(pwd),
      m_serverString(serverString),
      m_transport(std::move(transport)),
      m_cb(std::make_unique<Callbacks>()),
      m_outBuf(sep2p::kCompressBufferSize),
      m_inBuf(sep2p::kCompressBufferSize + 1) {
  for (auto& a : m_aefmt) a = 1;
  for (auto& r : m_reso) r = 0xFF;
}

SE_CPPPPChannel::~SE_CPPPPChannel() { Stop(); }

void SE_CPPPPChannel::Start() {
  m_pCommandBuffer.Allocate(sep2p::kCommandQueueSize);
  m_pTalkAudioBuf.Free();
  m_bCommandEnded = false;
  m_bCommandRun = 1;
  startThread(m_CommandThreadHandle, &SE_CPPPPChannel::CommandProcess);
}

void SE_CPPPPChannel::Restart() {
  joinThread(m_CommandThreadHandle);
  m_bOnline = 0;
  m_bSessionOpen = false;
  m_hSessionHandle = -1;
  m_timeoutCount = 0;
  m_bWake = 0;
  Start();
}

void SE_CPPPPChannel::ClearRunFlags() {
  m_bStopping = true;
  m_bCommandRun = 0;
  m_bCommandRecvRun = 0;
  m_bVideoRun = 0;
  m_bTalkRun = 0;
  m_bAlarmRun = 0;
}

void SE_CPPPPChannel::Stop() {
  std::lock_guard<std::mutex> g(m_stopLock);
  if (m_bStopped) return;
  m_bStopped = true;
  BeginStop();
  m_bCommandRun = 0;
  m_bCommandRecvRun = 0;
  m_bVideoRun = 0;
  m_bAlarmRun = 0;
  StopTalk(0);
  StopAudio(0);
  PPPPClose();
  joinThread(m_CommandThreadHandle);
  joinThread(m_CommandRecvThreadHandle);
  joinThread(m_DataThreadHandle);
  joinThread(m_AlarmThreadHandle);
  joinThread(m_AudioThreadHandle);
  joinThread(m_TalkThreadHandle);
  m_pCommandBuffer.Free();
  m_pTalkAudioBuf.Free();
  // The session's end has been told (or there was no session): nothing at all comes after it,
  // also not from a caller's thread.
  m_bMsgClosed = true;
}

void SE_CPPPPChannel::BeginStop() {
  m_bStopping = true;
  if (!m_cb->msg.deliver.heldByThisThread()) return;
  // Stopped from inside one of this channel's message callbacks (a reply's, a status's, the talk
  // answer's, or the talk refusal on a caller's thread): no other thread can deliver while it
  // runs, and the session's threads can be joined only after it returns (by the helper, or by
  // this very thread, which would wait for itself). The end is told here, into the callback
  // still running, and the messages are closed behind it.
  std::unique_lock<DeliveryLock> g(m_cb->msg.deliver);
  TellSessionEndLocked();
}

void SE_CPPPPChannel::startThread(std::thread& slot, void (SE_CPPPPChannel::*fn)()) {
  joinThread(slot);  // a previous thread of this kind has ended; collect it first
  std::lock_guard<std::mutex> g(m_threadsLock);
  slot = std::thread([this, fn] {
    sep2p::SdkThreadMark mark;
    (this->*fn)();
  });
}

void SE_CPPPPChannel::joinThread(std::thread& slot) {
  std::thread t;
  {
    std::lock_guard<std::mutex> g(m_threadsLock);
    t = std::move(slot);
  }
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) {
    // Never the case by construction (threads do not stop themselves); keep the handle rather
    // than deadlock.
    std::lock_guard<std::mutex> g(m_threadsLock);
    slot = std::move(t);
    return;
  }
  t.join();
}

bool SE_CPPPPChannel::threadRunning(std::thread& slot) {
  std::lock_guard<std::mutex> g(m_threadsLock);
  return slot.joinable();
}

// ---- callbacks ----

int SE_CPPPPChannel::SetStreamCallback(SEP2P_StreamCallbackFn fn, void* user) {
  m_cb->stream.set(fn, user);
  return 1;
}
int SE_CPPPPChannel::SetRecvMsgCallback(SEP2P_RecvMsgCallbackFn fn, void* user) {
  m_cb->msg.set(fn, user);
  return 1;
}
int SE_CPPPPChannel::SetEventCallback(SEP2P_EventCallbackFn fn, void* user) {
  m_cb->event.set(fn, user);
  return 1;
}

bool SE_CPPPPChannel::HasMsgCallback() { return m_cb->msg.has(); }

void SE_CPPPPChannel::RaiseMsg(uint32_t code, const void* payload, uint32_t size, const std::atomic<int>* running) {
  std::unique_lock<DeliveryLock> g;
  if (!m_cb->msg.lock(g, running)) return;
  // Nothing after the end of a stopped channel.
  if (m_bMsgClosed) return;
  CallMsgLocked(code, payload, size);
}

void SE_CPPPPChannel::RaiseOnCallersThread(uint32_t code, const void* payload, uint32_t size) {
  std::unique_lock<DeliveryLock> g;
  m_cb->msg.lock(g, nullptr);
  // Once a stop has begun, the caller hears nothing more of the session it ends.
  if (m_bMsgClosed || m_bStopping) return;
  CallMsgLocked(code, payload, size);
}

void SE_CPPPPChannel::RaiseSessionEnd() {
  std::unique_lock<DeliveryLock> g;
  // Waits for a callback in flight. It gives up only when the end has been told already: by a
  // thread that stops the channel from inside one of its message callbacks and holds this lock.
  if (!m_cb->msg.lockUnless(g, [this] { return m_bMsgClosed.load(); })) return;
  TellSessionEndLocked();
}

void SE_CPPPPChannel::TellSessionEndLocked() {
  if (m_bMsgClosed) return;
  // A stop: this is the channel's last message.
  if (m_bStopping) m_bMsgClosed = true;
  if (!m_bSessionOpen.exchange(false)) return;  // no session found: no status 4, as ever
  MSG_CONNECT_STATUS st;
  std::memset(&st, 0, sizeof st);
  st.eConnectStatus = CONNECT_STATUS_DISCONNECTED;
  CallMsgLocked(SEP2P_MSG_CONNECT_STATUS, &st, sizeof st);
}

void SE_CPPPPChannel::CallMsgLocked(uint32_t code, const void* payload, uint32_t size) {
  SEP2P_RecvMsgCallbackFn fn;
  void* user;
  m_cb->msg.get(fn, user);
  if (!fn) return;
  // The callback gets its own writable copy: the record may be a caller's or a shared buffer.
  std::vector<char> copy(static_cast<const char*>(payload), static_cast<const char*>(payload) + size);
  fn(m_did.c_str(), code, size ? copy.data() : nullptr, size, user);
}

void SE_CPPPPChannel::RaiseStatus(int status, const char* reserve) {
  MSG_CONNECT_STATUS st;
  std::memset(&st, 0, sizeof st);
  st.eConnectStatus = status;
  if (reserve) std::snprintf(st.reserve, sizeof st.reserve, "%s", reserve);
  RaiseMsg(SEP2P_MSG_CONNECT_STATUS, &st, sizeof st, &m_bCommandRun);
}

void SE_CPPPPChannel::DeliverStream(char* data, uint32_t size, const std::atomic<int>& running) {
  std::unique_lock<DeliveryLock> g;
  if (!m_cb->stream.lock(g, &running)) return;
  SEP2P_StreamCallbackFn fn;
  void* user;
  m_cb->stream.get(fn, user);
  if (fn) fn(m_did.c_str(), data, size, user);
}

void SE_CPPPPChannel::DeliverEvent(uint32_t type, char* data, uint32_t size, const std::atomic<int>& running) {
  std::unique_lock<DeliveryLock> g;
  if (!m_cb->event.lock(g, &running)) return;
  SEP2P_EventCallbackFn fn;
  void* user;
  m_cb->event.get(fn, user);
  if (fn) fn(m_did.c_str(), type, data, size, user);
}

// ---- command queue ----

int SE_CPPPPChannel::PushCommand(const void* data, int n) {
  if (!m_bOnline || m_pCommandBuffer.Size() == 0 || n < 0) return 0;
  std::vector<char> item(sizeof(SE_BUF_HEAD) + static_cast<size_t>(n));
  SE_BUF_HEAD bh;
  std::memset(&bh, 0, sizeof bh);
  bh.magic = 0x00FFFFFF;
  bh.len = n;
  std::memcpy(item.data(), &bh, sizeof bh);
  if (n) std::memcpy(item.data() + sizeof bh, data, static_cast<size_t>(n));
  return m_pCommandBuffer.Put(item.data(), static_cast<int>(item.size())) ? 1 : 0;
}

namespace {
std::vector<char> cmdItem(uint16_t version, const std::string& text) {
  std::vector<char> item(sizeof(SE_CMD_HEAD) + text.size());
  SE_CMD_HEAD h{sep2p::kStartCode, 0, static_cast<uint16_t>(text.size()), version};
  std::memcpy(item.data(), &h, sizeof h);
  std::memcpy(item.data() + sizeof h, text.data(), text.size());
  return item;
}
}  // namespace

int SE_CPPPPChannel::SendCgi(const std::string& text, uint16_t version) {
  auto req = sep2p::format("GET /%sloginuse=%s&loginpas=%s&user=%s&pwd=%s&manuf=razarozo&", text.c_str(),
                           m_user.c_str(), m_pwd.c_str(), m_user.c_str(), m_pwd.c_str());
  if (!req) return 0;
  auto item = cmdItem(version, *req);
  return PushCommand(item.data(), static_cast<int>(item.size()));
}

int SE_CPPPPChannel::PushWholeRequest(const std::string& text) {
  if (text.size() > sep2p::kMaxCgiRequest) return 0;
  auto item = cmdItem(0, text);
  return PushCommand(item.data(), static_cast<int>(item.size()));
}

// ---- session ----

void SE_CPPPPChannel::PPPPClose() {
  std::lock_guard<std::mutex> g(m_sessionLock);
  // Only this channel's own attempt is cancelled: another camera's connect goes on.
  if (m_connectToken) m_connectToken->cancel();
  int h = m_hSessionHandle.exchange(-1);
  if (h >= 0) m_transport->forceClose(h);
}

int SE_CPPPPChannel::PPPP_IndeedRead(int channel, char* dst, int n, const std::atomic<int>& running) {
  int got = 0;
  while (got < n) {
    int want = std::min(n - got, 0x60000);
    int size = want;
    int r = m_transport->read(m_hSessionHandle.load(), channel, dst + got, &size, 100);
    if (r == -3) {
      if (size > 0 && size <= want) got += size;
      sdkClock().sleepMs(100);
      continue;
    }
    if (!running) return -14;
    if (r < 0) return r;
    if (size > 0 && size <= want) got += size;
  }
  return 0;
}

bool SE_CPPPPChannel::skipBytes(int channel, uint32_t n, const std::atomic<int>& running) {
  std::vector<char> sink(64 * 1024);
  while (n > 0) {
    int step = static_cast<int>(std::min<uint32_t>(n, static_cast<uint32_t>(sink.size())));
    if (PPPP_IndeedRead(channel, sink.data(), step, running) < 0) return false;
    n -= static_cast<uint32_t>(step);
  }
  return true;
}

void SE_CPPPPChannel::sessionCleanup() {
  m_bOnline = 0;
  m_bCommandRecvRun = 0;
  m_bVideoRun = 0;
  m_bAlarmRun = 0;
  {
    std::lock_guard<std::mutex> g(m_talkLock);
    m_bTalkRun = 0;
  }
  PPPPClose();
  joinThread(m_CommandRecvThreadHandle);
  joinThread(m_DataThreadHandle);
  joinThread(m_AlarmThreadHandle);
  {
    std::lock_guard<std::mutex> g(m_talkLock);
    joinThread(m_TalkThreadHandle);
  }
  joinThread(m_AudioThreadHandle);
  m_pCommandBuffer.Reset();
}

// ---- command thread ----

void SE_CPPPPChannel::CommandProcess() {
  bool first = true;
  bool hadSession = false;
  while (m_bCommandRun) {
    m_bOnline = 0;
    if (hadSession) {
      sessionCleanup();
      hadSession = false;
    }
    if (!first) {
      for (int i = 0; i < 59 && !m_bWake; ++i) {
        if (!m_bCommandRun) break;
        sdkClock().sleepMs(100);
      }
      m_bWake = 0;
    }
    first = false;
    if (!m_bCommandRun) break;
    for (int i = 0; i < 100 && !HasMsgCallback() && m_bCommandRun; ++i) sdkClock().sleepMs(2);
    RaiseStatus(CONNECT_STATUS_CONNECTING);

    std::shared_ptr<sep2p::ConnectToken> token;
    {
      std::lock_guard<std::mutex> g(m_sessionLock);
      if (!m_bCommandRun) break;
      token = m_transport->newToken();
      m_connectToken = token;
    }
    int h = m_transport->connect(m_did, m_serverString, token.get());
    {
      std::lock_guard<std::mutex> g(m_sessionLock);
      m_connectToken.reset();
      if (h >= 0) {
        if (!m_bCommandRun) {
          m_transport->forceClose(h);
          break;
        }
        m_hSessionHandle = h;
      }
    }
    if (h < 0) {
      if (!m_bCommandRun) break;
      bool again = false;
      switch (h) {
        case -4:
        case -8:
        case -9:
          RaiseStatus(CONNECT_STATUS_INVALID_ID);
          break;
        case -6:
          RaiseStatus(CONNECT_STATUS_DEVICE_NOT_ONLINE);
          again = true;
          break;
        case -3:
        case -19:
          again = true;
          break;
        default:
          RaiseStatus(CONNECT_STATUS_CONNECT_FAILED);
          break;
      }
      if (!again) break;
      sdkClock().sleepMs(100);
      if (m_timeoutCount < 6) {
        ++m_timeoutCount;
      } else {
        RaiseStatus(CONNECT_STATUS_CONNECT_TIMEOUT);
        m_timeoutCount = 0;
      }
      continue;
    }

    int relay = 0;
    int r = m_transport->check(h, &relay);
    if (r < 0) {
      if (r != -14) PPPPClose();
      hadSession = true;
      continue;
    }
    int32_t mode = relay;
    // A session is found: from here on it ends with status 4.
    m_bSessionOpen = true;
    RaiseMsg(SEP2P_MSG_CONNECT_MODE, &mode, sizeof mode, &m_bCommandRun);
    m_bOnline = 1;
    RaiseStatus(CONNECT_STATUS_CONNECTED);
    hadSession = true;

    m_bCommandRecvRun = 1;
    startThread(m_CommandRecvThreadHandle, &SE_CPPPPChannel::CommandRecvProcess);
    m_bVideoRun = 1;
    startThread(m_DataThreadHandle, &SE_CPPPPChannel::VideoProcess);
    m_bAlarmRun = 1;
    startThread(m_AlarmThreadHandle, &SE_CPPPPChannel::AlarmProcess);
    m_bAudioRun = 1;
    startThread(m_AudioThreadHandle, &SE_CPPPPChannel::AudioProcess);

    if (m_cmdVersion == CMD_VERSION_UNKNOWN) {
      // First contact: a bare probe; the camera's answer tells its product type.
      auto item = cmdItem(0x4D01, "GET /check_user.cgi?c=17");
      PushCommand(item.data(), static_cast<int>(item.size()));
    } else {
      SendCgi("check_user.cgi?c=17&");
      SendCgi("snapshot.cgi?");
    }

    bool brokenQueue = false;
    std::vector<char> item;
    while (m_bCommandRun) {
      unsigned toSend = 0;
      int toRead = 0;
      r = m_transport->checkBuffer(h, 0, &toSend, &toRead);
      if (r < 0) {
        if (r != -14) PPPPClose();
        break;
      }
      SE_BUF_HEAD bh;
      if (toSend >= 0x100000 || !m_pCommandBuffer.Peek(&bh, sizeof bh)) {
        sdkClock().sleepMs(10);
        continue;
      }
      m_pCommandBuffer.Get(&bh, sizeof bh);
      if (bh.len < static_cast<int>(sizeof(SE_CMD_HEAD)) || bh.len > sep2p::kCommandQueueSize) {
        brokenQueue = true;
        break;
      }
      item.resize(static_cast<size_t>(bh.len));
      if (!m_pCommandBuffer.Get(item.data(), bh.len)) {
        brokenQueue = true;
        break;
      }
      SE_CMD_HEAD ch;
      std::memcpy(&ch, item.data(), sizeof ch);
      if (ch.version == sep2p::kVersionDeviceVersionL) {
        MSG_GET_DEVICE_VERSION_RESP v;
        std::memset(&v, 0, sizeof v);
        v.product_series[0] = 'L';
        RaiseMsg(SEP2P_MSG_GET_DEVICE_VERSION_RESP, &v, sizeof v, &m_bCommandRun);
        continue;
      }
      int payloadLen = bh.len - static_cast<int>(sizeof ch);
      uint16_t ver = m_cmdVersion;
      const char* payload = item.data() + sizeof ch;
      std::vector<char> out;
      if (sep2p::isCompressedType(ver) && payloadLen > 0) {
        int clen = sep2p::compressPayload(reinterpret_cast<const unsigned char*>(payload), payloadLen,
                                          m_outBuf.data(), static_cast<int>(m_outBuf.size()));
        if (clen < 0 || clen > 0xFFFF) continue;  // cannot occur with the command set's sizes
        sep2p::scramblePayload(m_outBuf.data(), clen);
        ch.len = static_cast<uint16_t>(clen);
        ch.version = ver;
        out.resize(sizeof ch + static_cast<size_t>(clen));
        std::memcpy(out.data(), &ch, sizeof ch);
        std::memcpy(out.data() + sizeof ch, m_outBuf.data(), static_cast<size_t>(clen));
      } else {
        out.assign(item.begin(), item.end());
      }
      r = m_transport->write(h, 0, out.data(), static_cast<int>(out.size()));
      if (r < 0) {
        if (r != -14) PPPPClose();
        break;
      }
    }
    if (brokenQueue) {
      m_bSessionOpen = false;  // the thread ends without a status, as ever
      std::printf("CommandProcess Read CmdData error. nRet != bufhead.len\n");
      std::fflush(stdout);
      break;
    }
    // The session's other threads are joined before its end is told: no reply, login status or
    // talk answer of it comes after status 4.
    sessionCleanup();
    hadSession = false;
    RaiseSessionEnd();
    m_timeoutCount = 0;
  }
  // Leave nothing running behind: the session's threads end with the command thread.
  sessionCleanup();
  m_bCommandEnded = true;
}

// ---- command-receive thread ----

void SE_CPPPPChannel::CommandRecvProcess() {
  std::vector<char> raw;
  while (m_bCommandRecvRun) {
    SE_CMD_HEAD head;
    int r = PPPP_IndeedRead(0, reinterpret_cast<char*>(&head), sizeof head, m_bCommandRecvRun);
    if (r < 0 || head.startcode != sep2p::kStartCode) {
      // Replies can no longer be read: end the session so the channel reconnects rather than
      // sending commands whose answers are lost.
      if (r != -14) PPPPClose();
      break;
    }
    if (m_cmdVersion == CMD_VERSION_UNKNOWN) {
      m_cmdVersion = head.version;
      SendCgi("check_user.cgi?");
      SendCgi("snapshot.cgi?");
    }
    m_cmdVersion = head.version;
    if (head.len == 0) continue;
    raw.assign(static_cast<size_t>(head.len) + 1, 0);
    r = PPPP_IndeedRead(0, raw.data(), head.len, m_bCommandRecvRun);
    if (r < 0) {
      if (r != -14) PPPPClose();
      break;
    }
    char* payload = raw.data();
    int length = head.len;
    if (head.cmd != 0x6015 && sep2p::isCompressedType(head.version)) {
      sep2p::scramblePayload(reinterpret_cast<unsigned char*>(raw.data()), length);
      int d = sep2p::decompressPayload(reinterpret_cast<unsigned char*>(raw.data()), length, m_inBuf.data(),
                                       sep2p::kCompressBufferSize);
      length = d < 0 ? 0 : d;
      m_inBuf[static_cast<size_t>(length)] = 0;  // the buffer has one byte more than it decompresses
      payload = reinterpret_cast<char*>(m_inBuf.data());
    }
    ProcessCommand(head.cmd, payload, length);
  }
}
