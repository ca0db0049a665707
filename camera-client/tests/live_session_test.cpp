// A new live session starts clean: its first pictures are shown and recorded from that session's
// own first key frame, never decoded against the pictures of the session before. The simulated
// camera behind the P2P test peers on loopback keeps its group of pictures running across
// sessions (a later stream starts at a P frame), or starts at a key frame (the control). Every
// picture shown, and every picture of the recorded file decoded again, is compared with the
// picture the camera encoded.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>

#include "camera-client/QVMCamera.h"
#include "camera-client/tests/camera_fixture.h"
#include "camera-client/tests/p2p_camera_world.h"
#include "camera-sdk/media/VideoFrameDecoder.h"
#include "testkit/case_data_root.h"
#include "testkit/media/h264_fixture.h"

namespace {

constexpr const char* kDid = "ABC-123456-XYZ";
constexpr int kPeriodMs = 20;
constexpr int kWidth = 176, kHeight = 144, kFrames = 20, kKeyEvery = 10;
constexpr double kSamePicture = 30.0;  // dB: a picture decoded from its own references

const std::vector<se_media_test::H264Frame>& encoded() {
  static const auto frames = [] {
    se_media_test::H264StreamOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.frames = kFrames;
    o.keyInterval = kKeyEvery;
    return se_media_test::encodeH264(o);
  }();
  return frames;
}

std::vector<testkit::SimCamera::MediaFrame> cameraFrames() {
  std::vector<testkit::SimCamera::MediaFrame> out;
  for (const auto& f : encoded()) out.push_back({std::vector<char>(f.data.begin(), f.data.end()), f.key});
  return out;
}

// The picture of frame `index` as the camera encoded it: I420, and as the live loop hands it on.
const std::vector<uint8_t>& sourceYuv(int index) {
  static const auto pictures = [] {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < kFrames; ++i) out.push_back(se_media_test::sourcePicture(kWidth, kHeight, i));
    return out;
  }();
  return pictures[static_cast<size_t>(index)];
}

const std::vector<uint8_t>& sourceRgb(int index) {
  static const auto pictures = [] {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < kFrames; ++i) {
      const auto& yuv = sourceYuv(i);
      std::vector<uint8_t> rgb(static_cast<size_t>(kWidth * kHeight * 3));
      int size = static_cast<int>(rgb.size());
      yuv420ToRgb24(yuv.data(), static_cast<int>(yuv.size()), rgb.data(), &size, kWidth, kHeight);
      out.push_back(std::move(rgb));
    }
    return out;
  }();
  return pictures[static_cast<size_t>(index)];
}

// The pictures a camera object shows, each judged on arrival against the picture of its stamp
// (frame n is stamped n x kPeriodMs), with every status the recording delegate notes.
class ShownPictures : public camtest::RecordingDelegate {
 public:
  void didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length, int width, int height,
                                          uint32_t timestamp, const std::string&, QVMCamera*) override {
    const int index = static_cast<int>(timestamp / kPeriodMs) % kFrames;
    const auto& source = sourceRgb(index);
    const bool same = width == kWidth && height == kHeight && length == source.size() &&
                      se_media_test::psnr(source, data, static_cast<size_t>(length)) >= kSamePicture;
    std::lock_guard<std::mutex> g(m);
    ++shown;
    last = index;
    if (!same) wrong.push_back(index);
  }
  int pictures() {
    std::lock_guard<std::mutex> g(m);
    return shown;
  }
  int lastIndex() {
    std::lock_guard<std::mutex> g(m);
    return last;
  }
  std::vector<int> wrongOnes() {
    std::lock_guard<std::mutex> g(m);
    return wrong;
  }

 private:
  int shown = 0, last = -1;
  std::vector<int> wrong;  // frame indices of pictures unlike the camera's
};

// The frame a recorded packet holds, by the bytes both end with (in the file a key frame loses its
// parameter sets and start codes become lengths); -1 when none.
int frameIndexOf(const std::vector<uint8_t>& packet) {
  const auto tail = static_cast<std::ptrdiff_t>(std::min<size_t>(64, packet.size() / 2));
  for (size_t n = 0; n < encoded().size() && tail > 0; ++n) {
    const auto& f = encoded()[n].data;
    if (static_cast<std::ptrdiff_t>(f.size()) >= tail && std::equal(packet.end() - tail, packet.end(), f.end() - tail))
      return static_cast<int>(n);
  }
  return -1;
}

