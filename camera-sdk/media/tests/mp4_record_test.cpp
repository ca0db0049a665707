#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "camera-sdk/media/SE_MP4Record.h"
#include "camera-sdk/media/h264_units.h"
#include "camera-sdk/media/mp4_record_rules.h"
#include "testkit/media/h264_fixture.h"

using namespace se_media;
using se_media_test::encodeH264;
using se_media_test::H264Frame;
using se_media_test::H264StreamOptions;

namespace {

// ---- rules -------------------------------------------------------------------------------

TEST(Mp4RecordRules, ContainerAndCodecTable) {
  struct Case {
    int videoType, audio;
    const char* container;
    int codec;
  } cases[] = {
      {2, 0, "mp4", AV_CODEC_ID_NONE},
      {2, -1, "mp4", AV_CODEC_ID_NONE},
      {2, 259, "mp4", AV_CODEC_ID_AAC},
      {2, 257, "mov", AV_CODEC_ID_ADPCM_G726},
      {2, 258, "mov", AV_CODEC_ID_PCM_ALAW},
      {2, 256, "mov", AV_CODEC_ID_ADPCM_IMA_WAV},
      {1, 0, "mov", AV_CODEC_ID_NONE},
      {1, 258, "mov", AV_CODEC_ID_PCM_ALAW},
      {1, 259, "mov", AV_CODEC_ID_AAC},
      {259, 259, "mp4", AV_CODEC_ID_AAC},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.container, containerFor(c.videoType, c.audio)) << c.videoType << "/" << c.audio;
    EXPECT_EQ(c.codec, audioCodecIdFor(c.audio)) << c.audio;
  }
}

TEST(Mp4RecordRules, StartArguments) {
  struct Case {
    const char* what;
    const char* path;
    int w, h, video, rate, channels, audio;
    int expected;
  } cases[] = {
      {"video only", "a.mp4", 640, 480, 2, 0, 0, 0, 0},
      {"size 0 is allowed", "a.mp4", 0, 0, 2, 0, 0, 0, 0},
      {"no path", nullptr, 640, 480, 2, 0, 0, 0, -1},
      {"empty path", "", 640, 480, 2, 0, 0, 0, -1},
      {"negative width", "a.mp4", -1, 480, 2, 0, 0, 0, -1},
      {"negative height", "a.mp4", 640, -1, 2, 0, 0, 0, -1},
      {"video type 0", "a.mp4", 640, 480, 0, 0, 0, 0, -2},
      {"video type 260", "a.mp4", 640, 480, 260, 0, 0, 0, -2},
      {"video type 259", "a.mp4", 640, 480, 259, 0, 0, 0, 0},
      {"G.726", "a.mp4", 640, 480, 2, 8000, 1, 257, 0},
      {"G.711", "a.mp4", 640, 480, 2, 8000, 1, 258, 0},
      {"AAC", "a.mp4", 640, 480, 2, 16000, 1, 259, 0},
      {"AAC stereo", "a.mp4", 640, 480, 2, 16000, 2, 259, 0},
      {"audio 255", "a.mp4", 640, 480, 2, 8000, 1, 255, -3},
      {"audio 260", "a.mp4", 640, 480, 2, 8000, 1, 260, -3},
      {"raw IMA ADPCM", "a.mp4", 640, 480, 2, 8000, 1, 256, -3},
      {"rate 0", "a.mp4", 640, 480, 2, 0, 1, 258, -3},
      {"rate 999", "a.mp4", 640, 480, 2, 999, 1, 258, -3},
      {"3 channels", "a.mp4", 640, 480, 2, 8000, 3, 258, -3},
      {"0 channels", "a.mp4", 640, 480, 2, 8000, 0, 258, -3},
      {"AAC at a rate outside the table", "a.mp4", 640, 480, 2, 15000, 1, 259, -3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected,
              checkStartArguments(c.path, c.w, c.h, c.video, c.rate, c.channels, c.audio))
        << c.what;
  }
}

TEST(Mp4RecordRules, AacAudioSpecificConfig) {
  struct Case {
    int rate, channels;
    uint8_t b0, b1;
  } cases[] = {{16000, 1, 0x14, 0x08}, {8000, 1, 0x15, 0x88}, {44100, 2, 0x12, 0x10},
               {96000, 1, 0x10, 0x08}, {7350, 2, 0x16, 0x10}};
  for (const Case& c : cases) {
    uint8_t asc[2] = {0, 0};
    ASSERT_TRUE(aacAudioSpecificConfig(c.rate, c.channels, asc)) << c.rate;
    EXPECT_EQ(c.b0, asc[0]) << c.rate;
    EXPECT_EQ(c.b1, asc[1]) << c.rate;
  }
  uint8_t asc[2] = {0xEE, 0xEE};
  EXPECT_FALSE(aacAudioSpecificConfig(15000, 1, asc));
  EXPECT_EQ(0xEE, asc[0]);
}

TEST(Mp4RecordRules, TimeStampTable) {
  // Video: 1/90000 s from the first frame, the first frame itself at 90.
  EXPECT_EQ(90, videoTimeStamp(5000, 5000));
  EXPECT_EQ(3600, videoTimeStamp(5040, 5000));
  EXPECT_EQ(90, videoTimeStamp(5001, 5000));
  EXPECT_EQ(0, videoTimeStamp(0, 5000));  // no wrap through 2^32
  EXPECT_EQ(int64_t{3600000} * 90, videoTimeStamp(3605000, 5000));
  // Audio at 8000 Hz: 100 ms after the first video frame is 800; a repeated time stamp goes
  // one millisecond past the last one.
  EXPECT_EQ(800, audioTimeStamp(5100, 5000, 0, 8000));
  EXPECT_EQ(8 * 200, audioTimeStamp(5200, 5000, 5100, 8000));
  EXPECT_EQ(8 * 201, audioTimeStamp(5200, 5000, 5200, 8000));
  EXPECT_EQ(16 * 64, audioTimeStamp(5064, 5000, 5000, 16000));
  EXPECT_EQ(1, audioTimeStamp(5000, 5000, 0, 8000));  // at least 1
  // Strictly increasing per stream.
  EXPECT_EQ(91, nextStrictlyIncreasing(90, 90));
  EXPECT_EQ(3600, nextStrictlyIncreasing(3600, 90));
  EXPECT_EQ(3601, nextStrictlyIncreasing(0, 3600));
  EXPECT_EQ(0, nextStrictlyIncreasing(0, -1));
}

TEST(Mp4RecordRules, AdtsHeaderLength) {
  const uint8_t noCrc[] = {0xFF, 0xF1, 0x60, 0x40, 0x10, 0x1F, 0xFC};
  const uint8_t crc[] = {0xFF, 0xF0, 0x60, 0x40, 0x10, 0x1F, 0xFC, 0, 0};
  const uint8_t bad[] = {0xFF, 0x01, 0x60, 0x40, 0x10, 0x1F, 0xFC};
  EXPECT_EQ(7u, adtsHeaderLength(noCrc, sizeof noCrc));
  EXPECT_EQ(9u, adtsHeaderLength(crc, sizeof crc));
  EXPECT_EQ(0u, adtsHeaderLength(bad, sizeof bad));
  EXPECT_EQ(0u, adtsHeaderLength(noCrc, 6));
  EXPECT_EQ(0u, adtsHeaderLength(nullptr, 7));
}

