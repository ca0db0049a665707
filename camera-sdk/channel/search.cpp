/*
 * Sends discovery probes over UDP from one thread and collects answers on another, both sharing a
 * socket that Start binds and the destructor closes. Start copies the process-wide configuration,
 * so later changes to it do not touch a running search. Datagrams that pass acceptAnswer go to the
 * caller's callback on the receiving thread, one at a time across all searches. The sender ends
 * after its ten passes, while the receiver runs on until destruction or a lasting socket error.
 */
#include "camera-sdk/channel/search.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "camera-sdk/channel/os.h"

namespace sep2p {

namespace {
std::mutex g_cfgLock;
SearchConfig g_cfg;
// Serialises search callbacks across the process.
std::mutex g_searchCallbackLock;
}  // namespace

void setSearchConfig(const SearchConfig& c) {
  std::lock_guard<std::mutex> g(g_cfgLock);
  g_cfg = c;
}

SearchConfig searchConfig() {
  std::lock_guard<std::mutex> g(g_cfgLock);
  return g_cfg;
}

// Null or empty text gives an empty list and true, and empty items between commas are skipped.
// When false is returned, out may still hold the entries parsed before the bad one.
bool parseTargets(const char* list, std::vector<sockaddr_in>& out) {
  out.clear();
  if (!list) return true;
  std::string s(list);
  size_t pos = 0;
  while (pos < s.size()) {
    size_t comma = s.find(',', pos);
    std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    pos = comma == std::string::npos ? s.size() : comma + 1;
    if (item.empty()) continue;
    size_t colon = item.rfind(':');
    if (colon == std::string::npos) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, item.substr(0, colon).c_str(), &a.sin_addr) != 1) return false;
    char* end = nullptr;
    long port = std::strtol(item.c_str() + colon + 1, &end, 10);
    // Text after the digits, as in "8600x", leaves *end non-zero and fails; a missing port parses
    // as 0 and fails the range test.
    if (!end || *end || port <= 0 || port > 65535) return false;
    a.sin_port = htons(static_cast<uint16_t>(port));
    out.push_back(a);
  }
  return true;
}

// 276 is 4 header bytes plus the 272-byte record, so byte 92 is offset 88 of the record and must
// not be zero.
bool acceptAnswer(const unsigned char* d, int n) {
  if (n < 276) return false;
  bool tag = (d[0] == 'D' && d[1] == 'H') || (d[0] == 'Y' && d[1] == 'H');
  if (!tag) return false;
  if (d[2] != 0x01 || d[3] != 0x08) return false;
  return d[92] != 0;
}

}  // namespace sep2p

SE_CSearchDVS::SE_CSearchDVS(SEP2P_SearchCallbackFn fn, void* user) : m_fn(fn), m_user(user) {}

SE_CSearchDVS::~SE_CSearchDVS() {
  // Cleared before the shutdown, so the receiver sees false as soon as its blocking call returns.
  m_bRunning = false;
  // Shutting the socket down wakes the blocking receive; it is closed once both threads are
  // joined, so no thread ever uses a closed (and maybe reused) descriptor.
  if (m_socket >= 0) shutdown(m_socket, SHUT_RDWR);
  if (m_sendThread.joinable()) m_sendThread.join();
  if (m_recvThread.joinable()) m_recvThread.join();
  if (m_socket >= 0) close(m_socket);
  m_socket = -1;
}

int SE_CSearchDVS::Start() {
  m_cfg = sep2p::searchConfig();
  // While only loopback may be reached, the broadcast probes are refused outright.
  if (m_cfg.targets.empty() && sep2p::loopbackOnly()) return 0;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  int one = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
    close(fd);
    return 0;
  }
  int bound = 0;
  // The first port that binds is kept, 6801 to 6810 by default, so a port already taken just moves
  // the search to the next one.
  for (int i = 0; i < m_cfg.portCount; ++i) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(m_cfg.firstPort + i));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      bound = m_cfg.firstPort + i;
      break;
    }
  }
  if (!bound) {
    close(fd);
    return 0;
  }
  // The socket and the running flag must be set before the threads start, since the threads use
  // them at once.
  m_socket = fd;
  m_port = bound;
  m_bRunning = true;
  m_recvThread = std::thread([this] {
    sep2p::SdkThreadMark mark;
    ReceiveThread();
  });
  m_sendThread = std::thread([this] {
    sep2p::SdkThreadMark mark;
    SendThread();
  });
  return 1;
}

void SE_CSearchDVS::SendThread() {
  static const unsigned char probe[4] = {0x44, 0x48, 0x01, 0x01};
  std::vector<sockaddr_in> targets = m_cfg.targets;
  if (targets.empty()) {
    for (int port = 8600; port <= 8602; ++port) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_BROADCAST);
      a.sin_port = htons(static_cast<uint16_t>(port));
      targets.push_back(a);
    }
  }
  bool loopOnly = sep2p::loopbackOnly();
  // With the three default targets a pass takes 2 x 20 + 200 = 240 ms, so ten take about 2.4 s on
  // the real clock.
  for (int pass = 0; pass < 10; ++pass) {
    for (size_t i = 0; i < targets.size(); ++i) {
      if (i > 0) sep2p::sdkClock().sleepMs(20);
      const sockaddr_in& t = targets[i];
      if (loopOnly && (ntohl(t.sin_addr.s_addr) >> 24) != 127) {
        sep2p::trace(2, "search: refused non-loopback target while loopback-only");
        continue;
      }
      sendto(m_socket, probe, sizeof probe, 0, reinterpret_cast<const sockaddr*>(&t), sizeof t);
    }
    sep2p::sdkClock().sleepMs(200);
  }
}

void SE_CSearchDVS::ReceiveThread() {
  unsigned char buf[1400];
  while (m_bRunning) {
    ssize_t n = recvfrom(m_socket, buf, sizeof buf, 0, nullptr, nullptr);
    if (!m_bRunning) break;
    if (n < 0) {
      if (errno == EINTR || errno == ECONNREFUSED || errno == EAGAIN) continue;
      break;
    }
    if (!sep2p::acceptAnswer(buf, static_cast<int>(n))) continue;
    std::lock_guard<std::mutex> g(sep2p::g_searchCallbackLock);
    // The record points into this thread's buffer, which the next datagram overwrites, so a
    // callback must copy what it wants to keep.
    if (m_fn) m_fn(buf + 4, sizeof(SEP2P_RESULT_SEARCH_INFO), m_user);
  }
}
