// Feeds arbitrary bytes, cut into arbitrary chunks, to the cloud stream reassembler and checks:
// - every frame handed out was whole in the input, in order and without overlap;
// - a sound stream (frames back to back from the first byte) comes out exactly, frame for frame;
// - once no whole frame is left, the buffer holds less than one maximal frame.
// The first two input bytes choose the chunking; the rest is the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cloud_frame.h"

namespace {

constexpr uint32_t kMaxPayload = 300;  // small, so damaged and oversized heads are common

std::vector<uint8_t> frameBytes(std::span<const uint8_t> payload) { return CloudFrame::encode(payload); }

// The frames of a stream that is nothing but frames with lengths within the maximum, or nothing.
bool parseSound(const uint8_t* p, std::size_t n, std::vector<std::vector<uint8_t>>& out) {
  std::size_t at = 0;
  while (at < n) {
    if (n - at < 8 || std::memcmp(p + at, "@QIN", 4) != 0) return false;
    int32_t len = CloudFrame::lengthOf(p + at);
    if (len < 0 || static_cast<uint32_t>(len) > kMaxPayload || n - at - 8 < std::size_t(len)) {
      return false;
    }
    out.emplace_back(p + at + 8, p + at + 8 + len);
    at += 8 + static_cast<std::size_t>(len);
  }
  return true;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  uint32_t seed = uint32_t(data[0]) | uint32_t(data[1]) << 8;
  const uint8_t* stream = data + 2;
  const std::size_t n = size - 2;

  CloudFrameReassembler r(kMaxPayload);
  std::vector<std::vector<uint8_t>> got;
  std::size_t searchFrom = 0;
  std::size_t at = 0;
  while (at < n) {
    seed = seed * 1103515245u + 12345u;
    std::size_t chunk = 1 + (seed >> 16) % ((seed & 1) ? 9 : 700);
    chunk = std::min(chunk, n - at);
    r.append(std::span<const uint8_t>(stream + at, chunk));
    at += chunk;
    while (auto p = r.next()) {
      check(p->size() <= kMaxPayload);
      auto whole = frameBytes(*p);
      auto it = std::search(stream + searchFrom, stream + n, whole.begin(), whole.end());
      check(it != stream + n);
      // Only bytes already fed can form a frame.
      check(static_cast<std::size_t>(it - stream) + whole.size() <= at);
      searchFrom = static_cast<std::size_t>(it - stream) + whole.size();
      got.emplace_back(p->begin(), p->end());
    }
    check(r.bufferedBytes() < CloudFrame::kHeadSize + kMaxPayload);
  }
  std::vector<std::vector<uint8_t>> sound;
  if (parseSound(stream, n, sound)) {
    check(got == sound);
    check(r.stats().bytesSkipped == 0);
  }
  return 0;
}
