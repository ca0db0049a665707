// SD-card playback: the card's days and files, starting and stopping the camera's playback of a
// file, the playback stream's rings and the two loops that play it at its own pace.
//
// Time: the SDK stamps playback video with the phone's wall clock (or the file's time) and sound
// with the camera's clock, so the handlers map every frame onto the client clock as it arrives,
// by the stream's first frame (playback_stream_time.h). The rings' copy of a playback head
// carries that client-clock time (low 32 bits) in place of the playback id, which the handler has
// already checked; each loop paces by these. Either stream's first frame may come late, so where
// sound is compared with pictures (its wait for its picture, the late-sound drop) each stream is
// placed by its quickest frame instead. Delegates and the progress get the head's own time stamp.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "camera-client/audio_frames.h"
#include "camera-client/QVMCamera.h"
#include "camera-client/camera_delegate_call.h"
#include "camera-client/camera_record_text.h"
#include "camera-client/picture_bounds.h"
#include "camera-sdk/media/VideoFrameDecoder.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr int kHeadSize = static_cast<int>(sizeof(ST_StreamHead));
constexpr int kPictureBufferBytes = 4478976;  // I420 of 2304 x 1296
constexpr int kPlaybackAudioRing = 3145728;
constexpr int kStartPathField = 128;  // zero byte included
constexpr int kStopPathField = 120;
constexpr int kPaceSliceMs = 20;      // a stop ends a pacing sleep within this
// Sound and picture times this close count as the same time: each stream is placed by its own
// quickest frame, so the two carry the difference of those frames' delays on the link. Half a
// frame at 25 frames a second; without it a sound often waits for the next picture.
constexpr int32_t kSameTimeMs = 20;

// The SDK stamps most cameras' playback pictures with this phone's clock as they arrive, so a
// picture's time carries the link's delay of the moment and may run this far ahead of its sound's
// without the sound being late.
constexpr int32_t kArrivalSkewMs = 100;

// How much later than its own length a sound may start after its picture before it counts as
// late: a picture step at 25 frames a second, for the loops' and the link's own delays on a busy
// phone, which would otherwise drop sound that is with its pictures.
constexpr int64_t kLateSlackMs = 40;

// Signed difference of two client-clock times kept in 32 bits.
int32_t since(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

uint64_t pictureShown(uint32_t pictureTime, int64_t doneAt) {
  return (static_cast<uint64_t>(pictureTime) << 32) | static_cast<uint32_t>(doneAt);
}
uint32_t pictureTimeOf(uint64_t shown) { return static_cast<uint32_t>(shown >> 32); }
uint32_t pictureDoneAtOf(uint64_t shown) { return static_cast<uint32_t>(shown); }

void waitOn(QVMCamera::RingLock& lock, QVMCircleBuf& ring, int ms, const std::function<bool()>& runs) {
  std::unique_lock<std::mutex> g(lock.mutex);
  lock.condition.wait_for(g, std::chrono::milliseconds(ms), [&] { return !runs() || ring.GetStock() > 0; });
}

// Waits up to ms (real time) or until the loop is stopped.
void waitOrStop(QVMCamera::RingLock& lock, int ms, const std::function<bool()>& runs) {
  std::unique_lock<std::mutex> g(lock.mutex);
  lock.condition.wait_for(g, std::chrono::milliseconds(ms), [&] { return !runs(); });
}

void wakeRing(QVMCamera::RingLock& lock) {
  { std::lock_guard<std::mutex> g(lock.mutex); }
  lock.condition.notify_all();
}

// Sleeps ms on the client clock in slices, ending early when the loop is stopped.
void paceSleep(QVMCameraClock& clock, int64_t ms, const std::function<bool()>& runs) {
  while (ms > 0 && runs()) {
    const int slice = static_cast<int>(std::min<int64_t>(ms, kPaceSliceMs));
    clock.sleepMs(slice);
    ms -= slice;
  }
}

}  // namespace

// ---- queries ----

int QVMCamera::getAllTheSDCardRecordParam() { return sendToCamera(SEP2P_MSG_GET_SDCARD_REC_PARAM); }

int QVMCamera::getAllRemoteRecordDays(int yearMonth) {
  MSG_GET_REMOTE_REC_DAY_BY_MONTH_REQ r;
  static_assert(sizeof r == 144, "days request");
  std::memset(&r, 0, sizeof r);
  r.nYearMon = yearMonth;
  r.nRecType = 3;
  return sendToCamera(SEP2P_MSG_GET_REMOTE_REC_DAY_BY_MONTH, &r, sizeof r);
}

int QVMCamera::getAllRemoteRecordDayByMonthWithYear(int year, int month) {
  char text[32];
  std::snprintf(text, sizeof text, "%d%02d", year, month);
  MSG_GET_REMOTE_REC_DAY_BY_MONTH_REQ r;
  std::memset(&r, 0, sizeof r);
  r.nYearMon = std::atoi(text);
  r.nRecType = 1;
  return sendToCamera(SEP2P_MSG_GET_REMOTE_REC_DAY_BY_MONTH, &r, sizeof r);
}

