// The camera's frames into an MP4/QuickTime file through libavformat.
#include "camera-sdk/media/SE_MP4Record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "camera-sdk/media/h264_decoder_setup.h"
#include "camera-sdk/media/h264_units.h"
#include "camera-sdk/media/mp4_record_rules.h"

using namespace se_media;

struct SE_MP4Record {
  std::mutex mutex;

  // What Start was given; the container is rebuilt from it when a header attempt fails.
  std::string path;
  int width = 0;
  int height = 0;
  int videoCodecId = AV_CODEC_ID_H264;
  int audioArg = 0;
  int audioSampleRate = 0;
  int audioChannels = 0;

  AVFormatContext* format = nullptr;  // null until Start
  AVStream* video = nullptr;
  AVStream* audio = nullptr;  // null when the file has no audio
  AVPacket* packet = nullptr;
  bool fileCreated = false;   // the file at `path` was created by this recording
  bool headerWritten = false;
  // A key frame of another picture size was refused: the frames that depend on it are refused
  // too, until a key frame of the file's size starts pictures the file can hold again.
  bool refusingAfterSizeChange = false;

  uint32_t firstVideoTs = 0;
  uint32_t lastAudioTs = 0;
  int64_t lastVideoPts = -1;  // in the muxer's time base of each stream
  int64_t lastAudioPts = -1;
  int64_t lastVideoStep = 0;  // distance between the last two packets of each stream
  int64_t lastAudioStep = 0;
  std::vector<uint8_t> scratch;  // key frames whose parameter sets are not their prefix
  // The parameter-set units (header byte to end) the file was opened with, in stream order.
  std::vector<std::vector<uint8_t>> configUnits;
};

