/*
 * Plays an IP camera for SDK tests: it answers CGI-style requests, sends pictures and sound, and
 * records what it was asked. accept() starts three threads per session, for commands on channel 0,
 * media on 1 and 2 and talk on 3; a new session closes the one before. Requests change settings
 * and stream flags that the media thread reads on its next round. m_ guards settings and records,
 * mediaLock_ the frame sources, stallLock_ the held media; sending a reply takes m_, so replies
 * are made without holding it. A separate responder answers LAN search probes over UDP.
 */
#include "testkit/camera/sim_camera.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <turbojpeg.h>

#include "camera-sdk/channel/channel.h"
#include "camera-sdk/channel/payload_codec.h"

namespace testkit {

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// "GET /name.cgi?k=v&k=v&" -> name and ordered pairs, read literally.
void parseRequest(const std::string& line, std::string& name, Params& params) {
  // Nothing is URL-decoded. "GET /a.cgi?x=1&y&z=a=b" gives the name a.cgi and the pairs x with 1,
  // y with an empty value and z with a=b, as only the first equals sign splits.
  std::string s = line;
  if (s.rfind("GET /", 0) == 0) s = s.substr(5);
  size_t q = s.find('?');
  // Without a question mark q is npos, so the whole text becomes the name and there are no
  // parameters.
  name = s.substr(0, q);
  params.clear();
  if (q == std::string::npos) return;
  std::string rest = s.substr(q + 1);
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t amp = rest.find('&', pos);
    std::string kv = rest.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    pos = amp == std::string::npos ? rest.size() : amp + 1;
    if (kv.empty()) continue;
    size_t eq = kv.find('=');
    if (eq == std::string::npos)
      params.emplace_back(kv, "");
    else
      params.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
  }
}

// The first pair with the key wins when a request repeats it. A key sent with an empty value gives
// the empty text, not the default.
std::string param(const Params& p, const std::string& k, const std::string& def = "") {
  for (const auto& [key, v] : p)
    if (key == k) return v;
  return def;
}

bool hasParam(const Params& p, const std::string& k) {
  for (const auto& [key, v] : p)
    if (key == k) return true;
  return false;
}

const char* kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

}  // namespace

// Fills in what the camera answers until a test changes it. Login data lives twice, in cfg_ for
// the login check and as user3 here for the settings reply; setPassword() and set_users.cgi keep
// the two in step.
SimCamera::SimCamera(SimCameraConfig cfg) : cfg_(std::move(cfg)) {
  auto& s = settings_;
  s["resolution"] = "0";
  s["vbright"] = "128";
  s["vcontrast"] = sep2p::isSeriesM(cfg_.productType) ? "2" : "128";
  s["vhue"] = "0";
  s["vsaturation"] = "100";
  s["OSDEnable"] = "1";
  s["mode"] = "50";
  s["flip"] = "0";
  s["irled"] = "1";
  s["wifi_enable"] = "1";
  s["wifi_ssid"] = "home-net";
  s["wifi_mode"] = "0";
  s["wifi_authtype"] = "3";
  s["wifi_encrypt"] = "0";
  s["wifi_keyformat"] = "0";
  s["wifi_defkey"] = "0";
  for (int i = 1; i <= 4; ++i) {
    s["wifi_key" + std::to_string(i)] = "";
    s["wifi_key" + std::to_string(i) + "_bits"] = "0";
  }
  s["wifi_wpa_psk"] = "wifi-pass";
  s["user1_name"] = "guest";
  s["user1_pwd"] = "guestpw";
  s["user2_name"] = "";
  s["user2_pwd"] = "";
  s["user3_name"] = cfg_.user;
  s["user3_pwd"] = cfg_.password;
  s["ftp_svr"] = "ftp.local";
  s["ftp_user"] = "ftpuser";
  s["ftp_pwd"] = "ftppw";
  s["ftp_dir"] = "/up";
  s["ftp_port"] = "21";
  s["ftp_mode"] = "0";
  s["ftp_upload_interval"] = "0";
  s["mail_svr"] = "smtp.local";
  s["mail_user"] = "mailer";
  s["mail_pwd"] = "mailpw";
  s["mail_sender"] = "cam@local";
  for (int i = 1; i <= 4; ++i) s["mail_receiver" + std::to_string(i)] = "";
  s["subject"] = "alarm";
  s["mail_port"] = "25";
  s["mailssl"] = "0";
  s["text"] = "";
  s["now"] = "1700000000";
  s["tz"] = "-28800";
  s["ntp_enable"] = "1";
  s["ntp_svr"] = "time.local";
  s["tz_index"] = "31";
  // Everything in this list starts at 0. The lines after the loop overwrite the ones that differ,
  // so they have to stay below it.
  for (const char* k : {"alarm_motion_armed", "alarm_motion_sensitivity", "alarm_input_armed", "alarm_ioin_level",
                        "alarm_iolinkage", "alarm_ioout_level", "alarm_presetsit", "alarm_mail", "alarm_snapshot",
                        "alarm_record", "alarm_ftpsnapshot", "alarm_ftprecord", "alarm_upload_interval",
                        "alarm_schedule_enable", "aalarm", "time_ioout", "spk_alarm", "time_spk", "trig_type",
                        "is_atemp", "is_ahumi", "temp_min", "temp_max", "humi_min", "humi_max"})
    s[k] = "0";
  s["alarm_motion_sensitivity"] = "5";
  s["aalarm"] = "3";
  s["md_name"] = "door";
  for (int a = 0; a < 4; ++a) s["md" + std::to_string(a)] = "0-0-0-0";
  for (auto d : kDays)
    for (int k = 0; k < 3; ++k) {
      s[std::string("alarm_schedule_") + d + "_" + std::to_string(k)] = "-1";
      s[std::string("record_schedule_") + d + "_" + std::to_string(k)] = "0";
    }
  s["record_cover_enable"] = "1";
  s["record_timer"] = "10";
  s["record_size"] = "0";
  s["record_time_enable"] = "0";
  s["record_sd_status"] = "1";
  s["sdtotal"] = "30000";
  s["sdfree"] = "12000";
  s["ipush_enable"] = "0";
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    wifiScan_.push_back({"net" + n, "00:11:22:33:44:5" + n, i, 0, i + 1, "-4" + n, "0"});
  }
}

SimCamera::~SimCamera() { stop(); }

void SimCamera::setSetting(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> g(m_);
  settings_[key] = value;
}

void SimCamera::setWifiScan(std::vector<WifiNetwork> networks) {
  std::lock_guard<std::mutex> g(m_);
  wifiScan_ = std::move(networks);
}

void SimCamera::scriptSetResult(const std::string& cgi, int result) {
  std::lock_guard<std::mutex> g(m_);
  // Results queue up per CGI name, and each request of that exact name uses up one. After
  // scripting -1 for set_wifi.cgi, the first such request is refused and changes nothing; the
  // second is stored and answered with 0.
  setResults_[cgi].push_back(result);
}

void SimCamera::setSnapshot(std::vector<char> bytes) {
  std::lock_guard<std::mutex> g(m_);
  snapshot_ = std::move(bytes);
}

// Red rises from left to right and green from top to bottom, with blue fixed at 64, so a test can
// work out the colour of a pixel. At width 3 the reds are 0, 127 and 255; a picture one pixel wide
// or high uses 0 rather than dividing by zero.
std::vector<uint8_t> SimCamera::knownPicture(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
      p[0] = static_cast<uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
      p[1] = static_cast<uint8_t>(height > 1 ? y * 255 / (height - 1) : 0);
      p[2] = 64;
    }
  return rgb;
}

std::vector<char> SimCamera::snapshotJpeg(int width, int height) {
  std::vector<uint8_t> rgb = knownPicture(width, height);
  tjhandle h = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  std::vector<char> out;
  // Row pitch 0 tells TurboJPEG that the rows are packed. It allocates the buffer, which therefore
  // goes back through tjFree, and a failure leaves the result empty.
  if (h && tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &buf, &size, TJSAMP_420, 90, 0) == 0)
    out.assign(reinterpret_cast<char*>(buf), reinterpret_cast<char*>(buf) + size);
  if (buf) tjFree(buf);
  if (h) tjDestroy(h);
  return out;
}

void SimCamera::attach(MemoryTransport& t, bool relay) {
  // The callback holds a bare this, so the camera has to outlive its registration in the
  // transport.
  t.addDevice(cfg_.did, [this](std::shared_ptr<DeviceLink> l) { accept(std::move(l)); }, relay);
}

bool SimCamera::isCompressed() const { return sep2p::isCompressedType(cfg_.productType); }

// aefmt2 picks the code except on series L, which has 6 throughout. A value of 2 gives 12 on
// series X but 10 on the remaining types.
uint8_t SimCamera::audioCodecByte() const {
  if (sep2p::isSeriesL(cfg_.productType)) return 6;
  if (sep2p::isSeriesX(cfg_.productType)) return cfg_.aefmt2 == 0 ? 11 : cfg_.aefmt2 == 1 ? 10 : 12;
  return cfg_.aefmt2 == 0 ? 11 : 10;
}

