// Camera replies as the SDK receives them, on into the camera client.
//
// Input: one mode byte, then the bytes of P2P channel 0 as a camera sends them: command heads
// (SE_CMD_HEAD: start code, command, length, product type) each followed by its payload. Each
// input gets a fresh SDK channel over the in-process link with a real QVMCamera on the other end
// of its message callback, every delegate role answered. The channel reads the stream on its own
// thread (decompressing the payloads of the product types that compress), turns it into SEP2P_
// messages, and the camera client reads those into its delegate calls and files.
//
// Mode bit 0 set: payloads of the compressing product types are compressed here (and scrambled)
// before they are sent, so the fuzzer's plain texts reach the readers behind decompression too;
// clear: every byte goes as it is. A last record cut short is sent with the length it has.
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

struct World {
  std::mutex m;
  std::condition_variable cv;
  std::shared_ptr<testkit::DeviceLink> device;
  bool ended = false;

  std::unique_ptr<fnd::VirtualTime> time;
  std::shared_ptr<camtest::SpeedClock> clock;
  std::shared_ptr<testkit::MemoryTransport> link;
  std::shared_ptr<camtest::RecordingDelegate> rec;
  std::shared_ptr<SearchDelegate> search;

  World() {
    const auto root = std::filesystem::temp_directory_path() / ("fuzz-camera-replies-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    fnd::setDataRoot(root);
    time = std::make_unique<fnd::VirtualTime>();
    clock = std::make_shared<camtest::SpeedClock>(100);
    sep2p::setClock(clock);
    link = std::make_shared<testkit::MemoryTransport>();
    link->addDevice(kDid, [this](std::shared_ptr<testkit::DeviceLink> d) {
      std::lock_guard<std::mutex> g(m);
      device = std::move(d);
      cv.notify_all();
    });
    sep2p::setTransport(link);
    QVMCamera::useInitString("EBEBEBEB");
    QVMCamera::initSDK();
    rec = std::make_shared<camtest::RecordingDelegate>();
    search = std::make_shared<SearchDelegate>();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + sizeof(SE_CMD_HEAD)) return 0;
  World& w = world();
  const bool compressHere = (data[0] & 1) != 0;
  ++data;
  --size;

  // The stream the camera sends, and the payloads as the readers see them.
  std::vector<char> stream;
  std::vector<unsigned char> packed(sep2p::kCompressBufferSize);
  size_t pos = 0;
  while (size - pos >= sizeof(SE_CMD_HEAD)) {
    SE_CMD_HEAD head;
    std::memcpy(&head, data + pos, sizeof head);
    pos += sizeof head;
    const size_t n = std::min<size_t>(head.len, size - pos);
    const char* payload = reinterpret_cast<const char*>(data + pos);
    pos += n;
    readDirectly(head.version, payload, n);
    if (compressHere && head.cmd != 0x6015 && sep2p::isCompressedType(head.version) && n > 0) {
      const int c = sep2p::compressPayload(reinterpret_cast<const unsigned char*>(payload), static_cast<int>(n),
                                           packed.data(), static_cast<int>(packed.size()));
      if (c > 0) {
        sep2p::scramblePayload(packed.data(), c);
        appendRecord(stream, head, reinterpret_cast<const char*>(packed.data()), static_cast<size_t>(c));
        continue;
      }
    }
    appendRecord(stream, head, payload, n);
  }
  // The marker: a pass-through record of a product type that does not compress.
  char marker[20] = {0};
  std::memcpy(marker + 12, &kEndOfInput, sizeof kEndOfInput);
  appendRecord(stream, SE_CMD_HEAD{sep2p::kStartCode, 0x7000, 0, 0x0100}, marker, sizeof marker);

  auto camera = QVMCamera::create();
  camtest::CameraTest::giveAllRoles(*camera, w.rec);
  camera->setM_sDID(kDid);
  camera->setM_sUsername("admin");
  camera->setM_sPassword("secret");
  {
    std::lock_guard<std::mutex> g(w.m);
    w.device.reset();
    w.ended = false;
  }
  if (camera->connect() != 0) std::abort();
  std::shared_ptr<testkit::DeviceLink> device;
  {
    std::unique_lock<std::mutex> g(w.m);
    if (!w.cv.wait_for(g, std::chrono::seconds(20), [&] { return w.device != nullptr; })) std::abort();
    device = w.device;
  }
  SEP2P_SetRecvMsgCallback(kDid, onMessage, camera.get());
  device->write(0, stream.data(), stream.size());
  {
    // The channel has read everything when the marker arrives, or it gave up on the stream
    // (a head without the start code ends the session).
    std::unique_lock<std::mutex> g(w.m);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!w.ended && !device->closed()) {
      if (w.cv.wait_until(g, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(2))) ==
              std::cv_status::timeout &&
          std::chrono::steady_clock::now() >= deadline)
        std::abort();  // the channel stopped reading: a hang
    }
  }
  fnd::MainQueue::main().runUntilIdle();
  camera->disconnect();
  camera.reset();
  fnd::MainQueue::main().runUntilIdle();
  device.reset();
  {
    std::lock_guard<std::mutex> g(w.m);
    w.device.reset();
  }
  w.rec->clear();
  return 0;
}
