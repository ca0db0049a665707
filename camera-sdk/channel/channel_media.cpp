// Video, audio, alarm and talk threads of a channel.
#include <cstdio>
#include <cstring>

#include "camera-sdk/channel/channel.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/channel/payload_codec.h"

using sep2p::sdkClock;

namespace {
// A frame longer than this is not a frame but a damaged head: the session is closed (and
// reconnected) instead of reading it away.
constexpr uint32_t kSkipLimit = 8u * 1024 * 1024;
}  // namespace

// Reads P2P channel 1 as a sequence of heads, each followed by av.len bytes. Each body must be
// read in full even if the frame is then dropped, or the next head would be taken from the middle
// of data. A failed read closes the session and ends the thread.
void SE_CPPPPChannel::VideoProcess() {
  std::vector<char> frame;
  while (m_bVideoRun) {
    SE_AV_HEAD av;
    if (PPPP_IndeedRead(1, reinterpret_cast<char*>(&av), sizeof av, m_bVideoRun) < 0) {
      PPPPClose();
      break;
    }
    uint16_t type = m_cmdVersion;
    if (av.len > static_cast<uint32_t>(sep2p::kMaxVideoFrame)) {
      // Too large to deliver: read it away so the stream stays in step.
      if (av.len > kSkipLimit || !skipBytes(1, av.len, m_bVideoRun)) {
        PPPPClose();
        break;
      }
      continue;
    }
    ST_StreamHead sh;
    std::memset(&sh, 0, sizeof sh);
    sh.nNumConnected = av.b24;
    sh.nNumLiveView = av.b25;
    sh.nChannel = av.channel;
    // A head without data is dropped, except that outside series L it marks the end of a playback
    // when playback is 1. The client then gets a bare stream head with data length 0 and the
    // playback's id.
    if (av.len == 0) {
      if (!sep2p::isSeriesL(type) && av.playback == 1) {
        // End of an SD-card playback.
        if (av.type == 0 || av.type == 1) {
          sh.nCodecID = AV_CODECID_VIDEO_H264;
          sh.nParameter = static_cast<int8_t>(av.type);
        } else {
          sh.nCodecID = AV_CODECID_VIDEO_MJPEG;
          sh.nParameter = 0;
        }
        sh.nLivePlayback = 1;
        sh.nTimestamp = av.sectime;
        sh.nPlaybackID = av.passthrough;
        DeliverStream(reinterpret_cast<char*>(&sh), sizeof sh, m_bVideoRun);
      }
      continue;
    }
    if (sep2p::isSeriesL(type)) {
      // Seconds and milliseconds are joined here: 5 s and 250 ms give 5250.
      sh.nTimestamp = av.sectime * 1000u + av.millis;
    } else {
      sh.nLivePlayback = static_cast<int8_t>(av.playback);
      sh.nPlaybackID = av.passthrough;
      // Outside series L a nonzero millis selects the local wall clock instead of the camera's
      // time; otherwise sectime is passed on unscaled.
      sh.nTimestamp = av.millis != 0 ? sdkClock().wallClockMs() : av.sectime;
    }
    sh.nStreamDataLen = av.len;
    // The body is read in behind a gap left for the stream head, so the client gets both in one
    // block. The head is copied in last, once its codec is known.
    frame.resize(sizeof sh + av.len);
    if (PPPP_IndeedRead(1, frame.data() + sizeof sh, static_cast<int>(av.len), m_bVideoRun) < 0) {
      PPPPClose();
      break;
    }
    int t = av.type;
    bool deliver = false;
    int mode = m_videoMode;
    // The first recognised frame after StartVideo settles the codec: type 3 gives mode 0, MJPEG,
    // and type 0 or 1 gives mode 1, H.264. Other types are dropped and leave the choice open.
    if (mode == 2) {
      if (t == 3) {
        m_videoMode = 0;
        mode = 0;
      } else if (t == 0 || t == 1) {
        m_videoMode = 1;
        mode = 1;
      } else {
        continue;
      }
    }
    // Once settled, frames of the other codec are dropped until StartVideo puts the mode back to
    // 2.
    if (mode == 1) {
      sh.nCodecID = AV_CODECID_VIDEO_H264;
      sh.nParameter = static_cast<int8_t>(t);
      deliver = t == 0 || t == 1;
    } else {
      sh.nCodecID = AV_CODECID_VIDEO_MJPEG;
      sh.nParameter = 0;
      deliver = t == 3;
    }
    if (!deliver) continue;
    std::memcpy(frame.data(), &sh, sizeof sh);
    DeliverStream(frame.data(), static_cast<uint32_t>(frame.size()), m_bVideoRun);
  }
}

