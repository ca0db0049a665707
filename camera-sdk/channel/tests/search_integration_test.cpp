// LAN search against the simulated camera's responder on loopback ports.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "camera-sdk/channel/tests/sdk_fixture.h"

namespace {

// Gathers what the search reports. A test passes its address as the callback's user pointer, so it
// must outlive the search; the mutex is there because the test polls the count while records may
// still be coming in.
struct Found {
  std::mutex m;
  std::vector<SEP2P_RESULT_SEARCH_INFO> results;
  std::atomic<int> sizeErrors{0};
  static int32_t Cb(const void* rec, uint32_t size, void* user) {
    auto* f = static_cast<Found*>(user);
    if (size != sizeof(SEP2P_RESULT_SEARCH_INFO)) ++f->sizeErrors;
    SEP2P_RESULT_SEARCH_INFO r;
    std::memcpy(&r, rec, sizeof r);
    std::lock_guard<std::mutex> g(f->m);
    f->results.push_back(r);
    return 0;
  }
  size_t count() {
    std::lock_guard<std::mutex> g(m);
    return results.size();
  }
};

// A camera's 276-byte search answer: tag "<first>H", code bytes 01 08, its ID at 4, byte 92 set.
std::vector<unsigned char> searchAnswer(char first, const char* id) {
  // The zero fill also ends the ID string, which is copied without its terminator: "VIEW-YH" takes
  // bytes 4 to 10 and byte 11 stays 0.
  std::vector<unsigned char> a(276, 0);
  a[0] = static_cast<unsigned char>(first);
  a[1] = 'H';
  a[2] = 0x01;
  a[3] = 0x08;
  std::memcpy(&a[4], id, std::strlen(id));
  a[92] = '1';
  return a;
}

// Returns a socket the caller must close, or -1. SO_REUSEADDR is not set, so a port another socket
// holds makes the bind fail; the tests use that failure to tell whether the search holds a port.
int bindUdp(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A base port whose next `n` ports are free now (the search must stay off 6801-6810 in tests).
int freeRange(int n) {
  std::mt19937 rng(std::random_device{}());
  for (int attempt = 0; attempt < 200; ++attempt) {
    int base = 30000 + static_cast<int>(rng() % 20000);
    // The sockets stay open until the range has been tried, then are closed on success and failure
    // alike so that the search can bind the ports itself. With n = 4 and the third port taken, two
    // sockets are closed and another base is drawn.
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
      int fd = bindUdp(base + i);
      if (fd < 0) break;
      fds.push_back(fd);
    }
    bool ok = static_cast<int>(fds.size()) == n;
    for (int fd : fds) close(fd);
    if (ok) return base;
  }
  return -1;
}

class LanSearchIntegration : public sdktest::SdkTest {
 protected:
  // Runs after a failed assertion too, so neither a running search nor a test's targets and ports
  // carry over to the next test.
  void TearDown() override {
    SEP2P_StopSearch();
    SEP2P_Config_SearchTargets(nullptr);
    SEP2P_Config_SearchPortRange(6801, 10);
    sdktest::SdkTest::TearDown();
  }
};

TEST_F(LanSearchIntegration, FindsTheCameraOnTheNextFreePort) {
  testkit::SimSearchResponder cam("VIEW-123456-ABCDE", "127.0.0.1", "hall camera", "0x4D05");
  int base = freeRange(4);
  ASSERT_GT(base, 0);
  // With base 40000, ports 40000 and 40001 are occupied, so the search has to settle on 40002.
  int taken1 = bindUdp(base), taken2 = bindUdp(base + 1);
  ASSERT_GE(taken1, 0);
  ASSERT_GE(taken2, 0);
  ASSERT_EQ(0, SEP2P_Config_SearchTargets(cam.targets().c_str()));
  ASSERT_EQ(0, SEP2P_Config_SearchPortRange(base, 4));
  Found found;
  ASSERT_EQ(0, SEP2P_StartSearch(Found::Cb, &found));
  Found other;
  EXPECT_EQ(0, SEP2P_StartSearch(Found::Cb, &other));  // the running search keeps its callback
  ASSERT_TRUE(sdktest::poll([&] { return found.count() >= 30; }));
  ASSERT_EQ(0, SEP2P_StopSearch());
  EXPECT_EQ(base + 2, cam.lastSourcePort());  // the first free port of the range
  size_t after = found.count();
  EXPECT_EQ(30u, after);  // every probe answered, nothing dropped as a duplicate
  EXPECT_EQ(30, cam.probes());
  EXPECT_EQ(0u, other.count());
  EXPECT_EQ(0, found.sizeErrors.load());
  auto r = found.results[0];
  EXPECT_STREQ("VIEW-123456-ABCDE", r.szDeviceID);
  EXPECT_STREQ("127.0.0.1", r.szIpAddr);
  EXPECT_STREQ("hall camera", r.szDevName);
  EXPECT_STREQ("0x4D05", r.szProductType);
  EXPECT_EQ(81, r.nPort);
  int third = bindUdp(base + 2);
  EXPECT_GE(third, 0);  // released again after the stop
  if (third >= 0) close(third);
  close(taken1);
  close(taken2);
}

TEST_F(LanSearchIntegration, DamagedAnswersAreDropped) {
  testkit::SimSearchResponder cam("VIEW-1", "127.0.0.1", "n", "p");
  ASSERT_EQ(0, SEP2P_Config_SearchTargets(cam.targets().c_str()));
  int base = freeRange(2);
  ASSERT_EQ(0, SEP2P_Config_SearchPortRange(base, 2));
  std::vector<unsigned char> good = searchAnswer('Y', "VIEW-YH");
  struct Case {
    std::vector<unsigned char> answer;
    bool reported;
  };
  auto shortOne = good;
  // One byte under the 276 of a full answer; the 1400-byte case below shows that extra bytes at
  // the end do not get an answer dropped.
  shortOne.resize(275);
  auto wrongCode = good;
  wrongCode[2] = 0x02;
  auto noIp = good;
  noIp[92] = 0;
  auto longer = good;
  longer.resize(1400, 'z');
  std::vector<Case> cases = {{good, true}, {shortOne, false}, {wrongCode, false}, {noIp, false}, {longer, true}};
  for (auto& c : cases) {
    cam.setAnswer(c.answer);
    Found found;
    ASSERT_EQ(0, SEP2P_StartSearch(Found::Cb, &found));
    // A dropped answer leaves nothing to wait for, so the test waits for three further probes,
    // each a chance for the answer to be wrongly reported.
    int probes = cam.probes();
    ASSERT_TRUE(sdktest::poll([&] { return cam.probes() >= probes + 3; }));
    if (c.reported) {
      // The probe count can rise before the answer has been reported, so an expected record is
      // waited for separately.
      ASSERT_TRUE(sdktest::poll([&] { return found.count() >= 1; }));
    }
    ASSERT_EQ(0, SEP2P_StopSearch());
    if (c.reported) {
      EXPECT_STREQ("VIEW-YH", found.results[0].szDeviceID);
    } else {
      EXPECT_EQ(0u, found.count());
    }
  }
}

TEST_F(LanSearchIntegration, AnEmptyDatagramDoesNotEndTheSearch) {
  int base = freeRange(1);
  ASSERT_GT(base, 0);
  ASSERT_EQ(0, SEP2P_Config_SearchTargets("127.0.0.1:9"));
  // A range of one port fixes where the search listens, so the test can send to it directly; no
  // simulated camera runs here to answer the probes.
  ASSERT_EQ(0, SEP2P_Config_SearchPortRange(base, 1));
  Found found;
  ASSERT_EQ(0, SEP2P_StartSearch(Found::Cb, &found));
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(base));
  // Zero-length datagrams first; an answer sent after them is still reported.
  for (int i = 0; i < 3; ++i) sendto(fd, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  std::vector<unsigned char> answer = searchAnswer('D', "VIEW-LATE");
  sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  EXPECT_TRUE(sdktest::poll([&] { return found.count() >= 1; }));
  close(fd);
  ASSERT_EQ(0, SEP2P_StopSearch());
  // Exactly one record: the three empty datagrams were not reported, and results[0] exists.
  ASSERT_EQ(1u, found.count());
  EXPECT_STREQ("VIEW-LATE", found.results[0].szDeviceID);
}

TEST_F(LanSearchIntegration, AFailedStartKeepsNothing) {
  int base = freeRange(2);
  // With both ports of the range held, the search has none left to bind.
  int a = bindUdp(base), b = bindUdp(base + 1);
  ASSERT_EQ(0, SEP2P_Config_SearchTargets("127.0.0.1:9"));
  ASSERT_EQ(0, SEP2P_Config_SearchPortRange(base, 2));
  Found found;
  EXPECT_EQ(SEP2P_ERR_SEARCH_START_FAILED, SEP2P_StartSearch(Found::Cb, &found));
  close(a);
  close(b);
  // Nothing was kept: the next start tries again and runs.
  EXPECT_EQ(0, SEP2P_StartSearch(Found::Cb, &found));
  // A bind that fails shows the restarted search really holds the first port.
  int again = bindUdp(base);
  EXPECT_LT(again, 0);
  EXPECT_EQ(0, SEP2P_StopSearch());
  EXPECT_EQ(-5, SEP2P_Config_SearchTargets("10.0.0.1"));
  EXPECT_EQ(-5, SEP2P_Config_SearchPortRange(0, 3));
}

TEST_F(LanSearchIntegration, NoProbeLeavesLoopbackWhileTestsRun) {
  // Tests run with SMARTHOME_LOOPBACK_ONLY set: broadcast and other non-loopback targets are
  // refused, and a search without targets (the broadcast probes) does not start.
  EXPECT_EQ(-5, SEP2P_Config_SearchTargets("255.255.255.255:8600"));
  // One target outside loopback refuses the whole list, although the first entry is on loopback.
  EXPECT_EQ(-5, SEP2P_Config_SearchTargets("127.0.0.1:8600,192.168.1.1:8600"));
  ASSERT_EQ(0, SEP2P_Config_SearchTargets(nullptr));
  // A free port leaves the missing targets as the reason for the failed start.
  ASSERT_EQ(0, SEP2P_Config_SearchPortRange(freeRange(1), 1));
  Found found;
  EXPECT_EQ(SEP2P_ERR_SEARCH_START_FAILED, SEP2P_StartSearch(Found::Cb, &found));
  EXPECT_EQ(0, SEP2P_StopSearch());
}

}  // namespace