// ---- recordings ----------------------------------------------------------------------------

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/se_media_test_XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    path_ = d != nullptr ? d : "/tmp";
  }
  ~TempDir() {
    for (const std::string& f : files_) ::unlink(f.c_str());
    ::rmdir(path_.c_str());
  }
  std::string file(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// One camera-like audio frame for each codec, 20 ms (AAC: 64 ms at 16 kHz) long.
std::vector<uint8_t> audioFrame(int codec, int index) {
  std::vector<uint8_t> f;
  switch (codec) {
    case SE_MP4RECORD_AUDIO_G711A: f.assign(160, static_cast<uint8_t>(0xD5 ^ index)); break;
    case SE_MP4RECORD_AUDIO_G726: f.assign(40, static_cast<uint8_t>(0x5A + index)); break;
    case SE_MP4RECORD_AUDIO_AAC: {
      // An ADTS header (AAC-LC, 16 kHz, mono, no CRC) and a short raw payload.
      const size_t payload = 20;
      const size_t len = 7 + payload;
      f = {0xFF, 0xF1, static_cast<uint8_t>((1 << 6) | (8 << 2)), static_cast<uint8_t>((1 << 6) | (len >> 11)),
           static_cast<uint8_t>((len >> 3) & 0xFF), static_cast<uint8_t>(((len & 7) << 5) | 0x1F), 0xFC};
      f.resize(len, static_cast<uint8_t>(index));
      break;
    }
    default: break;
  }
  return f;
}

int audioRate(int codec) { return codec == SE_MP4RECORD_AUDIO_AAC ? 16000 : 8000; }

struct Demuxed {
  bool opened = false;
  std::string format;
  std::vector<int> codecIds;
  std::vector<int> bitsPerCodedSample;
  std::vector<int> packets;          // per stream
  std::vector<bool> increasingDts;   // per stream
  std::vector<double> firstMs;       // per stream: its earliest presentation time
  std::vector<double> audioMs;       // stream 1: each packet's presentation time, in read order
  int videoPictures = 0;             // decoded from stream 0
  int discarded = 0;                 // packets the file's edit list leaves out of playback
  std::vector<std::vector<uint8_t>> videoPackets;
  int errors = 0;            // read errors other than the end, and packets the decoder refused
  int64_t audioBytes = 0;    // stream 1
  int64_t audioSamples = -1; // stream 1 decoded by libavcodec with the file's parameters
};

Demuxed demux(const std::string& path) {
  Demuxed d;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return d;
  d.opened = true;
  d.format = fmt->iformat->name;
  const unsigned n = fmt->nb_streams;
  std::vector<int64_t> lastDts(n, INT64_MIN);
  d.packets.assign(n, 0);
  d.increasingDts.assign(n, true);
  d.firstMs.assign(n, -1);
  for (unsigned i = 0; i < n; ++i) {
    d.codecIds.push_back(fmt->streams[i]->codecpar->codec_id);
    d.bitsPerCodedSample.push_back(fmt->streams[i]->codecpar->bits_per_coded_sample);
  }

  AVCodecContext* dec = nullptr;
  if (n > 0 && fmt->streams[0]->codecpar->codec_id == AV_CODEC_ID_H264) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, fmt->streams[0]->codecpar);
    dec->thread_count = 1;
    dec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(dec, codec, nullptr);
  }
  // The audio track as a player reads it: G.711 and G.726 decode with what the file states.
  AVCodecContext* audioDec = nullptr;
  if (n > 1 && fmt->streams[1]->codecpar->codec_id != AV_CODEC_ID_AAC) {
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[1]->codecpar->codec_id);
    audioDec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(audioDec, fmt->streams[1]->codecpar);
    if (avcodec_open2(audioDec, codec, nullptr) == 0) {
      d.audioSamples = 0;
    } else {
      avcodec_free_context(&audioDec);
    }
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int readResult;
  while ((readResult = av_read_frame(fmt, pkt)) >= 0) {
    const int s = pkt->stream_index;
    d.packets[s]++;
    const double ms = static_cast<double>(pkt->pts) * av_q2d(fmt->streams[s]->time_base) * 1000.0;
    if (d.firstMs[s] < 0 || ms < d.firstMs[s]) d.firstMs[s] = ms;
    if (pkt->dts <= lastDts[s]) d.increasingDts[s] = false;
    lastDts[s] = pkt->dts;
    if (s == 1) {
      d.audioMs.push_back(ms);
      d.audioBytes += pkt->size;
      if (audioDec != nullptr && avcodec_send_packet(audioDec, pkt) == 0) {
        while (avcodec_receive_frame(audioDec, frame) == 0) d.audioSamples += frame->nb_samples;
      }
    }
    if (s == 0 && dec != nullptr) {
      d.videoPackets.emplace_back(pkt->data, pkt->data + pkt->size);
      if (pkt->flags & AV_PKT_FLAG_DISCARD) d.discarded++;
      if (avcodec_send_packet(dec, pkt) == 0) {
        while (avcodec_receive_frame(dec, frame) == 0) d.videoPictures++;
      } else {
        d.errors++;
      }
    }
    av_packet_unref(pkt);
  }
  if (readResult != AVERROR_EOF) d.errors++;
  if (dec != nullptr) {
    avcodec_send_packet(dec, nullptr);
    while (avcodec_receive_frame(dec, frame) == 0) d.videoPictures++;
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avcodec_free_context(&audioDec);
  avformat_close_input(&fmt);
  return d;
}

// NAL unit types inside a length-prefixed (file) packet.
std::vector<int> fileUnitTypes(const std::vector<uint8_t>& p) {
  std::vector<int> types;
  size_t at = 0;
  while (at + 4 < p.size()) {
    const size_t len = (size_t{p[at]} << 24) | (size_t{p[at + 1]} << 16) | (size_t{p[at + 2]} << 8) | p[at + 3];
    types.push_back(p[at + 4] & 0x1F);
    at += 4 + len;
  }
  return types;
}

struct Recorder {
  SE_MP4Record* r = nullptr;
  Recorder() { EXPECT_EQ(0, SE_MP4Record_Create(&r)); }
  ~Recorder() {
    if (r != nullptr) SE_MP4Record_Destroy(&r);
  }
  int video(const H264Frame& f, uint32_t ts) {
    return SE_MP4Record_AddVideoFrame(r, f.data.data(), static_cast<int>(f.data.size()), ts,
                                      f.key ? 1 : 0);
  }
  int audio(const std::vector<uint8_t>& f, uint32_t ts) {
    return SE_MP4Record_AddAudioFrame(r, f.data(), static_cast<int>(f.size()), ts);
  }
};

const std::vector<H264Frame>& cameraStream() {
  static const std::vector<H264Frame> stream = [] {
    H264StreamOptions o;
    o.frames = 30;
    o.keyInterval = 10;
    return encodeH264(o);
  }();
  return stream;
}

// A generated H.264 stream with each audio codec: the file holds exactly the frames the
// recorder accepted, in order, and every picture decodes.
TEST(Mp4RecordIntegration, RecordsVideoWithEachAudioCodec) {
  const auto& stream = cameraStream();
  ASSERT_EQ(30u, stream.size());
  struct Case {
    int audio;
    const char* format;  // what the demuxer reports
    int codecId;
  } cases[] = {
      {0, "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_NONE},
      {SE_MP4RECORD_AUDIO_G711A, "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_PCM_ALAW},
      {SE_MP4RECORD_AUDIO_G726, "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_ADPCM_G726},
      {SE_MP4RECORD_AUDIO_AAC, "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_AAC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("audio " + std::to_string(c.audio));
    TempDir dir;
    const std::string path = dir.file("rec.mp4");
    Recorder rec;
    ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, audioRate(c.audio), 1, c.audio));
    const uint32_t t0 = 5000;
    int videoAccepted = 0;
    int audioAccepted = 0;
    int audioIndex = 0;
    const int audioStep = c.audio == SE_MP4RECORD_AUDIO_AAC ? 64 : 20;
    uint32_t nextAudio = t0;
    for (size_t i = 0; i < stream.size(); ++i) {
      const uint32_t ts = t0 + static_cast<uint32_t>(i) * 40;
      if (rec.video(stream[i], ts) == 0) ++videoAccepted;
      while (c.audio > 0 && nextAudio <= ts) {
        if (rec.audio(audioFrame(c.audio, audioIndex++), nextAudio) == 0) ++audioAccepted;
        nextAudio += audioStep;
      }
    }
    EXPECT_EQ(30, videoAccepted);
    ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));

    const Demuxed d = demux(path);
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(c.format, d.format);
    ASSERT_EQ(c.audio > 0 ? 2u : 1u, d.codecIds.size());
    EXPECT_EQ(AV_CODEC_ID_H264, d.codecIds[0]);
    EXPECT_EQ(videoAccepted, d.packets[0]);
    EXPECT_TRUE(d.increasingDts[0]);
    EXPECT_EQ(videoAccepted, d.videoPictures);
    EXPECT_EQ(0, d.discarded);
    if (c.audio > 0) {
      EXPECT_EQ(c.codecId, d.codecIds[1]);
      // The file states the rate the camera sends: 8000 samples of one byte (G.711) or of
      // 2 bits (G.726 at 16 kbit/s) a second, so a player gets 160 samples from every 20 ms
      // frame.
      if (c.audio == SE_MP4RECORD_AUDIO_G726) {
        EXPECT_EQ(2, d.bitsPerCodedSample[1]);
        EXPECT_EQ(d.audioBytes * 4, d.audioSamples);
      }
      if (c.audio == SE_MP4RECORD_AUDIO_G711A) {
        EXPECT_EQ(d.audioBytes, d.audioSamples);
      }
      EXPECT_GT(audioAccepted, 0);
      EXPECT_EQ(audioAccepted, d.packets[1]);
      EXPECT_TRUE(d.increasingDts[1]);
    }
    // Key frames keep their pictures but not their parameter sets, which the file holds once.
    ASSERT_FALSE(d.videoPackets.empty());
    for (int t : fileUnitTypes(d.videoPackets[0])) {
      EXPECT_NE(7, t);
      EXPECT_NE(8, t);
    }
  }
}

