// FFmpeg's messages, routed into the caller's log. FFmpeg prints to standard error by itself,
// including notes of no interest to a person using the application (an AAC encoder closed
// unused reports its statistics); once routed, only warnings and errors pass, one line each.
#pragma once

#include <functional>
#include <string>

namespace se_audio {

// Sends every FFmpeg message of warning level or more severe (and within FFmpeg's own level,
// av_log_set_level) to sink as a line without its newline; other messages are dropped. The sink
// may be called on any thread, one call at a time. An empty sink drops everything.
void routeFFmpegLog(std::function<void(const std::string&)> sink);

}  // namespace se_audio
