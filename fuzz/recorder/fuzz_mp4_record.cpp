// Drives the MP4 recorder's C interface as a camera and a careless caller might: pictures and
// sound each stamped on its own (steps of any size, steps near what a track can hold, stamps
// repeated, going back or wrapping), whole frames, damaged frames and raw bytes as frames, Stop
// and Start in between. No call may crash or end the process.
//
// Input: one set-up byte, then operations until the input ends.
//   set-up: bits 0-1 the sound (0 none, 1 G.726 at 8 kHz, 2 G.711 at 8 kHz, 3 AAC at 16 kHz);
//           bit 2 read-back mode: every file that Stop finished with 0 is read back with
//           libavformat and must open, read to its end with no error, hold its stamps strictly
//           increasing in each stream and hold exactly the pictures and sound frames the
//           recorder accepted with 0 since its Start (and no file is left when it accepted no
//           picture). A finding there aborts, so the fuzzer keeps the input.
//   operation: one byte, its top three bits the kind and its low five bits a parameter:
//     0 a picture of the prepared streams (parameter: which), then a picture stamp
//     1 a run of pictures of the long stream (a key frame, then only P frames) 40 ms apart:
//       count byte + 1, starting at the stream's frame `parameter`
//     2 raw bytes as a picture: length byte, the bytes; parameter bit 0 the key flag; a stamp
//     3 a damaged picture: prepared frame `parameter`, damage byte, a stamp
//     4 a sound frame of the set-up's codec, then a sound stamp
//     5 a run of sound frames one frame apart: count byte + 1
//     6 raw bytes as a sound frame: length byte, the bytes; a stamp
//     7 parameter bit 0: Stop (and read back); else Start into the other of two files
//   stamp: one byte: below 0x80 a step forward of that many ms; 0x80-0x8F a jump from a table
//     of steps at the edges of what a track holds (an adjust byte follows: -128..127 ms);
//     0x90-0x9F a step back; 0xA0 four bytes, the stamp itself; 0xA1 stamp 0; 0xA2 just before
//     the stamps wrap (a byte follows); 0xA3-0xBF the same stamp again; 0xC0-0xFF a step of
//     (byte - 0xC0) x 40 ms.
//
// Files go into a folder of their own under TMPDIR (or /tmp), at most two at a time, removed
// after every input; one input feeds at most 1500 frames, so a file stays small.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "camera-sdk/media/SE_MP4Record.h"
#include "testkit/media/h264_fixture.h"

