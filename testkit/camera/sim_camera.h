// A simulated camera on the device side of a session: it parses the CGI requests literally, as
// a camera does, answers with key=value replies in the camera's order, keeps the settings it is
// given, streams media from small synthetic fixtures, raises alarms, keeps the talk audio it
// heard and answers LAN search probes. It can be told to misbehave.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/camera/memory_link.h"

namespace testkit {

struct SimCameraConfig {
  std::string did = "VIEW-000001-ABCDE";
  std::string user = "admin";
  std::string password = "secret";
  uint16_t productType = 0x4D05;
  int aefmt0 = 0, aefmt1 = 0, aefmt2 = 0;  // audio formats told at login
  int devType = 0;                         // 0 camera, 1 NVR
  int maxChannel = 1;
  int exFlag = 1;
  std::string reso = "2,1,0";
  std::string firmware = "1.2.3.4";
  bool tooManyUsers = false;
  // Media pacing: 0 sends as fast as the session takes it.
  int framePeriodMs = 40;
  int videoFrameBytes = 2000;
  int keyFrameEvery = 10;
  int audioFrameBytes = 160;
  int playbackFrames = 5;
};

// Ways to misbehave, consumed by the next reply (or frame) they apply to.
struct SimFaults {
  std::atomic<bool> dropMidReply{false};      // write half of the next reply, then close
  std::atomic<bool> damagedHead{false};       // next reply carries a wrong start code
  std::atomic<bool> truncatedReply{false};    // next reply's text is cut short (keys missing)
  std::atomic<bool> garbageCompressed{false}; // next reply's payload is not a zlib stream
  std::atomic<bool> oversizedVideo{false};    // next video frame declares more than 0x60000 bytes
  std::atomic<bool> oversizedAudio{false};    // next audio frame declares 2049 bytes
  std::atomic<int> replyDelayMs{0};
};

class SimCamera {
 public:
  explicit SimCamera(SimCameraConfig cfg);
  ~SimCamera();
  SimCamera(const SimCamera&) = delete;
  SimCamera& operator=(const SimCamera&) = delete;

  // Registers the camera with the transport as its DID.
  void attach(MemoryTransport& t, bool relay = false);
  // Takes a session (the acceptor of MemoryTransport).
  void accept(std::shared_ptr<DeviceLink> link);
  // Ends the current session as a camera that goes away would.
  void dropSession();
  void stop();

  SimFaults& faults() { return faults_; }
  const SimCameraConfig& config() const { return cfg_; }
  void setPassword(const std::string& p);

  // What the camera saw.
  std::vector<std::string> requests();       // every CGI request line, in order
  std::vector<std::string> requestsNamed(const std::string& cgi);  // ... whose name is cgi
  size_t requestCount();
  bool waitRequest(const std::string& cgi, size_t count = 1, int timeoutMs = 30000);
  struct RawMessage {
    uint16_t cmd;
    std::vector<char> data;
  };
  std::vector<RawMessage> rawMessages();
  std::vector<uint16_t> requestVersions();   // the version field of each request head
  std::vector<char> heardTalk();             // talk payload bytes, in order
  int talkPackets();
  std::vector<std::vector<char>> talkHeads();  // the 32-byte heads of talk packets
  int sessions() const { return sessions_.load(); }
  // Threads of ended sessions are joined when the next session starts (and all at stop()):
  // the session threads not yet joined, and those of them still running.
  size_t threadsKept();
  int threadsRunning() const { return running_.load(); }
  std::string setting(const std::string& key);  // the camera's stored value

  // Events and media.
  void raiseAlarm(uint32_t type, const std::vector<char>& extra);
  void sendVideoFrame(uint8_t frameType, const std::vector<char>& data, uint16_t millis = 0, uint32_t sectime = 0,
                      uint8_t playback = 0);
  void sendAudioFrame(uint8_t codecByte, const std::vector<char>& data, uint16_t millis = 0, uint32_t sectime = 0);
  // Writes bytes as they are on a channel of the session (damaged media heads and the like).
  void sendRawChannel(int channel, const std::vector<char>& bytes);
  // Sends a reply of the given cmd with an exact payload (uncompressed unless told).
  void sendRawReply(uint16_t cmd, const std::vector<char>& payload, bool compress);

  // Sets one stored setting (the keys of setting()), as if the camera had been set up so.
  void setSetting(const std::string& key, const std::string& value);