// Frames before the first usable key frame, and audio in the wrong state, are refused with
// their own codes and leave nothing on disk.
TEST(Mp4RecordIntegration, RefusalsBeforeTheFirstKeyFrame) {
  const auto& stream = cameraStream();
  ASSERT_GE(stream.size(), 12u);
  TempDir dir;
  const std::string path = dir.file("rec.mp4");
  Recorder rec;
  const auto g711 = audioFrame(SE_MP4RECORD_AUDIO_G711A, 0);
  EXPECT_EQ(-1, rec.video(stream[0], 1000));  // not started
  EXPECT_EQ(-2, rec.audio(g711, 1000));        // not started
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 8000, 1, SE_MP4RECORD_AUDIO_G711A));
  EXPECT_EQ(-4, rec.audio(g711, 1000));        // no header yet
  EXPECT_EQ(-1, rec.video(stream[1], 1000));   // P frame first
  EXPECT_FALSE(fileExists(path));
  // Parameter sets with no picture: no size to put in the header. Nothing written.
  const std::vector<uint8_t>& key = stream[0].data;
  std::vector<uint8_t> paramsOnly;
  for (const auto& u : splitH264Units(key.data(), key.size())) {
    if (u.type == kH264Sps || u.type == kH264Pps) {
      paramsOnly.insert(paramsOnly.end(), key.begin() + u.begin, key.begin() + u.end);
    }
  }
  EXPECT_EQ(-3, SE_MP4Record_AddVideoFrame(rec.r, paramsOnly.data(), static_cast<int>(paramsOnly.size()), 1000, 1));
  EXPECT_FALSE(fileExists(path));
  EXPECT_EQ(-1, SE_MP4Record_AddVideoFrame(rec.r, nullptr, 10, 1000, 1));
  EXPECT_EQ(-1, SE_MP4Record_AddVideoFrame(rec.r, key.data(), 0, 1000, 1));
  EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));
  EXPECT_FALSE(fileExists(path));

  // The next key frame opens the file; then audio is checked against it.
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 8000, 1, SE_MP4RECORD_AUDIO_G711A));
  EXPECT_EQ(0, rec.video(stream[10], 2000));
  EXPECT_TRUE(fileExists(path));
  EXPECT_EQ(-3, rec.audio(g711, 1999));  // before the first video frame
  EXPECT_EQ(0, rec.audio(g711, 2000));
  EXPECT_EQ(AVERROR(EINVAL), SE_MP4Record_AddAudioFrame(rec.r, g711.data(), 0, 2100));
  EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));
  EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));  // nothing running: 0

  // A video-only recording has no audio stream.
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 0, 0, 0));
  EXPECT_EQ(0, rec.video(stream[0], 3000));
  EXPECT_EQ(-5, rec.audio(g711, 3000));
  EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));

  EXPECT_EQ(-1, SE_MP4Record_Start(nullptr, path.c_str(), 176, 144, 2, 0, 0, 0));
  EXPECT_EQ(-1, SE_MP4Record_Stop(nullptr));
  EXPECT_EQ(-1, SE_MP4Record_AddVideoFrame(nullptr, key.data(), 10, 0, 1));
  EXPECT_EQ(-1, SE_MP4Record_AddAudioFrame(nullptr, g711.data(), 10, 0));
  EXPECT_EQ(-1, SE_MP4Record_Create(nullptr));
  SE_MP4Record* none = nullptr;
  EXPECT_EQ(-1, SE_MP4Record_Destroy(&none));
}

// A file that was at the path before the recording is not this recorder's to remove.
TEST(Mp4RecordIntegration, RemovesOnlyTheFileItCreated) {
  TempDir dir;
  const std::string path = dir.file("existing.mp4");
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fputs("keep me", f);
  std::fclose(f);
  Recorder rec;
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 0, 0, 0));
  EXPECT_EQ(-1, rec.video(cameraStream()[1], 1000));
  EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));
  EXPECT_TRUE(fileExists(path));

  // A path that cannot be opened: -2, and the recorder stays ready for the next key frame.
  const std::string bad = dir.file("missing-folder/rec.mp4");
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, bad.c_str(), 176, 144, 2, 0, 0, 0));
  EXPECT_EQ(-2, rec.video(cameraStream()[0], 1000));
  EXPECT_EQ(-2, rec.video(cameraStream()[10], 1400));
  EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));
}

// Key frames with their parameter sets not first (a delimiter ahead of them) still open the
// file, and the stored key frames carry no parameter sets.
TEST(Mp4RecordIntegration, KeyFramesWithLeadingDelimiters) {
  H264StreamOptions o;
  o.frames = 12;
  o.keyInterval = 4;
  o.accessUnitDelimiters = true;
  const std::vector<H264Frame> stream = encodeH264(o);
  ASSERT_EQ(12u, stream.size());
  TempDir dir;
  const std::string path = dir.file("aud.mp4");
  Recorder rec;
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 0, 0, 2, 0, 0, 0));
  for (size_t i = 0; i < stream.size(); ++i) {
    EXPECT_EQ(0, rec.video(stream[i], 100 + 40 * static_cast<uint32_t>(i))) << i;
  }
  ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
  const Demuxed d = demux(path);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(12, d.packets[0]);
  EXPECT_EQ(12, d.videoPictures);
  for (size_t i = 0; i < d.videoPackets.size(); i += 4) {
    for (int t : fileUnitTypes(d.videoPackets[i])) {
      EXPECT_NE(7, t) << "packet " << i;
      EXPECT_NE(8, t) << "packet " << i;
    }
  }
}

// Key frames that begin with zero bytes ahead of their first start code (allowed before any
// unit) still give a file whose pictures decode.
TEST(Mp4RecordIntegration, KeyFramesWithLeadingZeroBytes) {
  std::vector<H264Frame> stream(cameraStream().begin(), cameraStream().begin() + 12);
  for (H264Frame& f : stream) {
    ASSERT_TRUE(f.data.size() > 4 && f.data[0] == 0 && f.data[1] == 0);
    if (f.key) f.data.insert(f.data.begin(), 2, uint8_t{0});
  }
  TempDir dir;
  const std::string path = dir.file("zeros.mp4");
  Recorder rec;
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 0, 0, 2, 0, 0, 0));
  for (size_t i = 0; i < stream.size(); ++i) {
    EXPECT_EQ(0, rec.video(stream[i], 100 + 40 * static_cast<uint32_t>(i))) << i;
  }
  ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
  const Demuxed d = demux(path);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(12, d.packets[0]);
  EXPECT_EQ(12, d.videoPictures);
}

// Time stamps that repeat, go back or drop to 0 still reach the file strictly increasing.
TEST(Mp4RecordIntegration, TimeStampsStayIncreasing) {
  const auto& stream = cameraStream();
  TempDir dir;
  const std::string path = dir.file("ts.mov");
  Recorder rec;
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 8000, 1, SE_MP4RECORD_AUDIO_G711A));
  const uint32_t videoTs[] = {5000, 5000, 5040, 0, 5030, 5120, 5160, 5160, 5200, 5240};
  const uint32_t audioTs[] = {5000, 5000, 5020, 5010, 5060};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(0, rec.video(stream[i], videoTs[i])) << i;
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(0, rec.audio(audioFrame(SE_MP4RECORD_AUDIO_G711A, 0), audioTs[i])) << i;
  ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
  const Demuxed d = demux(path);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(10, d.packets[0]);
  EXPECT_EQ(5, d.packets[1]);
  EXPECT_TRUE(d.increasingDts[0]);
  EXPECT_TRUE(d.increasingDts[1]);
}

// Destroy and a second Start both finish the running recording into a playable file.
TEST(Mp4RecordIntegration, DestroyAndRestartFinishTheRecording) {
  const auto& stream = cameraStream();
  TempDir dir;
  const std::string first = dir.file("first.mp4");
  const std::string second = dir.file("second.mp4");
  SE_MP4Record* r = nullptr;
  ASSERT_EQ(0, SE_MP4Record_Create(&r));
  ASSERT_EQ(0, SE_MP4Record_Start(r, first.c_str(), 176, 144, 2, 0, 0, 0));
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_EQ(0, SE_MP4Record_AddVideoFrame(r, stream[i].data.data(), static_cast<int>(stream[i].data.size()), 40 * i, stream[i].key));
  }
  ASSERT_EQ(0, SE_MP4Record_Start(r, second.c_str(), 176, 144, 2, 0, 0, 0));
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(0, SE_MP4Record_AddVideoFrame(r, stream[i].data.data(), static_cast<int>(stream[i].data.size()), 40 * i, stream[i].key));
  }
  ASSERT_EQ(0, SE_MP4Record_Destroy(&r));
  EXPECT_EQ(nullptr, r);
  const Demuxed a = demux(first);
  const Demuxed b = demux(second);
  ASSERT_TRUE(a.opened);
  ASSERT_TRUE(b.opened);
  EXPECT_EQ(5, a.packets[0]);
  EXPECT_EQ(3, b.packets[0]);
  EXPECT_EQ(3, b.videoPictures);
}

