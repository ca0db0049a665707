// Local recording: the live stream written into a file of the camera's folder through the SDK's
// recorder, split into a new file after an hour of stream time (a picture or a sound an hour after
// the file's first picture) or when the picture size changes.
//
// One lock (m_LockForLocalRecord) covers the recorder handle: both feeds hold it for every call
// into the recorder, and start, stop and the splits hold it while they replace the recorder, so
// no feed ever calls a recorder that is being destroyed. A split runs on the video loop's thread
// under that lock with what the recording was started with; it never waits for another thread.
// The object's lock is never taken under the recording lock (the audio feed comes with it held).
//
// Time stamps: each stream's head stamps are mapped onto the client clock (stream_time_base.h)
// from the frames' arrivals at the stream callback (pictures carry theirs through the video ring,
// so a slow video loop moves nothing), so sound stamped by the camera's clock and pictures stamped
// by the phone's line up; the recorder gets them as milliseconds since a little before the
// recording started. An 'L' series camera stamps both streams with its own clock: one base, from
// the first frame of either, places both, so a late first frame moves neither against the other.
// Other families may stamp the two streams with different clocks: each stream's first moments are
// held back until the quickest of its frames has shown where its clock lies on ours; then its
// place is settled, so a picture's time steps as its stamp does and nothing written ever moves.
// A camera's stamps may start again with each session: a stream's first frame of a new session
// (by the session the frame arrived in) starts its base again and is held again as at the start,
// so the recording goes on after the gap at the time the frames arrive.
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMComFunUtil.h"
#include "camera-client/record_file_name.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
using local_record::localTimeText;
using local_record::recordFileName;

constexpr int64_t kSplitAfterMs = 3600001;
// The recorder's stamps count from this long before the start, so a mapped time a little before
// the start (within the time base's tolerance) is still positive.
constexpr int64_t kOriginLeadMs = QVMStreamTimeBase::kMaxDriftMs;
// How long (by the frames' arrivals) the first frames of each stream of a recording are held
// back while its place is found, and at most how many frames; and how many a stream whose place is
// settled keeps while it waits for the other.
constexpr int64_t kHoldMs = 250;
constexpr size_t kHoldFrames = 64;
constexpr size_t kHeldFramesKept = 256;

// A held frame's time by what its stream's base knows now; a frame from before a re-base (stamps
// in seconds, a jump) keeps the time it was given on arrival.
int64_t settledTime(const QVMStreamTimeBase& base, uint32_t stamp, int64_t mapped) {
  const int64_t time = static_cast<int64_t>(stamp) + base.offset;
  return QVMStreamTimeBase::near(time, mapped) ? time : mapped;
}

}  // namespace

std::string QVMCamera::GetRecordFileName() {
  return recordFileName(m_sDID(), QVMCameraClock::current()->wallClockMs(), ".mp4");
}

std::string QVMCamera::GetRecordFileNameForMOV() {
  return recordFileName(m_sDID(), QVMCameraClock::current()->wallClockMs(), ".mov");
}

std::string QVMCamera::GetRecordPath(const std::string& fileName) {
  const std::string folder = QVMComFunUtil::getDefaultFolderInDocumentForDid(m_sDID());
  if (folder.empty()) return std::string();
  return folder + "/" + fileName;
}

QVMCamera::LocalRecordSetup QVMCamera::localRecordSetup() {
  getTheAVCodeParameter();
  LocalRecordSetup s;
  int resolution, video, audio;
  {
    Guard g(m_lock);
    s.did = m_sDID_;
    s.oneClock = !m_sProduct_series.empty() && m_sProduct_series[0] == 'L';
    resolution = m_nCameraResolution;
    video = nVideoCodecID;
    audio = nAudioCodecID;
  }
  s.folder = QVMComFunUtil::getDefaultFolderInDocumentForDid(s.did);
  static const int sizes[7][2] = {{160, 120}, {320, 240}, {640, 480}, {640, 360},
                                  {1280, 720}, {1280, 960}, {1280, 1080}};
  if (resolution >= 0 && resolution < 7) {
    s.width = sizes[resolution][0];
    s.height = sizes[resolution][1];
  }
  s.videoType = video == 2 ? 2 : video == 1 ? 1 : 0;
  switch (audio) {
    case AV_CODECID_AUDIO_G726: s.audioCodec = 257; s.audioRate = 8000; break;
    case AV_CODECID_AUDIO_G711A: s.audioCodec = 258; s.audioRate = 8000; break;
    case AV_CODECID_AUDIO_AAC: s.audioCodec = 259; s.audioRate = 16000; break;
    // ADPCM cannot be stored, and a codec we do not know is recorded as no sound: the
    // recording keeps its pictures.
    default: s.audioCodec = 0; s.audioRate = 0; break;
  }
  return s;
}

