// LAN search: the SDK probes the local network and hands over one 272-byte record per answering
// device; QVMSearchTool (and QVMCamera's startSearch/stopSearch) turn each record into one call
// of the search delegate, on the SDK's search thread.
//
// There is one search in the SDK at a time: starting it again, from a tool or a camera, while it
// runs returns 0 and the results keep going to whoever started it first.
//
// The SDK keeps the `user` value of a search for as long as the search runs. It is a number that
// names the tool or camera, never its address: results that arrive after the tool or camera is
// gone are dropped, and a tool may be destroyed while a search runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "camera-client/QVMCameraProtocol.h"

// What the client reads from one search record: texts up to their first zero byte (empty when
// they are not UTF-8), the port as the little-endian 16-bit number at byte 86 and the MAC address
// as "00:11:22:33:44:55" from its 6 bytes. Nothing for a record shorter than 272 bytes.
struct QVMSearchRecord {
  static constexpr uint32_t kSize = 272;
  std::string did;      // byte 0
  std::string mac;      // byte 80, 6 bytes
  int port = 0;         // byte 86
  std::string ip;       // byte 88
  std::string name;     // byte 120
  std::string product;  // byte 249
  static std::optional<QVMSearchRecord> read(const void* record, uint32_t size);
};

// Calls the delegate's didSucceedSearchOneDevice when it is there and answers it.
void QVMReportOneSearchResult(const std::shared_ptr<QVMSearchProtocol>& delegate, const QVMSearchRecord& r);

namespace qvm_search {

// The number a search client is known by to the SDK. release() (or destruction) waits for a
// result being delivered to the client and makes every later one a no-op.
class ClientHandle {
 public:
  explicit ClientHandle(void* client);
  ~ClientHandle();
  ClientHandle(const ClientHandle&) = delete;
  ClientHandle& operator=(const ClientHandle&) = delete;
  void* user() const { return reinterpret_cast<void*>(id_); }
  void release();

 private:
  uintptr_t id_;
};

// Runs f with the client the user value names, holding the client list (so the client stays
// until f returns); false when the client is gone.
bool withClient(void* user, const std::function<void(void* client)>& f);

}  // namespace qvm_search

class QVMSearchTool {
 public:
  QVMSearchTool();
  ~QVMSearchTool();
  QVMSearchTool(const QVMSearchTool&) = delete;
  QVMSearchTool& operator=(const QVMSearchTool&) = delete;

  // SEP2P_StartSearch with this tool's callback: 0 (also when a search already runs), -1 when
  // the SDK is not initialised, or the SDK's other codes.
  int startSearch();
  // SEP2P_StopSearch: the SDK's result.
  int stopSearch();
  void didReceivedLanSearchCallBack(const void* record, uint32_t size);

  std::shared_ptr<QVMSearchProtocol> delegate() const;
  void setDelegate(const std::shared_ptr<QVMSearchProtocol>& d);

 private:
  mutable std::mutex m_lock;
  std::weak_ptr<QVMSearchProtocol> m_delegate;
  qvm_search::ClientHandle m_handle{this};
};

// The SDK's LAN-search callback of a tool (`user` names the QVMSearchTool); returns 0.
int32_t QVMSearchToolLanSearchCallBack(const void* pSearchResult, uint32_t nDataSize, void* pUserData);