struct FileCheck {
  int pictures = 0;
  std::vector<int> wrong;  // frame indices (-1: a frame not sent) of pictures unlike the camera's
  bool readable = false;
};

// Decodes the file's pictures in order, as a player does, and compares each with the picture the
// camera encoded for the frame its packet holds.
FileCheck checkFile(const std::string& path) {
  FileCheck out;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  int stream = -1;
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (fmt->streams[i]->codecpar->codec_id == AV_CODEC_ID_H264) stream = static_cast<int>(i);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = stream >= 0 && codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (ctx) ctx->thread_count = 1;  // pictures come out in the packets' order, one per packet
  if (ctx && avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar) >= 0 &&
      avcodec_open2(ctx, codec, nullptr) >= 0) {
    out.readable = true;
    std::deque<int> sent;  // the frame of each packet whose picture has not come out yet
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) >= 0) {
        const int index = sent.empty() ? -1 : sent.front();
        if (!sent.empty()) sent.pop_front();
        ++out.pictures;
        std::vector<uint8_t> yuv;
        for (int plane = 0; plane < 3; ++plane) {
          const int w = plane == 0 ? frame->width : (frame->width + 1) / 2;
          const int h = plane == 0 ? frame->height : (frame->height + 1) / 2;
          for (int y = 0; y < h; ++y)
            yuv.insert(yuv.end(), frame->data[plane] + y * frame->linesize[plane],
                       frame->data[plane] + y * frame->linesize[plane] + w);
        }
        if (index < 0 || frame->width != kWidth || frame->height != kHeight ||
            se_media_test::psnr(sourceYuv(index), yuv.data(), yuv.size()) < kSamePicture)
          out.wrong.push_back(index);
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == stream) {
        sent.push_back(frameIndexOf(std::vector<uint8_t>(pkt->data, pkt->data + pkt->size)));
        if (avcodec_send_packet(ctx, pkt) < 0) sent.pop_back();
        drain();
      }
      av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&fmt);
  return out;
}

std::string indices(const std::vector<int>& v) {
  std::string s;
  for (int i : v) s += std::to_string(i) + " ";
  return s;
}

