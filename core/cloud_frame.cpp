#include "core/cloud_frame.h"

#include <algorithm>
#include <cstring>

std::vector<uint8_t> CloudFrame::encode(std::span<const uint8_t> payload) {
  std::vector<uint8_t> f(kHeadSize + payload.size());
  std::memcpy(f.data(), kHead, 4);
  const auto n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<uint8_t>(n >> (8 * i));
  if (!payload.empty()) std::memcpy(f.data() + kHeadSize, payload.data(), payload.size());
  return f;
}

int32_t CloudFrame::lengthOf(const uint8_t* head) {
  const uint32_t u = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 |
                     uint32_t(head[7]) << 24;
  return static_cast<int32_t>(u);
}

void CloudFrameReassembler::append(std::span<const uint8_t> chunk) {
  if (chunk.empty()) return;
  if (start_ == buf_.size()) {
    buf_.clear();
    start_ = 0;
  } else if (start_ > 0 && start_ >= buf_.size() - start_) {
    // More consumed than kept: move the rest to the front so the buffer does not creep.
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buf_.insert(buf_.end(), chunk.begin(), chunk.end());
}

void CloudFrameReassembler::skip(std::size_t n) {
  start_ += n;
  stats_.bytesSkipped += n;
}

std::size_t CloudFrameReassembler::locate() {
  for (;;) {
    const uint8_t* p = buf_.data() + start_;
    const std::size_t avail = buf_.size() - start_;
    if (avail == 0) return 0;
    const std::size_t cmp = std::min<std::size_t>(avail, 4);
    if (std::memcmp(p, CloudFrame::kHead, cmp) != 0) {
      // Not a head: skip to the next byte that could begin one ("@QIN", or a part of it at the
      // very end of what has arrived).
      std::size_t i = 1;
      for (;;) {
        const void* at = i < avail ? std::memchr(p + i, '@', avail - i) : nullptr;
        if (at == nullptr) {
          i = avail;
          break;
        }
        i = static_cast<std::size_t>(static_cast<const uint8_t*>(at) - p);
        if (std::memcmp(p + i, CloudFrame::kHead, std::min<std::size_t>(avail - i, 4)) == 0) break;
        ++i;
      }
      skip(i);
      continue;
    }
    if (avail < CloudFrame::kHeadSize) return 0;
    const int32_t len = CloudFrame::lengthOf(p);
    if (len < 0 || static_cast<uint32_t>(len) > maxPayload_) {
      // "@QIN" cannot overlap itself, so no head can start inside these 4 bytes.
      ++stats_.damagedHeads;
      skip(4);
      continue;
    }
    const std::size_t need = CloudFrame::kHeadSize + static_cast<std::size_t>(len);
    return avail >= need ? need : 0;
  }
}

std::optional<std::span<const uint8_t>> CloudFrameReassembler::next() {
  const std::size_t n = locate();
  if (n == 0) return std::nullopt;
  std::span<const uint8_t> payload(buf_.data() + start_ + CloudFrame::kHeadSize,
                                   n - CloudFrame::kHeadSize);
  start_ += n;
  ++stats_.frames;
  return payload;
}

bool CloudFrameReassembler::hasFrame() { return locate() != 0; }

void CloudFrameReassembler::reset() {
  buf_.clear();
  start_ = 0;
}
