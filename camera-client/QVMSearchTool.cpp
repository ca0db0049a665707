// LAN search: the search clients (tools and cameras), the reading of the SDK's search records
// and the calls of the search delegate.
#include "camera-client/QVMSearchTool.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>

#include "camera-client/QVMCamera.h"
#include "camera-client/camera_delegate_call.h"
#include "camera-client/camera_record_text.h"
#include "camera-sdk/channel/SEP2P_API.h"
#include "platform/foundation/text.h"

// Turns each LAN search record the SDK delivers into one delegate call. A tool or camera gives the
// SDK a number rather than its address, and the C callback looks that number up, so a result for a
// released client is dropped. The record is checked for size, read at fixed offsets and handed to
// the delegate on the calling thread. The table's lock is held throughout, so a release on another
// thread waits for the delivery to finish.
static_assert(sizeof(SEP2P_RESULT_SEARCH_INFO) == QVMSearchRecord::kSize, "one search record");
static_assert(offsetof(SEP2P_RESULT_SEARCH_INFO, mac) == 80 && offsetof(SEP2P_RESULT_SEARCH_INFO, nPort) == 86 &&
                  offsetof(SEP2P_RESULT_SEARCH_INFO, szIpAddr) == 88 &&
                  offsetof(SEP2P_RESULT_SEARCH_INFO, szDevName) == 120 &&
                  offsetof(SEP2P_RESULT_SEARCH_INFO, szProductType) == 249,
              "the record's fields where the client reads them");

namespace {

// Bytes that are not valid UTF-8 give an empty string; the record's other fields are still
// delivered.
std::string utf8Field(const unsigned char* record, size_t offset, size_t width) {
  std::string t = camera_record::text(reinterpret_cast<const char*>(record) + offset, width);
  return fnd::isValidUtf8(t) ? t : std::string();
}

// Clients by number. Recursive: a delegate may destroy its tool from inside the call.
struct Clients {
  std::recursive_mutex lock;
  std::map<uintptr_t, void*> byId;
  // Counting from 1 means a null user pointer matches no client. Numbers are not handed out again
  // on release, so a late result cannot reach a newer client built at the same address.
  uintptr_t next = 1;
};

Clients& clients() {
  static Clients* c = new Clients();  // outlives every client, also at exit
  return *c;
}

}  // namespace

std::optional<QVMSearchRecord> QVMSearchRecord::read(const void* record, uint32_t size) {
  // A longer record is accepted, its extra bytes ignored.
  if (!record || size < kSize) return std::nullopt;
  const auto* b = static_cast<const unsigned char*>(record);
  QVMSearchRecord r;
  r.did = utf8Field(b, 0, 80);
  // Six hex pairs, five colons and the terminator: 12 + 5 + 1 = 18.
  char mac[18];
  std::snprintf(mac, sizeof mac, "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", b[80], b[81], b[82], b[83], b[84], b[85]);
  r.mac = mac;
  // Low byte first, whatever the host's byte order: bytes 0x50, 0x1F give 0x1F50 = 8016.
  r.port = b[86] | (b[87] << 8);
  r.ip = utf8Field(b, 88, 32);
  r.name = utf8Field(b, 120, 129);
  r.product = utf8Field(b, 249, 23);
  return r;
}

void QVMReportOneSearchResult(const std::shared_ptr<QVMSearchProtocol>& delegate, const QVMSearchRecord& r) {
  if (!delegate || !delegate->answers(QVMSearchProtocol::Method::didSucceedSearchOneDevice)) return;
  delegate->didSucceedSearchOneDevice(r.did, r.ip, r.port, r.name, r.mac, r.product);
}

namespace qvm_search {

ClientHandle::ClientHandle(void* client) {
  Clients& c = clients();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  id_ = c.next++;
  c.byId[id_] = client;
}

ClientHandle::~ClientHandle() { release(); }

// Safe to repeat: after an explicit release, the destructor's call finds nothing to erase.
void ClientHandle::release() {
  Clients& c = clients();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  c.byId.erase(id_);
}

bool withClient(void* user, const std::function<void(void* client)>& f) {
  Clients& c = clients();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  auto it = c.byId.find(reinterpret_cast<uintptr_t>(user));
  if (it == c.byId.end()) return false;
  // The call may release this very client and erase its entry, so the iterator must not be used
  // afterwards.
  f(it->second);
  return true;
}

}  // namespace qvm_search

// ---- the tool ----

QVMSearchTool::QVMSearchTool() = default;

QVMSearchTool::~QVMSearchTool() {
  // Results still on their way find no tool.
  m_handle.release();
  std::lock_guard<std::mutex> g(m_lock);
  m_delegate.reset();
}

int QVMSearchTool::startSearch() { return SEP2P_StartSearch(QVMSearchToolLanSearchCallBack, m_handle.user()); }

// Leaves the tool's number registered, so a result arriving after the stop is still delivered
// while the tool lives.
int QVMSearchTool::stopSearch() { return SEP2P_StopSearch(); }

// The returned strong reference keeps the delegate alive during a call, made after m_lock is
// dropped so that it may call setDelegate.
std::shared_ptr<QVMSearchProtocol> QVMSearchTool::delegate() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_delegate.lock();
}

void QVMSearchTool::setDelegate(const std::shared_ptr<QVMSearchProtocol>& d) {
  std::lock_guard<std::mutex> g(m_lock);
  m_delegate = d;
}

// The tool reads the record as the camera does (device ID at 0, address at 88).
void QVMSearchTool::didReceivedLanSearchCallBack(const void* record, uint32_t size) {
  auto r = QVMSearchRecord::read(record, size);
  if (!r) return;
  QVMReportOneSearchResult(delegate(), *r);
}

int32_t QVMSearchToolLanSearchCallBack(const void* pSearchResult, uint32_t nDataSize, void* pUserData) {
  qvm_search::withClient(pUserData, [&](void* client) {
    static_cast<QVMSearchTool*>(client)->didReceivedLanSearchCallBack(pSearchResult, nDataSize);
  });
  return 0;
}

// ---- the camera ----

int QVMCamera::startSearch() { return SEP2P_StartSearch(QVMCameraLanSearchCallBack, m_searchClient.user()); }

int QVMCamera::stopSearch() { return SEP2P_StopSearch(); }

// Runs on the SDK's search thread; the object's lock is held only to read the delegate.
void QVMCamera::didReceivedLanSearchCallBack(const void* record, uint32_t size) {
  auto r = QVMSearchRecord::read(record, size);
  if (!r) return;
  QVMReportOneSearchResult(searchDelegate(), *r);
}

// The table stores untyped pointers, so each client type needs its own callback to cast back
// correctly.
int32_t QVMCameraLanSearchCallBack(const void* pSearchResult, uint32_t nDataSize, void* pUserData) {
  qvm_search::withClient(pUserData, [&](void* client) {
    static_cast<QVMCamera*>(client)->didReceivedLanSearchCallBack(pSearchResult, nDataSize);
  });
  return 0;
}