struct Row {
  const char* name;
  bool recording;  // a local recording runs through every session
  bool nvr;        // the pictures are an NVR child's
  int laterStreamsStartAt;  // the frame later sessions start with (kKeyEvery: a key frame)
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class NewLiveSession : public ::testing::TestWithParam<Row> {
 protected:
  void TearDown() override {
    viewer.reset();
    camera.reset();
    world.reset();
    time.reset();
  }
  bool until(const std::function<bool()>& pred) {
    return fnd::MainQueue::main().runUntil(pred, std::chrono::duration_cast<std::chrono::milliseconds>(camtest::kPatience));
  }

  std::unique_ptr<fnd::VirtualTime> time = std::make_unique<fnd::VirtualTime>();
  std::unique_ptr<camtest::P2PCameraWorld> world;
  std::shared_ptr<ShownPictures> shown = std::make_shared<ShownPictures>();
  std::shared_ptr<QVMCamera> camera, viewer;
};

// The camera goes away twice while its pictures are shown (and recorded) and is back after the
// client's reconnect delay; its later streams start at frame 4 of a group of ten (a P frame), or
// at frame 10 (a key frame). Each new session's pictures appear from its first key frame, every
// picture shown and recorded is one the camera sent, and the file holds each session.
TEST_P(NewLiveSession, PicturesShownAndRecordedAreTheCamerasOwnFromEachSessionsKeyFrame) {
  const Row& row = GetParam();
  ASSERT_EQ(encoded().size(), static_cast<size_t>(kFrames));
  testkit::SimCameraConfig cfg;
  cfg.did = kDid;
  cfg.framePeriodMs = kPeriodMs;
  if (row.nvr) {
    cfg.devType = 1;
    cfg.maxChannel = 2;
  }
  world = std::make_unique<camtest::P2PCameraWorld>(cfg, "live-session");
  auto& sim = world->sim();
  sim.setSyntheticAudio(false);
  sim.setVideoFrames(cameraFrames());
  sim.startLaterStreamsAt(row.laterStreamsStartAt);
  if (row.nvr) sim.setLiveChannels({1});
  camera = world->camera;
  camtest::CameraTest::giveAllRoles(*camera, shown);
  ASSERT_EQ(camera->connect(), 0);
  ASSERT_TRUE(until([&] { return camera->IsConnectedOK() && camera->cameraType() != 0; }));
  viewer = camera;
  if (row.nvr) {
    ASSERT_TRUE(until([&] { return camera->getTheNVRCameraObjWitchChannel(1) != nullptr; }));
    viewer = camera->getTheNVRCameraObjWitchChannel(1);
    // The NVR's own live video is what a reconnect asks for again; its frames go to the children.
    ASSERT_GE(camera->startVideo(), 0);
  }
  ASSERT_GE(viewer->startVideo(), 0);
  std::string path;
  if (row.recording) {
    ASSERT_EQ(viewer->startLocalRecord(), 0);
    path = viewer->m_strCurrentLocalRecordFilePath;
  }
  ASSERT_TRUE(until([&] { return shown->pictures() >= 15; }));
  for (int reconnect = 0; reconnect < 2; ++reconnect) {
    SCOPED_TRACE("reconnect " + std::to_string(reconnect + 1));
    const size_t losses = shown->count("status 4"), onlines = shown->count("status 11");
    const size_t requests = sim.requestsNamed("livestream.cgi").size();
    sim.dropSession();
    ASSERT_TRUE(until([&] { return shown->count("status 4") > losses; }));
    time->advance(std::chrono::seconds(1));  // the client's reconnect
    ASSERT_TRUE(until([&] {
      return shown->count("status 11") > onlines && sim.requestsNamed("livestream.cgi").size() > requests;
    }));
    // The new session's pictures come.
    const int before = shown->pictures();
    ASSERT_TRUE(until([&] { return shown->pictures() >= before + 15; }));
  }
  if (row.recording) viewer->stopLocalRecord();
  viewer->stopVideo();
  if (row.nvr) camera->stopVideo();
  EXPECT_EQ(indices(shown->wrongOnes()), "") << "of " << shown->pictures() << " pictures shown";
  if (row.recording) {
    const FileCheck file = checkFile(path);
    ASSERT_TRUE(file.readable) << path;
    EXPECT_GE(file.pictures, 45);
    EXPECT_EQ(indices(file.wrong), "") << "of " << file.pictures << " pictures recorded";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NewLiveSession,
    ::testing::Values(Row{"LiveViewFromAPFrame", false, false, 4}, Row{"LiveViewFromAKeyFrame", false, false, kKeyEvery},
                      Row{"RecordingFromAPFrame", true, false, 4}, Row{"RecordingFromAKeyFrame", true, false, kKeyEvery},
                      Row{"NvrChildFromAPFrame", false, true, 4}, Row{"NvrChildFromAKeyFrame", false, true, kKeyEvery}),
    [](const auto& info) { return std::string(info.param.name); });

// The live ring takes no picture of a new session before that session's first key frame: frames
// handed to the live handler as the stream callback hands them, the session moved between them.
// MJPEG pictures stand alone and are taken at once.
TEST(NewLiveSessionRing, TakesANewSessionsPicturesFromItsKeyFrameOn) {
  auto camera = QVMCamera::create();
  ASSERT_TRUE(camera->m_pVideoBuf->Create(1 << 16));
  camera->m_bVideoPlayThreadRuning = 1;  // no loop: the test reads the ring
  struct Step {
    bool newSession;
    uint32_t codec;
    int8_t type;
    int result;
  };
  const Step steps[] = {
      {false, AV_CODECID_VIDEO_H264, 1, -4},  // before any key frame
      {false, AV_CODECID_VIDEO_H264, 0, 0},   // session 1 from here
      {false, AV_CODECID_VIDEO_H264, 1, 0},
      {true, AV_CODECID_VIDEO_H264, 1, -4},   // session 2 before its key frame
      {false, AV_CODECID_VIDEO_H264, 1, -4},
      {false, AV_CODECID_VIDEO_H264, 0, 0},   // session 2 from here
      {false, AV_CODECID_VIDEO_H264, 1, 0},
      {true, AV_CODECID_VIDEO_MJPEG, 3, 0},   // session 3: a picture of its own
  };
  std::vector<std::pair<uint32_t, int8_t>> expected;
  int step = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(step++));
    if (s.newSession) ++camera->m_nLiveSession;
    ST_StreamHead head{};
    head.nCodecID = s.codec;
    head.nParameter = s.type;
    head.nStreamDataLen = 16;
    std::vector<char> f(sizeof head + 16, 'v');
    std::memcpy(f.data(), &head, sizeof head);
    EXPECT_EQ(s.result, camera->dealWithTheLiveVideoStreamCallbackResult(f.data(), static_cast<uint32_t>(f.size())));
    if (s.result == 0) expected.emplace_back(s.codec, s.type);
  }
  std::vector<std::pair<uint32_t, int8_t>> stored;
  int length = 0;
  ST_StreamHead head;
  while (camera->GetAndRemoveOneFrameFromVideBufWithLenth(&length, &head)) stored.emplace_back(head.nCodecID, head.nParameter);
  EXPECT_EQ(expected, stored);
  camera->m_bVideoPlayThreadRuning = 0;
}

