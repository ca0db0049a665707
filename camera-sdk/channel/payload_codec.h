// Compression of command payloads for the product types that compress (zlib stream format at
// the default level, one finishing call each way).
#pragma once

#include <cstdint>

namespace sep2p {

constexpr int kCompressBufferSize = 8192;

// Returns the compressed length, or -1 when the result does not fit in outCap.
int compressPayload(const unsigned char* in, int n, unsigned char* out, int outCap);
// Returns the decompressed length, or -1 when the input is not a whole zlib stream that ends
// within outCap bytes (anything shorter than a zlib stream can be is refused at once).
int decompressPayload(const unsigned char* in, int n, unsigned char* out, int outCap);

// Product types whose payloads travel compressed: 0x4D02-0x4D09 and 0x5801-0x5809.
inline bool isCompressedType(uint16_t v) { return (v >= 0x4D02 && v <= 0x4D09) || (v >= 0x5801 && v <= 0x5809); }
inline bool isSeriesM(uint16_t v) { return v >= 0x4D01 && v <= 0x4D09; }
inline bool isSeriesX(uint16_t v) { return v >= 0x5801 && v <= 0x5809; }
inline bool isSeriesL(uint16_t v) { return v == 0x0100; }

// The outgoing scramble of compressed payloads: bytes 1 to 4 each XOR-ed with byte 0. It is its
// own inverse.
inline void scramblePayload(unsigned char* p, int n) {
  for (int i = 1; i <= 4 && i < n; ++i) p[i] ^= p[0];
}

}  // namespace sep2p