int QVMCamera::getAllRemoteRecordFilesByDayWithYearMonthDay(int yearMonthDay, int recordType, int beginIndex,
                                                            int endIndex) {
  MSG_GET_REMOTE_REC_FILE_BY_DAY_REQ r;
  static_assert(sizeof r == 24, "files request");
  std::memset(&r, 0, sizeof r);
  r.nYearMonDay = yearMonthDay;
  r.nRecType = recordType;
  r.nBeginNoOfThisTime = beginIndex;
  r.nEndNoOfThisTime = endIndex;
  return sendToCamera(SEP2P_MSG_GET_REMOTE_REC_FILE_BY_DAY, &r, sizeof r);
}

int QVMCamera::getAllRemoteAlarmRecordFilesByDayWithYearMonthDay(int ymd) {
  return getAllRemoteRecordFilesByDayWithYearMonthDay(ymd, 2, 0, 0);
}
int QVMCamera::getAllRemoteAllScheduleRecordFilesByDayWithYearMonthDay(int ymd) {
  return getAllRemoteRecordFilesByDayWithYearMonthDay(ymd, 1, 0, 0);
}
int QVMCamera::getAllRemoteAllTypeRecordFilesByDayWithYearMonthDay(int ymd) {
  return getAllRemoteRecordFilesByDayWithYearMonthDay(ymd, 3, 0, 0);
}

int QVMCamera::getAllRemoteRecordFilesByDayWithYear(int year, int month, int day, int recordType) {
  return getAllRemoteRecordFilesByDayWithYear(year, month, day, recordType, 0, 0);
}

int QVMCamera::getAllRemoteRecordFilesByDayWithYear(int year, int month, int day, int recordType, int beginIndex,
                                                    int endIndex) {
  char text[48];
  std::snprintf(text, sizeof text, "%d%02d%02d", year, month, day);
  return getAllRemoteRecordFilesByDayWithYearMonthDay(std::atoi(text), recordType, beginIndex, endIndex);
}

// ---- playback control ----

int QVMCamera::sendStartPlayRequest(const std::string& path, int positionSec) {
  if (path.size() >= static_cast<size_t>(kStartPathField)) return -1;
  MSG_START_PLAY_REC_FILE_REQ r;
  static_assert(sizeof r == 136, "start request");
  std::memset(&r, 0, sizeof r);
  r.bOnlyPlayIFrame = 0;
  r.nBeginPos = positionSec;
  std::memcpy(r.chFilePath, path.data(), path.size());
  return sendToCamera(SEP2P_MSG_START_PLAY_REC_FILE, &r, sizeof r);
}

int QVMCamera::startPlayRemoteRecordFile(const std::string& path) {
  if (path.empty() || getCameraStatus() != CONNECT_STATUS_ONLINE) return -1;
  if (path.size() >= static_cast<size_t>(kStartPathField)) return -1;
  // The played file's stream begins with its key frame.
  m_bFindIFrameRemote = false;
  return sendStartPlayRequest(path, 0);
}

int QVMCamera::startPlayRemoteRecordFile(const std::string& path, int positionSec) {
  return sendStartPlayRequest(path, positionSec);
}

int QVMCamera::stopPlayRemoteRecordFile(const std::string& path) {
  if (path.empty() || getCameraStatus() != CONNECT_STATUS_ONLINE) return -1;
  if (path.size() >= static_cast<size_t>(kStopPathField)) return -1;
  MSG_STOP_PLAY_REC_FILE_REQ r;
  static_assert(sizeof r == 136, "stop request");
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.chFilePath, path.data(), path.size());
  return sendToCamera(SEP2P_MSG_STOP_PLAY_REC_FILE, &r, sizeof r);
}

std::shared_ptr<QVMCurrentPlayRecordInfo> QVMCamera::currentRemoteRecordPlayInfo() const {
  Guard g(m_lock);
  return m_pCurrentRemoteRecordPlayInfo;
}

int QVMCamera::startPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream() {
  auto info = currentRemoteRecordPlayInfo();
  if (info && info->m_nResult != 0) return 1;
  startPlayRemoteRecordVideoThread();
  startPlayRemoteRecordAuidoThread();
  return 1;
}

int QVMCamera::stopPlayTheRemoteRecordFileWhenSucceedReceiveVideoStream() {
  stopPlayRemoteRecordVideoThread();
  stopPlayRemoteRecordAudioThread();
  return 1;
}

bool QVMCamera::playbackVideoRuns(uint64_t g) const {
  return m_bRemoteRecordVideoPlayThreadRuning && m_playbackVideoGeneration == g;
}
bool QVMCamera::playbackAudioRuns(uint64_t g) const {
  return m_bRemoteRecordAudioPlayThreadRuning && m_playbackAudioGeneration == g;
}