// Reads P2P channel 2 in the same head-and-body steps as the video. A failed read only ends this
// thread; the session is closed here only when an oversized frame is beyond the skip limit or
// cannot be read away.
void SE_CPPPPChannel::AudioProcess() {
  std::vector<char> frame;
  while (m_bAudioRun) {
    SE_AV_HEAD av;
    if (PPPP_IndeedRead(2, reinterpret_cast<char*>(&av), sizeof av, m_bAudioRun) < 0) break;
    if (av.len > static_cast<uint32_t>(sep2p::kMaxAudioFrame)) {
      std::printf("SE_CPPPPChannel::AudioProcess(), avhead.len > MAX_AUDIO_DATA_LENGTH\n");
      std::fflush(stdout);
      // Read the oversized frame away so sound goes on with the next one.
      if (av.len > static_cast<uint32_t>(sep2p::kMaxVideoFrame) || !skipBytes(2, av.len, m_bAudioRun)) {
        PPPPClose();
        break;
      }
      continue;
    }
    if (av.len == 0) continue;
    ST_StreamHead sh;
    std::memset(&sh, 0, sizeof sh);
    // Translates the camera's codec numbers into the SDK's. An unknown number is still delivered,
    // with codec 0.
    switch (av.type) {
      case 6: sh.nCodecID = AV_CODECID_AUDIO_ADPCM; break;
      case 10: sh.nCodecID = AV_CODECID_AUDIO_G726; break;
      case 11: sh.nCodecID = AV_CODECID_AUDIO_G711A; break;
      case 12: sh.nCodecID = AV_CODECID_AUDIO_AAC; break;
      default: sh.nCodecID = 0; break;
    }
    // A frame type of 0 is reported as 2.
    sh.nParameter = static_cast<int8_t>(av.audioFrameType ? av.audioFrameType : 2);
    sh.nLivePlayback = static_cast<int8_t>(av.playback);
    sh.nChannel = av.channel;
    sh.nPlaybackID = av.passthrough;
    sh.nStreamDataLen = av.len;
    // With 12 s and 40 ms the client gets 12040. When millis is 0 outside series L, sectime goes
    // through unscaled.
    if (sep2p::isSeriesL(m_cmdVersion) || av.millis != 0)
      sh.nTimestamp = av.sectime * 1000u + av.millis;
    else
      sh.nTimestamp = av.sectime;
    frame.resize(sizeof sh + av.len);
    if (PPPP_IndeedRead(2, frame.data() + sizeof sh, static_cast<int>(av.len), m_bAudioRun) < 0) break;
    // Tested only after the body is read, so the stream stays in step. Playback sound passes
    // without StartAudio; live sound needs it.
    if (av.playback != 1 && !m_bAudioStarted) continue;
    std::memcpy(frame.data(), &sh, sizeof sh);
    DeliverStream(frame.data(), static_cast<uint32_t>(frame.size()), m_bAudioRun);
  }
}