std::vector<std::vector<uint8_t>> encodeJpegs(int w, int h, int n) {
  std::vector<std::vector<uint8_t>> out;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (codec == nullptr) return out;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = w;
  ctx->height = h;
  ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
  ctx->time_base = AVRational{1, 25};
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return out;
  }
  AVFrame* frame = av_frame_alloc();
  frame->width = w;
  frame->height = h;
  frame->format = AV_PIX_FMT_YUVJ420P;
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  for (int i = 0; i < n; ++i) {
    av_frame_make_writable(frame);
    for (int p = 0; p < 3; ++p) {
      const int rows = p == 0 ? h : h / 2;
      for (int y = 0; y < rows; ++y) std::memset(frame->data[p] + y * frame->linesize[p], 60 + 10 * i + p * 30, p == 0 ? w : w / 2);
    }
    frame->pts = i;
    avcodec_send_frame(ctx, frame);
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      out.emplace_back(pkt->data, pkt->data + pkt->size);
      av_packet_unref(pkt);
    }
  }
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return out;
}

// MJPEG video goes into a QuickTime file, every frame as it came.
TEST(Mp4RecordIntegration, RecordsMjpegWithG711) {
  const auto jpegs = encodeJpegs(160, 120, 6);
  ASSERT_EQ(6u, jpegs.size());
  TempDir dir;
  const std::string path = dir.file("mjpeg.mp4");
  Recorder rec;
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 160, 120, 1, 8000, 1, SE_MP4RECORD_AUDIO_G711A));
  for (size_t i = 0; i < jpegs.size(); ++i) {
    EXPECT_EQ(0, SE_MP4Record_AddVideoFrame(rec.r, jpegs[i].data(), static_cast<int>(jpegs[i].size()), 700 + 100 * static_cast<uint32_t>(i), 1));
    EXPECT_EQ(0, rec.audio(audioFrame(SE_MP4RECORD_AUDIO_G711A, 0), 700 + 100 * static_cast<uint32_t>(i)));
  }
  ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
  const Demuxed d = demux(path);
  ASSERT_TRUE(d.opened);
  ASSERT_EQ(2u, d.codecIds.size());
  EXPECT_EQ(AV_CODEC_ID_MJPEG, d.codecIds[0]);
  EXPECT_EQ(AV_CODEC_ID_PCM_ALAW, d.codecIds[1]);
  EXPECT_EQ(6, d.packets[0]);
  EXPECT_EQ(6, d.packets[1]);
}

// A header the container refuses (a picture of no size) removes the file it created and leaves
// the recorder started, so later frames try again.
TEST(Mp4RecordIntegration, FailedHeaderRemovesItsFileAndRetries) {
  const auto jpegs = encodeJpegs(160, 120, 2);
  ASSERT_EQ(2u, jpegs.size());
  TempDir dir;
  const std::string path = dir.file("nosize.mov");
  Recorder rec;
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 0, 0, 1, 0, 0, 0));
  for (const auto& jpeg : jpegs) {
    EXPECT_EQ(-2, SE_MP4Record_AddVideoFrame(rec.r, jpeg.data(), static_cast<int>(jpeg.size()), 0, 1));
    EXPECT_FALSE(fileExists(path));
  }
  EXPECT_EQ(-4, rec.audio(audioFrame(SE_MP4RECORD_AUDIO_G711A, 0), 0));  // still started
  EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));
  EXPECT_FALSE(fileExists(path));
}

// Damaged first frames and damaged audio never crash the recorder and never leave a file.
TEST(Mp4RecordIntegration, DamagedFrames) {
  const auto& stream = cameraStream();
  const std::vector<uint8_t>& key = stream[0].data;
  std::vector<std::vector<uint8_t>> damaged = {
      {0, 0, 1},
      {0, 0, 0, 1, 0x67},
      {0, 0, 0, 1, 0x67, 0, 0, 0, 1, 0x68, 0, 0, 0, 1, 0x65},
      std::vector<uint8_t>(key.begin(), key.begin() + 40),
  };
  std::vector<uint8_t> flipped = key;
  for (size_t i = 5; i < 30 && i < flipped.size(); ++i) flipped[i] ^= 0xFF;
  damaged.push_back(flipped);
  TempDir dir;
  const std::string path = dir.file("damaged.mp4");
  for (const auto& frame : damaged) {
    Recorder rec;
    ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 16000, 1, SE_MP4RECORD_AUDIO_AAC));
    EXPECT_LT(SE_MP4Record_AddVideoFrame(rec.r, frame.data(), static_cast<int>(frame.size()), 0, 1), 0);
    EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));
    EXPECT_FALSE(fileExists(path));
  }
  // AAC frames without a whole ADTS header are refused one by one; the recording goes on.
  Recorder rec;
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 16000, 1, SE_MP4RECORD_AUDIO_AAC));
  ASSERT_EQ(0, rec.video(stream[0], 0));
  const std::vector<uint8_t> aac = audioFrame(SE_MP4RECORD_AUDIO_AAC, 0);
  const std::vector<uint8_t> badAac[] = {{0xFF, 0xF1, 0x50}, {1, 2, 3, 4, 5, 6, 7, 8, 9},
                                         std::vector<uint8_t>(aac.begin(), aac.begin() + 7)};
  for (const auto& a : badAac) EXPECT_EQ(AVERROR_INVALIDDATA, rec.audio(a, 10));
  EXPECT_EQ(0, rec.audio(audioFrame(SE_MP4RECORD_AUDIO_AAC, 1), 20));
  EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));
  const Demuxed d = demux(path);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(1, d.packets[1]);
}

// ---- pictures with no unit -----------------------------------------------------------------

// A 50-picture recording (key frames every 10) into `path`, with G.711 sound beside the pictures
// when `withSound` (a "mov" file; else "mp4"). `extra` is offered after picture `after`, between
// its stamp and the next one's; the result of offering it comes back. The pictures all return 0.
struct OneOddFrame {
  int result = 1;
  int sounds = 0;
};
OneOddFrame recordWithOneOddFrame(const std::string& path, bool withSound, const std::vector<uint8_t>& extra,
                                  bool key, int after) {
  const auto& stream = cameraStream();
  OneOddFrame out;
  Recorder rec;
  const int codec = withSound ? SE_MP4RECORD_AUDIO_G711A : 0;
  EXPECT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 8000, 1, codec));
  const uint32_t t0 = 1000;
  uint32_t sound = t0;
  for (int i = 0; i < 50; ++i) {
    const uint32_t ts = t0 + 40 * static_cast<uint32_t>(i);
    EXPECT_EQ(0, rec.video(stream[static_cast<size_t>(i % 30)], ts)) << "picture " << i;
    for (; withSound && sound <= ts; sound += 20, ++out.sounds) {
      EXPECT_EQ(0, rec.audio(audioFrame(codec, out.sounds), sound));
    }
    if (i + 1 == after) {
      out.result = SE_MP4Record_AddVideoFrame(rec.r, extra.data(), static_cast<int>(extra.size()), ts + 20, key);
    }
  }
  EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));
  return out;
}

// The units of the first key frame of the camera stream, by type.
std::vector<uint8_t> unitsOfFirstKeyFrame(std::initializer_list<int> types) {
  const std::vector<uint8_t>& key = cameraStream()[0].data;
  std::vector<uint8_t> out;
  for (const H264Unit& u : splitH264Units(key.data(), key.size())) {
    if (std::find(types.begin(), types.end(), u.type) != types.end()) {
      out.insert(out.end(), key.begin() + static_cast<std::ptrdiff_t>(u.begin), key.begin() + static_cast<std::ptrdiff_t>(u.end));
    }
  }
  return out;
}