int QVMCamera::startPlayRemoteRecordVideoThread() {
  if (m_bRemoteRecordVideoPlayThreadRuning) return -1;
  // Taken before the loops' lock: they take the object's lock.
  const int type = cameraType();
  const std::string did = m_sDID();
  {
    // Before the flag is set: the stream handler stamps the run's frames from here on.
    Guard l(m_lock);
    m_playbackVideoBase.reset();
  }
  const int ringBytes = type == 1 || type == 2 ? 1048576 : 2097152;
  // Made under the ring's lock: the stream handler may be adding to it already.
  auto makeRing = [this, ringBytes] {
    std::lock_guard<std::mutex> r(m_LockForRemoteVideoBuf.mutex);
    return m_pRemoteRecordPlayBackVideoBuf->Create(ringBytes);
  };
  std::unique_lock<std::mutex> g(m_loopsLock);
  const bool settled = settleRunsLocked(g, m_playbackVideoRuns, UINT64_MAX,
                                        [this] { return m_bRemoteRecordVideoPlayThreadRuning != 0; });
  if (m_bRemoteRecordVideoPlayThreadRuning) return -1;
  if (settled && !makeRing()) {
    m_bRemoteRecordVideoPlayThreadRuning = 0;
    return -2;
  }
  const uint64_t generation = ++m_playbackVideoGeneration;
  m_bRemoteRecordVideoPlayThreadRuning = 1;
  std::function<bool()> prepare;
  if (!settled) {
    // The caller holds the object's lock: the new run makes the ring once the earlier ones ended.
    prepare = [this, generation, makeRing] {
      if (!playbackVideoRuns(generation)) return false;
      if (makeRing()) return true;
      m_bRemoteRecordVideoPlayThreadRuning = 0;
      return false;
    };
  }
  launchRunLocked(
      m_playbackVideoRuns, generation, [this, generation, did] { PlayTheRemoteRecordVideoThread(generation, did); },
      prepare, [this, generation] { return playbackVideoRuns(generation); });
  return 1;
}

int QVMCamera::stopPlayRemoteRecordVideoThread() {
  std::unique_lock<std::mutex> g(m_loopsLock);
  // The ring goes together with the flag, so a start that comes later keeps the ring it makes.
  m_bRemoteRecordVideoPlayThreadRuning = 0;
  m_pRemoteRecordPlayBackVideoBuf->Release();
  wakeRing(m_LockForRemoteVideoBuf);
  m_loopRunEnded.notify_all();  // a run still waiting for the earlier ones ends at once
  settleRunsLocked(g, m_playbackVideoRuns, m_playbackVideoGeneration);
  return 1;
}

int QVMCamera::startPlayRemoteRecordAuidoThread() {
  if (m_bRemoteRecordAudioPlayThreadRuning) return -1;
  const int rate = cameraType() == 4 ? 16000 : 8000;
  {
    Guard l(m_lock);
    m_playbackAudioBase.reset();
  }
  // The ring and the player, opened afresh at the camera's rate (also one kept from a loop that
  // was stopped on its own thread). No output device (no sound card): no player, no loop.
  auto make = [this, rate] {
    {
      std::lock_guard<std::mutex> r(m_LockForRemoteAudioBuf.mutex);
      if (!m_pRemoteRecordPlayBackAudioBuf->Create(kPlaybackAudioRing)) return -2;
    }
    auto player = std::move(m_pRemoteRecordAudioPlayer);
    if (!player) player = std::make_unique<QVMOpenALPlayer>();
    if (!player->initOpenAL(0x1101, rate)) {
      m_pRemoteRecordPlayBackAudioBuf->Release();
      return -3;
    }
    m_pRemoteRecordAudioPlayer = std::move(player);
    return 1;
  };
  std::unique_lock<std::mutex> g(m_loopsLock);
  const bool settled = settleRunsLocked(g, m_playbackAudioRuns, UINT64_MAX,
                                        [this] { return m_bRemoteRecordAudioPlayThreadRuning != 0; });
  if (m_bRemoteRecordAudioPlayThreadRuning) return -1;
  if (settled) {
    if (const int made = make(); made != 1) return made;
  }
  const uint64_t generation = ++m_playbackAudioGeneration;
  m_bRemoteRecordAudioPlayThreadRuning = 1;
  std::function<bool()> prepare;
  if (!settled) {
    // The caller holds the object's lock: the earlier runs play into the player until they end,
    // so the new run opens it (and makes the ring) once they have.
    prepare = [this, generation, make] {
      if (!playbackAudioRuns(generation)) return false;
      if (make() == 1) return true;
      m_bRemoteRecordAudioPlayThreadRuning = 0;
      return false;
    };
  }
  launchRunLocked(
      m_playbackAudioRuns, generation, [this, generation] { PlayTheRemoteRecordAudioThread(generation); }, prepare,
      [this, generation] { return playbackAudioRuns(generation); });
  return 1;
}

int QVMCamera::stopPlayRemoteRecordAudioThread() {
  std::unique_ptr<QVMOpenALPlayer> player;
  {
    std::unique_lock<std::mutex> g(m_loopsLock);
    if (!m_bRemoteRecordAudioPlayThreadRuning && m_playbackAudioRuns.empty()) return 1;
    m_bRemoteRecordAudioPlayThreadRuning = 0;
    m_pRemoteRecordPlayBackAudioBuf->Release();
    const uint64_t stopped = m_playbackAudioGeneration;
    wakeRing(m_LockForRemoteAudioBuf);
    m_loopRunEnded.notify_all();
    settleRunsLocked(g, m_playbackAudioRuns, stopped);
    // The loop uses the player until it ends: on its own thread the next start or the teardown
    // releases it; a start that came meanwhile plays into it.
    if (!onOwnRun(m_playbackAudioRuns))
      releasePlayerAfterRunsLocked(m_playbackAudioRuns, stopped, m_playbackAudioGeneration,
                                   m_pRemoteRecordAudioPlayer, player);
  }
  if (player) {
    player->stopSound();
    player->cleanUpOpenAL();
  }
  return 1;
}