namespace {

using se_media_test::H264Frame;

constexpr int kMaxFramesPerInput = 1500;

struct Prepared {
  std::vector<H264Frame> pictures;  // 30 frames of 176 x 144 (a key frame every 10), then 2 of 320 x 240
  std::vector<H264Frame> longRun;   // 40 frames of 176 x 144: a key frame, then only P frames
  std::string folder;
};

void removeFolder();

// Made once and never destroyed: the folder's removal at exit still needs its name.
const Prepared& prepared() {
  static const Prepared& p = *[] {
    auto* made = new Prepared;
    Prepared& out = *made;
    se_media_test::H264StreamOptions o;
    o.frames = 30;
    o.keyInterval = 10;
    out.pictures = se_media_test::encodeH264(o);
    o.width = 320;
    o.height = 240;
    o.frames = 2;
    for (H264Frame& f : se_media_test::encodeH264(o)) out.pictures.push_back(std::move(f));
    o.width = 176;
    o.height = 144;
    o.frames = 40;
    o.keyInterval = 1000;
    out.longRun = se_media_test::encodeH264(o);
    if (out.pictures.size() != 32 || out.longRun.size() != 40) {
      std::fprintf(stderr, "fuzz_mp4_record: the test encoder gave no frames\n");
      std::abort();
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_mp4_record_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("fuzz_mp4_record: mkdtemp");
      std::abort();
    }
    out.folder = pattern;
    std::atexit(removeFolder);
    return made;
  }();
  return p;
}

std::string pathOf(int which) { return prepared().folder + (which == 0 ? "/a.mp4" : "/b.mp4"); }

void removeFolder() {
  ::unlink(pathOf(0).c_str());
  ::unlink(pathOf(1).c_str());
  ::rmdir(prepared().folder.c_str());
}

// Steps (ms) at the edges of what a track holds: an hour (the client's split), the muxer's
// interleaving delay, 2^31 - 1 ticks at 90 kHz, 2^30 and 2^31 ticks at 16 and 8 kHz, and others.
const uint32_t kJumps[16] = {3600000,  10000,     11000,     23860928,  23860929,   23860930,
                             67108863, 67108864,  134217727, 134217728, 134244000,  268435455,
                             268435456, 268200000, 2147483647, 1};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::vector<uint8_t> bytes(size_t n) {
    if (n > size_ - pos_) n = size_ - pos_;
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }
  // The next stamp of a stream whose last stamp was `last`.
  uint32_t stamp(uint32_t last) {
    const uint8_t s = byte();
    if (s < 0x80) return last + s;
    if (s < 0x90) return last + kJumps[s & 0x0F] + static_cast<int8_t>(byte());
    if (s < 0xA0) return last - 10u * (s & 0x0F) - 1u;
    if (s == 0xA0) {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v = v << 8 | byte();
      return v;
    }
    if (s == 0xA1) return 0;
    if (s == 0xA2) return 0xFFFFFFFFu - 10u * byte();
    if (s < 0xC0) return last;
    return last + 40u * (s - 0xC0u);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// One sound frame of the codec as a camera sends it (AAC with its ADTS header).
std::vector<uint8_t> soundFrame(int codec, unsigned index) {
  std::vector<uint8_t> f;
  if (codec == SE_MP4RECORD_AUDIO_G711A) f.assign(160, static_cast<uint8_t>(0xD5 ^ index));
  if (codec == SE_MP4RECORD_AUDIO_G726) f.assign(40, static_cast<uint8_t>(0x5A + index));
  if (codec == SE_MP4RECORD_AUDIO_AAC) {
    const size_t len = 7 + 20;
    f = {0xFF, 0xF1, static_cast<uint8_t>((1 << 6) | (8 << 2)), static_cast<uint8_t>((1 << 6) | (len >> 11)),
         static_cast<uint8_t>((len >> 3) & 0xFF), static_cast<uint8_t>(((len & 7) << 5) | 0x1F), 0xFC};
    f.resize(len, static_cast<uint8_t>(index));
  }
  return f;
}

[[noreturn]] void finding(const std::string& path, const std::string& what) {
  std::fprintf(stderr, "fuzz_mp4_record: %s: %s\n", path.c_str(), what.c_str());
  removeFolder();  // the input that did it is kept; it makes the file again
  std::abort();
}

// The read-back of a file Stop finished with 0.
void readBack(const std::string& path, int pictures, int sounds, bool withSound) {
  struct stat st;
  if (pictures == 0) {
    if (::stat(path.c_str(), &st) == 0) finding(path, "a file is left although no picture was accepted");
    return;
  }
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) finding(path, "the file does not open");
  const unsigned streams = withSound ? 2 : 1;
  if (fmt->nb_streams != streams) finding(path, "streams: " + std::to_string(fmt->nb_streams));
  std::vector<int64_t> lastDts(streams, INT64_MIN);
  std::vector<int> packets(streams, 0);
  AVPacket* pkt = av_packet_alloc();
  int ret;
  while ((ret = av_read_frame(fmt, pkt)) >= 0) {
    const unsigned s = static_cast<unsigned>(pkt->stream_index);
    if (s >= streams) finding(path, "a packet of stream " + std::to_string(s));
    if (pkt->dts == AV_NOPTS_VALUE || pkt->dts <= lastDts[s]) {
      finding(path, "stream " + std::to_string(s) + ": stamp " + std::to_string(pkt->dts) + " after " +
                        std::to_string(lastDts[s]));
    }
    lastDts[s] = pkt->dts;
    ++packets[s];
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  if (ret != AVERROR_EOF) finding(path, "reading ends on error " + std::to_string(ret));
  if (packets[0] != pictures) {
    finding(path, std::to_string(packets[0]) + " pictures read, " + std::to_string(pictures) + " accepted");
  }
  if (withSound && packets[1] != sounds) {
    finding(path, std::to_string(packets[1]) + " sound frames read, " + std::to_string(sounds) + " accepted");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  const Prepared& p = prepared();
  if (size < 1) return 0;
  Input in(data, size);
  const uint8_t setup = in.byte();
  static const int kCodecs[4] = {0, SE_MP4RECORD_AUDIO_G726, SE_MP4RECORD_AUDIO_G711A, SE_MP4RECORD_AUDIO_AAC};
  const int codec = kCodecs[setup & 3];
  const int rate = codec == SE_MP4RECORD_AUDIO_AAC ? 16000 : 8000;
  const uint32_t soundMs = codec == SE_MP4RECORD_AUDIO_AAC ? 64 : 20;
  const bool readBackMode = (setup & 4) != 0;

  SE_MP4Record* r = nullptr;
  if (SE_MP4Record_Create(&r) != 0) std::abort();
  int file = 0;
  bool started = SE_MP4Record_Start(r, pathOf(file).c_str(), 176, 144, 2, rate, 1, codec) == 0;
  int pictures = 0, sounds = 0, frames = 0;
  uint32_t pictureTs = 1000, soundTs = 1000;
  unsigned soundIndex = 0;

  auto picture = [&](const uint8_t* bytes, size_t n, bool key) {
    ++frames;
    if (SE_MP4Record_AddVideoFrame(r, bytes, static_cast<int>(n), pictureTs, key ? 1 : 0) == 0) ++pictures;
  };
  auto sound = [&](const std::vector<uint8_t>& bytes) {
    ++frames;
    if (SE_MP4Record_AddAudioFrame(r, bytes.data(), static_cast<int>(bytes.size()), soundTs) == 0) ++sounds;
  };
  auto stop = [&] {
    const int result = SE_MP4Record_Stop(r);
    if (readBackMode && started && result == 0) readBack(pathOf(file), pictures, sounds, codec != 0);
    ::unlink(pathOf(file).c_str());
    started = false;
    pictures = sounds = 0;
  };

  while (!in.empty() && frames < kMaxFramesPerInput) {
    const uint8_t op = in.byte();
    const unsigned param = op & 0x1F;
    switch (op >> 5) {
      case 0: {
        const H264Frame& f = p.pictures[param % p.pictures.size()];
        pictureTs = in.stamp(pictureTs);
        picture(f.data.data(), f.data.size(), f.key);
        break;
      }
      case 1: {
        const int n = in.byte() + 1;
        for (int i = 0; i < n && frames < kMaxFramesPerInput; ++i) {
          const H264Frame& f = p.longRun[(param + static_cast<unsigned>(i)) % p.longRun.size()];
          pictureTs += 40;
          picture(f.data.data(), f.data.size(), f.key);
        }
        break;
      }
      case 2: {
        const std::vector<uint8_t> bytes = in.bytes(in.byte());
        pictureTs = in.stamp(pictureTs);
        picture(bytes.data(), bytes.size(), (param & 1) != 0);
        break;
      }
      case 3: {
        const H264Frame& f = p.pictures[param % p.pictures.size()];
        std::vector<uint8_t> bytes = f.data;
        const uint8_t damage = in.byte();
        switch (damage & 3) {
          case 0: bytes.erase(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 1 + (damage >> 2) % 5)); break;
          case 1: bytes.resize(std::min<size_t>(bytes.size(), damage >> 2)); break;
          case 2: bytes.insert(bytes.begin(), {0xAB, static_cast<uint8_t>(damage)}); break;
          default: bytes[(damage >> 2) % bytes.size()] ^= 0xFF; break;
        }
        pictureTs = in.stamp(pictureTs);
        if (!bytes.empty()) picture(bytes.data(), bytes.size(), (damage & 0x80) != 0 ? !f.key : f.key);
        break;
      }
      case 4:
        soundTs = in.stamp(soundTs);
        sound(soundFrame(codec, soundIndex++));
        break;
      case 5: {
        const int n = in.byte() + 1;
        for (int i = 0; i < n && frames < kMaxFramesPerInput; ++i) {
          soundTs += soundMs;
          sound(soundFrame(codec, soundIndex++));
        }
        break;
      }
      case 6: {
        const std::vector<uint8_t> bytes = in.bytes(in.byte());
        soundTs = in.stamp(soundTs);
        if (!bytes.empty()) sound(bytes);
        break;
      }
      default:
        if ((param & 1) != 0) {
          stop();
        } else {
          // A Start while a recording runs finishes that file unchecked (no result of its own).
          ::unlink(pathOf(1 - file).c_str());
          file = 1 - file;
          started = SE_MP4Record_Start(r, pathOf(file).c_str(), 176, 144, 2, rate, 1, codec) == 0;
          pictures = sounds = 0;
        }
        break;
    }
  }
  stop();
  SE_MP4Record_Destroy(&r);
  ::unlink(pathOf(0).c_str());
  ::unlink(pathOf(1).c_str());
  return 0;
}
