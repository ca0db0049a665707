/*
 * Packs and unpacks a payload with a single zlib pass each way, keeping no state between calls.
 * Both directions succeed only when zlib reports the end of the stream. If outCap runs out first
 * the result is -1, though out may already hold partial bytes.
 */
#include "camera-sdk/channel/payload_codec.h"

#include <zlib.h>

#include <cstring>

namespace sep2p {

int compressPayload(const unsigned char* in, int n, unsigned char* out, int outCap) {
  if (n < 0 || outCap <= 0) return -1;
  z_stream zs;
  // Zeroed allocator fields make zlib use its own default allocation.
  std::memset(&zs, 0, sizeof zs);
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return -1;
  zs.next_in = const_cast<unsigned char*>(in);
  zs.avail_in = static_cast<uInt>(n);
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(outCap);
  int r = deflate(&zs, Z_FINISH);
  int len = static_cast<int>(zs.total_out);
  deflateEnd(&zs);
  return r == Z_STREAM_END ? len : -1;
}

int decompressPayload(const unsigned char* in, int n, unsigned char* out, int outCap) {
  // Two header bytes, at least one byte of deflate data and the Adler-32 trailer.
  if (n < 7 || outCap <= 0) return -1;
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK) return -1;
  zs.next_in = const_cast<unsigned char*>(in);
  zs.avail_in = static_cast<uInt>(n);
  zs.next_out = out;
  zs.avail_out = static_cast<uInt>(outCap);
  int r = inflate(&zs, Z_FINISH);
  int len = static_cast<int>(zs.total_out);
  inflateEnd(&zs);
  return r == Z_STREAM_END ? len : -1;
}

}  // namespace sep2p