// ---- reply handlers ----

void QVMCamera::dealWithTheGetAllRecordFilesByDayMsg(const char* data, uint32_t size) {
  dealTheGetRemoteRecordFilesByDayResp(data, size);
}

int QVMCamera::dealTheGetRemoteRecordDayByMonthResp(const QVMCameraMessage& m) {
  MSG_GET_REMOTE_REC_DAY_BY_MONTH_RESP r;
  static_assert(sizeof r == 144, "days reply");
  if (!camera_record::read(m.payload, r)) return 0;
  if (r.chDay[0] == 0 && r.chDay[1] == 0) return 0;
  const std::string text = camera_record::text(r.chDay, sizeof r.chDay);
  std::vector<std::string> days;
  // One '0' or '1' per day of the month: the days marked '1', as two-digit day numbers. A list
  // of day numbers has no entry longer than two digits, so a longer run of flags is no list.
  const bool flags = text.size() > 2 && text.find_first_not_of("01") == std::string::npos;
  if (flags) {
    // A month has no more than 31 days.
    for (size_t i = 0; i < std::min<size_t>(text.size(), 31); ++i) {
      if (text[i] != '1') continue;
      char day[24];  // room for any size_t, so the compiler can see nothing is cut
      std::snprintf(day, sizeof day, "%02zu", i + 1);
      days.emplace_back(day);
    }
    if (days.empty()) return 0;
  } else {
    size_t from = 0;
    for (;;) {
      const size_t comma = text.find(',', from);
      days.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  const std::string reserve = camera_record::text(r.reserve, sizeof r.reserve);
  const std::string did = m_sDID();
  Guard g(m_lock);
  camera_delegate::call(m_delegate, QVMCameraProtocol::Method::didReceiveTheGetRemoteRecordDaysByMonth, [&](auto& d) {
    d.didReceiveTheGetRemoteRecordDaysByMonth(did, r.nRecType, r.nYearMon, days, reserve);
  });
  camera_delegate::call(
      m_remoteRecordDelegate,
      QVMRemoteRecordPlayProtocol::Method::QVMRemoteRecordPlayProtocol_didReceiveTheGetRemoteRecordDaysByMonth,
      [&](auto& d) {
        d.QVMRemoteRecordPlayProtocol_didReceiveTheGetRemoteRecordDaysByMonth(did, r.nRecType, r.nYearMon, days,
                                                                             reserve);
      });
  return 0;
}

int QVMCamera::dealTheGetRemoteRecordFilesByDayResp(const char* data, uint32_t size) {
  MSG_GET_REMOTE_REC_FILE_BY_DAY_RESP head;
  static_assert(sizeof head == 24, "files reply head");
  constexpr size_t kEntry = sizeof(SEP2P_RESULT_REC_FILE_INFO);
  static_assert(kEntry == 200, "files reply entry");
  if (!data || size < sizeof head) return 0;
  std::memcpy(&head, data, sizeof head);
  // Entries read: as many as the indices promise, but never more than the reply holds.
  const int64_t promised = static_cast<int64_t>(head.nEndNoOfThisTime) - head.nBeginNoOfThisTime + 1;
  const int64_t held = static_cast<int64_t>((size - sizeof head) / kEntry);
  const int64_t count = std::max<int64_t>(0, std::min(promised, held));
  const bool isLast = static_cast<int64_t>(head.nEndNoOfThisTime) + 1 == head.nFileTotalCount;
  const std::string did = m_sDID();
  Guard g(m_lock);
  std::vector<std::shared_ptr<QVMRecordFileInfo>> files;
  files.reserve(20);
  for (int64_t i = 0; i < count; ++i) {
    const char* e = data + sizeof head + static_cast<size_t>(i) * kEntry;
    auto f = std::make_shared<QVMRecordFileInfo>();
    f->m_sStartTime = camera_record::text(e, 32);
    f->m_sEndTime = camera_record::text(e + 32, 32);
    f->m_nRecordType = static_cast<int8_t>(e[64]);
    f->m_sReserve = camera_record::text(e + 65, 7);
    int32_t length = 0, kb = 0;
    std::memcpy(&length, e + 72, 4);
    std::memcpy(&kb, e + 76, 4);
    f->m_nTimeLength_Sec = length;
    f->m_nFileSize_KB = kb;
    f->m_sFilePath = camera_record::text(e + 80, 120);
    files.push_back(f);
    camera_delegate::call(m_delegate, QVMCameraProtocol::Method::didReceiveTheGetOneRemoteRecordFileInOneDay,
                          [&](auto& d) {
                            d.didReceiveTheGetOneRemoteRecordFileInOneDay(did, f->m_sFilePath, f->m_sStartTime,
                                                                          f->m_sEndTime, f->m_nTimeLength_Sec,
                                                                          f->m_nFileSize_KB, f->m_nRecordType,
                                                                          f->m_sReserve, isLast);
                          });
    camera_delegate::call(
        m_remoteRecordDelegate,
        QVMRemoteRecordPlayProtocol::Method::QVMRemoteRecordPlayProtocol_didReceiveTheGetOneRemoteRecordFileInOneDay,
        [&](auto& d) {
          d.QVMRemoteRecordPlayProtocol_didReceiveTheGetOneRemoteRecordFileInOneDay(
              did, f->m_sFilePath, f->m_sStartTime, f->m_sEndTime, f->m_nTimeLength_Sec, f->m_nFileSize_KB,
              f->m_nRecordType, f->m_sReserve, isLast);
        });
  }
  camera_delegate::call(m_delegate, QVMCameraProtocol::Method::didReceiveTheGetRemoteRecordFilesInOneDay,
                        [&](auto& d) {
                          d.didReceiveTheGetRemoteRecordFilesInOneDay(did, head.nResult, head.nFileTotalCount,
                                                                      head.nBeginNoOfThisTime,
                                                                      head.nEndNoOfThisTime, files);
                        });
  camera_delegate::call(
      m_remoteRecordDelegate,
      QVMRemoteRecordPlayProtocol::Method::QVMRemoteRecordPlayProtocol_didReceiveTheGetRemoteRecordFilesInOneDay,
      [&](auto& d) {
        d.QVMRemoteRecordPlayProtocol_didReceiveTheGetRemoteRecordFilesInOneDay(
            did, head.nResult, head.nFileTotalCount, head.nBeginNoOfThisTime, head.nEndNoOfThisTime, files);
      });
  return 0;
}

int QVMCamera::dealTheStartPlayRemoteRecordFileResp(const QVMCameraMessage& m) {
  MSG_START_PLAY_REC_FILE_RESP r;
  static_assert(sizeof r == 144, "start reply");
  if (!camera_record::read(m.payload, r)) return 0;
  auto info = std::make_shared<QVMCurrentPlayRecordInfo>();
  info->m_nResult = r.nResult;
  info->m_nAudioParam = r.nAudioParam;
  info->m_sReserve1 = camera_record::text(r.reserve1, sizeof r.reserve1);
  info->m_nBeginPos_sec = r.nBeginPos;
  info->m_sFilePath = camera_record::text(r.chFilePath, sizeof r.chFilePath);
  info->m_nTimeLen_sec = r.nTimeLen;
  info->m_nFileSize_KB = r.nFileSize;
  info->m_nPlaybackID = static_cast<int>(r.nPlaybackID);
  info->m_sReserve2 = camera_record::text(r.reserve2, sizeof r.reserve2);
  const std::string did = m_sDID();
  Guard g(m_lock);
  if (m_nCurrentPlaybackID != r.nPlaybackID) {
    // Frames of the previous file that came before this reply (its key frames among them) are
    // no start for this one: the rings drop them and wait for this file's key frame.
    m_bFindIFrameRemote = false;
    ResetTheRemoteVideoBuf();
    ResetTheRemoteRecordAudioBuf();
  }
  m_nCurrentPlaybackID = r.nPlaybackID;
  m_pCurrentRemoteRecordPlayInfo = info;
  // A new file: its streams start new time bases.
  m_playbackVideoBase.reset();
  m_playbackAudioBase.reset();
  const auto& i = *info;
  camera_delegate::call(m_delegate, QVMCameraProtocol::Method::didReceiveTheStartPlayRemoteRecordFile, [&](auto& d) {
    d.didReceiveTheStartPlayRemoteRecordFile(did, i.m_nResult, i.m_sFilePath, i.m_nAudioParam, i.m_nBeginPos_sec,
                                             i.m_nTimeLen_sec, i.m_nFileSize_KB, i.m_nPlaybackID, i.m_sReserve1,
                                             i.m_sReserve2);
  });
  camera_delegate::call(
      m_remoteRecordDelegate,
      QVMRemoteRecordPlayProtocol::Method::QVMRemoteRecordPlayProtocol_didReceiveTheStartPlayRemoteRecordFile,
      [&](auto& d) {
        d.QVMRemoteRecordPlayProtocol_didReceiveTheStartPlayRemoteRecordFile(
            did, i.m_nResult, i.m_sFilePath, i.m_nAudioParam, i.m_nBeginPos_sec, i.m_nTimeLen_sec, i.m_nFileSize_KB,
            i.m_nPlaybackID, i.m_sReserve1, i.m_sReserve2);
      });
  camera_delegate::call(
      m_remoteRecordPlaybackImageDelegate,
      QVMRemoteRecordPlayImageProtocol::Method::QVMRemoteRecordPlayImageProtocol_didReceiveTheStartPlayRemoteRecordFile,
      [&](auto& d) {
        d.QVMRemoteRecordPlayImageProtocol_didReceiveTheStartPlayRemoteRecordFile(
            did, i.m_nResult, i.m_sFilePath, i.m_nAudioParam, i.m_nBeginPos_sec, i.m_nTimeLen_sec, i.m_nFileSize_KB,
            i.m_nPlaybackID, i.m_sReserve1, i.m_sReserve2);
      });
  return 0;
}

int QVMCamera::dealTheStopPlayRemoteRecordFileResp(const QVMCameraMessage& m) {
  MSG_STOP_PLAY_REC_FILE_RESP r;
  static_assert(sizeof r == 136, "stop reply");
  if (!camera_record::read(m.payload, r)) return 0;
  const int result = r.nResult;
  const std::string reserve = camera_record::text(r.reserve, sizeof r.reserve);
  const std::string path = camera_record::text(r.chFilePath, sizeof r.chFilePath);
  const std::string did = m_sDID();
  Guard g(m_lock);
  camera_delegate::call(m_delegate, QVMCameraProtocol::Method::didReceiveTheStopPlayRemoteRecordFile,
                        [&](auto& d) { d.didReceiveTheStopPlayRemoteRecordFile(did, result, path, reserve); });
  camera_delegate::call(
      m_remoteRecordDelegate,
      QVMRemoteRecordPlayProtocol::Method::QVMRemoteRecordPlayProtocol_didReceiveTheStopPlayRemoteRecordFile,
      [&](auto& d) { d.QVMRemoteRecordPlayProtocol_didReceiveTheStopPlayRemoteRecordFile(did, result, path, reserve); });
  camera_delegate::call(
      m_remoteRecordPlaybackImageDelegate,
      QVMRemoteRecordPlayImageProtocol::Method::QVMRemoteRecordPlayImageProtocol_didReceiveTheStopPlayRemoteRecordFile,
      [&](auto& d) {
        d.QVMRemoteRecordPlayImageProtocol_didReceiveTheStopPlayRemoteRecordFile(did, result, path, reserve);
      });
  return 0;
}

// ---- stream handlers (SDK threads, the object's lock held) ----

void QVMCamera::stampPlaybackArrival(char* data, bool video) {
  ST_StreamHead head;
  std::memcpy(&head, data, kHeadSize);
  const int64_t now = QVMCameraClock::current()->nowMs();
  const int64_t mapped = (video ? m_playbackVideoBase : m_playbackAudioBase).map(head.nTimestamp, now);
  head.nPlaybackID = static_cast<uint32_t>(mapped);
  std::memcpy(data, &head, kHeadSize);
}

int QVMCamera::dealWithTheSDCardVideoStreamCallbackResult(char* data, uint32_t size) {
  if (!data || size < static_cast<uint32_t>(kHeadSize)) return 0;
  ST_StreamHead head;
  std::memcpy(&head, data, kHeadSize);
  if (head.nPlaybackID != m_nCurrentPlaybackID) return 0;
  if (!m_bRemoteRecordVideoPlayThreadRuning) return -1;
  // The ring's copy carries the arrival time; the SDK's buffer gets its head back.
  stampPlaybackArrival(data, true);
  const int r =
      storeVideoFrame(*m_pRemoteRecordPlayBackVideoBuf, m_LockForRemoteVideoBuf, m_bFindIFrameRemote, data, size);
  std::memcpy(data, &head, kHeadSize);
  return r;
}

int QVMCamera::dealWithTheSDCardAudioStreamCallbackResult(char* data, uint32_t size) {
  if (!data || size < static_cast<uint32_t>(kHeadSize)) return 0;
  ST_StreamHead head;
  std::memcpy(&head, data, kHeadSize);
  if (head.nPlaybackID != m_nCurrentPlaybackID) return 0;
  if (!m_bRemoteRecordAudioPlayThreadRuning) return -1;
  if (head.nCodecID < AV_CODECID_AUDIO_ADPCM || head.nCodecID > AV_CODECID_AUDIO_AAC) return 0;
  stampPlaybackArrival(data, false);
  if (AddOneFrameIntoRemoteRecordAudioBuf(data, static_cast<int>(size)) == 0) ResetTheRemoteRecordAudioBuf();
  std::memcpy(data, &head, kHeadSize);
  return 0;
}

// ---- the loops ----

namespace {

// The playback receivers, taken under the object's lock with try-lock (a stop holding the lock
// waits for this loop); empty when the loop was stopped meanwhile.
struct PlaybackReceivers {
  std::shared_ptr<QVMRemoteRecordPlayProtocol> remote;
  std::shared_ptr<QVMRemoteRecordPlayImageProtocol> image;
};

}  // namespace

int QVMCamera::PlayTheRemoteRecordVideoThread(uint64_t generation, const std::string& did) {
  auto runs = [this, generation] { return playbackVideoRuns(generation); };
  auto clear = [this, generation] {
    clearRunningUnlessRestarted(MediaLoop::PlaybackVideo, m_bRemoteRecordVideoPlayThreadRuning,
                                m_playbackVideoGeneration, generation);
  };
  if (!m_pRemoteRecordPlayBackVideoBuf->created()) {
    clear();
    return -1;
  }
  auto receivers = [this, &runs](PlaybackReceivers& out) {
    std::unique_lock<std::recursive_mutex> g(m_lock, std::try_to_lock);
    while (!g.owns_lock()) {
      if (!runs()) return false;
      std::this_thread::yield();
      g.try_lock();
    }
    out.remote = m_remoteRecordDelegate.lock();
    out.image = m_remoteRecordPlaybackImageDelegate.lock();
    return true;
  };
  auto clock = QVMCameraClock::current();
  LoopBuffer picture = borrowLoopBuffer(m_playbackPictureBuffer, kPictureBufferBytes);
  VideoFrameDecoder* decoder = nullptr;
  const int created = VideoFrameDecoder_Create(VIDEO_FRAME_DECODER_TYPE_H264, &decoder);
  m_bRemoteRecordVideoShowing = 0;
  m_nFirstFrameDeviceTime_video = 0;
  bool first = true;
  uint32_t baseStamp = 0, baseClockTime = 0;
  int64_t baseTime = 0;
  using RP = QVMRemoteRecordPlayProtocol::Method;
  using IP = QVMRemoteRecordPlayImageProtocol::Method;
  while (runs()) {
    int length = 0;
    ST_StreamHead head;
    FrameBlock frame = GetAndRemoveOneFrameFromRemoteVideBufWithLenth(&length, &head);
    if (!frame) {
      waitOn(m_LockForRemoteVideoBuf, *m_pRemoteRecordPlayBackVideoBuf, 10, runs);
      continue;
    }
    const uint32_t t = head.nTimestamp;
    const uint32_t clockTime = head.nPlaybackID;  // the arrival time the handler put there
    const int64_t now = clock->nowMs();
    m_nFirstFrameDeviceTime_video = t;
    if (first) {
      first = false;
      baseStamp = t;
      baseClockTime = clockTime;
      baseTime = clock->nowMs();
    }
    const int64_t lead = static_cast<int64_t>(since(clockTime, baseClockTime)) - (now - baseTime);
    if (lead >= 1 && lead <= 1000) paceSleep(*clock, lead, runs);
    if (!runs()) break;
    // The sound loop learns of this picture once the receivers have it (decoded and handed on),
    // whichever way the frame's handling ends: its sound then never plays before it.
    struct Shown {
      QVMCamera& camera;
      QVMCameraClock& clock;
      uint32_t time;
      ~Shown() { camera.m_playbackPictureShown = pictureShown(time, clock.nowMs()); }
    } shown{*this, *clock, clockTime};
    const int progress = static_cast<int32_t>(t - baseStamp) / 1000;
    PlaybackReceivers to;
    if (!receivers(to)) break;
    if (length == 0)
      camera_delegate::call(std::weak_ptr(to.image),
                            IP::QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackDataFinishedWithTimestamp,
                            [&](auto& d) {
                              d.QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackDataFinishedWithTimestamp(
                                  t, progress, did, this);
                            });
    if (head.nCodecID == AV_CODECID_VIDEO_MJPEG) {
      // A picture larger than any camera sends is dropped unread, and nobody is told of it.
      if (camera_picture::announcesTooManyPixels(frame.get(), static_cast<size_t>(length))) continue;
      ui::ImagePtr image;
      if (length > 0)
        image = ui::Image::imageWithData(std::span<const uint8_t>(frame.get(), static_cast<size_t>(length)));
      camera_delegate::call(std::weak_ptr(to.remote),
                            RP::QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify,
                            [&](auto& d) {
                              d.QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(image, t, progress,
                                                                                                           did, this);
                            });
      if (to.image &&
          to.image->answers(IP::QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify)) {
        to.image->QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(image, t, progress,
                                                                                                  did, this);
        m_bRemoteRecordVideoShowing = 1;
      }
      continue;
    }
    if (head.nCodecID != AV_CODECID_VIDEO_H264) continue;
    const auto n = static_cast<uint64_t>(length);
    camera_delegate::call(std::weak_ptr(to.remote),
                          RP::QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data,
                          [&](auto& d) {
                            d.QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data(
                                frame.get(), n, head.nParameter, t, progress, did, this);
                          });
    camera_delegate::call(
        std::weak_ptr(to.image),
        IP::QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data,
        [&](auto& d) {
          d.QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneH264VideoFrameWithH264Data(
              frame.get(), length, head.nParameter, t, progress, did, this);
        });
    if (!decoder || length == 0) continue;
    int size = kPictureBufferBytes, width = 0, height = 0;
    if (VideoFrameDecoder_Decode(decoder, frame.get(), length, picture.get(), &size, &width, &height) <= 0) continue;
    camera_delegate::call(std::weak_ptr(to.remote),
                          RP::QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify,
                          [&](auto& d) {
                            d.QVMRemoteRecordPlayProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
                                picture.get(), static_cast<uint64_t>(size), width, height, t, progress, did, this);
                          });
    if (to.image &&
        to.image->answers(IP::QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify)) {
      to.image->QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
          picture.get(), size, width, height, t, progress, did, this);
      m_bRemoteRecordVideoShowing = 1;
    }
  }
  m_bRemoteRecordVideoShowing = 0;
  VideoFrameDecoder_Destroy(decoder);
  returnLoopBuffer(m_playbackPictureBuffer, std::move(picture));
  clear();
  return created;
}

