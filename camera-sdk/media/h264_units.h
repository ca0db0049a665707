// Annex B helpers for H.264 byte streams as cameras send them: units separated by start codes
// 00 00 01 or 00 00 00 01.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace se_media {

enum H264UnitType : int {
  kH264Slice = 1,
  kH264Idr = 5,
  kH264Sei = 6,
  kH264Sps = 7,
  kH264Pps = 8,
  kH264Aud = 9,
};

struct H264Unit {
  size_t begin;   // first byte of the start code (leading zero bytes included)
  size_t header;  // the unit's header byte, just after its start code
  size_t end;    // one past the unit's last byte: the next unit's begin, or the stream size
  int type;      // low 5 bits of the byte after the start code
};

// Splits `data` at its start codes. Bytes before the first start code belong to no unit. A
// start code with no byte after it ends the list.
std::vector<H264Unit> splitH264Units(const uint8_t* data, size_t size);

// Whether `data` holds a unit: a start code 00 00 01 with at least one byte after it. Bytes
// without one would go into a file as a sample of no bytes.
bool holdsH264Unit(const uint8_t* data, size_t size);

// True for the unit types that carry picture data (coded slices).
inline bool isPictureUnit(int type) { return type >= 1 && type <= 5; }

// The parameter sets at the head of an access unit: the SPS and PPS units found before its first
// picture unit, and where they lie.
struct LeadingParameterSets {
  std::vector<H264Unit> units;  // SPS and PPS units, in stream order
  bool hasSps = false;
  bool hasPps = false;
  bool hasPicture = false;  // a picture unit follows them
};

LeadingParameterSets findLeadingParameterSets(const uint8_t* data, size_t size);

// The access unit without the given units (which must come from splitH264Units of the same
// bytes). When they form the unit's prefix no copy is made: *begin/*size point into `data`.
// Otherwise the remaining bytes are copied into `scratch` and *begin/*size point there.
void withoutUnits(const uint8_t* data, size_t size, const std::vector<H264Unit>& drop,
                  std::vector<uint8_t>& scratch, const uint8_t** begin, size_t* outSize);

}  // namespace se_media