// The live loop itself starts a new session at that session's first key frame, whatever its ring
// was given: frames put straight into the ring as the stream handlers store them (the arrival and
// the session in the head), the new session's P frames first. The decoder and the recording
// both skip them.
TEST(NewLiveSessionLoop, DecoderAndRecordingWaitForTheNewSessionsKeyFrame) {
  ASSERT_EQ(encoded().size(), static_cast<size_t>(kFrames));
  const auto root = testkit::enterCaseDataRoot("live-session-loop");
  auto shown = std::make_shared<ShownPictures>();
  auto camera = QVMCamera::create();
  camera->setM_sDID(kDid);
  camera->setDelegate(shown);
  camera->nVideoCodecID = 2;
  camera->nAudioCodecID = AV_CODECID_AUDIO_G711A;
  ASSERT_TRUE(camera->m_pVideoBuf->Create(1 << 20));
  ASSERT_EQ(camera->startPlayVideoThread(), 1);
  ASSERT_EQ(camera->startLocalRecord(), 0);
  const std::string path = camera->m_strCurrentLocalRecordFilePath;
  auto put = [&](int n, uint16_t session) {
    const auto& f = encoded()[static_cast<size_t>(n)];
    ST_StreamHead head{};
    head.nCodecID = AV_CODECID_VIDEO_H264;
    head.nParameter = f.key ? 0 : 1;
    head.nStreamDataLen = static_cast<uint32_t>(f.data.size());
    head.nTimestamp = static_cast<uint32_t>(n * kPeriodMs);
    head.nPlaybackID = static_cast<uint32_t>(QVMCameraClock::current()->nowMs());
    std::memcpy(head.reserve2, &session, sizeof session);
    std::vector<char> entry(sizeof head + f.data.size());
    std::memcpy(entry.data(), &head, sizeof head);
    std::memcpy(entry.data() + sizeof head, f.data.data(), f.data.size());
    ASSERT_GT(camera->AddOneFrameIntoVideoBuf(entry.data(), static_cast<int>(entry.size())), 0);
  };
  for (int n = 0; n < 8; ++n) put(n, 1);
  for (int n = 4; n < 16; ++n) put(n, 2);
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return shown->lastIndex() == 15; },
                                              std::chrono::duration_cast<std::chrono::milliseconds>(camtest::kPatience)));
  camera->stopLocalRecord();
  camera->stopPlayVideoThread();
  EXPECT_EQ(indices(shown->wrongOnes()), "");
  EXPECT_EQ(shown->pictures(), 8 + 6);  // session 2 from its frame 10
  const FileCheck file = checkFile(path);
  ASSERT_TRUE(file.readable) << path;
  EXPECT_EQ(file.pictures, 8 + 6);
  EXPECT_EQ(indices(file.wrong), "");
  camera.reset();
  testkit::leaveCaseDataRoot(root);
}

}  // namespace