namespace {

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Closes the file (removing it when this recording created it and `keepFile` is false) and
// frees the container.
void discardContainer(SE_MP4Record* r, bool keepFile) {
  if (r->format == nullptr) return;
  if (r->format->pb != nullptr) avio_closep(&r->format->pb);
  if (!keepFile && r->fileCreated) ::unlink(r->path.c_str());
  avformat_free_context(r->format);
  r->format = nullptr;
  r->video = nullptr;
  r->audio = nullptr;
  r->fileCreated = false;
  r->headerWritten = false;
  r->refusingAfterSizeChange = false;
}

// Makes the container and its streams from what Start was given. No file is opened.
bool buildContainer(SE_MP4Record* r) {
  const char* name = containerFor(r->videoCodecId == AV_CODEC_ID_MJPEG ? 1 : 2, r->audioArg);
  if (avformat_alloc_output_context2(&r->format, nullptr, name, r->path.c_str()) < 0 ||
      r->format == nullptr) {
    r->format = nullptr;
    return false;
  }
  r->video = avformat_new_stream(r->format, nullptr);
  if (r->video == nullptr) {
    discardContainer(r, true);
    return false;
  }
  AVCodecParameters* vp = r->video->codecpar;
  vp->codec_type = AVMEDIA_TYPE_VIDEO;
  vp->codec_id = static_cast<AVCodecID>(r->videoCodecId);
  vp->width = r->width;
  vp->height = r->height;
  r->video->time_base = AVRational{1, kVideoClock};

  if (r->audioArg > 0) {
    r->audio = avformat_new_stream(r->format, nullptr);
    if (r->audio == nullptr) {
      discardContainer(r, true);
      return false;
    }
    AVCodecParameters* ap = r->audio->codecpar;
    ap->codec_type = AVMEDIA_TYPE_AUDIO;
    ap->codec_id = static_cast<AVCodecID>(audioCodecIdFor(r->audioArg));
    ap->sample_rate = r->audioSampleRate;
    av_channel_layout_default(&ap->ch_layout, r->audioChannels);
    ap->frame_size = 1024;
    r->audio->time_base = AVRational{1, r->audioSampleRate};
    if (r->audioArg == SE_MP4RECORD_AUDIO_G726) {
      // Without the code word size no reader can decode the track. The camera's G.726 is
      // 16 kbit/s at 8000 Hz: 2 bits a sample, 40-byte frames of 160 samples.
      ap->bits_per_coded_sample = 2;
      ap->bit_rate = 2LL * r->audioSampleRate;
    }
    if (r->audioArg == SE_MP4RECORD_AUDIO_AAC) {
      uint8_t asc[2];
      aacAudioSpecificConfig(r->audioSampleRate, r->audioChannels, asc);
      ap->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
      if (ap->extradata == nullptr) {
        discardContainer(r, true);
        return false;
      }
      std::memcpy(ap->extradata, asc, 2);
      ap->extradata_size = 2;
    }
  }
  r->headerWritten = false;
  r->fileCreated = false;
  r->lastAudioTs = 0;
  r->firstVideoTs = 0;
  r->lastVideoPts = -1;
  r->lastAudioPts = -1;
  r->lastVideoStep = 0;
  r->lastAudioStep = 0;
  return true;
}

// Width and height of the picture a key frame decodes to, from a decoder of its own.
bool probePictureSize(const uint8_t* data, size_t size, int* width, int* height) {
  AVCodecContext* ctx = openLowDelayH264Decoder();
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = false;
  if (ctx != nullptr && pkt != nullptr && frame != nullptr) {
    pkt->data = const_cast<uint8_t*>(data);
    pkt->size = static_cast<int>(size);
    if (avcodec_send_packet(ctx, pkt) >= 0) {
      avcodec_send_packet(ctx, nullptr);  // drain: whatever this frame holds comes out now
      if (avcodec_receive_frame(ctx, frame) == 0 && frame->width > 0 && frame->height > 0) {
        *width = frame->width;
        *height = frame->height;
        ok = true;
      }
    }
    pkt->data = nullptr;
    pkt->size = 0;
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return ok;
}

int openFile(SE_MP4Record* r) {
  const bool existed = fileExists(r->path);
  if (avio_open(&r->format->pb, r->path.c_str(), AVIO_FLAG_WRITE) < 0) return -1;
  r->fileCreated = !existed;
  return 0;
}

// A header attempt failed: close and remove what it made, and start from a fresh container so
// the next key frame can try again.
void retryLater(SE_MP4Record* r) {
  discardContainer(r, false);
  buildContainer(r);  // on failure the recorder reads as not started
}

// The file is fragmented: an index without samples up front, then one fragment (its own small
// index and its samples) per key frame, each written out as soon as it is complete. A file cut
// at any moment (a crash, power loss) plays up to its last complete fragment; the trailer only
// adds the last fragment and a random-access table. The index up front waits for the first
// fragment: by then each track's first time is known and the index places it there (sound that
// starts half a second after the picture plays half a second in), where an index written before
// any sample would leave every track starting at 0.
int writeHeader(SE_MP4Record* r) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
  const int ret = avformat_write_header(r->format, &options);
  av_dict_free(&options);
  return ret;
}

// Whether a key frame's parameter sets are the ones the file was opened with.
bool sameParameterSets(const SE_MP4Record* r, const uint8_t* data,
                       const std::vector<H264Unit>& units) {
  if (units.size() != r->configUnits.size()) return false;
  for (size_t i = 0; i < units.size(); ++i) {
    const std::vector<uint8_t>& c = r->configUnits[i];
    const size_t n = units[i].end - units[i].header;
    if (n != c.size() || !std::equal(c.begin(), c.end(), data + units[i].header)) return false;
  }
  return true;
}

// Opens the file and writes the header with the first usable video frame.
int openWithFirstFrame(SE_MP4Record* r, const uint8_t* data, size_t size, uint32_t ts) {
  if (r->videoCodecId == AV_CODEC_ID_MJPEG) {
    if (openFile(r) < 0) return -1;
    if (writeHeader(r) < 0) {
      retryLater(r);
      return -2;
    }
  } else {
    const LeadingParameterSets ps = findLeadingParameterSets(data, size);
    if (!ps.hasSps || !ps.hasPps) return -1;
    int w = 0;
    int h = 0;
    if (!ps.hasPicture || !probePictureSize(data, size, &w, &h)) return -3;
    // Each parameter set goes into the decoder configuration behind a 4-byte start code of
    // its own: a frame may carry more zero bytes ahead of a unit, and a configuration that does
    // not begin with a plain start code is taken by the container for one already in its
    // length-prefixed form.
    static constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
    size_t configSize = 0;
    for (const H264Unit& u : ps.units) configSize += sizeof kStartCode + (u.end - u.header);
    AVCodecParameters* vp = r->video->codecpar;
    av_freep(&vp->extradata);
    vp->extradata_size = 0;
    vp->extradata = static_cast<uint8_t*>(av_mallocz(configSize + AV_INPUT_BUFFER_PADDING_SIZE));
    if (vp->extradata == nullptr) return -3;
    uint8_t* at = vp->extradata;
    for (const H264Unit& u : ps.units) {
      at = std::copy(kStartCode, kStartCode + sizeof kStartCode, at);
      at = std::copy(data + u.header, data + u.end, at);
    }
    vp->extradata_size = static_cast<int>(configSize);
    vp->width = w;
    vp->height = h;
    r->configUnits.clear();
    for (const H264Unit& u : ps.units) r->configUnits.emplace_back(data + u.header, data + u.end);
    if (openFile(r) < 0) return -2;
    if (writeHeader(r) < 0) {
      retryLater(r);
      return -3;
    }
  }
  r->headerWritten = true;
  r->firstVideoTs = ts;
  return 0;
}

// writePacket's refusal of a frame too far after the one before it in its stream.
const int kStepTooLong = AVERROR(ERANGE);

int writePacket(SE_MP4Record* r, AVStream* st, const uint8_t* data, size_t size, int64_t pts,
                AVRational clock, int64_t* lastPts, int64_t* lastStep, bool key, int64_t maxStep) {
  const int64_t muxPts = nextStrictlyIncreasing(av_rescale_q(pts, clock, st->time_base), *lastPts);
  // The file keeps each sample's duration, the step to the next sample of its track, in 32 bits
  // of the track's clock, and libavformat ends the process on one that does not fit: a frame
  // that far after the one before it is refused, and the file goes on as it was.
  if (!fitsOneStep(muxPts, *lastPts, maxStep)) return kStepTooLong;
  AVPacket* pkt = r->packet;
  av_packet_unref(pkt);
  // Not reference-counted: libavformat copies the bytes it keeps for interleaving.
  pkt->data = const_cast<uint8_t*>(data);
  pkt->size = static_cast<int>(size);
  pkt->stream_index = st->index;
  pkt->flags = key ? AV_PKT_FLAG_KEY : 0;
  pkt->pts = muxPts;
  pkt->dts = muxPts;
  // A live frame's own duration is unknown when it is written. The file takes every duration
  // from the next time stamp except the last one's; without one the last frame would last 0
  // and players would leave it out. Assume it lasts as long as the one before.
  const int64_t step = *lastPts >= 0 ? muxPts - *lastPts : *lastStep;
  pkt->duration = step;
  // Each track's first sample in a fragment keeps its own time. Without this the muxer stores it
  // where the track's last sample ended, which it guesses from that sample's step: sound that
  // comes back after the pictures ran far ahead (the sound's fragment then ended with nothing of
  // it waiting) would land on top of the sound after it, or after it. The muxer takes the flag
  // once, so it is given again with every packet.
  av_opt_set(r->format->priv_data, "movflags", "+frag_discont", 0);
  const int ret = av_interleaved_write_frame(r->format, pkt);
  av_packet_unref(pkt);
  // The muxer hands a fragment to the file's buffer once it is complete (at the key frame after
  // it, which with audio may come out of the interleaving on a later write): it goes to the file
  // at once, not when the buffer happens to fill. Between fragments the buffer is empty and this
  // costs nothing.
  if (r->format->pb != nullptr) avio_flush(r->format->pb);
  if (ret >= 0) {
    *lastPts = muxPts;
    *lastStep = step;
  }
  return ret;
}

int stopLocked(SE_MP4Record* r) {
  if (r->format == nullptr) return 0;
  if (!r->headerWritten) {
    discardContainer(r, false);
    return 0;
  }
  int result = 0;
  if (av_write_trailer(r->format) < 0) result = -2;
  if (avio_closep(&r->format->pb) < 0) result = -2;
  discardContainer(r, true);
  return result;
}

}  // namespace