int32_t QVMCamera::soundAfterPicture(uint32_t soundTime, uint32_t pictureTime) const {
  return since(soundTime, pictureTime) - m_playbackAudioBase.quickerBy.load() + m_playbackVideoBase.quickerBy.load();
}

// Whether a sound frame of the given client-clock time and length (ms) would start more than its
// own length after its picture: after a stall (the link's, the camera's or this phone's) or a
// start the sound that was held up comes in a burst, and queued whole it would keep the player
// that far behind the pictures until the end. Such sound is dropped until the sound is back with
// its pictures; the pictures never wait for it. The frame starts once the player has played what
// it holds, and its picture was handed on no later than the picture handed on last; by as much as
// that picture's time is ahead of the sound's earlier still, beyond what pictures stamped on
// their arrival carry of the link's delay.
bool QVMCamera::soundIsLate(uint32_t soundTime, int64_t lengthMs, QVMOpenALPlayer& player, QVMCameraClock& clock) {
  const uint64_t shown = m_playbackPictureShown;
  const int64_t sinceShown = since(static_cast<uint32_t>(clock.nowMs()), pictureDoneAtOf(shown));
  const int64_t after = soundAfterPicture(soundTime, pictureTimeOf(shown));
  // A sound a little after that picture (it did not wait for the next one) starts that much later.
  const int64_t pictureAhead = after > 0 ? -after : std::max<int64_t>(0, -after - kArrivalSkewMs);
  const int64_t behind = sinceShown + pictureAhead + player.pendingMs();
  return behind > lengthMs + kLateSlackMs;
}