  // ---- Wi-Fi ----
  // One network of the camera's scan. The name goes out as these bytes (it may be empty or not
  // valid UTF-8); a camera's reply holds at most 50 networks.
  struct WifiNetwork {
    std::string ssid;
    std::string mac = "00:11:22:33:44:55";
    int security = 0, mode = 0, channel = 1;
    std::string dbm0 = "-40", dbm1 = "0";
  };
  // What every later scan reports, in order (by default "net0", "net1", "net2" on channels 1 to 3
  // with security 0 to 2); an empty list reports no network.
  void setWifiScan(std::vector<WifiNetwork> networks);
  // The network the camera is on (the name the Wi-Fi query reports).
  void setCurrentWifi(const std::string& ssid) { setSetting("wifi_ssid", ssid); }

  // The answer to the next set request named cgi ("set_wifi.cgi", "camera_control.cgi", ...):
  // its result value (0 done, 1 refused, ...), or kAnswerWithoutResult: an answer that carries no
  // result at all. A camera that does not answer 0 keeps its settings.
  static constexpr int kAnswerWithoutResult = INT32_MIN;
  void scriptSetResult(const std::string& cgi, int result);
  // The bytes the camera answers a snapshot with; by default snapshotJpeg().
  void setSnapshot(std::vector<char> bytes);
  // Media of real codecs. Once set, live video sends these frames in turn (H.264 access units,
  // or JPEG pictures for an 'L' camera), frame n stamped n x framePeriodMs, and no synthetic
  // frames; the sequence starts again at 0 with every start of the video stream.
  struct MediaFrame {
    std::vector<char> data;
    bool key = false;
  };
  void setVideoFrames(std::vector<MediaFrame> frames);
  // A camera that keeps its group of pictures running across streams: every start of the video
  // stream after the first begins at frame `index` of setVideoFrames (stamped as frame `index`)
  // in place of frame 0.
  void startLaterStreamsAt(int index) { laterStreamsStartAt_ = index; }
  // Live audio sends nothing of its own while off (tests send real frames with sendAudioFrame).
  void setSyntheticAudio(bool on) { syntheticAudio_ = on; }
  // The result the camera answers talk with (0 accepted, 1 busy, others as told).
  void setTalkResult(int result) { talkResult_ = result; }
  // The camera takes this long over its talk answer (0: at once); its other replies wait behind it.
  void setTalkAnswerDelayMs(int ms) { talkAnswerDelayMs_ = ms; }
  // The audio codec byte of this camera's live frames (6 ADPCM, 10 G.726, 11 G.711, 12 AAC).
  uint8_t liveAudioCodecByte() const { return audioCodecByte(); }
  // Whether the camera sends live video, and live sound, now (it has taken the request).
  bool sendsLiveVideo() const { return video_.load(); }
  bool sendsLiveAudio() const { return audio_.load(); }
  // Video frames sent since the stream started.
  int videoFramesSent() const { return videoSent_.load(); }
  // Media frames (video and sound, live and playback) written to sessions, counted from the start.
  int mediaFramesWritten() const { return mediaWritten_.load(); }
  // In place of sleeping between media frames the camera calls this with the milliseconds it
  // would sleep, on its media thread, after writing the frames before: a test steps its clocks
  // there, so the camera's time is the test's. Set before the camera's session starts.
  void setPacer(std::function<void(int ms)> pace);
  // The next live key frame of a stream of setVideoFrames goes out this many ms late; the video
  // frames due meanwhile wait behind it and go out with it. Sound keeps its pace.
  void delayNextKeyFrame(int ms) { nextKeyDelayMs_ = ms; }
  // The wall clock of the camera's own stamps (Stamping's audioCameraClock and
  // videoInSecondsFrame), in ms since the epoch; the real one unless set.
  void setWallClock(std::function<int64_t()> wallMs);
  // An NVR's live frames: while channels are set, every live video and audio frame goes out once
  // on each of them (the channel byte of its head), whatever channel the stream was asked for.
  void setLiveChannels(std::vector<int> channels);