std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An H.264 frame with no start code followed by a byte, once a key frame's parameter sets are
// taken out, would be stored as a sample of no bytes, and no reader opens such a file. It is
// refused, wherever it comes, key-flagged or not, in either container: nothing of it is written,
// the recording goes on and the file reads back with every picture.
TEST(Mp4RecordIntegration, AFrameWithNoUnitIsRefusedAndTheFileKeepsEveryPicture) {
  const std::vector<uint8_t>& picture = cameraStream()[1].data;  // a P frame: one slice
  ASSERT_FALSE(cameraStream()[1].key);
  ASSERT_EQ(1u, splitH264Units(picture.data(), picture.size()).size());
  ASSERT_TRUE(picture[0] == 0 && picture[1] == 0 && picture[2] == 0 && picture[3] == 1);
  struct Kind {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<bool> keyFlags;
  };
  const std::vector<uint8_t> parameterSets = unitsOfFirstKeyFrame({kH264Sps, kH264Pps});
  ASSERT_FALSE(parameterSets.empty());
  const Kind kinds[] = {
      {"4 bytes with no start code", {0x12, 0x34, 0x56, 0x78}, {false, true}},
      {"64 zero bytes", std::vector<uint8_t>(64, 0), {false, true}},
      {"a 4-byte start code alone", {0, 0, 0, 1}, {false, true}},
      {"a 3-byte start code alone", {0, 0, 1}, {false, true}},
      {"a picture with its start code cut off", std::vector<uint8_t>(picture.begin() + 4, picture.end()), {false, true}},
      {"two stray bytes before the file's SPS and PPS", joined({0xAB, 0xCD}, parameterSets), {true}},
  };
  for (const Kind& k : kinds) {
    for (bool key : k.keyFlags) {
      for (bool withSound : {false, true}) {
        for (int after : {1, 25, 50}) {
          SCOPED_TRACE(std::string(k.name) + (key ? ", key-flagged" : "") + (withSound ? ", mov" : ", mp4") +
                       ", after picture " + std::to_string(after));
          TempDir dir;
          const std::string path = dir.file(withSound ? "odd.mov" : "odd.mp4");
          const OneOddFrame r = recordWithOneOddFrame(path, withSound, k.bytes, key, after);
          EXPECT_EQ(AVERROR_INVALIDDATA, r.result);
          const Demuxed d = demux(path);
          if (!d.opened) {
            ADD_FAILURE() << "the file does not open";
            continue;
          }
          EXPECT_EQ(0, d.errors);
          EXPECT_EQ(50, d.packets[0]);
          EXPECT_EQ(50, d.videoPictures);
          if (withSound) {
            ASSERT_EQ(2u, d.packets.size());
            EXPECT_EQ(r.sounds, d.packets[1]);
          }
        }
      }
    }
  }
}

// Frames that hold a unit, however odd, are written as they were before: each reads back as a
// packet of its own and every picture decodes. Three-byte start codes, a delimiter or stray bytes
// before the picture, and frames holding only a delimiter, only an SEI, a start code then zeros,
// or a picture whose first start code is cut off before another unit.
TEST(Mp4RecordIntegration, OddFramesThatHoldAUnitAreStillWritten) {
  const std::vector<uint8_t> aud = {0, 0, 0, 1, kH264Aud, 0xF0};
  std::vector<uint8_t> sei = {0, 0, 0, 1, kH264Sei, 5, 16};  // unregistered user data
  sei.insert(sei.end(), 16, 0x11);
  sei.push_back(0x80);
  struct Kind {
    const char* name;
    bool extra;  // a frame of its own beside the pictures; else the pictures are changed so
    std::vector<uint8_t> bytes;  // the extra frame, or what goes before each picture's first unit
    bool threeByteStartCode;
  };
  const std::vector<uint8_t>& p = cameraStream()[1].data;
  const Kind kinds[] = {
      {"3-byte start codes", false, {}, true},
      {"a delimiter before each picture", false, aud, false},
      {"stray bytes before each picture", false, {0xAB, 0xCD}, false},
      {"a delimiter alone", true, aud, false},
      {"an SEI alone", true, sei, false},
      {"a start code then zeros", true, {0, 0, 0, 1, 0, 0, 0}, false},
      {"a picture whose first start code is cut off before another unit", true,
       joined(std::vector<uint8_t>(p.begin() + 4, p.end()), aud), false},
  };
  for (const Kind& k : kinds) {
    for (bool withSound : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (withSound ? ", mov" : ", mp4"));
      TempDir dir;
      const std::string path = dir.file("odd.mp4");
      Recorder rec;
      const int codec = withSound ? SE_MP4RECORD_AUDIO_G711A : 0;
      ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 8000, 1, codec));
      int written = 0;
      for (uint32_t i = 0; i < 30; ++i) {
        H264Frame f = cameraStream()[i];
        if (!k.extra && i > 0) {
          // The first start code (4 bytes) of the picture: the prefix goes before it, or it
          // loses a zero byte.
          if (k.threeByteStartCode) f.data.erase(f.data.begin());
          f.data.insert(f.data.begin(), k.bytes.begin(), k.bytes.end());
        }
        EXPECT_EQ(0, rec.video(f, 1000 + 40 * i)) << i;
        ++written;
        if (withSound) {
          EXPECT_EQ(0, rec.audio(audioFrame(codec, 0), 1000 + 40 * i));
        }
        if (k.extra && i % 7 == 3) {
          EXPECT_EQ(0, SE_MP4Record_AddVideoFrame(rec.r, k.bytes.data(), static_cast<int>(k.bytes.size()),
                                                  1000 + 40 * i + 20, 0))
              << i;
          ++written;
        }
      }
      ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
      const Demuxed d = demux(path);
      ASSERT_TRUE(d.opened);
      EXPECT_EQ(written, d.packets[0]);
      EXPECT_EQ(30, d.videoPictures);
    }
  }
}

// A recording cut by a crash (the recording process killed, nothing finished): the file opens
// and plays without an error up to the last key frame before the kill.
TEST(Mp4RecordIntegration, AFileCutByACrashPlaysUpToItsLastKeyFrame) {
  static const std::vector<H264Frame> stream = [] {
    H264StreamOptions o;
    o.frames = 100;
    o.keyInterval = 25;
    return encodeH264(o);
  }();
  ASSERT_EQ(100u, stream.size());
  for (int audio : {0, SE_MP4RECORD_AUDIO_G711A}) {
    SCOPED_TRACE(audio ? "mov with G.711" : "mp4, video only");
    TempDir dir;
    const std::string path = dir.file(audio ? "crash.mov" : "crash.mp4");
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SE_MP4Record* r = nullptr;
      if (SE_MP4Record_Create(&r) != 0 ||
          SE_MP4Record_Start(r, path.c_str(), 176, 144, 2, 8000, 1, audio) != 0) {
        _exit(2);
      }
      const auto g711 = audioFrame(SE_MP4RECORD_AUDIO_G711A, 0);
      for (size_t i = 0; i < stream.size(); ++i) {
        const H264Frame& f = stream[i];
        const uint32_t ts = 1000 + static_cast<uint32_t>(i) * 40;
        if (SE_MP4Record_AddVideoFrame(r, f.data.data(), static_cast<int>(f.data.size()), ts,
                                       f.key ? 1 : 0) != 0) {
          _exit(3);
        }
        if (audio) {
          for (uint32_t a = 0; a < 40; a += 20) {
            SE_MP4Record_AddAudioFrame(r, g711.data(), static_cast<int>(g711.size()), ts + a);
          }
        }
      }
      if (::write(ready[1], "x", 1) != 1) _exit(4);
      for (;;) ::pause();  // recording, until killed
    }
    ::close(ready[1]);
    char c = 0;
    const bool recorded = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(recorded) << "the recording process ended early: " << status;
    ASSERT_TRUE(WIFSIGNALED(status));

    const Demuxed d = demux(path);
    ASSERT_TRUE(d.opened) << "the cut file does not open";
    EXPECT_EQ(0, d.errors);
    // Key frames at 0, 25, 50, 75: every frame before the last one is in complete fragments.
    EXPECT_GE(d.videoPictures, 75);
    EXPECT_EQ(d.packets[0], d.videoPictures);
    if (audio) {
      EXPECT_GT(d.packets[1], 0);
    }
  }
}

