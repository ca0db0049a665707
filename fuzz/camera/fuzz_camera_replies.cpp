// Camera replies as the SDK receives them, on into the camera client.
//
// Input: one mode byte, then the bytes of P2P channel 0 as a camera sends them: command heads
// (SE_CMD_HEAD: start code, command, length, product type) each followed by its payload. The
// harness writes the start code and the length of each head itself (a last record cut short is
// sent with the length it has), so every record of an input is read.
//
// Mode bit 0 set: payloads of the compressing product types are compressed here (and scrambled)
// before they are sent, so the fuzzer's plain texts reach the readers behind decompression too;
// clear: every byte goes as it is. Mode bit 1 set: the records are followed by a head without the
// start code, which ends the session (the channel closes it rather than read on).
//
// One SDK channel and its P2P session over the in-process link serve input after input, as one
// camera session answers reply after reply: opening a session starts five channel threads, and
// that cost, not the reading, set the pace when each input had its own. Each input gets a fresh
// QVMCamera on the other end of the message callback (every delegate role answered), so nothing
// the client learnt (lists, files, NVR children, playback, pending work) reaches the next input.
// The channel reads the stream on its own thread (decompressing the payloads of the product types
// that compress), turns it into SEP2P_ messages, and the camera client reads those into its
// delegate calls and files. The input ends with a pass-through record of code kEndOfInput; once
// it has arrived every record before it has been delivered, and the input's client lets go of the
// session (without ending it) before the next one attaches.
//
// What the channel itself keeps of a camera between replies is brought back to a new session's
// state, so an input reads as it would on a fresh session and a crash input reproduces when run
// alone:
// - the product facts (device type, channel count, resolutions) and the audio formats are told
//   again, with no client attached, by a product-facts record and an accepted check-user that
//   carry a new session's values;
// - the product type is set by every record before it is read (the marker ends each input with
//   its own), so the first record of an input never sees the previous input's;
// - what cannot be told again reopens the session for the next input: a refused check-user (the
//   channel counts refusals for the session), a talk answer or a device version (kept for later
//   talk and video requests), a session that ended (mode bit 1, a dropped link), a marker that
//   never came, or a channel gone from the SDK's table.
// Leaks are looked for only while no session is open (after an input that closed it, and at the
// run's end): a leak then shows in the report at exit, not always with the input that made it.
//
// Every payload is also handed straight to the CGI text fillers of SE_CCgiPacket with its
// record's product type, to the file-list completion, and to the LAN search readers (the SDK's
// answer check, then the client's record reader and its delegate call).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMSearchTool.h"
#include "camera-client/tests/camera_fixture.h"
#include "camera-sdk/channel/cgi_packet.h"
#include "camera-sdk/channel/channel.h"
#include "camera-sdk/channel/payload_codec.h"
#include "camera-sdk/channel/search.h"
#include "platform/foundation/files.h"
#include "platform/foundation/main_queue.h"
#include "testkit/camera/memory_link.h"

namespace {

constexpr const char* kDid = "VIEW-000001-ABCDE";
// The pass-through code that closes every input: the harness's marker, never handed on.
constexpr uint16_t kEndOfInput = 0x7E7E;

class SearchDelegate : public QVMSearchProtocol {
 public:
  bool answers(Method) const override { return true; }
  void didSucceedSearchOneDevice(const std::string& did, const std::string& ip, int port, const std::string& name,
                                 const std::string& mac, const std::string& product) override {
    seen += did.size() + ip.size() + name.size() + mac.size() + product.size() + static_cast<size_t>(port & 1);
  }
  size_t seen = 0;
};

struct World;
World& world();
void drainCommands();
void closeSession(World& w);

// While a session is open its channel's threads run, and a leak check then misses pointers held
// on a thread it cannot read (a CommandProcess's own command and connect token were reported lost
// that way). The check runs only while no session is open: after an input that closed it, and at
// the run's end, when the open session is closed first (below).
std::atomic<bool> gSessionOpen{false};

}  // namespace