  // ---- memory-card playback and stamping ----
  // Audio of a real codec (frames in the camera's codec, see liveAudioCodecByte): live audio
  // sends one with every video frame once set (in place of synthetic audio), and so does a
  // playback; frame n has the stamp of video frame n.
  void setAudioFrames(std::vector<std::vector<char>> frames);
  // How frames are stamped. By default frame n of a stream (live from its start, a playback from
  // its start) is stamped base + n x stepMs in the head's seconds field with no milliseconds
  // part, which the SDK passes on as the time stamp (a camera counting in its own milliseconds).
  struct Stamping {
    uint32_t base = 0;
    uint32_t stepMs = 40;
    // Video with a non-zero milliseconds part: the SDK stamps it with the phone's wall clock.
    bool videoPhoneClock = false;
    // Audio on the camera's own clock: the real wall clock plus cameraClockOffsetMs, sent as
    // seconds and a non-zero milliseconds part (the SDK joins them into milliseconds).
    bool audioCameraClock = false;
    int64_t cameraClockOffsetMs = 0;
    // This video frame (index in its stream) carries the wall clock's seconds instead: -1 none.
    int videoInSecondsFrame = -1;
  };
  void setStamping(const Stamping& s);
  // Playback: each start (the "playback.cgi" start) answers with a new playback id (7, 8, ...)
  // unless refused (scriptSetResult("playback.cgi", 1): no frames then), and streams
  // config().playbackFrames frames (the frames of setVideoFrames in turn, else synthetic ones)
  // with audio when set, then the zero-length end frame.
  uint32_t lastPlaybackId() const { return playbackId_.load(); }
  // After the next start, this many frames of the previous playback id come first.
  void sendOldIdFramesAfterStart(int frames) { oldIdFrames_ = frames; }
  // A stall of the media sending, as of a link that stops and comes back: for the next ms the
  // frames made (at their pace, with their stamps) are held, then all sent at once, and sending
  // goes on. With soundOnly only the sound is held; the pictures go out as before.
  void stallSending(int ms, bool soundOnly = false);
  // The next playback's first key frame (a large one, slow on the link) reaches the phone this
  // many ms late; the pictures made meanwhile wait behind it and go out with it. Sound keeps its
  // pace.
  void delayPlaybackKeyFrame(int ms) { playbackKeyDelayMs_ = ms; }
  // The days reply's day text (by default one flag per day).
  void setRecordDays(const std::string& chday);
  // The files reply: head values and the entries it holds (the head may promise more).
  struct RecordFile {
    std::string start, end, path;
    int type = 1;
    uint32_t lengthSec = 60, sizeKB = 1024;
  };
  struct RecordFileList {
    int result = 0, total = 0, begin = 0, end = -1;
    std::vector<RecordFile> files;
  };
  void setRecordFiles(const RecordFileList& list);
  // The memory card: months (yyyymm) -> days (1-31) -> files. Once set (and unless setRecordDays
  // or setRecordFiles override a reply), the days reply lists the days of the asked month that
  // hold files of the asked type, one '0' or '1' per day of the month (a month without any: an
  // empty day text), and the files reply sends the asked day's files of the asked type (1
  // scheduled, 2 alarm, 3 all) in pages of setFilePageSize entries, each page with its begin and
  // end index and the total; a day without such files gets one reply of total 0. A request with
  // begin and end index 0 asks for all files, any other for that range.
  using Card = std::map<int, std::map<int, std::vector<RecordFile>>>;
  void setCard(Card card);
  void setFilePageSize(int entries);

  // Fixtures.
  static std::vector<char> h264Frame(bool key, int bytes, int seq);
  static std::vector<char> jpegFrame(int bytes, int seq);
  // A known picture as packed RGB24: red rises from left to right, green from top to bottom,
  // blue is 64.
  static std::vector<uint8_t> knownPicture(int width, int height);
  // That picture as a real JPEG (baseline, 4:2:0, quality 90); 320 x 240 unless told.
  static std::vector<char> snapshotJpeg(int width = 320, int height = 240);

 private:
  void commandLoop(std::shared_ptr<DeviceLink> link);
  void mediaLoop(std::shared_ptr<DeviceLink> link);
  void talkLoop(std::shared_ptr<DeviceLink> link);
  void handle(const std::string& line);
  void reply(uint16_t cmd, const std::string& text);
  void replyBytes(uint16_t cmd, const std::vector<char>& payload);
  void writeReply(uint16_t cmd, std::vector<char> payload, bool compress);
  void sendPassThrough(uint16_t code, const std::vector<char>& record);
  std::string getParamsText();
  std::string cameraParamsText();
  std::shared_ptr<DeviceLink> current();
  bool isCompressed() const;
  uint8_t audioCodecByte() const;
  // Writes a media frame (head and data) on a session channel, once per live channel when set.
  void writeMedia(DeviceLink& link, int sessionChannel, std::vector<char>& wire, uint8_t playback);
  // Writes media bytes on a session channel, or holds them while a stall lasts; what was held
  // goes first once it is over.
  void deliverMedia(DeviceLink& link, int sessionChannel, const std::vector<char>& wire);
  void sendHeldMediaLocked(DeviceLink& link);