uint32_t QVMCamera::localRecordStamp(int64_t clockMs) const {
  const int64_t t = clockMs - m_nLocalRecordOrigin;
  if (t < 0) return 0;
  return static_cast<uint32_t>(t);
}

int QVMCamera::startLocalRecord() {
  if (!m_bVideoPlayThreadRuning) return -11;
  if (m_bLocalRecording) return 1;
  {
    std::lock_guard<std::mutex> g(m_LockForLocalRecord);
    if (m_pMp4videoRecordToolHandle) return 0;
  }
  const LocalRecordSetup setup = localRecordSetup();
  std::lock_guard<std::mutex> g(m_LockForLocalRecord);
  if (m_bLocalRecording) return 1;
  if (m_pMp4videoRecordToolHandle) return 0;
  m_localRecordVideoBase.reset();
  m_localRecordAudioBase.reset();
  m_localRecordVideoBase.smallest = m_localRecordAudioBase.smallest = !setup.oneClock;
  m_localRecordPictureHold = StreamHold{};
  m_localRecordSoundHold = StreamHold{};
  m_localRecordPictureHold.holding = m_localRecordSoundHold.holding = !setup.oneClock;
  m_localRecordVideoSession = StreamSession{};
  m_localRecordAudioSession = StreamSession{};
  m_bHasLastLocalRecordVideoTime = false;
  return startLocalRecordLocked(setup);
}

int QVMCamera::startLocalRecordLocked(const LocalRecordSetup& setup) {
  SE_MP4Record* handle = nullptr;
  if (SE_MP4Record_Create(&handle) != 0 || !handle) {
    if (handle) SE_MP4Record_Destroy(&handle);
    m_pMp4videoRecordToolHandle = nullptr;
    m_bLocalRecording = 0;
    return -2;
  }
  auto clock = QVMCameraClock::current();
  const int64_t wall = clock->wallClockMs();
  std::string name = recordFileName(setup.did, wall, ".mp4");
  std::string path = setup.folder.empty() ? std::string() : setup.folder + "/" + name;
  // A split within the second of the last start would get the same name: the finished file is
  // kept and the new one takes a numbered name.
  for (int n = 2; !path.empty() && std::filesystem::exists(path) && n < 100; ++n) {
    name = recordFileName(setup.did, wall, ("-" + std::to_string(n) + ".mp4").c_str());
    path = setup.folder + "/" + name;
  }
  const int r = SE_MP4Record_Start(handle, path.c_str(), setup.width, setup.height, setup.videoType,
                                   setup.audioRate, 1, setup.audioCodec);
  if (r < 0) {
    m_bLocalRecording = 0;
    SE_MP4Record_Stop(handle);
    SE_MP4Record_Destroy(&handle);
    m_pMp4videoRecordToolHandle = nullptr;
    return r;
  }
  m_pMp4videoRecordToolHandle = handle;
  m_localRecordSetup = setup;
  m_strCurrentLocalRecordFileName = name;
  m_strCurrentLocalRecordFilePath = path;
  m_strCurrentLocalRecordFileDate = localTimeText(wall, "%Y-%m-%d");
  m_bHasFirstLocalRecordFrameTimeStamp = false;
  m_nFirstLocalRecordFrameTimeStamp = 0;
  m_nLocalRecordOrigin = clock->nowMs() - kOriginLeadMs;
  m_bLocalRecording = 1;
  return r;
}

int QVMCamera::stopLocalRecord() {
  std::lock_guard<std::mutex> g(m_LockForLocalRecord);
  // What is still held goes into the file first.
  releaseHeldLocalRecordPictures();
  stopLocalRecordLocked();
  return 0;
}

void QVMCamera::stopLocalRecordLocked() {
  m_bLocalRecording = 0;
  if (!m_pMp4videoRecordToolHandle) return;
  releaseHeldLocalRecordSound();
  SE_MP4Record_Stop(m_pMp4videoRecordToolHandle);
  SE_MP4Record_Destroy(&m_pMp4videoRecordToolHandle);
  m_pMp4videoRecordToolHandle = nullptr;
}

int QVMCamera::reStartLocalRecordWhenTimeOut() {
  stopLocalRecord();
  return startLocalRecord();
}

