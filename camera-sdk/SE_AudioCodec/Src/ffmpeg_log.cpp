/*
 * Receives libavutil's log messages, joins their pieces into whole lines separately on each
 * thread, and hands the lines to one shared sink. The sink is stored before the callback is
 * installed, so the first routed message already finds it.
 */
#include "camera-sdk/SE_AudioCodec/ffmpeg_log.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace se_audio {

namespace {

std::mutex gSinkLock;
std::function<void(const std::string&)> gSink;

void route(void* avcl, int level, const char* fmt, va_list args) {
  if (level > AV_LOG_WARNING || level > av_log_get_level()) return;
  // FFmpeg may write a line in pieces; a piece without its newline waits for the rest.
  thread_local std::string pending;
  // libavutil updates this flag to tell whether the next piece starts a line, so it must outlive
  // the call.
  thread_local int printPrefix = 1;
  char text[1024];
  va_list copy;
  va_copy(copy, args);
  av_log_format_line2(avcl, level, fmt, copy, text, sizeof text, &printPrefix);
  va_end(copy);
  pending += text;
  std::string::size_type end;
  while ((end = pending.find('\n')) != std::string::npos) {
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    std::lock_guard<std::mutex> g(gSinkLock);
    // The lock is held during the call, so the sink must not call routeFFmpegLog.
    if (gSink && !line.empty()) gSink(line);
  }
}

}  // namespace

void routeFFmpegLog(std::function<void(const std::string&)> sink) {
  {
    std::lock_guard<std::mutex> g(gSinkLock);
    gSink = std::move(sink);
  }
  av_log_set_callback(route);
}

}  // namespace se_audio