// A key frame of another picture size (the camera changed its resolution) is refused with a
// code of its own, and so is every frame after it until a key frame of the file's size: the file
// stays whole; new parameter sets of the same size go on.
TEST(Mp4RecordIntegration, APictureSizeChangeIsRefused) {
  const auto& small = cameraStream();  // 176 x 144, studio range
  H264StreamOptions o;
  o.width = 320;
  o.height = 240;
  o.frames = 5;
  const auto large = encodeH264(o);
  o.width = 176;
  o.height = 144;
  o.pixelFormat = "yuvj420p";  // the same size, other parameter sets (full range)
  const auto fullRange = encodeH264(o);
  ASSERT_FALSE(large.empty());
  ASSERT_FALSE(fullRange.empty());
  TempDir dir;
  const std::string path = dir.file("size.mp4");
  Recorder rec;
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 0, 0, 0));
  uint32_t ts = 1000;
  int written = 0;
  for (int i = 0; i < 10; ++i, ts += 40) written += rec.video(small[i], ts) == 0;
  // A caller that ignores the refusal and keeps feeding the new size: the frames that depend on
  // the refused key frame are refused too, up to a key frame of the file's size.
  for (const H264Frame& f : large) {
    EXPECT_EQ(SE_MP4RECORD_PICTURE_SIZE_CHANGED, rec.video(f, ts));
    ts += 40;
  }
  ASSERT_TRUE(fullRange[0].key);
  for (const H264Frame& f : fullRange) {
    EXPECT_EQ(0, rec.video(f, ts));
    ts += 40;
    ++written;
  }
  for (int i = 10; i < 20; ++i, ts += 40) written += rec.video(small[i], ts) == 0;
  ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
  const Demuxed d = demux(path);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(0, d.errors);
  EXPECT_EQ(written, d.packets[0]);
  EXPECT_EQ(written, d.videoPictures);
}

// Sound that starts later than the picture starts that much later in the file, for each sound
// codec and either container: the file's index places a track's first sample at its time.
TEST(Mp4RecordIntegration, SoundStartingAfterThePictureKeepsItsPlace) {
  const auto& stream = cameraStream();
  for (int codec : {SE_MP4RECORD_AUDIO_G711A, SE_MP4RECORD_AUDIO_AAC}) {
    SCOPED_TRACE(codec);
    TempDir dir;
    const std::string path = dir.file("late-sound.mp4");
    Recorder rec;
    ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, audioRate(codec), 1, codec));
    const double frameMs = codec == SE_MP4RECORD_AUDIO_AAC ? 64 : 20;
    constexpr uint32_t kFirstPicture = 1000, kFirstSound = 1500;
    uint32_t sound = kFirstSound;
    int sounds = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
      const uint32_t ts = kFirstPicture + static_cast<uint32_t>(i) * 40;
      ASSERT_EQ(0, rec.video(stream[i], ts));
      for (; sound <= ts; sound += static_cast<uint32_t>(frameMs)) EXPECT_EQ(0, rec.audio(audioFrame(codec, sounds++), sound));
    }
    ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
    const Demuxed d = demux(path);
    ASSERT_TRUE(d.opened);
    ASSERT_EQ(2u, d.firstMs.size());
    ASSERT_EQ(sounds, d.packets[1]);
    EXPECT_NEAR(d.firstMs[1] - d.firstMs[0], kFirstSound - kFirstPicture, frameMs)
        << d.firstMs[0] << " " << d.firstMs[1];
  }
}

// Audio keeps arriving from the audio thread while the video thread stops and restarts the
// recording: no use of a freed container (run under the sanitizer build).
TEST(Mp4RecordIntegration, AudioFromAnotherThreadDuringStopAndStart) {
  const auto& stream = cameraStream();
  TempDir dir;
  const std::string paths[] = {dir.file("a.mov"), dir.file("b.mov")};
  Recorder rec;
  std::atomic<bool> done{false};
  std::atomic<int> written{0};
  std::thread audio([&] {
    const auto frame = audioFrame(SE_MP4RECORD_AUDIO_G711A, 0);
    uint32_t ts = 0;
    while (!done.load()) {
      if (rec.audio(frame, ts) == 0) written++;
      ts += 20;
    }
  });
  for (int round = 0; round < 20; ++round) {
    const std::string& path = paths[round % 2];
    ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 8000, 1, SE_MP4RECORD_AUDIO_G711A));
    for (uint32_t i = 0; i < 3; ++i) rec.video(stream[i], 40 * i);
    // Let the audio thread in while the file is open (bounded: the test never waits on time).
    const int before = written.load();
    for (int spin = 0; spin < 100000 && written.load() == before; ++spin) std::this_thread::yield();
    EXPECT_EQ(0, SE_MP4Record_Stop(rec.r));
  }
  done = true;
  audio.join();
  EXPECT_GT(written.load(), 0);
  const Demuxed d = demux(paths[1]);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(3, d.packets[0]);
}


// ---- gaps the file cannot hold -------------------------------------------------------------

// Ten pictures 40 ms apart from `start` with the sound of that time, as a camera sends them.
// Returns the time of the last sound frame written.
uint32_t recordTenPictures(Recorder& rec, int codec, uint32_t start, int* sounds) {
  const auto& stream = cameraStream();
  const uint32_t frameMs = codec == SE_MP4RECORD_AUDIO_AAC ? 64 : 20;
  uint32_t sound = start;
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(0, rec.video(stream[i], start + 40 * i)) << i;
    for (; sound <= start + 40 * i; sound += frameMs, ++*sounds) {
      EXPECT_EQ(0, rec.audio(audioFrame(codec, *sounds), sound));
    }
  }
  return sound - frameMs;
}

// A step between two pictures is at most 0x7ffffffe ticks of their clock (the file stores 32-bit
// durations), one between two sound frames at most 2^30 - 1 ticks of its clock: a frame that far
// after the one before it in its stream is refused with a negative result, the frames before it
// stay, and the file finishes and reads back. Just under the limit the frame is stored, and so is
// the one after it (which carries that step). A refused frame leaves the recording as it was: the
// next frame in its time is stored.
TEST(Mp4RecordIntegration, AGapTheTrackCannotHoldIsRefused) {
  const auto& stream = cameraStream();
  struct Case {
    const char* name;
    int codec;
    bool pictures;  // the gap is in the pictures, else in the sound
    int64_t ticksPerMs;
    int64_t limit;  // the first step in ticks that is refused
  } cases[] = {
      {"pictures, 90 kHz", SE_MP4RECORD_AUDIO_G711A, true, 90, INT32_MAX},
      {"G.711, 8 kHz", SE_MP4RECORD_AUDIO_G711A, false, 8, int64_t{1} << 30},
      {"AAC, 16 kHz", SE_MP4RECORD_AUDIO_AAC, false, 16, int64_t{1} << 30},
  };
  for (const Case& c : cases) {
    for (bool over : {false, true}) {
      const uint32_t gapMs = static_cast<uint32_t>((c.limit - 1) / c.ticksPerMs + (over ? 1 : 0));
      SCOPED_TRACE(std::string(c.name) + (over ? ", over" : ", under") + " by a gap of " + std::to_string(gapMs));
      TempDir dir;
      const std::string path = dir.file("gap.mp4");
      Recorder rec;
      ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, audioRate(c.codec), 1, c.codec));
      int sounds = 0;
      const uint32_t lastSound = recordTenPictures(rec, c.codec, 1000, &sounds);
      int pictures = 10;
      if (c.pictures) {
        const uint32_t at = 1000 + 9 * 40 + gapMs;
        for (uint32_t i = 0; i < 2; ++i) {
          const int r = rec.video(stream[10 + i], at + 40 * i);
          if (over) {
            EXPECT_LT(r, 0) << i;
          } else {
            EXPECT_EQ(0, r) << i;
            ++pictures;
          }
        }
        // The recording goes on: the next picture in its time is stored.
        if (over) {
          EXPECT_EQ(0, rec.video(stream[10], 1000 + 10 * 40));
          ++pictures;
        }
      } else {
        const uint32_t at = lastSound + gapMs;
        const uint32_t frameMs = c.codec == SE_MP4RECORD_AUDIO_AAC ? 64 : 20;
        for (uint32_t i = 0; i < 2; ++i) {
          const int r = rec.audio(audioFrame(c.codec, 0), at + frameMs * i);
          if (over) {
            EXPECT_LT(r, 0) << i;
          } else {
            EXPECT_EQ(0, r) << i;
            ++sounds;
          }
        }
        if (over) {
          EXPECT_EQ(0, rec.audio(audioFrame(c.codec, 0), lastSound + frameMs));
          ++sounds;
        }
      }
      ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
      const Demuxed d = demux(path);
      ASSERT_TRUE(d.opened);
      ASSERT_EQ(2u, d.packets.size());
      EXPECT_EQ(pictures, d.packets[0]);
      EXPECT_EQ(pictures, d.videoPictures);
      EXPECT_EQ(sounds, d.packets[1]);
      EXPECT_TRUE(d.increasingDts[0]);
      EXPECT_TRUE(d.increasingDts[1]);
      EXPECT_EQ(0, d.errors);
    }
  }
}

