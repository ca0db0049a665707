// LAN search through QVMSearchTool and QVMCamera against the simulated camera's responder on
// loopback ports: one delegate call per answer, the record's fields in the delegate's arguments.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "camera-client/QVMSearchTool.h"
#include "camera-client/tests/camera_fixture.h"

namespace {

// Holds one callback's arguments as a copy, so a test can check them after the callback has
// returned. The port comes last here, although the callback passes it third, so the braces that
// build a Found must follow this order.
struct Found {
  std::string did, ip, name, mac, product;
  int port;
};

// Delegate that stores every report it gets. Reports are added and read under one mutex, which
// lets a test poll count() while the search is still delivering.
class SearchReceiver : public QVMSearchProtocol {
 public:
  explicit SearchReceiver(bool answering = true) : answering_(answering) {}
  // Gives the same reply for every method asked about; a receiver built with false stands for a
  // delegate that does not implement the callback.
  bool answers(Method) const override { return answering_; }
  void didSucceedSearchOneDevice(const std::string& did, const std::string& ip, int port, const std::string& devName,
                                 const std::string& macaddress, const std::string& productType) override {
    std::lock_guard<std::mutex> g(m);
    found.push_back({did, ip, devName, macaddress, productType, port});
  }
  size_t count() {
    std::lock_guard<std::mutex> g(m);
    return found.size();
  }
  // Returns a copy, so the result stays valid once the lock is released. The vector must not be
  // empty: wait for count() to reach 1 before calling this.
  Found first() {
    std::lock_guard<std::mutex> g(m);
    return found.front();
  }
  std::mutex m;
  std::vector<Found> found;

 private:
  bool answering_;
};

// A base port whose next n ports are free now: the search stays off its default ports in tests.
int freeRange(int n) {
  std::mt19937 rng(std::random_device{}());
  for (int attempt = 0; attempt < 200; ++attempt) {
    // Bases run from 30000 to 49999, so adding a small n stays below 65536 and the cast to a
    // 16-bit port loses nothing.
    int base = 30000 + static_cast<int>(rng() % 20000);
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
      int fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(base + i));
      if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        // One port in use spoils the whole range; fds then holds fewer than n sockets and the next
        // attempt draws a new base.
        break;
      }
      fds.push_back(fd);
    }
    bool ok = static_cast<int>(fds.size()) == n;
    // The sockets are closed on success too, since the caller needs the ports unbound.
    for (int fd : fds) close(fd);
    if (ok) return base;
  }
  // Reached after 200 failed draws; SetUp turns it into a test failure through ASSERT_GT.
  return -1;
}

// Points the SDK's search at a simulated responder and a free three-port range. Both settings
// belong to the SDK rather than to a tool, so TearDown has to put them back for later tests.
class LanSearchIntegration : public camtest::CameraTest {
 protected:
  void SetUp() override {
    camtest::CameraTest::SetUp();
    responder = std::make_unique<testkit::SimSearchResponder>("VIEW-123456-ABCDE", "127.0.0.1", "hall camera",
                                                              "0x4D05");
    ASSERT_EQ(0, SEP2P_Config_SearchTargets(responder->targets().c_str()));
    const int base = freeRange(3);
    ASSERT_GT(base, 0);
    ASSERT_EQ(0, SEP2P_Config_SearchPortRange(base, 3));
  }
  void TearDown() override {
    // Stops the search before its targets, ports and responder go away. Tests may therefore end
    // with a search still running.
    SEP2P_StopSearch();
    SEP2P_Config_SearchTargets(nullptr);
    SEP2P_Config_SearchPortRange(6801, 10);
    responder.reset();
    camtest::CameraTest::TearDown();
  }
  // The responder's answer with its port bytes set.
  void answerWithPort(unsigned char low, unsigned char high) {
    std::vector<unsigned char> a = answer();
    // The low byte comes first: 0x90 then 0x1F reads as 0x1F90, which is 8080.
    a[4 + 86] = low;
    a[4 + 87] = high;
    responder->setAnswer(a);
  }
  // Builds a full datagram: 4 header bytes, then the 272-byte record, hence the 4 added to each
  // record offset. The port bytes at 86 and 87 stay zero unless answerWithPort sets them.
  std::vector<unsigned char> answer() {
    std::vector<unsigned char> a(276, 0);
    a[0] = 'D';
    a[1] = 'H';
    a[2] = 0x01;
    a[3] = 0x08;
    // Copies no terminator; the zero-filled buffer supplies it, as long as the text is shorter
    // than its field.
    auto put = [&](size_t off, const char* s) { std::memcpy(&a[4 + off], s, std::strlen(s)); };
    put(0, "VIEW-123456-ABCDE");
    const unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0xAB, 0x55};
    std::memcpy(&a[4 + 80], mac, 6);
    put(88, "127.0.0.1");
    put(120, "hall camera");
    put(249, "0x4D05");
    return a;
  }
  std::unique_ptr<testkit::SimSearchResponder> responder;
};

TEST_F(LanSearchIntegration, TheToolReportsEachAnsweringDeviceWithItsRecordsFields) {
  clock->setDivisor(10);  // the probes' pauses: the stop waits for the last of them
  answerWithPort(0x90, 0x1F);
  auto receiver = std::make_shared<SearchReceiver>();
  QVMSearchTool tool;
  tool.setDelegate(receiver);
  ASSERT_EQ(0, tool.startSearch());
  // The single responder answers repeated probes, and each answer makes its own call, so three
  // reports can come from one device.
  ASSERT_TRUE(until([&] { return receiver->count() >= 3; }));
  EXPECT_EQ(0, tool.stopSearch());
  Found f = receiver->first();
  EXPECT_EQ("VIEW-123456-ABCDE", f.did);
  EXPECT_EQ("127.0.0.1", f.ip);
  EXPECT_EQ(8080, f.port);
  EXPECT_EQ("hall camera", f.name);
  EXPECT_EQ("00:11:22:33:AB:55", f.mac);
  EXPECT_EQ("0x4D05", f.product);
}

