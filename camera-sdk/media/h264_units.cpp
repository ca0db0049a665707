#include "camera-sdk/media/h264_units.h"

namespace se_media {

namespace {

// Position of the next 00 00 01 at or after `from`, or `size` when there is none.
size_t findStartCode(const uint8_t* data, size_t size, size_t from) {
  for (size_t i = from; i + 3 <= size; ++i) {
    if (data[i + 2] > 1) {
      i += 2;  // none of the next two positions can start a code
    } else if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      return i;
    }
  }
  return size;
}

}  // namespace

std::vector<H264Unit> splitH264Units(const uint8_t* data, size_t size) {
  std::vector<H264Unit> units;
  if (data == nullptr) return units;
  size_t sc = findStartCode(data, size, 0);
  size_t floor = 0;  // a unit never starts before the end of the previous unit's header byte
  while (sc < size) {
    size_t begin = sc;
    while (begin > floor && data[begin - 1] == 0) --begin;  // 4-byte start codes, zero stuffing
    const size_t header = sc + 3;
    if (header >= size) break;
    if (!units.empty()) units.back().end = begin;
    units.push_back(H264Unit{begin, header, size, data[header] & 0x1F});
    floor = header + 1;
    sc = findStartCode(data, size, header + 1);
  }
  return units;
}

bool holdsH264Unit(const uint8_t* data, size_t size) {
  return data != nullptr && findStartCode(data, size, 0) + 3 < size;
}

LeadingParameterSets findLeadingParameterSets(const uint8_t* data, size_t size) {
  LeadingParameterSets r;
  for (const H264Unit& u : splitH264Units(data, size)) {
    if (isPictureUnit(u.type)) {
      r.hasPicture = true;
      break;
    }
    if (u.type == kH264Sps || u.type == kH264Pps) {
      r.units.push_back(u);
      (u.type == kH264Sps ? r.hasSps : r.hasPps) = true;
    }
  }
  return r;
}

void withoutUnits(const uint8_t* data, size_t size, const std::vector<H264Unit>& drop,
                  std::vector<uint8_t>& scratch, const uint8_t** begin, size_t* outSize) {
  // The usual camera layout: the dropped units are the first bytes of the access unit.
  size_t prefix = 0;
  bool isPrefix = true;
  for (const H264Unit& u : drop) {
    if (u.begin != prefix) {
      isPrefix = false;
      break;
    }
    prefix = u.end;
  }
  if (isPrefix) {
    *begin = data + prefix;
    *outSize = size - prefix;
    return;
  }
  scratch.clear();
  size_t at = 0;
  for (const H264Unit& u : drop) {
    scratch.insert(scratch.end(), data + at, data + u.begin);
    at = u.end;
  }
  scratch.insert(scratch.end(), data + at, data + size);
  *begin = scratch.data();
  *outSize = scratch.size();
}

}  // namespace se_media