// Runs entirely under m_, so a stop() either came before, and the link is refused, or comes after
// and finds the new threads in the list to join.
void SimCamera::accept(std::shared_ptr<DeviceLink> link) {
  std::lock_guard<std::mutex> g(m_);
  if (stopping_) {
    link->close();
    return;
  }
  // Closing the old link makes its three loops return. Their threads are joined by a later
  // accept() or by stop(), not here, so a new session need not wait for them.
  if (link_) link_->close();
  link_ = link;
  video_ = false;
  audio_ = false;
  playbackLeft_ = 0;
  {
    // What a stall held belonged to the session that ended.
    std::lock_guard<std::mutex> s(stallLock_);
    // stallLock_ is taken inside m_ here, so code that holds stallLock_ must not ask for m_.
    heldMedia_.clear();
    stallUntil_ = {};
    picturesHeldUntil_ = {};
  }
  ++sessions_;
  reapEndedSessions();
  SessionThreads st;
  // Counts the loops of this session that still run. It is shared with the threads, so it stays
  // valid whatever happens to the list entry.
  st.running = std::make_shared<std::atomic<int>>(3);
  running_ += 3;
  auto run = [this, running = st.running](auto loop) {
    return [this, running, loop] {
      loop();
      --*running;
      --running_;
    };
  };
  // Each loop keeps its own shared pointer to the link, so replacing link_ does not free one still
  // in use.
  st.threads.emplace_back(run([this, link] { commandLoop(link); }));
  st.threads.emplace_back(run([this, link] { mediaLoop(link); }));
  st.threads.emplace_back(run([this, link] { talkLoop(link); }));
  threads_.push_back(std::move(st));
}

