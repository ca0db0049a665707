// The recorder's reading of a key frame's leading units on arbitrary bytes: units stay inside
// the frame, and removing the parameter sets never reads or writes outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "camera-sdk/media/h264_units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t last = 0;
  for (const se_media::H264Unit& u : se_media::splitH264Units(data, size)) {
    if (u.begin < last || u.header < u.begin + 3 || u.header >= u.end || u.end > size) std::abort();
    last = u.end;
  }
  const se_media::LeadingParameterSets ps = se_media::findLeadingParameterSets(data, size);
  std::vector<uint8_t> scratch;
  const uint8_t* begin = nullptr;
  size_t n = 0;
  se_media::withoutUnits(data, size, ps.units, scratch, &begin, &n);
  if (n > size) std::abort();
  volatile uint8_t sink = 0;
  for (size_t i = 0; i < n; ++i) sink = sink + begin[i];
  return 0;
}