extern "C" int SE_MP4Record_Create(SE_MP4Record** handle) {
  if (handle == nullptr) return -1;
  auto* r = new SE_MP4Record;
  r->packet = av_packet_alloc();
  if (r->packet == nullptr) {
    delete r;
    return -1;
  }
  *handle = r;
  return 0;
}

extern "C" int SE_MP4Record_Destroy(SE_MP4Record** handle) {
  if (handle == nullptr || *handle == nullptr) return -1;
  SE_MP4Record* r = *handle;
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    stopLocked(r);
  }
  av_packet_free(&r->packet);
  delete r;
  *handle = nullptr;
  return 0;
}

extern "C" int SE_MP4Record_Start(SE_MP4Record* handle, const char* path, int width, int height,
                                  int videoType, int audioSampleRate, int audioChannels,
                                  int audioCodec) {
  if (handle == nullptr) return -1;
  const int checked =
      checkStartArguments(path, width, height, videoType, audioSampleRate, audioChannels,
                          audioCodec);
  if (checked != 0) return checked;

  std::lock_guard<std::mutex> lock(handle->mutex);
  stopLocked(handle);
  handle->path = path;
  handle->width = width;
  handle->height = height;
  handle->videoCodecId = videoType == SE_MP4RECORD_VIDEO_MJPEG ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_H264;
  handle->audioArg = audioCodec > 0 ? audioCodec : 0;
  handle->audioSampleRate = handle->audioArg > 0 ? audioSampleRate : 0;
  handle->audioChannels = handle->audioArg > 0 ? audioChannels : 0;
  if (!buildContainer(handle)) return -1;
  return 0;
}