void SimCamera::reapEndedSessions() {
  for (auto it = threads_.begin(); it != threads_.end();) {
    // Zero means that all three loops have returned and need m_ no more, so a join under the
    // caller's m_ does not wait on a thread that wants it. Sessions still winding down are left
    // for the next call.
    if (*it->running == 0) {
      for (auto& t : it->threads) t.join();  // finished: returns at once
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t SimCamera::threadsKept() {
  std::lock_guard<std::mutex> g(m_);
  size_t n = 0;
  for (const auto& st : threads_) n += st.threads.size();
  return n;
}

std::shared_ptr<DeviceLink> SimCamera::current() {
  std::lock_guard<std::mutex> g(m_);
  return link_;
}

void SimCamera::dropSession() {
  auto l = current();
  if (l) l->close();
}

// The thread list is swapped out under the lock and joined without it, because the loops take m_
// to finish their work. A second call finds an empty list and returns, which lets the destructor
// repeat it after a test has stopped the camera.
void SimCamera::stop() {
  std::vector<SessionThreads> ts;
  {
    std::lock_guard<std::mutex> g(m_);
    stopping_ = true;
    if (link_) link_->close();
    ts.swap(threads_);
  }
  cv_.notify_all();  // a held talk answer gives up
  for (auto& st : ts) {
    for (auto& t : st.threads) {
      if (t.joinable()) t.join();
    }
  }
}

void SimCamera::setPassword(const std::string& p) {
  std::lock_guard<std::mutex> g(m_);
  cfg_.password = p;
  settings_["user3_pwd"] = p;
}

std::vector<std::string> SimCamera::requests() {
  std::lock_guard<std::mutex> g(m_);
  return requests_;
}

// Matches by prefix, so a shortened name such as get_rec finds get_record.cgi and
// get_recfile_day.cgi alike, in the order received.
std::vector<std::string> SimCamera::requestsNamed(const std::string& cgi) {
  std::lock_guard<std::mutex> g(m_);
  std::vector<std::string> out;
  for (const auto& r : requests_)
    if (r.rfind("GET /" + cgi, 0) == 0) out.push_back(r);
  return out;
}

size_t SimCamera::requestCount() {
  std::lock_guard<std::mutex> g(m_);
  return requests_.size();
}

// Counts from the camera's creation, not from this call, so a request that already came satisfies
// it at once. To wait for a further one, pass the old count plus one. False means that the time
// ran out.
bool SimCamera::waitRequest(const std::string& cgi, size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> g(m_);
  return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
    size_t n = 0;
    for (const auto& r : requests_)
      if (r.rfind("GET /" + cgi, 0) == 0) ++n;
    return n >= count;
  });
}

std::vector<SimCamera::RawMessage> SimCamera::rawMessages() {
  std::lock_guard<std::mutex> g(m_);
  return raw_;
}

std::vector<uint16_t> SimCamera::requestVersions() {
  std::lock_guard<std::mutex> g(m_);
  return versions_;
}

std::vector<char> SimCamera::heardTalk() {
  std::lock_guard<std::mutex> g(m_);
  return heard_;
}

int SimCamera::talkPackets() {
  std::lock_guard<std::mutex> g(m_);
  return talkPackets_;
}

std::vector<std::vector<char>> SimCamera::talkHeads() {
  std::lock_guard<std::mutex> g(m_);
  return talkHeads_;
}

std::string SimCamera::setting(const std::string& key) {
  std::lock_guard<std::mutex> g(m_);
  // find() keeps the lookup from adding the key; one that was never set reads as empty text.
  auto it = settings_.find(key);
  return it == settings_.end() ? std::string() : it->second;
}

// ---- wire ----

void SimCamera::writeReply(uint16_t cmd, std::vector<char> payload, bool compress) {
  // Builds and sends one reply on channel 0: delay, compress, scramble, head, write. The one-shot
  // faults are read with exchange(false), so each spoils a single reply and the next is whole
  // again. Without a session the reply is dropped and armed faults stay for a later one.
  auto link = current();
  if (!link) return;
  int delay = faults_.replyDelayMs;
  // Waits before taking writeLock_, so a reply sent from another thread is not held up by this
  // one's delay.
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (compress && !payload.empty()) {
    if (faults_.garbageCompressed.exchange(false)) {
      payload.assign({'\x01', '\x02', '\x03', '\x04', '\x05', '\x06', '\x07', '\x08', '\x09'});
    } else {
      // 64 spare bytes allow for data that grows under compression. commandLoop() undoes these two
      // steps in the opposite order.
      std::vector<unsigned char> out(payload.size() + 64);
      int n = sep2p::compressPayload(reinterpret_cast<unsigned char*>(payload.data()),
                                     static_cast<int>(payload.size()), out.data(), static_cast<int>(out.size()));
      sep2p::scramblePayload(out.data(), n);
      payload.assign(out.begin(), out.begin() + n);
    }
  }
  // The length is the one after compression and has 16 bits, so a payload has to stay below 65536
  // bytes. The product type goes out as the version, the same field from which commandLoop() tells
  // whether a request is compressed.
  SE_CMD_HEAD h{sep2p::kStartCode, cmd, static_cast<uint16_t>(payload.size()), cfg_.productType};
  if (faults_.damagedHead.exchange(false)) h.startcode = 0x0B0B;
  std::vector<char> wire(sizeof h + payload.size());
  std::memcpy(wire.data(), &h, sizeof h);
  if (!payload.empty()) std::memcpy(wire.data() + sizeof h, payload.data(), payload.size());
  // Head and payload go out as one write under this lock, so replies from different threads do not
  // mix on the channel.
  std::lock_guard<std::mutex> g(writeLock_);
  // Sends half of the bytes and then closes: of a reply of 40 bytes the peer gets 20 and after
  // that the end of the session.
  if (faults_.dropMidReply.exchange(false)) {
    link->write(0, wire.data(), wire.size() / 2);
    link->close();
    return;
  }
  link->write(0, wire.data(), wire.size());
}

void SimCamera::reply(uint16_t cmd, const std::string& text) {
  std::string t = text;
  // Cut before compression, so the packet itself stays well formed and only its text ends early:
  // 30 characters become 10.
  if (faults_.truncatedReply.exchange(false)) t = t.substr(0, t.size() / 3);
  writeReply(cmd, std::vector<char>(t.begin(), t.end()), isCompressed());
}

void SimCamera::replyBytes(uint16_t cmd, const std::vector<char>& payload) {
  // 0x6015 carries the snapshot, which goes out as it is even on types that compress their other
  // replies.
  writeReply(cmd, payload, isCompressed() && cmd != 0x6015);
}

void SimCamera::sendRawReply(uint16_t cmd, const std::vector<char>& payload, bool compress) {
  writeReply(cmd, payload, compress);
}

void SimCamera::sendRawChannel(int channel, const std::vector<char>& bytes) {
  auto link = current();
  if (link) link->write(channel, bytes.data(), bytes.size());
}

void SimCamera::sendPassThrough(uint16_t code, const std::vector<char>& record) {
  // Sixteen bytes come first, with the code at offset 12 and the rest zero. The record starts at
  // offset 16, the same point from which commandLoop() keeps the data of a raw message.
  std::vector<char> p(16, 0);
  std::memcpy(p.data() + 12, &code, 2);
  p.insert(p.end(), record.begin(), record.end());
  replyBytes(0x7000, p);
}

void SimCamera::commandLoop(std::shared_ptr<DeviceLink> link) {
  std::vector<unsigned char> inflated(sep2p::kCompressBufferSize + 1);
  while (!link->closed()) {
    SE_CMD_HEAD h;
    if (!link->readExact(0, reinterpret_cast<char*>(&h), sizeof h)) break;
    std::vector<char> payload(h.len);
    if (h.len && !link->readExact(0, payload.data(), h.len)) break;
    {
      std::lock_guard<std::mutex> g(m_);
      // Noted before unpacking, so a payload that turns out unreadable still leaves its version
      // behind.
      versions_.push_back(h.version);
    }
    // The version in the request decides, not cfg_.productType, so each packet is unpacked the way
    // its sender marked it.
    if (sep2p::isCompressedType(h.version) && !payload.empty()) {
      sep2p::scramblePayload(reinterpret_cast<unsigned char*>(payload.data()), static_cast<int>(payload.size()));
      int n = sep2p::decompressPayload(reinterpret_cast<unsigned char*>(payload.data()),
                                       static_cast<int>(payload.size()), inflated.data(), sep2p::kCompressBufferSize);
      if (n < 0) continue;  // a camera drops what it cannot read
      payload.assign(inflated.begin(), inflated.begin() + n);
    }
    // Command 0 carries a text request. Every other one is kept as a raw message for the test and
    // gets no answer; a payload under 16 bytes is kept with empty data.
    if (h.cmd != 0) {
      RawMessage m{h.cmd, {}};
      if (payload.size() >= 16) m.data.assign(payload.begin() + 16, payload.end());
      std::lock_guard<std::mutex> g(m_);
      raw_.push_back(std::move(m));
      cv_.notify_all();
      continue;
    }
    std::string line(payload.begin(), payload.end());
    {
      std::lock_guard<std::mutex> g(m_);
      // Recorded before it is handled, while the notice to waiters comes after. A test woken by
      // that notice finds the effects of the request in place.
      requests_.push_back(line);
    }
    handle(line);
    cv_.notify_all();
  }
}

void SimCamera::sendVideoFrame(uint8_t frameType, const std::vector<char>& data, uint16_t millis, uint32_t sectime,
                               uint8_t playback) {
  auto link = current();
  if (!link) return;
  SE_AV_HEAD av;
  std::memset(&av, 0, sizeof av);
  av.type = frameType;
  av.millis = millis;
  av.sectime = sectime;
  av.len = static_cast<uint32_t>(data.size());
  av.playback = playback;
  // Playback frames sent this way carry 7 here, whereas sendStamped() puts the playback ID in the
  // same field.
  av.passthrough = playback ? 7 : 0;
  av.b24 = 1;
  av.b25 = 1;
  av.channel = static_cast<uint8_t>(videoChannel_.load());
  if (faults_.oversizedVideo.exchange(false)) {
    // Declares (and carries) a frame larger than any the SDK delivers.
    std::vector<char> big(sep2p::kMaxVideoFrame + 100, 'x');
    SE_AV_HEAD bigHead = av;
    bigHead.len = static_cast<uint32_t>(big.size());
    // Goes straight to the link, past a running stall, and the frame that was asked for still
    // follows it.
    link->write(1, &bigHead, sizeof bigHead);
    link->write(1, big.data(), big.size());
  }
  std::vector<char> wire(sizeof av + data.size());
  std::memcpy(wire.data(), &av, sizeof av);
  if (!data.empty()) std::memcpy(wire.data() + sizeof av, data.data(), data.size());
  writeMedia(*link, 1, wire, playback);
}

void SimCamera::sendAudioFrame(uint8_t codecByte, const std::vector<char>& data, uint16_t millis, uint32_t sectime) {
  auto link = current();
  if (!link) return;
  SE_AV_HEAD av;
  std::memset(&av, 0, sizeof av);
  av.type = codecByte;
  av.millis = millis;
  av.sectime = sectime;
  av.len = static_cast<uint32_t>(data.size());
  if (faults_.oversizedAudio.exchange(false)) {
    std::vector<char> big(sep2p::kMaxAudioFrame + 1, 'a');
    SE_AV_HEAD bigHead = av;
    bigHead.len = static_cast<uint32_t>(big.size());
    link->write(2, &bigHead, sizeof bigHead);
    link->write(2, big.data(), big.size());
  }
  std::vector<char> wire(sizeof av + data.size());
  std::memcpy(wire.data(), &av, sizeof av);
  if (!data.empty()) std::memcpy(wire.data() + sizeof av, data.data(), data.size());
  writeMedia(*link, 2, wire, 0);
}

void SimCamera::setLiveChannels(std::vector<int> channels) {
  std::lock_guard<std::mutex> g(liveChannelsLock_);
  liveChannels_ = std::move(channels);
}

void SimCamera::writeMedia(DeviceLink& link, int sessionChannel, std::vector<char>& wire, uint8_t playback) {
  std::vector<int> channels;
  // Only live media is copied to several channels; playback keeps the channel in its head. The
  // list is copied out so that its lock is free again before the writes.
  if (playback == 0) {
    std::lock_guard<std::mutex> g(liveChannelsLock_);
    channels = liveChannels_;
  }
  if (channels.empty()) {
    deliverMedia(link, sessionChannel, wire);
    return;
  }
  for (int c : channels) {
    // The channel byte is changed in place, so one buffer serves all the copies: with channels 0
    // and 2 the frame goes out twice. A frame that is held back is copied into the queue, so the
    // next change does not reach it.
    wire[offsetof(SE_AV_HEAD, channel)] = static_cast<char>(c);
    deliverMedia(link, sessionChannel, wire);
  }
}

void SimCamera::stallSending(int ms, bool soundOnly) {
  std::lock_guard<std::mutex> g(stallLock_);
  // A new call replaces the time set before, so a stall of 0 ms ends a running one. What was held
  // then goes out with the next frame or the next round of mediaLoop().
  stallUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  stallSoundOnly_ = soundOnly;
}

bool SimCamera::holdsLocked(int sessionChannel, std::chrono::steady_clock::time_point now) const {
  // A stall covers pictures and sound unless it is for sound only, which is channel 2. A late
  // playback key frame holds back channel 1 alone.
  if (now < stallUntil_ && (!stallSoundOnly_ || sessionChannel == 2)) return true;
  return sessionChannel == 1 && now < picturesHeldUntil_;
}

void SimCamera::deliverMedia(DeviceLink& link, int sessionChannel, const std::vector<char>& wire) {
  // The lock is kept through the write, so nothing slips in between the held media and the frame
  // at hand. Under a sound-only stall channel 2 queues here while channel 1 still gets through.
  std::lock_guard<std::mutex> g(stallLock_);
  if (holdsLocked(sessionChannel, std::chrono::steady_clock::now())) {
    heldMedia_.emplace_back(sessionChannel, wire);
    return;
  }
  sendHeldMediaLocked(link);
  ++mediaWritten_;
  link.write(sessionChannel, wire.data(), wire.size());
}

void SimCamera::sendHeldMediaLocked(DeviceLink& link) {
  if (heldMedia_.empty()) return;
  // What is no longer held goes out in the order made; a channel still held keeps its own.
  const auto now = std::chrono::steady_clock::now();
  // One reading of the clock judges the whole list, and entries that stay behind keep their order
  // in the new one.
  std::vector<std::pair<int, std::vector<char>>> kept;
  for (auto& [channel, bytes] : heldMedia_) {
    if (holdsLocked(channel, now)) {
      kept.emplace_back(channel, std::move(bytes));
      continue;
    }
    ++mediaWritten_;
    link.write(channel, bytes.data(), bytes.size());
  }
  heldMedia_ = std::move(kept);
}

void SimCamera::setVideoFrames(std::vector<MediaFrame> frames) {
  std::lock_guard<std::mutex> g(mediaLock_);
  videoFrames_ = std::move(frames);
}

std::vector<char> SimCamera::h264Frame(bool key, int bytes, int seq) {
  // At least 8 bytes, so that the start code and the NAL byte fit: 0x65 marks an IDR slice, 0x41 a
  // non-IDR one. The filler rises by 31 modulo 128, so two zeros never follow each other and no
  // second start code appears. With seq 0, byte 5 is 155 & 127 = 27.
  std::vector<char> f(static_cast<size_t>(std::max(bytes, 8)));
  const char start[] = {0, 0, 0, 1, static_cast<char>(key ? 0x65 : 0x41)};
  std::memcpy(f.data(), start, 5);
  for (size_t i = 5; i < f.size(); ++i) f[i] = static_cast<char>((i * 31 + static_cast<size_t>(seq)) & 0x7F);
  return f;
}

std::vector<char> SimCamera::jpegFrame(int bytes, int seq) {
  // Only the JPEG start and end markers are real. The filler stays below 0x80, so no 0xFF between
  // them can look like a marker, and seq shifts it from frame to frame.
  std::vector<char> f(static_cast<size_t>(std::max(bytes, 8)));
  f[0] = '\xFF';
  f[1] = '\xD8';
  for (size_t i = 2; i + 2 < f.size(); ++i) f[i] = static_cast<char>((i + static_cast<size_t>(seq)) & 0x7F);
  f[f.size() - 2] = '\xFF';
  f[f.size() - 1] = '\xD9';
  return f;
}

void SimCamera::setAudioFrames(std::vector<std::vector<char>> frames) {
  std::lock_guard<std::mutex> g(mediaLock_);
  audioFrames_ = std::move(frames);
}

void SimCamera::setStamping(const Stamping& st) {
  std::lock_guard<std::mutex> g(mediaLock_);
  stamping_ = st;
  // From here on the live frames given by setVideoFrames() go through sendStamped(). Before the
  // first call they are stamped with their number times the frame period.
  stampingSet_ = true;
}

void SimCamera::setRecordDays(const std::string& chday) {
  std::lock_guard<std::mutex> g(m_);
  recordDays_ = chday;
  // The flag, not the text, tells that days were set, so even an empty text outranks the card in
  // get_recfile_day.cgi.
  recordDaysSet_ = true;
}

void SimCamera::setCard(Card card) {
  std::lock_guard<std::mutex> g(m_);
  card_ = std::move(card);
  hasCard_ = true;
}

void SimCamera::setFilePageSize(int entries) {
  std::lock_guard<std::mutex> g(m_);
  // Kept at 1 or more because replyCardFiles() steps by this number and would not move on with 0.
  filePageSize_ = std::max(1, entries);
}

namespace {

// Type 3 asks for files of all types; other numbers have to match exactly.
bool ofType(const SimCamera::RecordFile& f, int recordType) { return recordType == 3 || f.type == recordType; }

// Takes the month as YYYYMM. 202402 gives 29 and 202302 gives 28; 190002 gives 28 too, as a
// century is a leap year only when 400 divides it. A month outside 1 to 12 counts as 31 days.
int daysInMonth(int yearMonth) {
  const int year = yearMonth / 100, month = yearMonth % 100;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string SimCamera::cardDays(int yearMonth, int recordType) {
  std::lock_guard<std::mutex> g(m_);
  auto month = card_.find(yearMonth);
  if (month == card_.end()) return "";
  // One flag per day, day 1 first: in 202402 a file on day 3 sets the third of 29 characters. A
  // month without a matching file gives the empty text, not a row of zeros.
  std::string flags(static_cast<size_t>(daysInMonth(yearMonth)), '0');
  bool any = false;
  for (const auto& [day, files] : month->second) {
    if (day < 1 || day > static_cast<int>(flags.size())) continue;
    if (std::any_of(files.begin(), files.end(), [&](const RecordFile& f) { return ofType(f, recordType); })) {
      flags[static_cast<size_t>(day - 1)] = '1';
      any = true;
    }
  }
  return any ? flags : "";
}

// Splits the matching files of a day into pages and sends one reply for each. Five files with a
// page size of 2 go out as 0 to 1, 2 to 3 and 4 to 4, and every page names the total of 5.
void SimCamera::replyCardFiles(int yearMonthDay, int recordType, int begin, int end) {
  std::vector<RecordFile> files;
  int pageSize = 1;
  {
    // The files are copied out in this block because the replies below take m_ again.
    std::lock_guard<std::mutex> g(m_);
    pageSize = filePageSize_;
    auto month = card_.find(yearMonthDay / 100);
    if (month != card_.end()) {
      auto day = month->second.find(yearMonthDay % 100);
      if (day != month->second.end())
        for (const auto& f : day->second)
          if (ofType(f, recordType)) files.push_back(f);
    }
  }
  const int total = static_cast<int>(files.size());
  int from = 0, to = total - 1;
  // 0 and 0 ask for the whole day. Otherwise both numbers count from 0, the end is included, and
  // the range is cut to what exists: 3 to 9 out of five files becomes 3 to 4.
  if (begin != 0 || end != 0) {
    from = std::max(0, begin);
    to = std::min(to, end);
  }
  // An empty day, or a range that starts past the last file, still gets one reply, with no entries
  // but the true total.
  if (total == 0 || from > to) {
    RecordFileList none;
    none.total = total;
    replyFilePage(none);
    return;
  }
  for (int first = from; first <= to; first += pageSize) {
    RecordFileList page;
    page.total = total;
    page.begin = first;
    page.end = std::min(to, first + pageSize - 1);
    page.files.assign(files.begin() + page.begin, files.begin() + page.end + 1);
    replyFilePage(page);
  }
}

void SimCamera::replyFilePage(const RecordFileList& list) {
  MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP head;
  std::memset(&head, 0, sizeof head);
  head.nResult = list.result;
  head.nFileTotalCount = list.total;
  head.nBeginNoOfThisTime = list.begin;
  head.nEndNoOfThisTime = list.end;
  std::vector<char> b(sizeof head + list.files.size() * sizeof(SEP2P_RESULT_REC_FILE_INFO));
  std::memcpy(b.data(), &head, sizeof head);
  for (size_t i = 0; i < list.files.size(); ++i) {
    SEP2P_RESULT_REC_FILE_INFO e;
    // Zeroed first, so that texts shorter than their fields are filled up with zeros and padding
    // does not carry stray bytes.
    std::memset(&e, 0, sizeof e);
    const auto& f = list.files[i];
    std::memcpy(e.chStartTime, f.start.data(), std::min(f.start.size(), sizeof e.chStartTime));
    std::memcpy(e.chEndTime, f.end.data(), std::min(f.end.size(), sizeof e.chEndTime));
    std::memcpy(e.chFilePath, f.path.data(), std::min(f.path.size(), sizeof e.chFilePath));
    e.nRecType = static_cast<uint8_t>(f.type);
    e.nTimeLen = f.lengthSec;
    e.nFileSize = f.sizeKB;
    std::memcpy(b.data() + sizeof head + i * sizeof e, &e, sizeof e);
  }
  replyBytes(0x1A9, b);
}

void SimCamera::setRecordFiles(const RecordFileList& list) {
  std::lock_guard<std::mutex> g(m_);
  recordFiles_ = list;
  // A list set here is sent as it stands, whichever day is asked for, and comes before the card.
  hasRecordFiles_ = true;
}

// mediaLoop() calls this with mediaLock_ held, which also guards the wall clock used here.
// current() takes m_ for a moment, so the order is mediaLock_ before m_, and nobody may ask for
// mediaLock_ while holding m_.
void SimCamera::sendStamped(const Stamping& st, bool video, int index, uint8_t typeOrCodec,
                            const std::vector<char>& data, uint8_t playback, uint32_t playbackId) {
  auto link = current();
  if (!link) return;
  SE_AV_HEAD av;
  std::memset(&av, 0, sizeof av);
  av.type = typeOrCodec;
  av.len = static_cast<uint32_t>(data.size());
  av.playback = playback;
  av.passthrough = playbackId;
  av.b24 = 1;
  av.b25 = 1;
  av.channel = static_cast<uint8_t>(videoChannel_.load());
  // The counter has 32 bits and wraps. A base of 4294967200 with a step of 40 gives 4294967280 for
  // frame 2 and 24 for frame 3.
  const uint32_t sequence = st.base + static_cast<uint32_t>(index) * st.stepMs;
  const int64_t wallMs = wallClock_ ? wallClock_()
                                    : std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count();
  // The cases are tried in this order, so the one chosen frame gets plain wall-clock seconds even
  // when the phone clock is on for the others.
  if (video && index == st.videoInSecondsFrame) {
    av.sectime = static_cast<uint32_t>(wallMs / 1000);
  } else if (video && st.videoPhoneClock) {
    av.sectime = sequence / 1000;
    // Runs from 1 to 999 and never gives 0, the value that the plain counter case leaves here:
    // index 998 gives 999 and index 999 gives 1 again.
    av.millis = static_cast<uint16_t>(1 + index % 999);
  } else if (!video && st.audioCameraClock) {
    const int64_t t = wallMs + st.cameraClockOffsetMs;
    av.sectime = static_cast<uint32_t>(t / 1000);
    // A time on a whole second is stamped as 1 ms, again to stay off 0: 5000 becomes 5 s and 1 ms,
    // while 5250 becomes 5 s and 250 ms.
    av.millis = static_cast<uint16_t>(t % 1000 == 0 ? 1 : t % 1000);
  } else {
    // The plain form has the whole counter in sectime and millis at 0.
    av.sectime = sequence;
  }
  std::vector<char> wire(sizeof av + data.size());
  std::memcpy(wire.data(), &av, sizeof av);
  if (!data.empty()) std::memcpy(wire.data() + sizeof av, data.data(), data.size());
  writeMedia(*link, video ? 1 : 2, wire, playback);
}

// Stored without a lock, so it has to be set before a session starts its media thread.
void SimCamera::setPacer(std::function<void(int ms)> pace) { pacer_ = std::move(pace); }

void SimCamera::setWallClock(std::function<int64_t()> wallMs) {
  std::lock_guard<std::mutex> g(mediaLock_);
  wallClock_ = std::move(wallMs);
}

void SimCamera::pace(int ms) {
  // A pacer gets every wait, those of 0 ms included, and decides itself how time passes. Without
  // one, only a positive wait sleeps.
  if (pacer_) {
    pacer_(ms);
  } else if (ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

// Each round sends what is due from playback, then live video and sound, and then waits one frame
// period, or 5 ms when there was nothing to send. The stream flags are read afresh in each round,
// so a request takes effect without restarting the thread. Frames given by the test come before
// made-up ones, and mediaLock_ keeps the setters out while one of them is in use.
void SimCamera::mediaLoop(std::shared_ptr<DeviceLink> link) {
  int seq = 0;
  // Live video frames held back behind a late key frame (under mediaLock_), and how long
  // until they go out.
  struct Late {
    int n;
    uint8_t type;
    std::vector<char> data;
  };
  std::vector<Late> late;
  int64_t lateLeftMs = 0;
  auto sendLive = [&](int n, uint8_t type, const std::vector<char>& data) {
    if (stampingSet_)
      sendStamped(stamping_, true, n, type, data, 0, 0);
    else
      sendVideoFrame(type, data, 0, static_cast<uint32_t>(n) * static_cast<uint32_t>(cfg_.framePeriodMs));
  };
  auto sendLate = [&] {
    for (const Late& f : late) {
      sendLive(f.n, f.type, f.data);
      ++videoSent_;
    }
    late.clear();
  };
  while (!link->closed()) {
    {
      // A stall that ended while nothing was made goes out now.
      std::lock_guard<std::mutex> g(stallLock_);
      sendHeldMediaLocked(*link);
    }
    bool busy = false;
    // playbackFrom_ holds steady-clock ticks, set 50 ms ahead by the start request, so both sides
    // of the comparison are in the same unit.
    if (playbackLeft_ > 0 && std::chrono::steady_clock::now().time_since_epoch().count() >= playbackFrom_) {
      std::lock_guard<std::mutex> g(mediaLock_);
      const uint32_t id = playbackId_;
      if (oldIdLeft_ > 0) {
        // Frames of the file played before, still under way.
        --oldIdLeft_;
        // Goes out under the ID before the current one and leaves playbackSeq_ alone, so the new
        // file still begins at its frame 0.
        sendStamped(stamping_, true, 0, 0, h264Frame(true, 500, seq), 1, id - 1);
      } else {
        const int n = playbackSeq_++;
        const int left = --playbackLeft_;
        std::vector<char> frame;
        bool key;
        if (videoFrames_.empty()) {
          // With keyFrameEvery at 10, frames 0, 10 and 20 are key frames.
          key = n % cfg_.keyFrameEvery == 0;
          frame = h264Frame(key, 500, n);
        } else {
          const auto& f = videoFrames_[static_cast<size_t>(n) % videoFrames_.size()];
          key = f.key;
          frame = f.data;
        }
        int keyDelay = 0;
        // The delay is used up once, by a key frame that opens a file. The hold has to be in place
        // before the send below, so that the key frame itself is held and the pictures after it
        // queue behind it; sound on channel 2 goes on.
        if (n == 0 && key && (keyDelay = playbackKeyDelayMs_.exchange(0)) > 0) {
          std::lock_guard<std::mutex> s(stallLock_);
          picturesHeldUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(keyDelay);
        }
        sendStamped(stamping_, true, n, key ? 0 : 1, frame, 1, id);
        if (!audioFrames_.empty())
          sendStamped(stamping_, false, n, audioCodecByte(), audioFrames_[static_cast<size_t>(n) % audioFrames_.size()],
                      1, id);
        // An empty frame numbered one higher ends the file: a playback of 3 frames sends 0, 1 and
        // 2 and then an empty number 3.
        if (left == 0) sendStamped(stamping_, true, n + 1, 0, {}, 1, id);
      }
      busy = true;
    }
    std::vector<MediaFrame> real;
    bool realAudio = false;
    {
      std::lock_guard<std::mutex> g(mediaLock_);
      // A stream that was stopped takes its waiting frames with it, so they do not turn up in the
      // next one.
      if (!video_) late.clear();
      // Covers a wait that ends exactly on a period. A delay of 80 ms with a period of 40 ms is
      // used up after two rounds, and the frames go out at the start of the third.
      if (!late.empty() && lateLeftMs <= 0) sendLate();
      if (video_ && !videoFrames_.empty()) {
        int n = videoSeq_++;
        real.push_back(videoFrames_[static_cast<size_t>(n) % videoFrames_.size()]);
        // Series L has type 3 for each frame; the others mark key frames with 0 and the rest with
        // 1.
        uint8_t type = sep2p::isSeriesL(cfg_.productType) ? 3 : (real.back().key ? 0 : 1);
        int delay = 0;
        // A key frame starts a delay only when none is running. From then on each new frame joins
        // the queue, key frame or not, so the order made is the order sent.
        if (late.empty() && real.back().key && (delay = nextKeyDelayMs_.exchange(0)) > 0) lateLeftMs = delay;
        if (!late.empty() || delay > 0) {
          late.push_back({n, type, real.back().data});
        } else {
          sendLive(n, type, real.back().data);
          ++videoSent_;
        }
        if (audio_ && !audioFrames_.empty()) {
          realAudio = true;
          const auto& a = audioFrames_[static_cast<size_t>(n) % audioFrames_.size()];
          Stamping st = stamping_;
          // Sound takes the picture's number n, and without stamping from the test it also takes
          // the frame period as its step, the same step sendLive() uses for pictures.
          if (!stampingSet_) st.stepMs = static_cast<uint32_t>(cfg_.framePeriodMs);
          sendStamped(st, false, n, audioCodecByte(), a, 0, 0);
        }
      }
    }
    if (!real.empty()) {
      busy = true;
    } else if (video_) {
      // No frames were given, so made-up ones go out, stamped 1000 + seq. seq counts idle rounds
      // too, so the first stamp depends on how long the session has been open.
      if (sep2p::isSeriesL(cfg_.productType))
        sendVideoFrame(3, jpegFrame(cfg_.videoFrameBytes, seq), 0, static_cast<uint32_t>(1000 + seq));
      else
        sendVideoFrame(seq % cfg_.keyFrameEvery == 0 ? 0 : 1,
                       h264Frame(seq % cfg_.keyFrameEvery == 0, cfg_.videoFrameBytes, seq), 0,
                       static_cast<uint32_t>(1000 + seq));
      busy = true;
    }
    // Made-up sound is left out in a round that already sent the test's own sound.
    if (audio_ && syntheticAudio_ && !realAudio) {
      sendAudioFrame(audioCodecByte(), std::vector<char>(static_cast<size_t>(cfg_.audioFrameBytes), 'a'), 0,
                     static_cast<uint32_t>(1000 + seq));
      busy = true;
    }
    ++seq;
    int period = busy ? cfg_.framePeriodMs : 5;
    // With a delay of 100 ms and a period of 40 ms, frames 0, 1 and 2 queue up while the time left
    // falls from 100 to 60 to 20. As 20 is below 40, the third round waits 20 ms, sends all three
    // and then waits the other 20 ms, so the pace of the rounds stays the same.
    if (!late.empty() && lateLeftMs < period) {
      // The late frames go out within this period.
      pace(static_cast<int>(lateLeftMs));
      {
        // The lock is free during both waits, and video_ is read again because the stream may have
        // been stopped in the meantime.
        std::lock_guard<std::mutex> g(mediaLock_);
        if (video_) sendLate();
        late.clear();
      }
      pace(period - static_cast<int>(lateLeftMs));
      lateLeftMs = 0;
    } else {
      lateLeftMs -= period;
      pace(period);
    }
  }
}

void SimCamera::talkLoop(std::shared_ptr<DeviceLink> link) {
  while (!link->closed()) {
    SE_AV_HEAD av;
    if (!link->readExact(3, reinterpret_cast<char*>(&av), sizeof av)) break;
    if (av.len > 4096) break;  // not a talk packet: a camera drops the stream
    std::vector<char> data(av.len);
    if (av.len && !link->readExact(3, data.data(), av.len)) break;
    // Reached only when the whole packet has arrived, so one cut off by the end of the session
    // leaves no trace. Sound, head and count change together under the lock.
    std::lock_guard<std::mutex> g(m_);
    heard_.insert(heard_.end(), data.begin(), data.end());
    talkHeads_.emplace_back(reinterpret_cast<char*>(&av), reinterpret_cast<char*>(&av) + sizeof av);
    ++talkPackets_;
  }
}

void SimCamera::raiseAlarm(uint32_t type, const std::vector<char>& extra) {
  auto link = current();
  if (!link) return;
  std::vector<char> p(4);
  std::memcpy(p.data(), &type, 4);
  p.insert(p.end(), extra.begin(), extra.end());
  // An alarm goes out on channel 5 as command 0: four bytes of type, then the extra ones. It does
  // not pass through writeReply(), so it is not compressed and the reply faults leave it alone.
  SE_CMD_HEAD h{sep2p::kStartCode, 0, static_cast<uint16_t>(p.size()), cfg_.productType};
  std::vector<char> wire(sizeof h + p.size());
  std::memcpy(wire.data(), &h, sizeof h);
  std::memcpy(wire.data() + sizeof h, p.data(), p.size());
  link->write(5, wire.data(), wire.size());
}

// ---- replies ----

namespace {
// Replies are lines of script text: kv gives var a=1; and kq the same with the value in double
// quotes.
std::string kv(const std::string& k, const std::string& v) { return "var " + k + "=" + v + ";\r\n"; }
std::string kq(const std::string& k, const std::string& v) { return "var " + k + "=\"" + v + "\";\r\n"; }
}  // namespace

std::string SimCamera::cameraParamsText() {
  std::lock_guard<std::mutex> g(m_);
  // Subscripting adds a missing key with an empty text, so an unset value shows as nothing after
  // the equals sign. It also means that building the text can change the map, which needs the
  // lock.
  auto& s = settings_;
  return kv("resolution", s["resolution"]) + kv("vbright", s["vbright"]) + kv("vcontrast", s["vcontrast"]) +
         kv("vhue", s["vhue"]) + kv("vsaturation", s["vsaturation"]) + kv("OSDEnable", s["OSDEnable"]) +
         kv("mode", s["mode"]) + kv("flip", s["flip"]) + kv("irled", s["irled"]);
}

std::string SimCamera::getParamsText() {
  std::lock_guard<std::mutex> g(m_);
  auto& s = settings_;
  std::string t;
  t += kv("wifi_enable", s["wifi_enable"]) + kq("wifi_ssid", s["wifi_ssid"]) + kv("wifi_mode", s["wifi_mode"]) +
       kv("wifi_authtype", s["wifi_authtype"]) + kv("wifi_encrypt", s["wifi_encrypt"]) +
       kv("wifi_keyformat", s["wifi_keyformat"]) + kv("wifi_defkey", s["wifi_defkey"]);
  for (int i = 1; i <= 4; ++i) t += kq("wifi_key" + std::to_string(i), s["wifi_key" + std::to_string(i)]);
  for (int i = 1; i <= 4; ++i)
    t += kv("wifi_key" + std::to_string(i) + "_bits", s["wifi_key" + std::to_string(i) + "_bits"]);
  t += kq("wifi_wpa_psk", s["wifi_wpa_psk"]);
  for (int i = 1; i <= 3; ++i) {
    t += kq("user" + std::to_string(i) + "_name", s["user" + std::to_string(i) + "_name"]);
    t += kq("user" + std::to_string(i) + "_pwd", s["user" + std::to_string(i) + "_pwd"]);
  }
  // A fixed value, whichever account has logged in.
  t += kv("cur_uroleid", "2");
  t += kq("ftp_svr", s["ftp_svr"]) + kq("ftp_user", s["ftp_user"]) + kq("ftp_pwd", s["ftp_pwd"]) +
       kq("ftp_dir", s["ftp_dir"]) + kv("ftp_port", s["ftp_port"]) + kv("ftp_mode", s["ftp_mode"]) +
       kv("ftp_upload_interval", s["ftp_upload_interval"]);
  t += kq("mail_svr", s["mail_svr"]) + kq("mail_user", s["mail_user"]) + kq("mail_pwd", s["mail_pwd"]) +
       kq("mail_sender", s["mail_sender"]);
  for (int i = 1; i <= 4; ++i) t += kq("mail_receiver" + std::to_string(i), s["mail_receiver" + std::to_string(i)]);
  t += kq("subject", s["subject"]) + kv("mail_port", s["mail_port"]) + kv("mailssl", s["mailssl"]) +
       kq("text", s["text"]);
  t += kv("now", s["now"]) + kv("tz", s["tz"]) + kv("ntp_enable", s["ntp_enable"]) + kq("ntp_svr", s["ntp_svr"]) +
       kv("tz_index", s["tz_index"]);
  for (const char* k : {"alarm_motion_armed", "alarm_motion_sensitivity", "alarm_input_armed", "alarm_ioin_level",
                        "alarm_iolinkage", "alarm_ioout_level", "alarm_presetsit", "alarm_mail", "alarm_snapshot",
                        "alarm_record", "alarm_ftpsnapshot", "alarm_ftprecord", "alarm_upload_interval",
                        "alarm_schedule_enable"})
    t += kv(k, s[k]);
  // Writes 7 times 3 lines, from alarm_schedule_sun_0 to alarm_schedule_sat_2.
  for (auto d : kDays)
    for (int k = 0; k < 3; ++k) {
      std::string key = std::string("alarm_schedule_") + d + "_" + std::to_string(k);
      t += kv(key, s[key]);
    }
  t += kv("aalarm", s["aalarm"]) + kv("time_ioout", s["time_ioout"]) + kv("spk_alarm", s["spk_alarm"]) +
       kv("time_spk", s["time_spk"]) + kq("md_name", s["md_name"]);
  for (int a = 0; a < 4; ++a) t += kv("md" + std::to_string(a), s["md" + std::to_string(a)]);
  for (const char* k : {"trig_type", "is_atemp", "is_ahumi", "temp_min", "temp_max", "humi_min", "humi_max"})
    t += kv(k, s[k]);
  return t;
}

// Runs on the session's command thread, so requests are dealt with one after another and a slow
// answer delays the next. Branches copy what they need under m_ and reply once it is released,
// since writing a reply takes m_ again. A name without a branch gets no reply, though the caller
// has already recorded it.
void SimCamera::handle(const std::string& line) {
  std::string name;
  Params p;
  parseRequest(line, name, p);
  const std::string ok = kv("result", "0");
  uint16_t type = cfg_.productType;
  // A set request's scripted answer; a refused one changes nothing.
  int setResult = 0;
  {
    std::lock_guard<std::mutex> g(m_);
    auto it = setResults_.find(name);
    if (it != setResults_.end() && !it->second.empty()) {
      // Used up here, before the branches, so a request consumes its scripted result even when its
      // branch does not look at it.
      setResult = it->second.front();
      it->second.erase(it->second.begin());
    }
  }
  const std::string setAnswer =
      setResult == kAnswerWithoutResult ? std::string("\r\n") : kv("result", std::to_string(setResult));
  auto store = [&](const std::vector<std::pair<std::string, std::string>>& map) {
    // Only parameters present in the request are stored: one left out keeps its old setting, while
    // one sent empty clears it.
    if (setResult != 0) return;
    std::lock_guard<std::mutex> g(m_);
    for (const auto& [from, to] : map)
      if (hasParam(p, from)) settings_[to] = param(p, from);
  };

  if (name == "check_user.cgi") {
    if (!hasParam(p, "loginuse")) {
      reply(0x60A0, kv("result", "-1"));  // a camera refuses the bare probe
      return;
    }
    std::string user, pwd, visitor, visitorPwd;
    {
      std::lock_guard<std::mutex> g(m_);
      user = cfg_.user;
      pwd = cfg_.password;
      visitor = settings_["user1_name"];
      visitorPwd = settings_["user1_pwd"];
    }
    // The administrator's account, or the visitor's.
    const bool admin = param(p, "loginuse") == user && param(p, "loginpas") == pwd;
    // An empty visitor name switches that account off. Otherwise a login with an empty name and
    // password would match when both settings are blank.
    const bool guest = !visitor.empty() && param(p, "loginuse") == visitor && param(p, "loginpas") == visitorPwd;
    if (!admin && !guest) {
      reply(0x60A0, kv("result", "-1"));
      return;
    }
    // Checked after the credentials, so a wrong password is refused with -1 even when the camera
    // is full.
    if (cfg_.tooManyUsers) {
      reply(0x6102, kv("exceed_max_user", "4"));
      return;
    }
    std::string dev = "var ic=gm8136;\r\n" + kv("reso", cfg_.reso) + kv("dev_type", std::to_string(cfg_.devType)) +
                      kv("max_chn", std::to_string(cfg_.maxChannel)) + kv("ex", std::to_string(cfg_.exFlag));
    // The device description goes first, so a client has it by the time the login result arrives.
    reply(0x6103, dev);
    reply(0x60A0, ok + kv("aefmt0", std::to_string(cfg_.aefmt0)) + kv("aefmt1", std::to_string(cfg_.aefmt1)) +
                      kv("aefmt2", std::to_string(cfg_.aefmt2)));
  } else if (name == "snapshot.cgi") {
    std::vector<char> picture;
    {
      std::lock_guard<std::mutex> g(m_);
      // Made on first use and kept, so later requests get the same bytes until setSnapshot()
      // replaces them.
      if (snapshot_.empty()) snapshot_ = snapshotJpeg();
      picture = snapshot_;
    }
    replyBytes(0x6015, picture);
  } else if (name == "livestream.cgi") {
    // An NVR sends the child camera's channel in every frame.
    videoChannel_ = std::atoi(param(p, "chn", "0").c_str());
    // Numbering restarts only when the stream goes from off to on, so a repeated start just keeps
    // counting. The first start begins at 0 and later ones at laterStreamsStartAt_. This has to
    // come before video_ is set, as the media thread may take a number right after that.
    if (param(p, "streamid") == "10" && !video_) {
      videoSeq_ = videoStreamStarts_++ == 0 ? 0 : laterStreamsStartAt_.load();
      videoSent_ = 0;
    }
    video_ = param(p, "streamid") == "10";
  } else if (name == "audiostream.cgi") {
    audio_ = param(p, "streamid") == "1";
  } else if (name == "talk.cgi") {
    if (param(p, "streamid") != "16") {
      if (const int delay = talkAnswerDelayMs_.load(); delay > 0) {
        std::unique_lock<std::mutex> g(m_);
        // m_ is released during the wait and stop() ends it early. Until it is over, the later
        // commands of this session stay unread.
        cv_.wait_for(g, std::chrono::milliseconds(delay), [&] { return stopping_.load(); });
      }
      reply(0x6100, kv("result", std::to_string(talkResult_.load())));
    }
  } else if (name == "get_camera_params.cgi") {
    reply(0x6003, cameraParamsText());
  } else if (name == "camera_control.cgi") {
    int prm = std::atoi(param(p, "param").c_str());
    std::string v = param(p, "value");
    static const std::map<int, std::string> keys = {{0, "resolution"}, {1, "vbright"}, {2, "vcontrast"},
                                                    {3, "mode"},       {5, "flip"},    {8, "vsaturation"},
                                                    {9, "vhue"},       {10, "OSDEnable"}, {14, "irled"}};
    if (setResult == 0) {
      std::lock_guard<std::mutex> g(m_);
      // The request's 1 is stored as 60 and anything else as 50, the form in which
      // get_camera_params.cgi gives it back.
      if (prm == 3) v = v == "1" ? "60" : "50";
      // The 'L' cameras take the IR LED switch inverted.
      if (prm == 14 && sep2p::isSeriesL(type)) v = v == "1" ? "0" : "1";
      auto it = keys.find(prm);
      if (it != keys.end()) settings_[it->second] = v;
      // 15 has no entry in keys: it puts fixed values into brightness and contrast and ignores the
      // value sent.
      if (prm == 15) {
        settings_["vbright"] = "128";
        settings_["vcontrast"] = sep2p::isSeriesM(type) ? "4" : "128";
      }
    }
    reply(0x6012, setAnswer);
  } else if (name == "decoder_control.cgi") {
    {
      std::lock_guard<std::mutex> g(m_);
      // Kept as a setting so that a test can read the last command through setting().
      settings_["ptz_command"] = param(p, "command");
    }
    reply(0x6019, ok);
  } else if (name == "get_params.cgi") {
    reply(0x6002, getParamsText());
  } else if (name == "set_wifi.cgi") {
    // On the left is the name in the request, on the right the setting it is stored under.
    store({{"enable", "wifi_enable"}, {"ssid", "wifi_ssid"}, {"encrypt", "wifi_encrypt"}, {"defkey", "wifi_defkey"},
           {"key1", "wifi_key1"}, {"key2", "wifi_key2"}, {"key3", "wifi_key3"}, {"key4", "wifi_key4"},
           {"authtype", "wifi_authtype"}, {"keyformat", "wifi_keyformat"}, {"key1_bits", "wifi_key1_bits"},
           {"key2_bits", "wifi_key2_bits"}, {"key3_bits", "wifi_key3_bits"}, {"key4_bits", "wifi_key4_bits"},
           {"mode", "wifi_mode"}, {"wpa_psk", "wifi_wpa_psk"}, {"channel", "wifi_channel"}});
    reply(0x6011, setAnswer);
  } else if (name == "wifi_scan.cgi") {
    std::vector<WifiNetwork> scan;
    {
      std::lock_guard<std::mutex> g(m_);
      scan = wifiScan_;
    }
    std::string t = kv("ap_number", std::to_string(scan.size()));
    for (size_t i = 0; i < scan.size(); ++i) {
      const WifiNetwork& w = scan[i];
      std::string n = std::to_string(i);
      // This line has a space before the equals sign, which kq would leave out.
      t += "var ap_ssid[" + n + "] =\"" + w.ssid + "\";\r\n" + kq("ap_mac[" + n + "]", w.mac) +
           kv("ap_security[" + n + "]", std::to_string(w.security)) + kq("ap_dbm0[" + n + "]", w.dbm0) +
           kq("ap_dbm1[" + n + "]", w.dbm1) + kv("ap_mode[" + n + "]", std::to_string(w.mode)) +
           kv("ap_channel[" + n + "]", std::to_string(w.channel));
    }
    reply(0x602A, t);
  } else if (name == "set_users.cgi") {
    store({{"user1", "user1_name"}, {"user2", "user2_name"}, {"user3", "user3_name"}, {"pwd1", "user1_pwd"},
           {"pwd2", "user2_pwd"}, {"pwd3", "user3_pwd"}});
    // Copied back to cfg_, so the next login is checked against the new account. A name or
    // password that the request left out keeps its old value.
    if (setResult == 0) {
      std::lock_guard<std::mutex> g(m_);
      cfg_.user = settings_["user3_name"];
      cfg_.password = settings_["user3_pwd"];
    }
    reply(0x600E, setAnswer);
  } else if (name == "set_datetime.cgi") {
    store({{"now", "now"}, {"tz", "tz"}, {"ntp_enable", "ntp_enable"}, {"ntp_svr", "ntp_svr"}, {"tz_index", "tz_index"}});
    reply(0x6013, setAnswer);
  } else if (name == "set_ftp.cgi") {
    store({{"svr", "ftp_svr"}, {"port", "ftp_port"}, {"user", "ftp_user"}, {"pwd", "ftp_pwd"}, {"mode", "ftp_mode"},
           {"dir", "ftp_dir"}, {"interval", "ftp_upload_interval"}});
    reply(0x602C, setAnswer);
  } else if (name == "set_mail.cgi") {
    store({{"svr", "mail_svr"}, {"user", "mail_user"}, {"pwd", "mail_pwd"}, {"sender", "mail_sender"},
           {"receiver1", "mail_receiver1"}, {"receiver2", "mail_receiver2"}, {"receiver3", "mail_receiver3"},
           {"receiver4", "mail_receiver4"}, {"subject", "subject"}, {"port", "mail_port"}, {"ssl", "mailssl"},
           {"text", "text"}});
    reply(0x6010, setAnswer);
  } else if (name == "set_alarm.cgi") {
    std::vector<std::pair<std::string, std::string>> map = {
        {"motion_armed", "alarm_motion_armed"}, {"motion_sensitivity", "alarm_motion_sensitivity"},
        {"input_armed", "alarm_input_armed"},   {"ioin_level", "alarm_ioin_level"},
        {"preset", "alarm_presetsit"},          {"iolinkage", "alarm_iolinkage"},
        {"ioout_level", "alarm_ioout_level"},   {"mail", "alarm_mail"},
        {"record", "alarm_record"},             {"alarm_snapshot", "alarm_snapshot"},
        {"alarm_ftpsnapshot", "alarm_ftpsnapshot"}, {"alarm_ftprecord", "alarm_ftprecord"},
        {"upload_interval", "alarm_upload_interval"}, {"schedule_enable", "alarm_schedule_enable"},
        {"aalarm", "aalarm"}, {"md_name", "md_name"}, {"md0", "md0"}, {"md1", "md1"}, {"md2", "md2"}, {"md3", "md3"},
        {"time_ioout", "time_ioout"}, {"spk_alarm", "spk_alarm"}, {"time_spk", "time_spk"},
        {"trig_type", "trig_type"}, {"is_atemp", "is_atemp"}, {"is_ahumi", "is_ahumi"}, {"temp_min", "temp_min"},
        {"temp_max", "temp_max"}, {"humi_min", "humi_min"}, {"humi_max", "humi_max"}};
    for (auto d : kDays)
      for (int k = 0; k < 3; ++k) {
        // The request's schedule_mon_1 is stored as alarm_schedule_mon_1, and so on for 21 slots.
        std::string s = std::string("schedule_") + d + "_" + std::to_string(k);
        map.emplace_back(s, "alarm_" + s);
      }
    store(map);
    reply(0x600C, setAnswer);
  } else if (name == "alarmio_ctrl.cgi") {
    store({{"aout_io1", "aout_io1"}});
    reply(0x6111, ok);
  } else if (name == "get_uart_ctrl.cgi") {
    reply(0x6112, "var ua_enable[0]=\"1\";\r\nvar ua_enable[3]=\"1\";\r\n" + kq("uart_server", "alarm.local") +
                      kq("uart_port", "8000"));
  } else if (name == "set_uart_ctrl.cgi") {
    reply(0x6113, ok + kv("mask", param(p, "mask", "0")));
  } else if (name == "get_record.cgi") {
    std::string t;
    {
      std::lock_guard<std::mutex> g(m_);
      auto& s = settings_;
      t = kv("record_cover_enable", s["record_cover_enable"]) + kv("record_timer", s["record_timer"]) +
          kv("record_size", s["record_size"]) + kv("record_time_enable", s["record_time_enable"]);
      for (auto d : kDays)
        for (int k = 0; k < 3; ++k) {
          std::string key = std::string("record_schedule_") + d + "_" + std::to_string(k);
          t += kv(key, s[key]);
        }
      t += kv("record_sd_status", s["record_sd_status"]) + kv("sdtotal", s["sdtotal"]) + kv("sdfree", s["sdfree"]);
    }
    reply(0x6006, t);
  } else if (name == "set_recordsch.cgi") {
    std::vector<std::pair<std::string, std::string>> map = {{"record_cover", "record_cover_enable"},
                                                            {"record_timer", "record_timer"},
                                                            {"time_schedule_enable", "record_time_enable"}};
    for (auto d : kDays)
      for (int k = 0; k < 3; ++k) {
        // The request uses the same slot names as set_alarm.cgi; the record_ prefix keeps the two
        // schedules apart in the settings.
        std::string s = std::string("schedule_") + d + "_" + std::to_string(k);
        map.emplace_back(s, "record_" + s);
      }
    store(map);
    reply(0x6029, setAnswer);
  } else if (name == "set_formatsd.cgi") {
    reply(0x6028, ok);
  } else if (name == "get_devinfo.cgi") {
    reply(0x6101, kq("p2papi_ver", "1.5.1.2") + kq("fwp2p_app_ver", cfg_.firmware) +
                      kq("fwp2p_app_buildtime", "2026-01-02") + kq("fwddns_app_ver", "0.0.1") +
                      kq("fwhard_ver", "hw-3") + kq("vendor", "simcam") + kq("product", "sim") +
                      kq("imn_info", "3|1") + kq("imn_serv", "push1.local|push2.local") + kq("imn_port", "8001|8002"));
  } else if (name == "get_recfile_day.cgi") {
    std::string days;
    bool fromCard = false;
    {
      std::lock_guard<std::mutex> g(m_);
      days = recordDays_;
      fromCard = hasCard_ && !recordDaysSet_;
    }
    // Called after the block above has released m_, because cardDays() takes it itself.
    if (fromCard) days = cardDays(std::atoi(param(p, "ym").c_str()), std::atoi(param(p, "rectype").c_str()));
    reply(0x1A7, kv("ym", param(p, "ym")) + kv("rectype", param(p, "rectype")) + kq("chday", days));
  } else if (name == "get_recfile_list.cgi" && hasRecordFiles_) {
    RecordFileList list;
    {
      std::lock_guard<std::mutex> g(m_);
      list = recordFiles_;
    }
    replyFilePage(list);
  } else if (name == "get_recfile_list.cgi" && hasCard_) {
    replyCardFiles(std::atoi(param(p, "ymd").c_str()), std::atoi(param(p, "rectype").c_str()),
                   std::atoi(param(p, "bno").c_str()), std::atoi(param(p, "eno").c_str()));
  } else if (name == "get_recfile_list.cgi") {
    // With neither a list nor a card set, two sample files are sent. The first runs past midnight
    // and leaves its length at 0; the second gives 61 although its times lie 60 seconds apart.
    MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP head;
    std::memset(&head, 0, sizeof head);
    head.nFileTotalCount = 2;
    head.nBeginNoOfThisTime = 0;
    head.nEndNoOfThisTime = 1;
    SEP2P_RESULT_REC_FILE_INFO e[2];
    std::memset(e, 0, sizeof e);
    std::snprintf(e[0].chStartTime, sizeof e[0].chStartTime, "2026-12-11 23:50:00");
    std::snprintf(e[0].chEndTime, sizeof e[0].chEndTime, "2026-12-12 00:10:00");
    std::snprintf(e[0].chFilePath, sizeof e[0].chFilePath, "/sd/20261211/235000.h264");
    e[0].nRecType = 1;
    std::snprintf(e[1].chStartTime, sizeof e[1].chStartTime, "2026-12-12 08:00:00");
    std::snprintf(e[1].chEndTime, sizeof e[1].chEndTime, "2026-12-12 08:01:00");
    std::snprintf(e[1].chFilePath, sizeof e[1].chFilePath, "/sd/20261212/080000.h264");
    e[1].nRecType = 2;
    e[1].nTimeLen = 61;
    std::vector<char> b(sizeof head + sizeof e);
    std::memcpy(b.data(), &head, sizeof head);
    std::memcpy(b.data() + sizeof head, e, sizeof e);
    replyBytes(0x1A9, b);
  } else if (name == "playback.cgi") {
    if (param(p, "cmd") == "start") {
      // A refused start leaves a playback under way, and its ID, as they were.
      if (setResult != 0) {
        reply(0x1AB, setAnswer + kq("fpath", param(p, "fpath")));
        return;
      }
      uint32_t id;
      {
        // Released again before the reply, whose delay would otherwise keep the media thread
        // waiting for this lock.
        std::lock_guard<std::mutex> g(mediaLock_);
        id = ++playbackId_;
        playbackSeq_ = 0;
        oldIdLeft_ = id > 7 ? oldIdFrames_.exchange(0) : 0;
        // A camera opens the file before it streams: the reply is on its way first.
        playbackFrom_ = (std::chrono::steady_clock::now() + std::chrono::milliseconds(50)).time_since_epoch().count();
      }
      reply(0x1AB, ok + kv("aparam", "0") + kv("bpos", param(p, "bpos")) + kq("fpath", param(p, "fpath")) +
                       kv("tlen", "60") + kv("fsize", "1024") + kv("pid", std::to_string(id)));
      // Set after the reply, because this count is what lets mediaLoop() begin: when nothing was
      // playing, no frame of the file goes out before the answer is written.
      playbackLeft_ = cfg_.playbackFrames;
    } else {
      // Every cmd other than start ends the playback.
      playbackLeft_ = 0;
      reply(0x1AD, ok + kq("fpath", param(p, "fpath")));
    }
  } else if (name == "ipush_get.cgi") {
    reply(0x1BB, kv("enable", setting("ipush_enable")) + ok);
  } else if (name == "ipush_set.cgi") {
    store({{"enable", "ipush_enable"}});
    // Read back after the store, so a refused request is answered with the old value.
    reply(0x1BD, kv("enable", setting("ipush_enable")) + setAnswer);
  } else if (name == "q_chn_info_nvr.cgi") {
    std::string info = "chn=" + param(p, "chn") + ";online=1;";
    sendPassThrough(0x96, std::vector<char>(info.begin(), info.end()));
  } else if (name == "reboot.cgi") {
    // Only leaves a mark for the test: no reply is sent and the session stays open.
    std::lock_guard<std::mutex> g(m_);
    settings_["rebooted"] = "1";
  }
}

// ---- LAN search ----

SimSearchResponder::SimSearchResponder(std::string did, std::string ip, std::string name, std::string product,
                                       bool yh) {
  // The 276 bytes are a head of 4 and a body of 272, and the last field, 23 bytes at offset 249,
  // ends exactly there. Starting from zeros leaves the unused room in each field empty.
  answer_.assign(276, 0);
  answer_[0] = yh ? 'Y' : 'D';
  answer_[1] = 'H';
  answer_[2] = 0x01;
  answer_[3] = 0x08;
  auto put = [&](size_t off, const std::string& s, size_t width) {
    // Copies at most width - 1 characters, so a zero stays at the end of the field: a DID longer
    // than 79 characters is cut.
    std::memcpy(&answer_[4 + off], s.data(), std::min(s.size(), width - 1));
  };
  put(0, did, 80);
  const unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::memcpy(&answer_[4 + 80], mac, 6);
  uint16_t port = 81;
  std::memcpy(&answer_[4 + 86], &port, 2);
  put(88, ip, 32);
  put(120, name, 129);
  put(249, product, 23);
  for (int i = 0; i < 3; ++i) {
    fds_[i] = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, and getsockname() below tells which it was, for
    // targets() to name.
    a.sin_port = 0;
    bind(fds_[i], reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fds_[i], reinterpret_cast<sockaddr*>(&a), &len);
    ports_[i] = ntohs(a.sin_port);
  }
  // Started last, once the sockets, ports and answer are ready.
  thread_ = std::thread([this] { loop(); });
}

SimSearchResponder::~SimSearchResponder() {
  // The loop wakes at least every 20 ms and then sees the flag. The sockets are closed only after
  // the join, so it does not poll or answer on a closed one.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (int fd : fds_)
    if (fd >= 0) close(fd);
}

std::string SimSearchResponder::targets() const {
  std::string t;
  for (int i = 0; i < 3; ++i) t += (i ? "," : "") + std::string("127.0.0.1:") + std::to_string(ports_[i]);
  return t;
}

void SimSearchResponder::setAnswer(std::vector<unsigned char> answer) {
  // The loop copies the answer under the same lock, so a probe gets either the old bytes or the
  // new ones, not a mix.
  std::lock_guard<std::mutex> g(m_);
  answer_ = std::move(answer);
}

void SimSearchResponder::loop() {
  pollfd pf[3];
  for (int i = 0; i < 3; ++i) pf[i] = {fds_[i], POLLIN, 0};
  while (!stop_) {
    // A time-out or an error just leads back to the check of stop_.
    if (poll(pf, 3, 20) <= 0) continue;
    for (int i = 0; i < 3; ++i) {
      if (!(pf[i].revents & POLLIN)) continue;
      unsigned char buf[64];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fds_[i], buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      // A probe is exactly 4 bytes and begins with DH, whichever letters the answer starts with.
      // The buffer has room for more, so a longer datagram shows its different length instead of
      // being cut to 4 and taken for a probe.
      if (n != 4 || buf[0] != 'D' || buf[1] != 'H') continue;
      lastSource_ = ntohs(from.sin_port);
      ++probes_;
      std::vector<unsigned char> a;
      {
        std::lock_guard<std::mutex> g(m_);
        a = answer_;
      }
      // Goes out through the socket that got the probe, back to the address and port it came from.
      sendto(fds_[i], a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
}

}  // namespace testkit