// Reads alarm records from P2P channel 5. A wrong start code ends the thread, since the place
// where the next record begins is then unknown.
void SE_CPPPPChannel::AlarmProcess() {
  std::vector<char> payload;
  while (m_bAlarmRun) {
    sdkClock().sleepMs(10);
    SE_CMD_HEAD head;
    if (PPPP_IndeedRead(5, reinterpret_cast<char*>(&head), sizeof head, m_bAlarmRun) < 0) break;
    if (head.startcode != sep2p::kStartCode) break;
    if (head.len == 0) continue;
    payload.assign(head.len, 0);
    if (PPPP_IndeedRead(5, payload.data(), head.len, m_bAlarmRun) < 0) break;
    uint32_t type;
    // Four bytes are an event type alone; 20 or more are the type and 16 bytes of detail, with any
    // rest ignored. Other lengths have been read but raise nothing.
    if (head.len == 4) {
      std::memcpy(&type, payload.data(), 4);
      DeliverEvent(type, nullptr, 0, m_bAlarmRun);
    } else if (head.len >= 20) {
      std::memcpy(&type, payload.data(), 4);
      DeliverEvent(type, payload.data() + 4, 16, m_bAlarmRun);
    }
  }
}

// ---- talk ----

void SE_CPPPPChannel::StartTalkThreadLocked() {
  // The caller holds m_talkLock. The flag goes up before the thread starts, because TalkProcess
  // would otherwise find it down and leave its loop at once.
  m_bTalkRun = 1;
  startThread(m_TalkThreadHandle, &SE_CPPPPChannel::TalkProcess);
}

// Handles three states: talk not started, started but with its thread ended, and running. It
// returns 1 in each of them, so the outcome has to be taken from SEP2P_MSG_START_TALK_RESP.
int SE_CPPPPChannel::StartTalk(int channel) {
  bool raiseBusy = false;
  {
    std::lock_guard<std::mutex> g(m_talkLock);
    if (m_bStopped) return 1;
    if (!m_bTalkStarted) {
      {
        // m_tmpTalkLock is taken inside m_talkLock, here and in StopTalk; the reverse order
        // elsewhere could deadlock.
        std::lock_guard<std::mutex> t(m_tmpTalkLock);
        m_nTmpBufCount = 0;
        // 1056 bytes hold the 32-byte head and up to 1024 bytes of sound.
        if (m_pTmpTalkBuf.empty()) m_pTmpTalkBuf.assign(1056, 0);
      }
      m_talkStartChannel = channel;
      // Nonzero keeps TalkProcess from sending sound until the camera's 0x6100 reply sets it to 0.
      m_talkResult = 1;
      m_pTalkAudioBuf.Allocate(sep2p::kTalkRingSize);
      StartTalkThreadLocked();
      m_bTalkStarted = 1;
    } else if (!threadRunning(m_TalkThreadHandle)) {
      // Talk was started before the session was lost: the lost session ended the talk thread,
      // and this request (the client asks again once the camera is online) starts it anew.
      // A channel that gave up and was started again by a connect has let its talk ring go;
      // without one every block would be dropped while the calls report success.
      m_talkStartChannel = channel;
      m_talkResult = 1;
      if (m_pTalkAudioBuf.Size() == 0) m_pTalkAudioBuf.Allocate(sep2p::kTalkRingSize);
      // Sound queued for the lost session is not sent on this one: the camera would play it
      // late, after what the microphone hears now.
      m_pTalkAudioBuf.Reset();
      {
        std::lock_guard<std::mutex> t(m_tmpTalkLock);
        m_nTmpBufCount = 0;
      }
      StartTalkThreadLocked();
    } else if (sep2p::isSeriesL(m_cmdVersion)) {
      raiseBusy = true;
    }
  }
  // Raised after the lock is released: the event is delivered on the caller's thread, and a client
  // that called StartTalk or StopTalk from it would lock the same mutex twice.
  if (raiseBusy) {
    char resp[16] = {1};
    RaiseOnCallersThread(SEP2P_MSG_START_TALK_RESP, resp, sizeof resp);
  }
  return 1;
}

