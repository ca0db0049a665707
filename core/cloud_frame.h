#pragma once
// CloudFrame, the unit of the cloud stream in both directions: the 4 bytes "@QIN", the payload
// length as a signed 32-bit little-endian integer, then the payload (one CloudMessage).
//
// CloudFrameReassembler cuts a received byte stream back into frames. It does no I/O, so the link,
// the benchmark and the fuzz target drive it alike:
// - Every chunk, of any size, joins one buffer of unconsumed bytes, once.
// - A frame starts only at a frame boundary: "@QIN" inside a frame in progress is payload.
// - Bytes that do not start with "@QIN" where a frame must start are skipped up to the next
//   "@QIN" and counted; they never join another frame.
// - A length that is negative or larger than the maximum payload is a damaged head: its "@QIN" is
//   skipped and the stream resynchronises on the next one. The buffer therefore never holds more
//   than one unfinished frame (at most 8 + maximum payload bytes) once next() has said there is
//   no whole frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct CloudFrame {
  static constexpr uint8_t kHead[4] = {'@', 'Q', 'I', 'N'};
  static constexpr std::size_t kHeadSize = 8;  // "@QIN" and the length
  // The largest payload the link accepts from the server; nothing it exchanges comes close.
  static constexpr uint32_t kMaxPayload = 16u << 20;

  // A payload whose length the 32-bit signed length field can carry.
  static bool payloadFits(std::size_t size) { return size <= 0x7fffffffu; }
  // The frame of a payload (combinationDataWith:). The payload must fit (payloadFits).
  static std::vector<uint8_t> encode(std::span<const uint8_t> payload);
  // The length field of a buffer that holds at least a head (getLengthByData:).
  static int32_t lengthOf(const uint8_t* head);
};

class CloudFrameReassembler {
 public:
  struct Stats {
    uint64_t frames = 0;        // whole frames handed out by next()
    uint64_t bytesSkipped = 0;  // bytes that could not start a frame, damaged heads included
    uint64_t damagedHeads = 0;  // heads with a negative or too large length
  };

  explicit CloudFrameReassembler(uint32_t maxPayload = CloudFrame::kMaxPayload)
      : maxPayload_(maxPayload) {}

  void append(std::span<const uint8_t> chunk);
  // The payload of the next whole frame, consumed; nothing when no whole frame is buffered. The
  // bytes stay valid until the next append() or reset().
  std::optional<std::span<const uint8_t>> next();
  // Whether next() would give a frame now.
  bool hasFrame();
  // Forgets every buffered byte (a new connection starts empty).
  void reset();

  std::size_t bufferedBytes() const { return buf_.size() - start_; }
  uint32_t maxPayload() const { return maxPayload_; }
  const Stats& stats() const { return stats_; }

 private:
  // Skips what cannot start a frame; returns the size of the whole frame at start_, or 0.
  std::size_t locate();
  void skip(std::size_t n);

  uint32_t maxPayload_;
  std::vector<uint8_t> buf_;
  std::size_t start_ = 0;  // first unconsumed byte of buf_
  Stats stats_;
};