bool QVMCamera::holdFrame(StreamHold& hold, QVMStreamTimeBase& base, const uint8_t* data, int size, uint32_t stamp,
                          int64_t arrival, int64_t mapped, bool key) {
  if (hold.frames.empty() && !hold.settled) hold.since = arrival;
  hold.frames.push_back({std::vector<uint8_t>(data, data + size), stamp, arrival, mapped, key});
  if (!hold.settled && (arrival - hold.since >= kHoldMs || hold.frames.size() >= kHoldFrames)) {
    // Settled by the frames' arrivals alone: from here on the stream keeps its place.
    hold.settled = true;
    base.smallest = false;
  }
  // A settled stream that still waits (sound waiting for the first picture) keeps its newest
  // frames; older ones would come before the file's first picture, which the recorder refuses.
  if (hold.frames.size() > kHeldFramesKept) hold.frames.erase(hold.frames.begin());
  return hold.settled;
}

int QVMCamera::addOneVideoFrameIntoLocalRecordFile(const uint8_t* data, int size, uint32_t deviceTimeTamp,
                                                   int64_t localTimeTamp, bool isIFrame) {
  (void)localTimeTamp;  // recordings run on stream time
  return addOneVideoFrameArrivedAt(data, size, deviceTimeTamp, QVMCameraClock::current()->nowMs(), isIFrame,
                                   static_cast<uint16_t>(m_nLiveSession.load()));
}

void QVMCamera::enterLocalRecordSession(StreamSession& current, StreamHold& hold, QVMStreamTimeBase& base,
                                        uint16_t session, int64_t arrival) {
  if (current.has && current.session == session) return;
  const bool first = !current.has;
  current.has = true;
  current.session = session;
  if (first) return;  // the stream's first frame in this recording: the start made its base ready
  // Frames still held keep the time their session's base gives them.
  for (HeldFrame& h : hold.frames) {
    if (h.fixed) continue;
    h.mapped = settledTime(base, h.stamp, h.mapped);
    h.fixed = true;
  }
  base.reset();
  // One clock for both streams: no hold; the stream that comes second adopts this one's base.
  if (m_localRecordSetup.oneClock) return;
  base.smallest = true;
  hold.holding = true;
  hold.settled = false;
  hold.since = arrival;
}

int QVMCamera::addOneVideoFrameArrivedAt(const uint8_t* data, int size, uint32_t deviceTimeTamp, int64_t arrivalMs,
                                         bool isIFrame, uint16_t session) {
  std::lock_guard<std::mutex> g(m_LockForLocalRecord);
  if (!m_bLocalRecording || !m_pMp4videoRecordToolHandle) return 0;
  enterLocalRecordSession(m_localRecordVideoSession, m_localRecordPictureHold, m_localRecordVideoBase, session,
                          arrivalMs);
  // The other stream's base is adopted only when it was taken in this session.
  if (m_localRecordSetup.oneClock && m_localRecordAudioSession.has && m_localRecordAudioSession.session == session)
    m_localRecordVideoBase.adopt(m_localRecordAudioBase, deviceTimeTamp, arrivalMs);
  const int64_t time = m_localRecordVideoBase.map(deviceTimeTamp, arrivalMs);
  if (!m_localRecordPictureHold.holding) return writeLocalRecordPicture(data, size, time, isIFrame);
  if (!data || size <= 0) return 0;
  if (!holdFrame(m_localRecordPictureHold, m_localRecordVideoBase, data, size, deviceTimeTamp, arrivalMs, time,
                 isIFrame))
    return 0;
  return releaseHeldLocalRecordPictures();
}

int QVMCamera::writeLocalRecordPicture(const uint8_t* data, int size, int64_t time, bool isIFrame) {
  if (!m_pMp4videoRecordToolHandle) return 0;
  // Time stamps handed to a recording never go back.
  if (m_bHasLastLocalRecordVideoTime && time < m_nLastLocalRecordVideoTime) time = m_nLastLocalRecordVideoTime + 1;
  m_bHasLastLocalRecordVideoTime = true;
  m_nLastLocalRecordVideoTime = time;
  if (!m_bHasFirstLocalRecordFrameTimeStamp) {
    m_bHasFirstLocalRecordFrameTimeStamp = true;
    m_nFirstLocalRecordFrameTimeStamp = time;
  }
  if (time - m_nFirstLocalRecordFrameTimeStamp >= kSplitAfterMs) {
    // An hour of stream time: the next file starts with the next frame.
    const LocalRecordSetup setup = m_localRecordSetup;
    stopLocalRecordLocked();
    startLocalRecordLocked(setup);
    return 0;
  }
  int r = SE_MP4Record_AddVideoFrame(m_pMp4videoRecordToolHandle, data, size, localRecordStamp(time),
                                     isIFrame ? 1 : 0);
  if (r == SE_MP4RECORD_PICTURE_SIZE_CHANGED) {
    // The camera changed its picture size: this file ends, the next one starts with this frame.
    const LocalRecordSetup setup = m_localRecordSetup;
    stopLocalRecordLocked();
    if (startLocalRecordLocked(setup) < 0 || !m_pMp4videoRecordToolHandle) return r;
    m_bHasFirstLocalRecordFrameTimeStamp = true;
    m_nFirstLocalRecordFrameTimeStamp = time;
    r = SE_MP4Record_AddVideoFrame(m_pMp4videoRecordToolHandle, data, size, localRecordStamp(time),
                                   isIFrame ? 1 : 0);
  }
  return r;
}

