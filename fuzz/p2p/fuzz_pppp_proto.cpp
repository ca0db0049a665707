// Datagrams as the connect-time protocol thread receives them, for a client and for a device.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "camera-sdk/p2p/connect_core.h"

// Each role replays the whole input against one fresh ConnectState, so earlier datagrams can
// affect how later ones are handled.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint8_t role : {pppp::kClient, pppp::kDevice}) {
    pppp::ConnectState s;
    s.id = *pppp::DeviceId::make("ABC", 123456, "XYZ");
    s.role = role;
    std::vector<pppp::ProtoAction> out;
    size_t off = 0;
    while (off + 2 <= size) {
      // Big-endian length, kept below 1500: bytes 06 00 give 1536 % 1500 = 36.
      size_t n = static_cast<size_t>(data[off] << 8 | data[off + 1]) % 1500;
      off += 2;
      if (n > size - off) n = size - off;
      pppp::Datagram d;
      if (pppp::parseDatagram(data + off, n, pppp::kProtoPayloadBuf, d) == 0) {
        out.clear();
        pppp::handleProto(s, pppp::loopback(5000), d, out);
        // Works on local copies, so s.rlyReqResult stays as handleProto left it for the next
        // datagram.
        int state = s.rlyReqResult, prev = state, budget = 60;
        pppp::relayStep(state, prev, budget);
      }
      // Runs for rejected datagrams too, keeping the next length prefix aligned.
      off += n;
    }
  }
  return 0;
}
