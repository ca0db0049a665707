// LAN search: a 4-byte probe sent ten times to three ports, answers handed to the search
// callback. Targets and the local port range are injectable so tests stay on loopback.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "camera-sdk/channel/SEP2P_API.h"

namespace sep2p {
struct SearchConfig {
  std::vector<sockaddr_in> targets;  // empty: the limited broadcast address, ports 8600-8602
  int firstPort = 6801;
  int portCount = 10;
};
void setSearchConfig(const SearchConfig& c);
SearchConfig searchConfig();
// Parses "a.b.c.d:port,..."; false on a malformed list.
bool parseTargets(const char* list, std::vector<sockaddr_in>& out);
// True when the datagram is a valid answer (the record is its bytes 4..275).
bool acceptAnswer(const unsigned char* d, int n);
}  // namespace sep2p

class SE_CSearchDVS {
 public:
  SE_CSearchDVS(SEP2P_SearchCallbackFn fn, void* user);
  virtual ~SE_CSearchDVS();
  // 1 when both threads run, 0 when no socket could be prepared (nothing is kept then).
  int Start();
  int BoundPort() const { return m_port; }

 private:
  void SendThread();
  void ReceiveThread();

  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_bRunning{false};
  std::thread m_recvThread, m_sendThread;
  SEP2P_SearchCallbackFn m_fn;
  void* m_user;
  sep2p::SearchConfig m_cfg;
};
