// Datagrams as a ready session receives them: the first byte picks the channel state to start
// from, the rest is a sequence of length-prefixed datagrams fed to one session.
#include <cstddef>
#include <cstdint>

#include "camera-sdk/p2p/session_core.h"

namespace {
struct Null : pppp::Sender {
  void send(const pppp::Endpoint&, const pppp::Bytes&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  pppp::SessionCore s;
  s.peer = pppp::loopback(4000);
  Null out;
  s.ch[0].slidWindowSize = data[0] % 101;
  for (uint16_t i = 0; i < (data[0] & 7); ++i) s.ch[0].sent.insert(pppp::Packet{i, 1, pppp::Bytes(4, 0)});
  size_t off = 1;
  while (off + 2 <= size) {
    size_t n = static_cast<size_t>(data[off] << 8 | data[off + 1]) % 1500;
    off += 2;
    if (n > size - off) n = size - off;
    s.onDatagram(s.peer, data + off, n, out);
    off += n;
    if (off < size && (data[off - 1] & 1)) s.sendCycle(out);
    uint8_t buf[2048];
    s.readSome(data[off - 1] % 8, buf, sizeof buf);
  }
  s.onRecvTimeout(out);
  return 0;
}
