// Device IDs and server strings as callers and settings hand them in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "camera-sdk/p2p/ids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  pppp::DidParts p;
  if (pppp::parseDid(text.c_str(), p) == 0 && pppp::didFits(p.prefix, p.serial, p.check))
    pppp::formatDid(p.prefix, p.serial, p.check);
  if (auto plain = pppp::decodeServerString(text)) pppp::serverNames(*plain);
  pppp::serverNames(text);
  return 0;
}