TEST_F(LanSearchIntegration, TheCameraReportsToItsSearchDelegate) {
  clock->setDivisor(10);
  auto receiver = std::make_shared<SearchReceiver>();
  camera->setSearchDelegate(receiver);
  ASSERT_EQ(0, camera->startSearch());
  ASSERT_TRUE(until([&] { return receiver->count() >= 1; }));
  EXPECT_EQ(0, camera->stopSearch());
  Found f = receiver->first();
  EXPECT_EQ("VIEW-123456-ABCDE", f.did);
  EXPECT_EQ("127.0.0.1", f.ip);
  // No setAnswer here, so the port and MAC address are those of the responder's built-in answer,
  // not of answer().
  EXPECT_EQ(81, f.port);
  EXPECT_EQ("00:11:22:33:44:55", f.mac);
}

TEST_F(LanSearchIntegration, ADelegateWithoutTheMethodGetsNoCallAndTheSearchGoesOn) {
  auto silent = std::make_shared<SearchReceiver>(false);
  QVMSearchTool tool;
  tool.setDelegate(silent);
  ASSERT_EQ(0, tool.startSearch());
  // Waiting for probes shows that the search is really running; a count of zero would also hold if
  // nothing had been sent.
  ASSERT_TRUE(until([&] { return responder->probes() >= 6; }));
  EXPECT_EQ(0u, silent->count());
  // Answers keep coming to a delegate that takes them.
  auto receiver = std::make_shared<SearchReceiver>();
  // The delegate is swapped while the search runs, with no restart.
  tool.setDelegate(receiver);
  ASSERT_TRUE(until([&] { return receiver->count() >= 1; }));
}

TEST_F(LanSearchIntegration, StopWithoutStartAndStartWithoutTheSdk) {
  QVMSearchTool tool;
  // Stopping an idle search succeeds while the SDK is initialised and sends no probe; after
  // deInitializeSDK the same call returns -1.
  EXPECT_EQ(0, tool.stopSearch());
  EXPECT_EQ(0, camera->stopSearch());
  EXPECT_EQ(0, responder->probes());
  QVMCamera::deInitializeSDK();
  EXPECT_EQ(-1, tool.startSearch());
  EXPECT_EQ(-1, camera->startSearch());
  EXPECT_EQ(-1, tool.stopSearch());
}

// Records cut short are dropped; a tool destroyed while its search runs gets nothing more.
TEST_F(LanSearchIntegration, ShortRecordsAndGoneToolsAreDropped) {
  auto receiver = std::make_shared<SearchReceiver>();
  QVMSearchTool tool;
  tool.setDelegate(receiver);
  auto record = answer();
  // Skips the 4 header bytes and passes one byte less than the 272 a record needs.
  tool.didReceivedLanSearchCallBack(record.data() + 4, 271);
  // The length is valid here, so only the null pointer can cause the drop.
  tool.didReceivedLanSearchCallBack(nullptr, 272);
  EXPECT_EQ(0u, receiver->count());
  tool.didReceivedLanSearchCallBack(record.data() + 4, 272);
  EXPECT_EQ(1u, receiver->count());

  // A datagram a byte short never becomes a record.
  auto shortAnswer = record;
  shortAnswer.resize(275);
  responder->setAnswer(shortAnswer);
  auto other = std::make_shared<SearchReceiver>();
  auto gone = std::make_unique<QVMSearchTool>();
  gone->setDelegate(other);
  ASSERT_EQ(0, gone->startSearch());
  ASSERT_TRUE(until([&] { return responder->probes() >= 3; }));
  EXPECT_EQ(0u, other->count());
  // The same search now gets the full answer, which ties the earlier silence to the missing byte.
  responder->setAnswer(record);
  ASSERT_TRUE(until([&] { return other->count() >= 1; }));
  gone.reset();
  // Read after the tool is destroyed, so reports delivered up to that point are already counted.
  const size_t seen = other->count();
  const int probes = responder->probes();
  // Probes continue without the tool, so answers still arrive with nobody to report them to;
  // TearDown ends this search.
  ASSERT_TRUE(until([&] { return responder->probes() >= probes + 3; }));
  EXPECT_EQ(seen, other->count());
}

// Texts that fill their field without a zero byte end at the field; texts that are not UTF-8
// come out empty.
TEST(LanSearchRecord, TextsStayInsideTheirFields) {
  std::vector<unsigned char> record(QVMSearchRecord::kSize, 'A');
  // Ends the address field, which starts at 88, after three letters.
  record[88 + 3] = 0;
  // 0xFF cannot occur in UTF-8, so the name is read as empty.
  record[120] = 0xFF;
  record[121] = 0;
  auto r = QVMSearchRecord::read(record.data(), static_cast<uint32_t>(record.size()));
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string(80, 'A'), r->did);
  EXPECT_EQ("41:41:41:41:41:41", r->mac);
  EXPECT_EQ(0x4141, r->port);
  EXPECT_EQ("AAA", r->ip);
  EXPECT_EQ("", r->name);
  // The last field starts at 249 and runs to the record's end: 272 - 249 = 23 bytes.
  EXPECT_EQ(std::string(23, 'A'), r->product);
  // A longer buffer is read as its first 272 bytes.
  record.resize(400, 'B');
  EXPECT_EQ(std::string(23, 'A'), QVMSearchRecord::read(record.data(), 400)->product);
  EXPECT_FALSE(QVMSearchRecord::read(record.data(), QVMSearchRecord::kSize - 1));
}

}  // namespace