extern "C" int SE_MP4Record_AddVideoFrame(SE_MP4Record* handle, const unsigned char* data,
                                          int length, unsigned int timeStampMs, int keyFrame) {
  if (handle == nullptr || data == nullptr || length <= 0) return -1;
  std::lock_guard<std::mutex> lock(handle->mutex);
  SE_MP4Record* r = handle;
  if (r->format == nullptr) return -1;
  const size_t size = static_cast<size_t>(length);
  if (!r->headerWritten) {
    const int opened = openWithFirstFrame(r, data, size, timeStampMs);
    if (opened != 0) return opened;
  }

  const uint8_t* begin = data;
  size_t n = size;
  if (r->refusingAfterSizeChange && keyFrame == 0) return SE_MP4RECORD_PICTURE_SIZE_CHANGED;
  if (keyFrame != 0 && r->videoCodecId == AV_CODEC_ID_H264) {
    const LeadingParameterSets ps = findLeadingParameterSets(data, size);
    // After a refused size change a key frame without parameter sets of its own follows the
    // refused ones: it cannot be told to be of the file's size.
    if (r->refusingAfterSizeChange && ps.units.empty()) return SE_MP4RECORD_PICTURE_SIZE_CHANGED;
    if (ps.units.empty() || sameParameterSets(r, data, ps.units)) {
      // This frame's own copy of the parameter sets: the file keeps them once, in its header.
      withoutUnits(data, size, ps.units, r->scratch, &begin, &n);
      if (n == 0) return AVERROR(EINVAL);  // parameter sets only: no picture to store
    } else {
      // New parameter sets. Another picture size cannot go on in this file (its track has one
      // size); the same size keeps them in the frame, where decoders take them up.
      int w = 0;
      int h = 0;
      const bool sized = ps.hasPicture && probePictureSize(data, size, &w, &h);
      if (sized && (w != r->video->codecpar->width || h != r->video->codecpar->height)) {
        r->refusingAfterSizeChange = true;
        return SE_MP4RECORD_PICTURE_SIZE_CHANGED;
      }
      if (!sized && r->refusingAfterSizeChange) return SE_MP4RECORD_PICTURE_SIZE_CHANGED;
    }
    r->refusingAfterSizeChange = false;
  }
  // The file stores a picture as its units, each behind its length: bytes with no unit would
  // become a sample of no bytes, which makes the whole file unreadable.
  if (r->videoCodecId == AV_CODEC_ID_H264 && !holdsH264Unit(begin, n)) return AVERROR_INVALIDDATA;
  const int64_t pts = videoTimeStamp(timeStampMs, r->firstVideoTs);
  return writePacket(r, r->video, begin, n, pts, AVRational{1, kVideoClock}, &r->lastVideoPts,
                     &r->lastVideoStep, keyFrame != 0, kMaxPictureStep);
}

extern "C" int SE_MP4Record_AddAudioFrame(SE_MP4Record* handle, const unsigned char* data,
                                          int length, unsigned int timeStampMs) {
  if (handle == nullptr) return -1;
  std::lock_guard<std::mutex> lock(handle->mutex);
  SE_MP4Record* r = handle;
  if (r->format == nullptr) return -2;
  if (timeStampMs < r->firstVideoTs) return -3;
  if (!r->headerWritten) return -4;
  if (r->audio == nullptr) return -5;
  if (data == nullptr || length <= 0) return AVERROR(EINVAL);

  const uint8_t* begin = data;
  size_t n = static_cast<size_t>(length);
  if (r->audioArg == SE_MP4RECORD_AUDIO_AAC) {
    // The camera sends each AAC frame with its ADTS header; the file wants the raw frame.
    const size_t header = adtsHeaderLength(data, n);
    if (header == 0 || header >= n) return AVERROR_INVALIDDATA;
    begin += header;
    n -= header;
  }
  const int64_t pts = audioTimeStamp(timeStampMs, r->firstVideoTs, r->lastAudioTs,
                                     r->audioSampleRate);
  // Sound may come back long after the sound before it while the pictures ran on: the muxer then
  // ends the sound track's fragment where that sound ended and stores the next frame there, to
  // last up to its own time and one step more. A step the file could not hold twice is refused.
  const int ret = writePacket(r, r->audio, begin, n, pts, AVRational{1, r->audioSampleRate},
                              &r->lastAudioPts, &r->lastAudioStep, true, kMaxSoundStep);
  // A refused frame leaves the stream where it was, so the next frame in its time is stored.
  if (ret != kStepTooLong) r->lastAudioTs = timeStampMs;
  return ret;
}

extern "C" int SE_MP4Record_Stop(SE_MP4Record* handle) {
  if (handle == nullptr) return -1;
  std::lock_guard<std::mutex> lock(handle->mutex);
  return stopLocked(handle);
}