// Other stamps that reach the edges of what a track holds: each frame is stored or refused as the
// row says, the recording finishes and the file reads back with what was stored.
TEST(Mp4RecordIntegration, StampsAtTheEdgesOfATrack) {
  const auto& stream = cameraStream();
  struct Frame {
    bool picture;
    uint32_t ts;
    bool stored;
  };
  struct Case {
    const char* name;
    int codec;
    std::vector<Frame> frames;
  };
  constexpr uint32_t kHour = 3600u * 1000u;
  const Case cases[] = {
      // A track's first sample has no step before it, however late it starts.
      {"first sound 40 h after the first picture, 16 kHz", SE_MP4RECORD_AUDIO_AAC,
       {{true, 1000, true}, {true, 1040, true}, {false, 1000 + 40 * kHour, true}, {false, 1000 + 40 * kHour + 64, true}}},
      {"first sound at the last stamp, 8 kHz", SE_MP4RECORD_AUDIO_G711A,
       {{true, 0, true}, {true, 40, true}, {false, 0xFFFFFFFFu, true}}},
      // Stamps that wrap or go back are placed one tick after the one before.
      {"picture stamps wrapping", SE_MP4RECORD_AUDIO_G711A,
       {{true, 0xFFFFFF00u, true}, {true, 0xFFFFFFF0u, true}, {true, 0x20, true}, {true, 0x60, true}}},
      {"sound going back after a step just under its limit", SE_MP4RECORD_AUDIO_AAC,
       {{true, 0, true}, {false, 0, true}, {false, 67108863, true}, {false, 64, true}, {false, 128, true}}},
      // Refused frames leave the stream where it was, whichever stream comes back first.
      {"pictures 7 h on, then sound 38 h on", SE_MP4RECORD_AUDIO_AAC,
       {{true, 0, true}, {false, 0, true}, {true, 7 * kHour, false}, {false, 38 * kHour, false},
        {true, 40, true}, {false, 64, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("edge.mp4");
    Recorder rec;
    ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, audioRate(c.codec), 1, c.codec));
    int pictures = 0, sounds = 0;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      const int r = f.picture ? rec.video(stream[static_cast<size_t>(pictures)], f.ts)
                              : rec.audio(audioFrame(c.codec, sounds), f.ts);
      if (f.stored) {
        EXPECT_EQ(0, r) << i;
        ++(f.picture ? pictures : sounds);
      } else {
        EXPECT_LT(r, 0) << i;
      }
    }
    ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
    const Demuxed d = demux(path);
    ASSERT_TRUE(d.opened);
    ASSERT_EQ(2u, d.packets.size());
    EXPECT_EQ(pictures, d.packets[0]);
    EXPECT_EQ(pictures, d.videoPictures);
    EXPECT_EQ(sounds, d.packets[1]);
    EXPECT_TRUE(d.increasingDts[0]);
    EXPECT_TRUE(d.increasingDts[1]);
    EXPECT_EQ(0, d.errors);
  }
}

// A recording left open while the camera sends nothing for a day and a half, whose sound comes
// back before its pictures: both are refused, and the file finishes with what came before.
TEST(Mp4RecordIntegration, SoundBackBeforePicturesAfterALongSilence) {
  const auto& stream = cameraStream();
  TempDir dir;
  const std::string path = dir.file("silence.mp4");
  Recorder rec;
  ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, 16000, 1, SE_MP4RECORD_AUDIO_AAC));
  int sounds = 0;
  recordTenPictures(rec, SE_MP4RECORD_AUDIO_AAC, 1000, &sounds);
  const uint32_t back = 1000 + 38u * 3600 * 1000;
  for (uint32_t i = 0; i < 3; ++i) EXPECT_LT(rec.audio(audioFrame(SE_MP4RECORD_AUDIO_AAC, 0), back + 64 * i), 0) << i;
  for (uint32_t i = 0; i < 3; ++i) EXPECT_LT(rec.video(stream[10 + i], back + 40 * i), 0) << i;
  ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
  const Demuxed d = demux(path);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(10, d.packets[0]);
  EXPECT_EQ(10, d.videoPictures);
  EXPECT_EQ(sounds, d.packets[1]);
  EXPECT_EQ(0, d.errors);
}

// ---- sound gaps while the pictures run ahead -----------------------------------------------

// Runs `body` in a child process; each result it notes comes back at once through a pipe. The
// muxer ends the process on a sample it cannot describe: in a child that fails the row, not the
// test binary, and the results noted before it show how far the row came.
struct ChildRun {
  bool exitedCleanly = false;
  int status = 0;
  std::vector<int> results;
};
ChildRun inChild(const std::function<void(const std::function<void(int)>& note)>& body) {
  ChildRun out;
  int fds[2];
  if (::pipe(fds) != 0) return out;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return out;
  }
  if (child == 0) {
    ::close(fds[0]);
    body([&](int result) {
      if (::write(fds[1], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) _exit(3);
    });
    _exit(0);
  }
  ::close(fds[1]);
  int result = 0;
  while (::read(fds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result)) out.results.push_back(result);
  ::close(fds[0]);
  ::waitpid(child, &out.status, 0);
  out.exitedCleanly = WIFEXITED(out.status) && WEXITSTATUS(out.status) == 0;
  return out;
}

// A key frame and then only P frames, as a camera with a long key-frame interval sends them.
const std::vector<H264Frame>& longGopStream() {
  static const std::vector<H264Frame> stream = [] {
    H264StreamOptions o;
    o.frames = 300;
    o.keyInterval = 1000;
    return encodeH264(o);
  }();
  return stream;
}

// Sound that goes on after the pictures ran more than the muxer's interleaving delay (10 s)
// ahead of it, with a key frame among them, starts a new fragment of the sound track: it keeps
// its own time there. (The muxer would otherwise store that frame where the sound before it
// ended, on top of or after the sound that follows it: two sound frames at one time, or stamps
// going back.) Rows: the sound before it, and the stamps of the sound after it.
TEST(Mp4RecordIntegration, SoundAfterThePicturesRanAheadKeepsItsOwnTime) {
  struct Row {
    const char* name;
    int codec;
    std::vector<uint32_t> before, after;  // sound stamps; the first picture at 1000
  };
  const Row rows[] = {
      {"AAC, one frame before, the same stamp again after", SE_MP4RECORD_AUDIO_AAC, {1011},
       {1011, 1075, 1139, 1203, 1267}},
      {"G.711, frames 20 ms apart, then 1 ms apart", SE_MP4RECORD_AUDIO_G711A, {1000, 1020}, {1021, 1022, 1042}},
  };
  const auto& ahead = longGopStream();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = dir.file("ahead.mp4");
    Recorder rec;
    ASSERT_EQ(0, SE_MP4Record_Start(rec.r, path.c_str(), 176, 144, 2, audioRate(row.codec), 1, row.codec));
    ASSERT_EQ(0, rec.video(cameraStream()[0], 1000));
    int index = 0;
    for (uint32_t ts : row.before) EXPECT_EQ(0, rec.audio(audioFrame(row.codec, index++), ts));
    // The pictures of the next 12 s: the long stream's key frame every 1.6 s.
    uint32_t pictures = 1;
    for (; pictures <= 300; ++pictures) {
      const H264Frame& f = ahead[(pictures - 1) % ahead.size()];
      ASSERT_EQ(0, rec.video(f, 1000 + 40 * pictures)) << pictures;
    }
    for (uint32_t ts : row.after) EXPECT_EQ(0, rec.audio(audioFrame(row.codec, index++), ts));
    ASSERT_EQ(0, SE_MP4Record_Stop(rec.r));
    const Demuxed d = demux(path);
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(0, d.errors);
    EXPECT_EQ(static_cast<int>(pictures), d.packets[0]);
    EXPECT_EQ(index, d.packets[1]);
    EXPECT_TRUE(d.increasingDts[1]);
    ASSERT_EQ(static_cast<size_t>(index), d.audioMs.size());
    for (size_t k = 0; k < row.after.size(); ++k) {
      const double at = d.audioMs[row.before.size() + k] - d.firstMs[0];
      EXPECT_NEAR(static_cast<double>(row.after[k] - 1000), at, 1.5) << "sound " << row.after[k];
    }
  }
}