// The stop channel is stored before the run flag drops, because the thread names it in its closing
// request. The join comes before the ring is freed, as the thread reads from it. It waits with
// m_talkLock held, so the talk thread must not take that lock.
int SE_CPPPPChannel::StopTalk(int channel) {
  std::lock_guard<std::mutex> g(m_talkLock);
  if (!m_bTalkStarted) return 1;
  m_talkStopChannel = channel;
  m_bTalkRun = 0;
  joinThread(m_TalkThreadHandle);
  m_pTalkAudioBuf.Free();
  m_bTalkStarted = 0;
  m_talkResult = 1;
  // Emptying the buffer is what makes TalkAudioData answer 4 from now on.
  std::lock_guard<std::mutex> t(m_tmpTalkLock);
  m_pTmpTalkBuf.clear();
  m_pTmpTalkBuf.shrink_to_fit();
  return 1;
}

void SE_CPPPPChannel::TalkProcess() {
  bool seriesL = sep2p::isSeriesL(m_cmdVersion);
  // Series L is not asked: talk counts as granted at once and the response is raised here. The
  // others get a request, and their response follows from the camera's reply.
  if (seriesL) {
    m_talkResult = 0;
    char resp[16] = {0};
    RaiseMsg(SEP2P_MSG_START_TALK_RESP, resp, sizeof resp, &m_bTalkRun);
  } else {
    m_talkResult = 1;
    int fmt = m_aefmt[2];
    // The stream id follows the talk format from the login reply: 0 gives 11, 2 gives 12, anything
    // else 10.
    int streamid = fmt == 0 ? 11 : fmt == 2 ? 12 : 10;
    char text[64];
    std::snprintf(text, sizeof text, "talk.cgi?streamid=%d&chn=%d&", streamid, m_talkStartChannel.load());
    SendCgi(text);
  }
  std::vector<char> packet;
  while (m_bTalkRun) {
    // Waits for a result of 0. If the camera refuses or never answers, the loop stays here without
    // sending until talk is stopped.
    if (m_talkResult != 0 && !seriesL) {
      sdkClock().sleepMs(10);
      continue;
    }
    unsigned toSend = 0;
    int toRead = 0;
    if (m_transport->checkBuffer(m_hSessionHandle.load(), 3, &toSend, &toRead) < 0) break;
    // Sends only while fewer than 32768 bytes wait in the transport; beyond that, sound stays in
    // the ring. The ring must hold more than a bare head.
    if (toSend < 0x8000 && m_pTalkAudioBuf.Used() > static_cast<int>(sizeof(SE_AV_HEAD))) {
      SE_AV_HEAD av;
      // The head is only looked at first, to learn the block's length; then head and sound are
      // taken out together.
      if (!m_pTalkAudioBuf.Peek(&av, sizeof av)) {
        sdkClock().sleepMs(10);
        continue;
      }
      // A block of exactly the largest legal size is a packet like any other.
      if (av.len > static_cast<uint32_t>(sep2p::kMaxTalkBlock)) {
        m_pTalkAudioBuf.Reset();
        sdkClock().sleepMs(10);
        continue;
      }
      packet.resize(sizeof av + av.len);
      if (!m_pTalkAudioBuf.Get(packet.data(), static_cast<int>(packet.size()))) {
        sdkClock().sleepMs(10);
        continue;
      }
      m_transport->write(m_hSessionHandle.load(), 3, packet.data(), static_cast<int>(packet.size()));
      // Skips the sleep, so that a backlog is sent without a pause between blocks.
      continue;
    }
    sdkClock().sleepMs(10);
  }
  char text[64];
  // Stream id 16 ends talk on each series, also when the loop was left through a failed buffer
  // check.
  std::snprintf(text, sizeof text, "talk.cgi?streamid=16&chn=%d&", m_talkStopChannel.load());
  SendCgi(text);
}