int QVMCamera::PlayTheRemoteRecordAudioThread(uint64_t generation) {
  auto runs = [this, generation] { return playbackAudioRuns(generation); };
  auto clear = [this, generation] {
    clearRunningUnlessRestarted(MediaLoop::PlaybackAudio, m_bRemoteRecordAudioPlayThreadRuning,
                                m_playbackAudioGeneration, generation);
  };
  QVMOpenALPlayer* player = m_pRemoteRecordAudioPlayer.get();
  if (!player) {
    clear();
    return -1;
  }
  auto& ring = *m_pRemoteRecordPlayBackAudioBuf;
  if (!ring.created()) {
    clear();
    return -2;
  }
  auto clock = QVMCameraClock::current();
  bool first = true;
  uint32_t baseClockTime = 0;
  int64_t baseTime = 0;
  std::vector<uint8_t> pcm;
  while (runs()) {
    // Sound waits for the first picture, then for the picture of its time.
    if (!m_bRemoteRecordVideoShowing) {
      waitOrStop(m_LockForRemoteAudioBuf, 10, runs);
      continue;
    }
    ST_StreamHead peek;
    std::memset(&peek, 0, sizeof peek);
    if (GetOneFrameFromRemoteRecordAudioBufWithLenth(nullptr, &peek) == kHeadSize && peek.nStreamDataLen > 0 &&
        soundAfterPicture(peek.nPlaybackID, pictureTimeOf(m_playbackPictureShown)) > kSameTimeMs) {
      waitOrStop(m_LockForRemoteAudioBuf, 10, runs);
      continue;
    }
    int length = 0;
    ST_StreamHead head;
    FrameBlock frame = GetAndRemoveOneFrameFromRemoteRecordAudioBufWithLenth(&length, &head);
    if (!frame) {
      waitOn(m_LockForRemoteAudioBuf, ring, 1, runs);
      continue;
    }
    const uint32_t clockTime = head.nPlaybackID;
    const int64_t now = clock->nowMs();
    // Paced from the first sound frame played since the start or since a sound was dropped as
    // late, placed at the time its picture was handed on: the frames before it waited for the
    // first picture, or came late. Paced from the time one of those was taken, the sound would
    // stay as far behind its pictures as that one was, and be dropped to the end.
    if (!first) {
      const int64_t lead = static_cast<int64_t>(since(clockTime, baseClockTime)) - (now - baseTime);
      if (lead >= 1 && lead <= 1000) paceSleep(*clock, lead, runs);
    }
    if (!runs()) break;
    SE_AudioCodec* codec = nullptr;
    const size_t l = static_cast<size_t>(length);
    size_t room = 0;
    switch (head.nCodecID) {
      case AV_CODECID_AUDIO_ADPCM: codec = m_pAudioHandleAdpcm.get(); room = 4 * l; break;
      case AV_CODECID_AUDIO_G726: codec = m_pAudioHandleG726.get(); room = 8 * l; break;
      case AV_CODECID_AUDIO_G711A: codec = m_pAudioHandleG711.get(); room = 2 * l; break;
      case AV_CODECID_AUDIO_AAC: codec = m_pAudioHandleAAC.get(); room = camera_audio::aacRoom(l); break;
      default: continue;
    }
    if (!codec || length == 0 || room == 0) continue;
    pcm.resize(room);
    int out = static_cast<int>(room);
    // Late sound is decoded all the same, so the decoder's state follows the stream.
    if (SE_AudioCodec_Decode(codec, frame.get(), length, pcm.data(), &out) <= 0 || out <= 0) continue;
    if (soundIsLate(clockTime, static_cast<int64_t>(out) / 2 * 1000 / player->sampleRate, *player, *clock)) {
      // The pacing was wrong for this sound: it starts again from the next one played.
      first = true;
      continue;
    }
    if (first) {
      const uint64_t shown = m_playbackPictureShown;
      first = false;
      baseClockTime = clockTime;
      baseTime = now - since(static_cast<uint32_t>(now), pictureDoneAtOf(shown)) +
                 soundAfterPicture(clockTime, pictureTimeOf(shown));
    }
    player->openAudioFromQueue(pcm.data(), static_cast<size_t>(out));
  }
  player->releaseThread();
  clear();
  return 1;
}