extern "C" int __lsan_is_turned_off() { return gSessionOpen.load() ? 1 : 0; }

namespace {

// The session the inputs share: the device side of the link, the thread that takes what the
// channel sends the camera (so its queue never fills), and what the callbacks report.
struct World {
  std::mutex m;
  std::condition_variable cv;
  std::shared_ptr<testkit::DeviceLink> device;  // the newest link the camera accepted
  bool probed = false;                          // the channel's first command arrived
  bool ended = false;                           // the marker arrived
  bool linkClosed = false;                      // the drain saw the session's link close

  std::shared_ptr<testkit::DeviceLink> link;   // the open session's, or null (the harness's thread)
  std::shared_ptr<testkit::DeviceLink> toDrain;  // handed to the drain thread (under m)
  std::thread drain;  // one for the whole run: threads started and ended around inputs would
                      // race the leak check's view of the threads

  std::unique_ptr<fnd::VirtualTime> time;
  std::shared_ptr<camtest::SpeedClock> clock;
  std::shared_ptr<testkit::MemoryTransport> transport;
  std::shared_ptr<camtest::RecordingDelegate> rec;
  std::shared_ptr<SearchDelegate> search;

  World() {
    const auto root = std::filesystem::temp_directory_path() / ("fuzz-camera-replies-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    fnd::setDataRoot(root);
    time = std::make_unique<fnd::VirtualTime>();
    clock = std::make_shared<camtest::SpeedClock>(100);
    sep2p::setClock(clock);
    transport = std::make_shared<testkit::MemoryTransport>();
    transport->addDevice(kDid, [this](std::shared_ptr<testkit::DeviceLink> d) {
      std::lock_guard<std::mutex> g(m);
      device = std::move(d);
      cv.notify_all();
    });
    sep2p::setTransport(transport);
    QVMCamera::useInitString("EBEBEBEB");
    QVMCamera::initSDK();
    rec = std::make_shared<camtest::RecordingDelegate>();
    search = std::make_shared<SearchDelegate>();
    drain = std::thread(drainCommands);
    // Runs before the sanitizer's own leak check at exit, which was set up before this.
    std::atexit([] { closeSession(world()); });
  }
};

World& world() {
  static World* w = new World();  // lives for the whole run: the SDK's threads outlive inputs' ends
  return *w;
}

int32_t onMessage(const char* did, uint32_t code, char* msg, uint32_t size, void* user) {
  if (code == kEndOfInput) {
    World& w = world();
    std::lock_guard<std::mutex> g(w.m);
    w.ended = true;
    w.cv.notify_all();
    return 0;
  }
  return QVMCameraRecvMsgCallBack(did, code, msg, size, user);
}

// Waits until done() holds (under the world's lock); a channel that stops reading is a hang.
template <typename Done>
void waitFor(World& w, Done done) {
  std::unique_lock<std::mutex> g(w.m);
  if (!w.cv.wait_for(g, std::chrono::seconds(20), done)) std::abort();
}

// Takes what the channel sends the camera on channel 0 (commands: a head, then its payload) from
// each session's link in turn, until that link closes.
void drainCommands() {
  static char sink[0x10000];  // a command's payload fits its head's 16-bit length
  World& w = world();
  for (;;) {
    std::shared_ptr<testkit::DeviceLink> link;
    {
      std::unique_lock<std::mutex> g(w.m);
      w.cv.wait(g, [&] { return w.toDrain != nullptr; });
      link = std::move(w.toDrain);
    }
    SE_CMD_HEAD head;
    while (link->readExact(0, reinterpret_cast<char*>(&head), sizeof head)) {
      if (head.len && !link->readExact(0, sink, head.len)) break;
      std::lock_guard<std::mutex> g(w.m);
      if (!w.probed) {
        w.probed = true;
        w.cv.notify_all();
      }
    }
    link.reset();
    std::lock_guard<std::mutex> g(w.m);
    w.linkClosed = true;
    w.cv.notify_all();
  }
}

// No client: what the channel says while a session opens or is brought back goes to nobody.
void detachClient() {
  SEP2P_SetRecvMsgCallback(kDid, onMessage, nullptr);
  SEP2P_SetStreamCallback(kDid, nullptr, nullptr);
  SEP2P_SetEventCallback(kDid, nullptr, nullptr);
}

void closeSession(World& w) {
  if (!w.link) return;
  SEP2P_Disconnect(kDid);  // joins the channel's threads and closes the link
  w.link->close();
  waitFor(w, [&] { return w.linkClosed; });
  w.link.reset();
  {
    std::lock_guard<std::mutex> g(w.m);
    w.device.reset();
  }
  gSessionOpen = false;
}

void openSession(World& w) {
  {
    std::lock_guard<std::mutex> g(w.m);
    w.device.reset();
    w.probed = false;
    w.linkClosed = false;
  }
  gSessionOpen = true;
  if (SEP2P_Connect(kDid, "admin", "secret") != SEP2P_ERR_SUCCESS) std::abort();
  detachClient();
  waitFor(w, [&] { return w.device != nullptr; });
  {
    std::lock_guard<std::mutex> g(w.m);
    w.link = w.device;
    w.toDrain = w.link;
    w.cv.notify_all();
  }
  // The channel sends its first command once it has reported the session up: from then on no
  // status of the opening reaches the input's client.
  waitFor(w, [&] { return w.probed || w.linkClosed; });
}

void appendRecord(std::vector<char>& out, SE_CMD_HEAD head, const char* payload, size_t n) {
  head.len = static_cast<uint16_t>(n);
  const char* h = reinterpret_cast<const char*>(&head);
  out.insert(out.end(), h, h + sizeof head);
  out.insert(out.end(), payload, payload + n);
}

// The readers that take a payload directly: the CGI fillers by product type, the file-list
// completion and the LAN search readers.
void readDirectly(uint16_t type, const char* payload, size_t n) {
  std::vector<char> text(payload, payload + n);
  text.push_back('\0');
  const char* t = text.data();
  SE_CCgiPacket cgi;
  {
    MSG_GET_CAMERA_PARAM_RESP r;
    cgi.CameraParams(t, type, &r);
  }
  {
    MSG_GET_CURRENT_WIFI_RESP r;
    cgi.CurrentWifi(t, &r);
  }
  {
    auto r = std::make_unique<MSG_GET_WIFI_LIST_RESP>();
    cgi.WifiList(t, r.get());
  }
  {
    MSG_GET_USER_INFO_RESP r;
    cgi.UserInfo(t, &r);
  }
  {
    MSG_GET_DATETIME_RESP r;
    cgi.Datetime(t, &r);
  }
  {
    MSG_GET_FTP_INFO_RESP r;
    cgi.FtpInfo(t, &r);
  }
  {
    MSG_GET_EMAIL_INFO_RESP r;
    cgi.EmailInfo(t, &r);
  }
  {
    MSG_GET_ALARM_INFO_RESP r;
    cgi.AlarmInfo(t, type, &r);
  }
  {
    MSG_GET_SDCARD_REC_PARAM_RESP r;
    cgi.SdcardRecParam(t, &r);
  }
  {
    MSG_GET_DEVICE_VERSION_RESP r;
    int firm = 0;
    cgi.DeviceVersion(t, type, &r, &firm);
  }
  {
    MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP r;
    cgi.RecDayByMonth(t, &r);
  }
  {
    MSG_START_PLAY_REC_FILE_RESP r;
    cgi.StartPlayRecFile(t, &r);
  }
  {
    MSG_STOP_PLAY_REC_FILE_RESP r;
    cgi.StopPlayRecFile(t, &r);
  }
  {
    MSG_GET_IPUSH_INFO_RESP r;
    cgi.IPushInfo(t, &r);
  }
  {
    MSG_GET_UART_CTRL_RESP r;
    cgi.UartCtrl(t, &r);
  }
  if (n >= sizeof(MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP)) {
    std::vector<unsigned char> list(payload, payload + n);
    const int kept = sep2p::completeRecFileList(list.data(), static_cast<int>(list.size()));
    if (kept < 0 || static_cast<size_t>(kept) > n) std::abort();
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(payload);
  if (sep2p::acceptAnswer(bytes, static_cast<int>(n))) {
    if (auto r = QVMSearchRecord::read(bytes + 4, static_cast<uint32_t>(n - 4)))
      QVMReportOneSearchResult(world().search, *r);
  }
  if (auto r = QVMSearchRecord::read(payload, static_cast<uint32_t>(n))) QVMReportOneSearchResult(world().search, *r);
}

// The payload as the channel reads it from the bytes sent: descrambled and decompressed for the
// product types that compress (nothing when that fails), NUL-terminated.
std::string asTheChannelReadsIt(const SE_CMD_HEAD& head, const char* sent, size_t n) {
  if (head.cmd == 0x6015 || !sep2p::isCompressedType(head.version)) return std::string(sent, n);
  std::vector<unsigned char> in(sent, sent + n);
  sep2p::scramblePayload(in.data(), static_cast<int>(in.size()));
  std::vector<unsigned char> out(sep2p::kCompressBufferSize);
  const int d = sep2p::decompressPayload(in.data(), static_cast<int>(in.size()), out.data(), static_cast<int>(out.size()));
  return d > 0 ? std::string(out.begin(), out.begin() + d) : std::string();
}

// True when the record leaves something in the channel that a new session would not have and
// that cannot be told again: a refused check-user (any result but 0, counted for the session),
// a talk answer, a device version.
bool leavesSessionMemory(const SE_CMD_HEAD& head, const char* sent, size_t n) {
  if (head.cmd == 0x6100 || head.cmd == 0x6101) return true;
  if (head.cmd != 0x60A0) return false;
  const std::string text = asTheChannelReadsIt(head, sent, n);
  if (!std::strstr(text.c_str(), "result=")) return false;
  int32_t result = 4;
  SE_CCgiPacket::GetInt(text.c_str(), "result=", &result);
  return result != 0;
}

void appendMarker(std::vector<char>& out) {
  // A pass-through record of a product type that does not compress.
  char marker[20] = {0};
  std::memcpy(marker + 12, &kEndOfInput, sizeof kEndOfInput);
  appendRecord(out, SE_CMD_HEAD{sep2p::kStartCode, 0x7000, 0, 0x0100}, marker, sizeof marker);
}

// The product facts and audio formats of a new session, told again (then the marker).
const std::vector<char>& newSessionFacts() {
  static const std::vector<char> stream = [] {
    std::vector<char> s;
    const std::string facts = "var dev_type=0;\r\nvar max_chn=0;\r\nvar ex=0;\r\n";
    const std::string login = "var result=0;\r\nvar aefmt0=1;\r\nvar aefmt1=1;\r\nvar aefmt2=1;\r\n";
    appendRecord(s, SE_CMD_HEAD{sep2p::kStartCode, 0x6103, 0, 0x0100}, facts.data(), facts.size());
    appendRecord(s, SE_CMD_HEAD{sep2p::kStartCode, 0x60A0, 0, 0x0100}, login.data(), login.size());
    appendMarker(s);
    return s;
  }();
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + sizeof(SE_CMD_HEAD)) return 0;
  World& w = world();
  const bool compressHere = (data[0] & 1) != 0;
  const bool endSession = (data[0] & 2) != 0;
  ++data;
  --size;

  // The stream the camera sends, and the payloads as the readers see them.
  std::vector<char> stream;
  std::vector<unsigned char> packed(sep2p::kCompressBufferSize);
  bool reopen = endSession;
  size_t pos = 0;
  while (size - pos >= sizeof(SE_CMD_HEAD)) {
    SE_CMD_HEAD head;
    std::memcpy(&head, data + pos, sizeof head);
    head.startcode = sep2p::kStartCode;
    pos += sizeof head;
    const size_t n = std::min<size_t>(head.len, size - pos);
    const char* payload = reinterpret_cast<const char*>(data + pos);
    pos += n;
    readDirectly(head.version, payload, n);
    const char* sent = payload;
    size_t sentLength = n;
    // Only the harness ends an input: a pass-through record of the input that carries the end
    // marker's code gets another code, and goes compressed by the harness where its product type
    // compresses, so no input can reach the marker's code through the channel's decompression
    // either. An input that ended early would hand its later records to the next input's client.
    const bool passThrough = head.cmd == 0x7000 || head.cmd == 0x7010;
    std::vector<char> defused;
    if (passThrough && n >= 14) {
      uint16_t code;
      std::memcpy(&code, payload + 12, sizeof code);
      if (code == kEndOfInput) {
        defused.assign(payload, payload + n);
        code = static_cast<uint16_t>(kEndOfInput ^ 1);
        std::memcpy(defused.data() + 12, &code, sizeof code);
        sent = payload = defused.data();
      }
    }
    if ((compressHere || passThrough) && head.cmd != 0x6015 && sep2p::isCompressedType(head.version) && n > 0) {
      const int c = sep2p::compressPayload(reinterpret_cast<const unsigned char*>(payload), static_cast<int>(n),
                                           packed.data(), static_cast<int>(packed.size()));
      if (c > 0) {
        sep2p::scramblePayload(packed.data(), c);
        sent = reinterpret_cast<const char*>(packed.data());
        sentLength = static_cast<size_t>(c);
      } else if (passThrough) {
        continue;  // uncompressed, the channel would read a code out of whatever it decompresses
      }
    }
    if (leavesSessionMemory(head, sent, sentLength)) reopen = true;
    appendRecord(stream, head, sent, sentLength);
  }
  if (endSession) {
    const SE_CMD_HEAD bad{static_cast<uint16_t>(~sep2p::kStartCode), 0, 0, 0x0100};
    stream.insert(stream.end(), reinterpret_cast<const char*>(&bad), reinterpret_cast<const char*>(&bad) + sizeof bad);
  } else {
    appendMarker(stream);
  }

  if (!w.link) openSession(w);
  auto camera = QVMCamera::create();
  camtest::CameraTest::giveAllRoles(*camera, w.rec);
  camera->setM_sDID(kDid);
  camera->setM_sUsername("admin");
  camera->setM_sPassword("secret");
  {
    std::lock_guard<std::mutex> g(w.m);
    w.ended = false;
  }
  SEP2P_SetStreamCallback(kDid, QVMCameraStreamCallBack, camera.get());
  SEP2P_SetEventCallback(kDid, QVMCameraEventCallBack, camera.get());
  SEP2P_SetRecvMsgCallback(kDid, onMessage, camera.get());
  w.link->write(0, stream.data(), stream.size());
  // The channel has read everything when the marker arrives, or it gave up on the stream and
  // closed the session.
  waitFor(w, [&] { return w.ended || w.linkClosed; });
  fnd::MainQueue::main().runUntilIdle();
  // The input's client lets go of the camera without ending the session: with no DID its teardown
  // reaches no channel.
  detachClient();
  camera->setM_sDID("");
  camera.reset();
  fnd::MainQueue::main().runUntilIdle();
  w.rec->clear();

  bool ended;
  {
    std::lock_guard<std::mutex> g(w.m);
    ended = w.ended;
    w.ended = false;
  }
  ST_AVParameter av;
  if (!ended || reopen || SEP2P_GetAVParameter(kDid, &av) != SEP2P_ERR_SUCCESS) {
    closeSession(w);
    return 0;
  }
  const auto& facts = newSessionFacts();
  w.link->write(0, facts.data(), facts.size());
  waitFor(w, [&] { return w.ended || w.linkClosed; });
  {
    std::lock_guard<std::mutex> g(w.m);
    ended = w.ended;
  }
  if (!ended) closeSession(w);
  return 0;
}
