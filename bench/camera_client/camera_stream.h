// What the camera picture-path benchmarks feed the client: a 1080p H.264 stream, frames with the
// stream head the SDK puts before each, and the process's CPU clock they are timed by.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "camera-client/QVMCamera.h"
#include "testkit/media/h264_fixture.h"

namespace camera_stream {

// Two seconds of 1080p at 25 fps, a key frame a second; made once per run.
inline const std::vector<se_media_test::H264Frame>& hdFrames() {
  static std::vector<se_media_test::H264Frame> frames = [] {
    se_media_test::H264StreamOptions o;
    o.width = 1920;
    o.height = 1080;
    o.frames = 50;
    o.keyInterval = 25;
    return se_media_test::encodeH264(o);
  }();
  return frames;
}

// One frame as the stream callback receives it. `type`: 0 a key frame, 1 another picture.
inline std::vector<char> withHead(const std::vector<uint8_t>& data, uint32_t codec, int8_t type, uint32_t stamp) {
  ST_StreamHead h;
  std::memset(&h, 0, sizeof h);
  h.nCodecID = codec;
  h.nParameter = type;
  h.nStreamDataLen = static_cast<uint32_t>(data.size());
  h.nTimestamp = stamp;
  std::vector<char> f(sizeof h + data.size());
  std::memcpy(f.data(), &h, sizeof h);
  std::memcpy(f.data() + sizeof h, data.data(), data.size());
  return f;
}

inline double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace camera_stream