int QVMCamera::addOneAudioFrameIntoLocalRecordFile(const uint8_t* data, int size, uint32_t deviceTimeTamp) {
  std::lock_guard<std::mutex> g(m_LockForLocalRecord);
  if (!m_bLocalRecording || !m_pMp4videoRecordToolHandle) return 0;
  const int64_t now = QVMCameraClock::current()->nowMs();
  // Sound is fed from the stream callback: the present session is the frame's.
  const auto session = static_cast<uint16_t>(m_nLiveSession.load());
  enterLocalRecordSession(m_localRecordAudioSession, m_localRecordSoundHold, m_localRecordAudioBase, session, now);
  if (m_localRecordSetup.oneClock && m_localRecordVideoSession.has && m_localRecordVideoSession.session == session)
    m_localRecordAudioBase.adopt(m_localRecordVideoBase, deviceTimeTamp, now);
  const int64_t time = m_localRecordAudioBase.map(deviceTimeTamp, now);
  if (!m_localRecordSoundHold.holding) return writeLocalRecordSound(data, size, time);
  if (!data || size <= 0) return 0;
  if (!holdFrame(m_localRecordSoundHold, m_localRecordAudioBase, data, size, deviceTimeTamp, now, time, false) ||
      m_localRecordPictureHold.holding)
    return 0;
  return releaseHeldLocalRecordSound();
}

int QVMCamera::writeLocalRecordSound(const uint8_t* data, int size, int64_t mapped) {
  if (m_bLocalRecording && m_pMp4videoRecordToolHandle && m_bHasFirstLocalRecordFrameTimeStamp &&
      mapped - m_nFirstLocalRecordFrameTimeStamp >= kSplitAfterMs) {
    // Sound an hour after the file's first picture ends the file as a picture would: the
    // pictures stopped, or the camera sent nothing for a while and its sound came back first.
    // A file then never spans more than an hour of either stream, far less than the step its
    // tracks can hold (the recorder refuses sound 18.64 h after the sound before it at 16 kHz,
    // 37.28 h at 8 kHz).
    // The next file starts with the next picture; this sound comes before it and is not kept.
    const LocalRecordSetup setup = m_localRecordSetup;
    stopLocalRecordLocked();
    startLocalRecordLocked(setup);
    return 0;
  }
  return SE_MP4Record_AddAudioFrame(m_pMp4videoRecordToolHandle, data, size, localRecordStamp(mapped));
}

int QVMCamera::releaseHeldLocalRecordPictures() {
  StreamHold& hold = m_localRecordPictureHold;
  if (!hold.holding) return 0;
  hold.holding = false;
  hold.settled = true;
  m_localRecordVideoBase.smallest = false;
  const std::vector<HeldFrame> frames = std::move(hold.frames);
  hold.frames.clear();
  int r = 0;
  for (const HeldFrame& h : frames)
    r = writeLocalRecordPicture(h.bytes.data(), static_cast<int>(h.bytes.size()),
                                h.fixed ? h.mapped : settledTime(m_localRecordVideoBase, h.stamp, h.mapped), h.key);
  // Sound whose place is settled waited only for the file's first picture.
  if (m_localRecordSoundHold.holding && m_localRecordSoundHold.settled) releaseHeldLocalRecordSound();
  return r;
}

int QVMCamera::releaseHeldLocalRecordSound() {
  StreamHold& hold = m_localRecordSoundHold;
  if (!hold.holding) return 0;
  hold.holding = false;
  hold.settled = true;
  m_localRecordAudioBase.smallest = false;
  const std::vector<HeldFrame> frames = std::move(hold.frames);
  hold.frames.clear();
  int r = 0;
  if (!m_pMp4videoRecordToolHandle) return 0;
  for (const HeldFrame& h : frames)
    r = writeLocalRecordSound(h.bytes.data(), static_cast<int>(h.bytes.size()),
                              h.fixed ? h.mapped : settledTime(m_localRecordAudioBase, h.stamp, h.mapped));
  return r;
}
