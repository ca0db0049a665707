// Device IDs as text, and the server strings that name the P2P servers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pppp {

constexpr size_t kDidTextMax = 64;  // normalisation buffer, terminating zero included

// Upper-cases letters, drops hyphens and puts one hyphen wherever letters and digits meet
// ("abc123456xyz" -> "ABC-123456-XYZ"). Stops at the first other character. -4 when the result
// would not fit the 64-byte buffer.
int normaliseDid(const char* text, std::string& out);

struct DidParts {
  std::string prefix;
  int serial = 0;
  std::string check;
};
// Normalises and splits a DID: it must start with a letter and hold exactly two hyphens, and
// its serial must fit an int. 0, or -4.
int parseDid(const char* text, DidParts& out);
constexpr size_t kDidFieldSize = 24;  // the session's DID field, terminating zero included

// "%s-%06d-%s", cut to fit the session's 24-byte DID field.
std::string formatDid(const std::string& prefix, int serial, const std::string& check);
// Whether "%s-%06d-%s" fits the DID field whole. A connect refuses an ID that does not (-4)
// rather than report a session under a cut name.
bool didFits(const std::string& prefix, int serial, const std::string& check);

// Server strings. Our own reversible codec: every byte of the plain text is written as two
// letters 'A'..'P' (high nibble first). The plain text is a list of host names, each followed by
// a comma; a host may carry its own UDP port as "host:port". Names not followed by a comma are
// ignored and at most three are used.
std::string encodeServerString(const std::string& plain);
// The plain text (at most 1024 characters), or nothing when the string is not in the codec.
std::optional<std::string> decodeServerString(const std::string& encoded);

struct ServerName {
  std::string host;
  uint16_t port = 0;  // 0: the library's configured server port
};
std::vector<ServerName> serverNames(const std::string& plain);

}  // namespace pppp
