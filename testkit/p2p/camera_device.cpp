#include "testkit/p2p/camera_device.h"

#include <vector>

namespace testkit {

using namespace pppp;

CameraDevice::CameraDevice(std::shared_ptr<Clock> clock, const DeviceId& id, Serve serve, Engine* engine)
    : clock_(std::move(clock)), id_(id), mode_(serve), engine_(engine) {
  if (!engine_) {
    EngineOptions o;
    o.clock = clock_;
    own_ = std::make_unique<Engine>(o);
    own_->initialize("");
    engine_ = own_.get();
  }
  // Bind now, so the servers can be told where this device is before it listens, and no other
  // peer can take the port meanwhile.
  first_.open();
  first_.bind(0);
  port_ = first_.localPort();
  for (auto& h : hash_) h = 1469598103934665603ull;
  token_ = PPPP_ConnectToken_New();
  clock_->expectAttach();
  thread_ = std::thread(&CameraDevice::run, this);
}

CameraDevice::~CameraDevice() {
  stop();
  PPPP_ConnectToken_Free(token_);
}

void CameraDevice::onSession(std::function<void(Engine&, int)> f) {
  std::lock_guard<std::mutex> l(mu_);
  onSession_ = std::move(f);
}

void CameraDevice::closeSession() { closeNow_ = true; }

void CameraDevice::stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  PPPP_ConnectToken_Break(token_);
  ClockIdle idle(*clock_);
  thread_.join();
}

void CameraDevice::run() {
  ClockAttach attached(*clock_);
  while (!stop_) {
    UdpSocket sock = std::move(first_);
    if (!sock.isOpen() && (!sock.open() || !sock.bind(port_))) sock.close();
    int h = engine_->accept(id_, std::move(sock), token_, -1);
    if (h < 0) {
      if (h == -19 || stop_) break;
      clock_->sleepMs(100);  // the port is still held by the last session's socket: try again
      continue;
    }
    handle_ = h;
    sessions_++;
    std::function<void(Engine&, int)> f;
    {
      std::lock_guard<std::mutex> l(mu_);
      f = onSession_;
    }
    if (f) f(*engine_, h);
    serve(h);
    handle_ = -1;
    if (closeNow_) {
      closeNow_ = false;
      engine_->close(h);
    } else {
      engine_->forceClose(h);
    }
  }
}

void CameraDevice::serve(int h) {
  std::vector<char> buf(64 * 1024);
  auto count = [&](int ch, int n) {
    uint64_t x = hash_[ch];
    for (int i = 0; i < n; ++i) x = (x ^ static_cast<uint8_t>(buf[i])) * 1099511628211ull;
    hash_[ch] = x;
    received_[ch] += static_cast<uint64_t>(n);
  };
  while (!stop_ && !closeNow_) {
    bool busy = false;
    for (int ch = 0; ch < kChannels; ++ch) {
      unsigned toSend = 0;
      int toRead = 0;
      if (engine_->checkBuffer(h, ch, &toSend, &toRead) != 0) {
        // Closed (by the client, by time-out or by this side): end this session; the client
        // is gone, so nothing goes back. What arrived in order is still read (and counted).
        if (mode_ == Serve::Idle) return;
        for (int c = 0; c < kChannels; ++c) {
          for (;;) {
            int n = static_cast<int>(buf.size());
            const int r = engine_->read(h, c, buf.data(), &n, 0);
            if ((r != 0 && r != -3) || n <= 0) break;
            count(c, n);
          }
        }
        return;
      }
      if (toRead <= 0 || mode_ == Serve::Idle) continue;
      // Keep the echo from queueing without bound behind a slow link.
      if (toSend > 512 * 1024) continue;
      int n = toRead < static_cast<int>(buf.size()) ? toRead : static_cast<int>(buf.size());
      int r = engine_->read(h, ch, buf.data(), &n, 0);
      if (n > 0) {
        count(ch, n);
        if (mode_ == Serve::Echo) engine_->write(h, ch, buf.data(), n);
        busy = true;
      }
      if (r != 0 && r != -3) return;
    }
    if (!busy) clock_->sleepMs(10);
  }
}

}  // namespace testkit