  SimCameraConfig cfg_;
  SimFaults faults_;
  std::mutex m_;
  std::condition_variable cv_;
  std::shared_ptr<DeviceLink> link_;
  struct SessionThreads {
    std::vector<std::thread> threads;
    std::shared_ptr<std::atomic<int>> running;  // threads of this session not yet finished
  };
  // Joins the threads of sessions whose threads have all finished; under m_.
  void reapEndedSessions();
  std::vector<SessionThreads> threads_;
  std::atomic<int> running_{0};
  std::vector<std::string> requests_;
  std::vector<uint16_t> versions_;
  std::vector<RawMessage> raw_;
  std::vector<char> heard_;
  std::vector<std::vector<char>> talkHeads_;
  int talkPackets_ = 0;
  std::map<std::string, std::string> settings_;
  std::vector<WifiNetwork> wifiScan_;  // under m_
  std::map<std::string, std::vector<int>> setResults_;
  std::vector<char> snapshot_;
  std::atomic<int> sessions_{0};
  std::atomic<bool> video_{false}, audio_{false};
  std::atomic<int> videoChannel_{0};
  std::atomic<int> playbackLeft_{0};
  std::atomic<bool> stopping_{false};
  std::mutex writeLock_;
  std::mutex mediaLock_;
  std::vector<MediaFrame> videoFrames_;
  std::atomic<bool> syntheticAudio_{true};
  std::atomic<int> talkResult_{0};
  std::atomic<int> talkAnswerDelayMs_{0};
  std::atomic<int> videoSeq_{0};
  std::atomic<int> laterStreamsStartAt_{0};
  std::atomic<int> videoStreamStarts_{0};
  std::atomic<int> videoSent_{0};
  // Playback and stamping (under mediaLock_ unless atomic).
  std::vector<std::vector<char>> audioFrames_;
  Stamping stamping_;
  std::atomic<uint32_t> playbackId_{6};
  std::atomic<int> playbackSeq_{0};
  std::atomic<int> oldIdFrames_{0};
  std::atomic<int> oldIdLeft_{0};
  std::string recordDays_ = "0000000000100000000001000000001";
  bool recordDaysSet_ = false;
  bool hasRecordFiles_ = false;
  RecordFileList recordFiles_;
  bool hasCard_ = false;
  Card card_;
  int filePageSize_ = 10;
  // The card's replies (under m_ for the card, written outside it).
  std::string cardDays(int yearMonth, int recordType);
  void replyCardFiles(int yearMonthDay, int recordType, int begin, int end);
  void replyFilePage(const RecordFileList& list);
  bool stampingSet_ = false;
  std::atomic<int64_t> playbackFrom_{0};  // steady clock ticks
  void sendStamped(const Stamping& st, bool video, int index, uint8_t typeOrCodec, const std::vector<char>& data,
                   uint8_t playback, uint32_t playbackId);
  std::mutex liveChannelsLock_;
  std::vector<int> liveChannels_;
  // The stall (under stallLock_): its end (steady clock), whether only sound is held, and the
  // held media as (session channel, bytes) in the order made.
  std::mutex stallLock_;
  std::chrono::steady_clock::time_point stallUntil_{};
  bool stallSoundOnly_ = false;
  std::vector<std::pair<int, std::vector<char>>> heldMedia_;
  // Pictures held behind a late first key frame of a playback, until then (under stallLock_).
  std::chrono::steady_clock::time_point picturesHeldUntil_{};
  std::atomic<int> playbackKeyDelayMs_{0};
  // Whether media of a session channel is held now; under stallLock_.
  bool holdsLocked(int sessionChannel, std::chrono::steady_clock::time_point now) const;
  std::atomic<int> mediaWritten_{0};
  std::atomic<int> nextKeyDelayMs_{0};
  std::function<void(int)> pacer_;          // set before sessions start
  std::function<int64_t()> wallClock_;      // under mediaLock_
  void pace(int ms);
};

// Answers LAN search probes on three loopback UDP ports (in place of 8600-8602).
class SimSearchResponder {
 public:
  SimSearchResponder(std::string did, std::string ip, std::string name, std::string product, bool yh = false);
  ~SimSearchResponder();
  // "127.0.0.1:p1,127.0.0.1:p2,127.0.0.1:p3"
  std::string targets() const;
  int probes() const { return probes_.load(); }
  int lastSourcePort() const { return lastSource_.load(); }
  // Replaces the answer with exactly these bytes.
  void setAnswer(std::vector<unsigned char> answer);

 private:
  void loop();
  int fds_[3] = {-1, -1, -1};
  int ports_[3] = {0, 0, 0};
  std::vector<unsigned char> answer_;
  std::mutex m_;
  std::atomic<bool> stop_{false};
  std::atomic<int> probes_{0};
  std::atomic<int> lastSource_{0};
  std::thread thread_;
};

}  // namespace testkit