// Sound that comes back after a long gap, while the pictures, a key frame among them, have run
// more than libavformat's interleaving delay (10 s) ahead of the sound before it: the sound
// track's fragment has ended with nothing of it waiting, and the muxer may have the next sound
// frame last from where the sound before it ended up to its own time and one step more, about
// twice the gap, which must fit the file's 32 bits (the muxer ends the process otherwise). A step
// of 2^30 ticks of the sound clock or more is refused with AVERROR(ERANGE) and nothing of it is
// written; below that it is stored. The recording goes on either way: Stop finishes the file,
// which reads, and the sound after it lies at its own time (after a refusal, the sound that
// follows the sound before the gap). Each row runs in a child process, so an abort fails it.
TEST(Mp4RecordIntegration, ASoundGapWhileThePicturesRunAheadIsRefusedOrStoredNeverAborts) {
  constexpr int64_t kLimit = int64_t{1} << 30;
  struct Row {
    const char* name;
    int codec;
    uint32_t aheadMs;            // the pictures run this far past the last sound before the gap
    bool soundBeside;            // sound beside the first ten pictures; else one frame, with the first
    std::vector<int64_t> steps;  // the gap frames, each this many ticks after the sound before it
    bool stored;                 // the gap frames are stored; else refused
    int later;                   // sound frames after them, each one frame on
  };
  auto hours = [](double h, int64_t ticksPerMs) { return std::llround(h * 3600000) * ticksPerMs; };
  const int kG711 = SE_MP4RECORD_AUDIO_G711A, kG726 = SE_MP4RECORD_AUDIO_G726, kAac = SE_MP4RECORD_AUDIO_AAC;
  const Row rows[] = {
      {"G.711 8 kHz, 11 s ahead, 37.29 h, last at Stop", kG711, 11000, true, {hours(37.29, 8)}, false, 0},
      {"G.711 8 kHz, 11 s ahead, 37.29 h, then sound", kG711, 11000, true, {hours(37.29, 8)}, false, 5},
      {"G.711 8 kHz, 11 s ahead, 37.28 h, last at Stop", kG711, 11000, true, {hours(37.28, 8)}, true, 0},
      {"G.711 8 kHz, 11 s ahead, 74.5 h, last at Stop", kG711, 11000, true, {hours(74.5, 8)}, false, 0},
      {"G.711 8 kHz, 9 s ahead, 74.5 h, then sound", kG711, 9000, true, {hours(74.5, 8)}, false, 5},
      {"AAC 16 kHz, 11 s ahead, 18.65 h, last at Stop", kAac, 11000, true, {hours(18.65, 16)}, false, 0},
      {"AAC 16 kHz, 11 s ahead, 18.64 h, then sound", kAac, 11000, true, {hours(18.64, 16)}, true, 5},
      {"G.726 8 kHz, 11 s ahead, 40 h, last at Stop", kG726, 11000, true, {hours(40, 8)}, false, 0},
      {"G.711 8 kHz, 11 s ahead, 2,147,483,639 ticks, then sound", kG711, 11000, false, {2147483639}, false, 5},
      {"AAC 16 kHz, 11 s ahead, 2^30 ticks, then sound", kAac, 11000, true, {kLimit}, false, 5},
      {"AAC 16 kHz, 11 s ahead, 2^30 - 1 ticks, last at Stop", kAac, 11000, false, {kLimit - 1}, true, 0},
      {"AAC 16 kHz, 11 s ahead, 2^30 - 1 ticks, then sound", kAac, 11000, false, {kLimit - 1}, true, 5},
      {"AAC 16 kHz, 11 s ahead, 2^30 - 1 and 2^30 - 16 ticks in a row, then sound", kAac, 11000, false,
       {kLimit - 1, kLimit - 16}, true, 5},
  };
  const auto& first = cameraStream();
  const auto& ahead = longGopStream();
  ASSERT_EQ(300u, ahead.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = dir.file("gap.mp4");
    const int rate = audioRate(row.codec);
    const int64_t ticksPerMs = rate / 1000;
    const uint32_t frameMs = row.codec == kAac ? 64 : 20;
    constexpr uint32_t t0 = 1000;
    // The stamps of every frame, worked out before the child runs them.
    std::vector<uint32_t> pictureStamps, soundStamps;
    for (uint32_t i = 0; i < 10; ++i) pictureStamps.push_back(t0 + 40 * i);
    for (uint32_t s = t0; s <= pictureStamps.back() && (s == t0 || row.soundBeside); s += frameMs) soundStamps.push_back(s);
    const uint32_t lastSound = soundStamps.back();
    for (uint32_t t = pictureStamps.back() + 40; t <= lastSound + row.aheadMs; t += 40) pictureStamps.push_back(t);
    ASSERT_LE(pictureStamps.size() - 10, ahead.size());
    std::vector<uint32_t> gapStamps;
    int64_t pts = lastSound == t0 ? 1 : (lastSound - t0) * ticksPerMs;
    for (int64_t step : row.steps) {
      pts += step;
      ASSERT_EQ(0, pts % ticksPerMs) << "a step that is not on a millisecond";
      gapStamps.push_back(t0 + static_cast<uint32_t>(pts / ticksPerMs));
    }
    std::vector<uint32_t> laterStamps;
    for (int k = 1; k <= row.later; ++k) {
      laterStamps.push_back((row.stored ? gapStamps.back() : lastSound) + frameMs * static_cast<uint32_t>(k));
    }

    // The child notes: how many frames before the gap were refused, the result of each gap frame,
    // of each later frame, and of Stop.
    const ChildRun run = inChild([&](const std::function<void(int)>& note) {
      SE_MP4Record* r = nullptr;
      if (SE_MP4Record_Create(&r) != 0 || SE_MP4Record_Start(r, path.c_str(), 176, 144, 2, rate, 1, row.codec) != 0) {
        _exit(2);
      }
      auto audio = [&](uint32_t ts, int index) {
        const std::vector<uint8_t> a = audioFrame(row.codec, index);
        return SE_MP4Record_AddAudioFrame(r, a.data(), static_cast<int>(a.size()), ts);
      };
      int refused = 0, sounds = 0;
      for (size_t i = 0; i < pictureStamps.size(); ++i) {
        const H264Frame& f = i < 10 ? first[i] : ahead[i - 10];
        refused += SE_MP4Record_AddVideoFrame(r, f.data.data(), static_cast<int>(f.data.size()), pictureStamps[i],
                                              f.key) != 0;
        while (sounds < static_cast<int>(soundStamps.size()) && soundStamps[static_cast<size_t>(sounds)] <= pictureStamps[i]) {
          refused += audio(soundStamps[static_cast<size_t>(sounds)], sounds) != 0;
          ++sounds;
        }
      }
      note(refused);
      for (uint32_t ts : gapStamps) note(audio(ts, sounds++));
      for (uint32_t ts : laterStamps) note(audio(ts, sounds++));
      note(SE_MP4Record_Stop(r));
      SE_MP4Record_Destroy(&r);
    });
    if (!run.exitedCleanly) {
      ADD_FAILURE() << "the recording process ended "
                    << (WIFSIGNALED(run.status) ? "on signal " + std::to_string(WTERMSIG(run.status))
                                                : "with status " + std::to_string(WEXITSTATUS(run.status)))
                    << " after " << run.results.size() << " results";
      continue;
    }
    ASSERT_EQ(1 + gapStamps.size() + laterStamps.size() + 1, run.results.size());
    EXPECT_EQ(0, run.results[0]) << "frames before the gap refused";
    for (size_t g = 0; g < gapStamps.size(); ++g) {
      EXPECT_EQ(row.stored ? 0 : AVERROR(ERANGE), run.results[1 + g]) << "gap frame " << g;
    }
    for (size_t k = 0; k < laterStamps.size(); ++k) {
      EXPECT_EQ(0, run.results[1 + gapStamps.size() + k]) << "later frame " << k;
    }
    EXPECT_EQ(0, run.results.back()) << "Stop";

    const Demuxed d = demux(path);
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(0, d.errors);
    ASSERT_EQ(2u, d.packets.size());
    EXPECT_EQ(static_cast<int>(pictureStamps.size()), d.packets[0]);
    EXPECT_EQ(static_cast<int>(pictureStamps.size()), d.videoPictures);
    const size_t sounds = soundStamps.size() + (row.stored ? gapStamps.size() : 0) + laterStamps.size();
    EXPECT_EQ(static_cast<int>(sounds), d.packets[1]);
    EXPECT_TRUE(d.increasingDts[1]);
    // The later sound at its own time after the first picture.
    ASSERT_EQ(static_cast<size_t>(d.packets[1]), d.audioMs.size());
    for (size_t k = 0; k < laterStamps.size() && k < d.audioMs.size(); ++k) {
      const double at = d.audioMs[d.audioMs.size() - laterStamps.size() + k] - d.firstMs[0];
      EXPECT_NEAR(static_cast<double>(laterStamps[k] - t0), at, frameMs) << "later frame " << k;
    }
  }
}

}  // namespace
