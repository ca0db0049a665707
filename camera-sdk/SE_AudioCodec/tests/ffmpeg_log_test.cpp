// Quiet when nothing is wrong: an AAC codec object made and released unused prints nothing, and
// FFmpeg's own messages go to the caller's log, warnings and errors only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "camera-sdk/SE_AudioCodec/SE_AudioCodec.h"
#include "camera-sdk/SE_AudioCodec/ffmpeg_log.h"

namespace {

// Standard error into a file for the fixture's life; FFmpeg back at its own level and printer.
class FFmpegLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stderr);
    saved_ = ::dup(2);
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
    ::dup2(::fileno(file_), 2);
    av_log_set_level(AV_LOG_INFO);
    av_log_set_callback(av_log_default_callback);
  }
  void TearDown() override {
    restore();
    av_log_set_callback(av_log_default_callback);
    av_log_set_level(AV_LOG_QUIET);
    if (file_) std::fclose(file_);
  }
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::string printed() {
    restore();
    std::fseek(file_, 0, SEEK_SET);
    std::string s;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
    return s;
  }
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

TEST_F(FFmpegLogTest, AacObjectMadeAndReleasedUnusedPrintsNothing) {
  for (int i = 0; i < 3; ++i) {
    SE_AudioCodec* codec = nullptr;
    ASSERT_EQ(SE_AudioCodec_Create(SE_AUDIOCODEC_AAC, &codec), 1);
    SE_AudioCodec_Destroy(codec);
  }
  EXPECT_EQ(printed(), "");
}

TEST_F(FFmpegLogTest, RoutedLogKeepsWarningsAndErrorsAsLines) {
  std::vector<std::string> lines;
  se_audio::routeFFmpegLog([&](const std::string& line) { lines.push_back(line); });
  av_log(nullptr, AV_LOG_INFO, "a note\n");
  av_log(nullptr, AV_LOG_VERBOSE, "a detail\n");
  av_log(nullptr, AV_LOG_WARNING, "held %d", 1);
  av_log(nullptr, AV_LOG_WARNING, " back\n");
  av_log(nullptr, AV_LOG_ERROR, "an error\n");
  // A codec object that talked and is released prints its statistics as a note: dropped.
  SE_AudioCodec* codec = nullptr;
  ASSERT_EQ(SE_AudioCodec_Create(SE_AUDIOCODEC_AAC, &codec), 1);
  std::vector<unsigned char> pcm(1024, 0x10), out(1024);
  for (int i = 0; i < 6; ++i) {
    int outLen = 1024;
    SE_AudioCodec_Encode(codec, pcm.data(), 1024, out.data(), &outLen);
  }
  SE_AudioCodec_Destroy(codec);
  // Below FFmpeg's own level nothing passes.
  av_log_set_level(AV_LOG_QUIET);
  av_log(nullptr, AV_LOG_ERROR, "silenced\n");
  se_audio::routeFFmpegLog(nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"held 1 back", "an error"}));
  EXPECT_EQ(printed(), "");
}

}  // namespace