// Packs microphone sound into head-and-data blocks for TalkProcess. It answers 2 for too much
// data, 3 for missing data or a size that does not suit the codec, 4 when no talk buffer exists,
// and otherwise 1, which does not mean the sound was sent.
int SE_CPPPPChannel::TalkAudioData(const char* data, int length, uint32_t timestampMs) {
  if (length > sep2p::kMaxTalkBlock) return 2;
  if (length <= 0 || !data) return 3;
  std::lock_guard<std::mutex> g(m_tmpTalkLock);
  if (m_pTmpTalkBuf.empty()) return 4;
  // 12345 ms becomes 12 s and 345 ms.
  uint32_t sec = timestampMs / 1000;
  uint16_t ms = static_cast<uint16_t>(timestampMs % 1000);
  uint16_t type = m_cmdVersion;
  int fmt = m_aefmt[2];
  // Clears the buffer and writes a head whose length is still 0; setLen fills that in once the
  // data is complete.
  auto freshHead = [&](uint8_t codec, uint32_t magic) {
    std::memset(m_pTmpTalkBuf.data(), 0, m_pTmpTalkBuf.size());
    SE_AV_HEAD av;
    std::memset(&av, 0, sizeof av);
    av.magic = magic;
    av.type = codec;
    av.talk = 1;
    av.millis = ms;
    av.sectime = sec;
    std::memcpy(m_pTmpTalkBuf.data(), &av, sizeof av);
  };
  auto setLen = [&](uint32_t len) {
    SE_AV_HEAD av;
    std::memcpy(&av, m_pTmpTalkBuf.data(), sizeof av);
    av.len = len;
    std::memcpy(m_pTmpTalkBuf.data(), &av, sizeof av);
  };
  // Series M gathers three frames per packet, 160 bytes each for G.711A or 40 for G.726. A G.711A
  // call with 320 bytes leaves two frames waiting; the next 160 complete 480 bytes, queued as 512
  // with the head.
  if (sep2p::isSeriesM(type) && (fmt == 0 || fmt == 1)) {
    int frame = fmt == 0 ? 160 : 40;
    uint8_t codec = fmt == 0 ? 11 : 10;
    // Checked before anything is copied, so a bad size does not disturb frames already gathered.
    if (length % frame != 0) return 3;
    for (int off = 0; off < length; off += frame) {
      // Only the first of the three frames writes the head, so the packet carries the time of the
      // call that brought that frame.
      if (m_nTmpBufCount == 0) freshHead(codec, 0xA815AA55u);
      std::memcpy(m_pTmpTalkBuf.data() + 32 + frame * m_nTmpBufCount, data + off, static_cast<size_t>(frame));
      if (++m_nTmpBufCount == 3) {
        setLen(static_cast<uint32_t>(3 * frame));
        m_pTalkAudioBuf.Put(m_pTmpTalkBuf.data(), 32 + 3 * frame);
        m_nTmpBufCount = 0;
      }
    }
  } else if (sep2p::isSeriesX(type) && fmt == 2) {
    // Series X sends each AAC call as a packet of its own, whatever its length up to the limit
    // checked above.
    freshHead(12, 0xA815AA55u);
    std::memcpy(m_pTmpTalkBuf.data() + 32, data, static_cast<size_t>(length));
    setLen(static_cast<uint32_t>(length));
    m_pTalkAudioBuf.Put(m_pTmpTalkBuf.data(), 32 + length);
  } else if (sep2p::isSeriesL(type)) {
    // Series L takes exactly 256 bytes per call, queued as 288 with the head.
    if (length != 256) return 3;
    freshHead(8, 0);
    std::memcpy(m_pTmpTalkBuf.data() + 32, data, 256);
    setLen(256);
    m_pTalkAudioBuf.Put(m_pTmpTalkBuf.data(), 288);
  }
  return 1;
}
