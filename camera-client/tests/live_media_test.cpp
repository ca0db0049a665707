// Live video, sound and talk end to end: the simulated camera behind the P2P test peers on
// loopback streams real H.264 access units, JPEG pictures and audio in the camera's codec; the
// loopback speaker plays what the client's player queued; the PCM microphone talks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "camera-client/QVMCamera.h"
extern "C" {
#include <libavcodec/avcodec.h>
}
#include "camera-sdk/channel/os.h"
#include "camera-sdk/media/VideoFrameDecoder.h"
#include "camera-sdk/p2p/engine.h"
#include "platform/foundation/files.h"
#include "platform/media/audio_output.h"
#include "platform/media/microphone.h"
#include "platform/foundation/main_queue.h"
#include "testkit/camera/p2p_camera.h"
#include "testkit/media/audio_fixture.h"
#include "testkit/media/h264_fixture.h"
#include "testkit/media/loopback_speaker.h"
#include "testkit/media/pcm_microphone.h"
#include "testkit/case_data_root.h"
#include "testkit/returns_within.h"

namespace {

constexpr const char* kDid = "ABC-123456-XYZ";
constexpr int kPeriodMs = 20;
constexpr int kWidth = 320, kHeight = 240, kFrames = 20;

// What the loops hand out, kept for the test.
class Receiver : public QVMCameraProtocol, public QVMImageProtocol {
 public:
  bool answers(QVMCameraProtocol::Method m) const override {
    return m == QVMCameraProtocol::Method::didReceiveCameraStatus ||
           m == QVMCameraProtocol::Method::didReceiveOneVideoFrameRGB24Notify ||
           m == QVMCameraProtocol::Method::didReceiveMJPEGImageNotify ||
           m == QVMCameraProtocol::Method::didReceiveOneH264VideoFrameWithH264Data ||
           m == QVMCameraProtocol::Method::didReceiveTheTalkResponseNotify;
  }
  bool answers(QVMImageProtocol::Method m) const override {
    return m == QVMImageProtocol::Method::QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify;
  }
  // Inside the status callback, on the SDK's thread with the camera's lock held.
  void didReceiveCameraStatus(const std::string&, int status, const std::string&, QVMCamera*) override {
    std::function<void(int)> hook;
    {
      std::lock_guard<std::mutex> g(statusHookLock);
      hook = onStatus;
    }
    if (hook) hook(status);
  }
  void setOnStatus(std::function<void(int)> hook) {
    std::lock_guard<std::mutex> g(statusHookLock);
    onStatus = std::move(hook);
  }
  void didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length, int width, int height,
                                          uint32_t timestamp, const std::string&, QVMCamera*) override {
    std::lock_guard<std::mutex> g(m);
    Picture p{std::vector<uint8_t>(data, data + length), width, height, timestamp};
    pictures.push_back(std::move(p));
    cv.notify_all();
    if (onPicture) onPicture();
  }
  void QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length, int, int, uint32_t,
                                                           const std::string&, QVMCamera*) override {
    ++imagePictures;
    // The loop's own picture of the bytes, kept as a screen keeps it, beside a copy of them; only
    // the bytes themselves name it.
    auto picture = QVMCamera::pictureOfRGB24Frame(data);
    std::lock_guard<std::mutex> g(m);
    if (!picture || picture->rgb().data() != data || picture->rgb().size() != length ||
        QVMCamera::pictureOfRGB24Frame(data + 3) != nullptr)
      ++notTheLoopsPicture;
    else if (kept.size() < 6)
      kept.push_back({picture, std::vector<uint8_t>(data, data + length)});
  }
  void didReceiveMJPEGImageNotify(const ui::ImagePtr& image, int64_t timestamp, const std::string&,
                                  QVMCamera*) override {
    std::lock_guard<std::mutex> g(m);
    jpegs.push_back({image, timestamp});
    cv.notify_all();
  }
  void didReceiveOneH264VideoFrameWithH264Data(const uint8_t*, uint64_t, int, int64_t, const std::string&,
                                               QVMCamera*) override {
    ++h264Frames;
  }
  void didReceiveTheTalkResponseNotify(const std::string&, int talkStatus, const std::string&) override {
    std::lock_guard<std::mutex> g(m);
    talkAnswers.push_back(talkStatus);
    cv.notify_all();
  }
  struct Picture {
    std::vector<uint8_t> rgb;
    int width, height;
    uint32_t timestamp;
  };
  size_t pictureCount() {
    std::lock_guard<std::mutex> g(m);
    return pictures.size();
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<Picture> pictures;
  std::vector<std::pair<ui::ImagePtr, int64_t>> jpegs;
  std::vector<int> talkAnswers;
  std::atomic<int> h264Frames{0}, imagePictures{0};
  std::vector<std::pair<ui::ImagePtr, std::vector<uint8_t>>> kept;
  int notTheLoopsPicture = 0;
  std::function<void()> onPicture;
  std::mutex statusHookLock;
  std::function<void(int)> onStatus;  // under statusHookLock
};

class LiveMediaIntegration : public ::testing::Test {
 protected:
  void start(uint16_t productType, int aefmt2 = 0) {
    root = testkit::enterCaseDataRoot("live-media");
    time = std::make_unique<fnd::VirtualTime>();
    sep2p::setClock(std::make_shared<sep2p::ScaledClock>(10));
    sep2p::setTransport(nullptr);  // the P2P library
    testkit::SimCameraConfig cfg;
    cfg.did = kDid;
    cfg.productType = productType;
    cfg.aefmt0 = cfg.aefmt1 = cfg.aefmt2 = aefmt2;
    cfg.framePeriodMs = kPeriodMs;
    world = std::make_unique<testkit::P2PSimCamera>(pppp::realClock(), cfg);
    world->useForLanSearch();
    world->camera().setSyntheticAudio(false);
    QVMCamera::useInitString(world->initString());
    QVMCamera::initSDK();
    receiver = std::make_shared<Receiver>();
    camera = QVMCamera::create();
    camera->setDelegate(receiver);
    camera->setM_pImageDelegate(receiver);
    camera->setM_sDID(kDid);
    camera->setM_sUsername("admin");
    camera->setM_sPassword("secret");
    ASSERT_EQ(camera->connect(), 0);
    ASSERT_TRUE(online());
    // The family (and with it the sound's rate) comes with the device version after ONLINE.
    ASSERT_TRUE(until([&] { return camera->cameraType() != 0; }));
  }
  void TearDown() override {
    camera.reset();
    QVMCamera::deInitializeSDK();
    world.reset();
    pppp::globalEngine().setOptions(pppp::EngineOptions{});
    sep2p::setTransport(nullptr);
    sep2p::setClock(nullptr);
    QVMCamera::useInitString("");
    media::setAudioOutputFactory(nullptr);
    media::setMicrophoneFactory(nullptr);
    time.reset();
    testkit::leaveCaseDataRoot(root);
  }
  bool until(const std::function<bool()>& pred, int seconds = 30) {
    return fnd::MainQueue::main().runUntil(pred, std::chrono::seconds(seconds));
  }
  bool online() {
    return until([&] { return camera->getCameraStatus() == CONNECT_STATUS_ONLINE; });
  }
  void useFixtureVideo() {
    se_media_test::H264StreamOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.frames = kFrames;
    o.keyInterval = 10;
    auto units = se_media_test::encodeH264(o);
    ASSERT_EQ(units.size(), static_cast<size_t>(kFrames));
    std::vector<testkit::SimCamera::MediaFrame> frames;
    for (auto& u : units) frames.push_back({std::vector<char>(u.data.begin(), u.data.end()), u.key});
    world->camera().setVideoFrames(std::move(frames));
  }

  std::filesystem::path root;
  std::unique_ptr<fnd::VirtualTime> time;
  std::unique_ptr<testkit::P2PSimCamera> world;
  std::shared_ptr<Receiver> receiver;
  std::shared_ptr<QVMCamera> camera;
};

std::vector<uint8_t> sourceRgb(int index) {
  auto yuv = se_media_test::sourcePicture(kWidth, kHeight, index);
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth * kHeight * 3));
  int size = static_cast<int>(rgb.size());
  yuv420ToRgb24(yuv.data(), static_cast<int>(yuv.size()), rgb.data(), &size, kWidth, kHeight);
  return rgb;
}

TEST_F(LiveMediaIntegration, H264PicturesMatchTheirSources) {
  start(0x4D05);
  useFixtureVideo();
  EXPECT_EQ(camera->startVideo(), 0);
  EXPECT_EQ(camera->startVideo(), 1);
  ASSERT_TRUE(until([&] { return receiver->pictureCount() >= 30; }));
  EXPECT_EQ(camera->stopVideo(), 0);
  EXPECT_EQ(camera->getVideoStatus(), 0);
  std::lock_guard<std::mutex> g(receiver->m);
  for (auto& p : receiver->pictures) {
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    const int index = static_cast<int>(p.timestamp / kPeriodMs) % kFrames;
    EXPECT_GE(se_media_test::psnr(sourceRgb(index), p.rgb.data(), p.rgb.size()), 30.0) << "frame " << index;
  }
  EXPECT_GE(receiver->h264Frames.load(), static_cast<int>(receiver->pictures.size()));
  EXPECT_EQ(receiver->imagePictures.load(), static_cast<int>(receiver->pictures.size()));
  // Pictures kept from the loop stay as they were handed over while many more were made, and are
  // nobody's frame in call any more.
  EXPECT_EQ(receiver->notTheLoopsPicture, 0);
  ASSERT_EQ(receiver->kept.size(), 6u);
  for (auto& [picture, bytes] : receiver->kept) {
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), picture->rgb().begin(), picture->rgb().end()));
    EXPECT_EQ(QVMCamera::pictureOfRGB24Frame(picture->rgb().data()), nullptr);
  }
}

TEST_F(LiveMediaIntegration, LCameraGivesJpegPictures) {
  start(0x0100);
  std::vector<testkit::SimCamera::MediaFrame> frames;
  for (int i = 0; i < 4; ++i) {
    auto image = ui::Image::imageWithColor(ui::Color{i * 0.25, 0.5, 1.0 - i * 0.25, 1.0}, {64, 48});
    auto jpeg = image->jpegData(0.9);
    frames.push_back({std::vector<char>(jpeg.begin(), jpeg.end()), true});
  }
  world->camera().setVideoFrames(std::move(frames));
  ASSERT_GE(camera->startVideo(), 0);
  ASSERT_TRUE(until([&] {
    std::lock_guard<std::mutex> g(receiver->m);
    return receiver->jpegs.size() >= 8;
  }));
  camera->stopVideo();
  EXPECT_EQ(receiver->pictureCount(), 0u);
  std::lock_guard<std::mutex> g(receiver->m);
  for (auto& [image, stamp] : receiver->jpegs) {
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 48);
  }
}

TEST_F(LiveMediaIntegration, LCameraPictureLargerThanAnyCameraSendsIsDropped) {
  start(0x0100);
  // A real 16 x 16 JPEG whose frame header claims one pixel column more than 2304 x 1296.
  auto forged = ui::Image::imageWithColor(ui::Color{0, 1, 0, 1}, {16, 16})->jpegData(0.9);
  for (size_t i = 2; i + 8 < forged.size(); ++i) {
    if (forged[i] == 0xFF && forged[i + 1] == 0xC0) {
      forged[i + 5] = 1296 >> 8;
      forged[i + 6] = 1296 & 0xFF;
      forged[i + 7] = 2305 >> 8;
      forged[i + 8] = 2305 & 0xFF;
      break;
    }
  }
  auto honest = ui::Image::imageWithColor(ui::Color{0, 0, 1, 1}, {64, 48})->jpegData(0.9);
  world->camera().setVideoFrames({{std::vector<char>(honest.begin(), honest.end()), true},
                                  {std::vector<char>(forged.begin(), forged.end()), true}});
  ASSERT_GE(camera->startVideo(), 0);
  ASSERT_TRUE(until([&] { return world->camera().videoFramesSent() >= 12; }));
  ASSERT_TRUE(until([&] {
    std::lock_guard<std::mutex> g(receiver->m);
    return receiver->jpegs.size() >= 4;
  }));
  camera->stopVideo();
  std::lock_guard<std::mutex> g(receiver->m);
  for (auto& [image, stamp] : receiver->jpegs) {
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 48);
  }
}

struct AudioCase {
  const char* name;
  uint16_t productType;
  int aefmt2;
  int codecId;
  int rate;
};

class LiveAudioIntegration : public LiveMediaIntegration, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(LiveAudioIntegration, SpeakerPlaysTheDecodedRampWithoutRepeats) {
  const AudioCase c = GetParam();
  testkit::LoopbackSpeaker speaker(c.rate);
  ASSERT_TRUE(speaker.ok());
  speaker.install();
  start(c.productType, c.aefmt2);
  EXPECT_EQ(camera->startAudio(), -206);  // no live video yet: refused, no player
  EXPECT_EQ(camera->m_pAudioPlayer, nullptr);
  ASSERT_GE(camera->startVideo(), 0);
  ASSERT_EQ(camera->startAudio(), 0);
  EXPECT_EQ(camera->startAudio(), 1);
  EXPECT_EQ(camera->m_pAudioPlayer->sampleRate, c.rate);
  auto audio = testkit::encodeRampAudio(c.codecId, 25);
  ASSERT_FALSE(audio.frames.empty());
  for (auto& f : audio.frames) world->camera().sendAudioFrame(world->camera().liveAudioCodecByte(), f);
  // Everything queued before anything is rendered: no underrun can split the sound.
  const size_t expectedSamples = audio.decoded.size();
  ASSERT_TRUE(until([&] {
    return camera->m_pAudioBuf->GetStock() == 0 &&
           camera->m_pAudioPlayer->queuedBuffers() >= static_cast<int>(audio.frames.size());
  }));
  // Pull in 20 ms periods, as a sound card would.
  const int period = c.rate / 50;
  while (speaker.played().size() < expectedSamples + static_cast<size_t>(c.rate) / 5) speaker.render(period);
  auto played = speaker.played();
  long at = testkit::findSound(played, audio.decoded);
  EXPECT_GE(at, 0) << c.name;
  // Nothing is heard twice: after the sound the speaker is silent.
  if (at >= 0) {
    for (size_t k = static_cast<size_t>(at) + audio.decoded.size(); k < played.size(); ++k)
      ASSERT_LE(std::abs(played[k]), 2) << c.name << " at " << k;
  }
  EXPECT_EQ(camera->stopAudio(), 1);
  EXPECT_EQ(camera->m_pAudioPlayer, nullptr);
  EXPECT_EQ(camera->getAudioStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, LiveAudioIntegration,
                         ::testing::Values(AudioCase{"G.711 M camera", 0x4D05, 0, 258, 8000},
                                           AudioCase{"G.726 M camera", 0x4D05, 1, 257, 8000},
                                           AudioCase{"AAC X camera", 0x5801, 2, 259, 16000}),
                         [](const auto& info) { return std::to_string(info.param.codecId); });

// FFmpeg's own decode of ADTS frames, as 16-bit samples, with the rate the stream tells.
std::vector<int16_t> ffmpegDecodeAac(const std::vector<std::vector<char>>& frames, int* rate) {
  std::vector<int16_t> out;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (ctx && packet && frame && avcodec_open2(ctx, codec, nullptr) >= 0) {
    for (auto& f : frames) {
      packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(f.data()));
      packet->size = static_cast<int>(f.size());
      if (avcodec_send_packet(ctx, packet) < 0) continue;
      while (avcodec_receive_frame(ctx, frame) >= 0) {
        *rate = frame->sample_rate;
        const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
        for (int i = 0; i < frame->nb_samples; ++i)
          out.push_back(static_cast<int16_t>(std::clamp(std::lrintf(samples[i] * 32768.0f), -32768L, 32767L)));
        av_frame_unref(frame);
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  return out;
}

// Sound started before the camera's family is known (the device version not yet in) plays an AAC
// camera at its own 16 kHz from the first frame; talk started in that window captures at 16 kHz.
TEST_F(LiveMediaIntegration, SoundAndTalkStartedBeforeTheFamilyIsKnownOpenAtTheCamerasRate) {
  testkit::LoopbackSpeaker speaker(16000);
  ASSERT_TRUE(speaker.ok());
  speaker.install();
  testkit::PcmMicrophone mic(4.0);
  mic.install();
  start(0x5801, 2);
  // The window before the device version: no series, so no family.
  MSG_GET_DEVICE_VERSION_RESP version;
  std::memset(&version, 0, sizeof version);
  auto versionReply = [&](const char* series) {
    std::memset(version.product_series, 0, sizeof version.product_series);
    std::memcpy(version.product_series, series, std::strlen(series));
    QVMCameraRecvMsgCallBack(kDid, SEP2P_MSG_GET_DEVICE_VERSION_RESP, reinterpret_cast<char*>(&version),
                             sizeof version, camera.get());
  };
  versionReply("");
  ASSERT_EQ(camera->cameraType(), 0);
  ASSERT_GE(camera->startVideo(), 0);
  // Talk, accepted by the camera: the microphone opens at the AAC camera's rate.
  auto talkAt = [&](int starts) {
    EXPECT_EQ(camera->startTalk(), 0);
    EXPECT_TRUE(until([&] { return mic.starts() == starts; }));
    const int rate = mic.lastSampleRate();
    EXPECT_EQ(camera->stopTalk(), 0);
    return rate;
  };
  EXPECT_EQ(talkAt(1), 16000);
  ASSERT_EQ(camera->startAudio(), 0);
  auto audio = testkit::encodeRampAudio(AV_CODECID_AUDIO_AAC, 25);
  ASSERT_FALSE(audio.frames.empty());
  int rate = 0;
  const auto reference = ffmpegDecodeAac(audio.frames, &rate);
  ASSERT_EQ(rate, 16000);
  ASSERT_FALSE(reference.empty());
  for (auto& f : audio.frames) world->camera().sendAudioFrame(world->camera().liveAudioCodecByte(), f);
  ASSERT_TRUE(until([&] {
    return camera->m_pAudioBuf->GetStock() == 0 &&
           camera->m_pAudioPlayer->queuedBuffers() >= static_cast<int>(audio.frames.size());
  }));
  // The loop sets the player's rate just before it opens the output again, so the rate is read
  // once the speaker has seen that opening (the first was startAudio's, by the unknown family).
  ASSERT_EQ(speaker.opens(), 2);
  EXPECT_EQ(camera->m_pAudioPlayer->sampleRate, 16000);
  while (speaker.played().size() < reference.size() + 16000 / 5) speaker.render(320);
  EXPECT_GE(testkit::findSound(speaker.played(), reference), 0) << "not played as FFmpeg decodes it at 16 kHz";
  // The family that comes later decides: an 'M' camera's sound is 8 kHz.
  versionReply("M1");
  ASSERT_EQ(camera->cameraType(), 2);
  world->camera().sendAudioFrame(world->camera().liveAudioCodecByte(), audio.frames[0]);
  ASSERT_TRUE(until([&] { return speaker.opens() == 3; }));
  EXPECT_EQ(camera->m_pAudioPlayer->sampleRate, 8000);
  EXPECT_EQ(camera->stopAudio(), 1);
  EXPECT_EQ(talkAt(2), 8000);
}

// ---- talk ----

// The bytes the camera heard are the camera codec's encoding of one contiguous stretch of the
// microphone's ramp, starting at a buffer boundary; the encoder starts fresh with the first talk.
bool heardIsOneRun(const std::vector<char>& heard, int type, int chunk, int64_t fed) {
  if (heard.empty()) return false;
  for (int64_t first = 0; first < fed; first += 1024) {
    auto pcm = testkit::pcmRamp(first, static_cast<size_t>(fed - first));
    auto encoded = testkit::encodePcm(type, pcm, chunk);
    if (encoded.size() >= heard.size() &&
        std::equal(heard.begin(), heard.end(), reinterpret_cast<const char*>(encoded.data())))
      return true;
  }
  return false;
}

struct TalkCase {
  const char* name;
  int aefmt2;
  int encodeType;
  int codecType;
  int chunk;
};

class TalkIntegration : public LiveMediaIntegration, public ::testing::WithParamInterface<TalkCase> {};

TEST_P(TalkIntegration, CameraHearsOneRunOfTheMicrophone) {
  const TalkCase c = GetParam();
  testkit::PcmMicrophone mic(4.0);
  mic.install();
  start(0x4D05, c.aefmt2);
  EXPECT_EQ(camera->startTalk(), -11);  // no live video
  ASSERT_GE(camera->startVideo(), 0);
  ASSERT_EQ(camera->startTalk(), 0);
  ASSERT_TRUE(until([&] { return world->camera().heardTalk().size() >= 2000; }));
  EXPECT_EQ(camera->m_iTalkEncodeType, c.encodeType);
  EXPECT_EQ(camera->m_bTalkResp, 0);
  EXPECT_EQ(camera->stopTalk(), 0);
  EXPECT_EQ(camera->getTalkStatus(), 0);
  EXPECT_EQ(camera->m_pPCMRecorder, nullptr);
  EXPECT_FALSE(camera->m_pTalkAudioBuf->created());
  EXPECT_EQ(mic.starts(), 1);
  EXPECT_EQ(mic.lateCallbacks(), 0);
  EXPECT_TRUE(heardIsOneRun(world->camera().heardTalk(), c.codecType, c.chunk, mic.nextSample())) << c.name;
  std::lock_guard<std::mutex> g(receiver->m);
  EXPECT_EQ(receiver->talkAnswers, (std::vector<int>{0}));
}

INSTANTIATE_TEST_SUITE_P(Codecs, TalkIntegration,
                         ::testing::Values(TalkCase{"G.711", 0, 258, 3, 320}, TalkCase{"G.726", 1, 257, 2, 960}),
                         [](const auto& info) { return std::to_string(info.param.encodeType); });

TEST_F(LiveMediaIntegration, RefusedTalkCapturesNothing) {
  testkit::PcmMicrophone mic(4.0);
  mic.install();
  start(0x4D05);
  world->camera().setTalkResult(3);
  ASSERT_GE(camera->startVideo(), 0);
  ASSERT_EQ(camera->startTalk(), 0);
  ASSERT_TRUE(until([&] {
    std::lock_guard<std::mutex> g(receiver->m);
    return !receiver->talkAnswers.empty();
  }));
  fnd::MainQueue::main().runUntilIdle();
  EXPECT_EQ(camera->m_bTalkResp, -1);
  EXPECT_EQ(receiver->talkAnswers, (std::vector<int>{3}));  // the camera's byte, not the status
  EXPECT_EQ(camera->m_pPCMRecorder, nullptr);
  EXPECT_EQ(mic.starts(), 0);
  EXPECT_TRUE(world->camera().heardTalk().empty());
  camera->stopTalk();
}

TEST_F(LiveMediaIntegration, NoOutputDeviceRefusesSound) {
  // A machine without a sound card: no output device opens.
  media::setAudioOutputFactory([] { return std::shared_ptr<media::AudioOutputDevice>(); });
  start(0x4D05);
  ASSERT_GE(camera->startVideo(), 0);
  EXPECT_EQ(camera->startAudio(), -3);
  EXPECT_EQ(camera->m_pAudioPlayer, nullptr);
  EXPECT_EQ(camera->getAudioStatus(), 0);
  EXPECT_FALSE(camera->m_pAudioBuf->created());
}

TEST_F(LiveMediaIntegration, TalkResumesOnceAfterTheCameraDropsItsSession) {
  testkit::PcmMicrophone mic(4.0);
  mic.install();
  start(0x4D05);
  ASSERT_GE(camera->startVideo(), 0);
  ASSERT_EQ(camera->startTalk(), 0);
  ASSERT_TRUE(until([&] { return world->camera().heardTalk().size() >= 1000; }));
  world->camera().dropSession();
  ASSERT_TRUE(until([&] { return camera->getCameraStatus() != CONNECT_STATUS_ONLINE; }));
  // Counted once the old session is surely gone, so nothing of it follows: the camera's threads
  // of that session read what was on its way until they end.
  ASSERT_TRUE(until([&] { return world->camera().threadsRunning() == 0; }));
  const size_t before = world->camera().heardTalk().size();
  // The reconnect runs on the main queue's (virtual) time.
  for (int i = 0; i < 60 && camera->getCameraStatus() != CONNECT_STATUS_ONLINE; ++i) {
    time->advance(std::chrono::seconds(1));
    until([&] { return camera->getCameraStatus() == CONNECT_STATUS_ONLINE; }, 1);
  }
  ASSERT_EQ(camera->getCameraStatus(), CONNECT_STATUS_ONLINE);
  ASSERT_TRUE(until([&] { return world->camera().heardTalk().size() >= before + 2000; }));
  camera->stopTalk();
  size_t talkRequests = 0;
  for (auto& r : world->camera().requestsNamed("talk.cgi"))
    if (r.find("streamid=16") == std::string::npos) ++talkRequests;
  EXPECT_EQ(talkRequests, 2u);  // one per session
  EXPECT_EQ(mic.starts(), 1);   // the second acceptance starts no second recorder
  auto heard = world->camera().heardTalk();
  ASSERT_GE(heard.size(), before + 2000);
  // Nothing is sent twice or out of order across the reconnect: every packet the camera heard, in
  // both sessions, is the microphone's, each later than the one before (G.711 codes each sample
  // alone, so any stretch can be found). A busy machine may drop a chunk on the way, never
  // reorder one. A piece is one talk packet (160 samples); each is looked for from where the one
  // before it was found.
  auto all = testkit::encodePcm(3, testkit::pcmRamp(0, static_cast<size_t>(mic.nextSample())), 320);
  constexpr size_t kPiece = 160;
  auto from = all.begin();
  for (size_t at = 0; at + kPiece <= heard.size(); at += kPiece) {
    auto piece = heard.begin() + static_cast<long>(at);
    auto hit = std::search(from, all.end(), piece, piece + static_cast<long>(kPiece),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    ASSERT_NE(hit, all.end()) << "the piece at " << at << (at < before ? " (first session)" : " (after the reconnect)")
                              << " is not the microphone's, came again or out of order";
    from = hit + static_cast<long>(kPiece);
  }
}

TEST_F(LiveMediaIntegration, TalkRefusedAfterAReconnectResumesWhenAcceptedAgain) {
  testkit::PcmMicrophone mic(4.0);
  mic.install();
  start(0x4D05);
  ASSERT_GE(camera->startVideo(), 0);
  ASSERT_EQ(camera->startTalk(), 0);
  ASSERT_TRUE(until([&] { return world->camera().heardTalk().size() >= 1000; }));
  auto reconnect = [&] {
    world->camera().dropSession();
    ASSERT_TRUE(until([&] { return camera->getCameraStatus() != CONNECT_STATUS_ONLINE; }));
    for (int i = 0; i < 60 && camera->getCameraStatus() != CONNECT_STATUS_ONLINE; ++i) {
      time->advance(std::chrono::seconds(1));
      until([&] { return camera->getCameraStatus() == CONNECT_STATUS_ONLINE; }, 1);
    }
    ASSERT_EQ(camera->getCameraStatus(), CONNECT_STATUS_ONLINE);
  };
  // The camera is busy after the reconnect: its refusal stops the sending, not the uplink.
  world->camera().setTalkResult(1);
  reconnect();
  ASSERT_TRUE(until([&] { return camera->m_bTalkResp == 1; }));
  const size_t refused = world->camera().heardTalk().size();
  const int64_t fedThen = mic.nextSample();
  ASSERT_TRUE(until([&] { return mic.nextSample() >= fedThen + 4096; }));
  EXPECT_EQ(world->camera().heardTalk().size(), refused);
  EXPECT_EQ(camera->getTalkStatus(), 1);
  // Accepted at the next session: the camera hears the microphone again.
  world->camera().setTalkResult(0);
  reconnect();
  ASSERT_TRUE(until([&] { return world->camera().heardTalk().size() >= refused + 2000; }));
  EXPECT_EQ(mic.starts(), 1);
  camera->stopTalk();
}

TEST_F(LiveMediaIntegration, TalkSwitchedOffBeforeTheCameraAnswersStaysOff) {
  testkit::PcmMicrophone mic(4.0);
  mic.install();
  start(0x4D05);
  ASSERT_GE(camera->startVideo(), 0);
  world->camera().setTalkAnswerDelayMs(500);
  ASSERT_EQ(camera->startTalk(), 0);
  camera->stopTalk();
  // The camera's late acceptance is still reported, and still taken as the talk status.
  ASSERT_TRUE(until([&] {
    std::lock_guard<std::mutex> g(receiver->m);
    return !receiver->talkAnswers.empty();
  }));
  fnd::MainQueue::main().runUntilIdle();
  EXPECT_EQ(receiver->talkAnswers, (std::vector<int>{0}));
  EXPECT_EQ(camera->m_bTalkResp, 0);
  EXPECT_EQ(camera->getTalkStatus(), 0);
  EXPECT_EQ(camera->m_pPCMRecorder, nullptr);
  EXPECT_EQ(mic.starts(), 0);
  // A forced reconnect asks for no talk either.
  world->camera().setTalkAnswerDelayMs(0);
  const size_t accountRequests = world->camera().requestsNamed("get_params.cgi").size();
  world->camera().dropSession();
  ASSERT_TRUE(until([&] { return camera->getCameraStatus() != CONNECT_STATUS_ONLINE; }));
  for (int i = 0; i < 60 && camera->getCameraStatus() != CONNECT_STATUS_ONLINE; ++i) {
    time->advance(std::chrono::seconds(1));
    until([&] { return camera->getCameraStatus() == CONNECT_STATUS_ONLINE; }, 1);
  }
  ASSERT_EQ(camera->getCameraStatus(), CONNECT_STATUS_ONLINE);
  // The accounts are asked for right after the streams (in order on the command channel): once
  // they are, any talk request of the reconnect step has arrived.
  ASSERT_TRUE(until([&] { return world->camera().requestsNamed("get_params.cgi").size() > accountRequests; }));
  size_t talkStarts = 0;
  for (auto& r : world->camera().requestsNamed("talk.cgi"))
    if (r.find("streamid=16") == std::string::npos) ++talkStarts;
  EXPECT_EQ(talkStarts, 1u);
  EXPECT_EQ(world->camera().talkPackets(), 0);
  EXPECT_EQ(camera->getTalkStatus(), 0);
  EXPECT_EQ(mic.starts(), 0);
}

// ---- stops ----

// A picture delegate stops the video on the loop's own thread, and the video is started again at
// once, on another thread while that stop may still be finishing, or on the loop's own thread
// right after it: each start keeps the ring and the loop it made, and pictures flow until the
// next stop.
TEST_F(LiveMediaIntegration, StopFromTheLoopsOwnThreadAndQuickRestarts) {
  start(0x4D05);
  useFixtureVideo();
  // Shared with the delegate, which may still run at the teardown.
  struct Steps {
    std::atomic<bool> stopOnNextPicture{false}, restartOnLoop{false}, stoppedOnLoop{false};
    std::atomic<int> restartResult{-100};
  };
  auto steps = std::make_shared<Steps>();
  QVMCamera* client = camera.get();  // the fixture's pointer is let go first at the teardown
  receiver->onPicture = [steps, client] {
    if (!steps->stopOnNextPicture.exchange(false)) return;
    client->stopVideo();  // on the video loop's thread
    if (steps->restartOnLoop) steps->restartResult = client->startVideo();
    steps->stoppedOnLoop = true;
  };
  ASSERT_GE(camera->startVideo(), 0);
  for (const bool onLoop : {false, true, false, true}) {
    SCOPED_TRACE(onLoop ? "restarted on the loop's thread" : "restarted on another thread");
    ASSERT_TRUE(until([&] { return receiver->pictureCount() >= 1; }));
    steps->stoppedOnLoop = false;
    steps->restartOnLoop = onLoop;
    steps->stopOnNextPicture = true;
    if (onLoop) {
      ASSERT_TRUE(until([&] { return steps->stoppedOnLoop.load(); }));
      ASSERT_GE(steps->restartResult.load(), 0);
    } else {
      // Restarted as soon as the flag is down, while the loop's thread may still be in its stop.
      ASSERT_TRUE(until([&] { return camera->getVideoStatus() == 0; }));
      ASSERT_GE(camera->startVideo(), 0);
    }
    const size_t seen = receiver->pictureCount();
    ASSERT_TRUE(until([&] { return receiver->pictureCount() >= seen + 10; })) << "no pictures after the restart";
    ASSERT_EQ(camera->getVideoStatus(), 1);
  }
  // Quick stops and starts from the main thread, some mid-decode: one loop per ring at a time.
  camera->stopVideo();
  for (int i = 0; i < 5; ++i) {
    ASSERT_GE(camera->startVideo(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(i * 7));
    camera->stopVideo();
  }
  const size_t seen = receiver->pictureCount();
  ASSERT_GE(camera->startVideo(), 0);
  ASSERT_TRUE(until([&] { return receiver->pictureCount() >= seen + 10; }));
}

TEST_F(LiveMediaIntegration, TeardownWithEveryLoopRunning) {
  testkit::LoopbackSpeaker speaker(8000);
  speaker.install();
  testkit::PcmMicrophone mic(4.0);
  mic.install();
  start(0x4D05);
  useFixtureVideo();
  ASSERT_GE(camera->startVideo(), 0);
  ASSERT_EQ(camera->startAudio(), 0);
  ASSERT_EQ(camera->startTalk(), 0);
  ASSERT_TRUE(until([&] { return receiver->pictureCount() >= 3 && mic.buffers() >= 2; }));
  camera.reset();  // joins the loops, stops the microphone, frees the rings and the player
  EXPECT_EQ(mic.lateCallbacks(), 0);
}


// ---- starts and stops under the camera's lock ----

// A hang cannot be undone (a thread waits for a lock its waiter holds): a call that has not
// returned well within this is reported and the run ends there.
constexpr auto kHang = std::chrono::seconds(10);

// The case under way, for the report of a hang (it comes from another thread than the test's).
std::mutex caseLock;
std::string caseUnderWay;
void setCase(const std::string& name) {
  std::lock_guard<std::mutex> g(caseLock);
  caseUnderWay = name;
}

// The project's hang guard, with the case under way in its report.
void returnsWithin(const std::string& what, const std::function<void()>& call) {
  std::string name;
  {
    std::lock_guard<std::mutex> c(caseLock);
    name = caseUnderWay;
  }
  testkit::returnsWithin(what + " (" + name + ")", call, kHang);
}

// Holds a loop's thread inside a picture call once armed, until let go; the receiver's action
// then runs on that thread, still inside the call.
struct PictureHold {
  void arm(std::function<void()> then) {
    std::lock_guard<std::mutex> g(m);
    armed = true;
    held = go = acted = false;
    action = std::move(then);
  }
  void inPicture() {
    std::function<void()> act;
    {
      std::unique_lock<std::mutex> g(m);
      if (!armed) return;
      armed = false;
      held = true;
      cv.notify_all();
      cv.wait(g, [&] { return go; });
      act = std::move(action);
    }
    if (act) act();
    std::lock_guard<std::mutex> g(m);
    acted = true;
    cv.notify_all();
  }
  void letGo() {
    std::lock_guard<std::mutex> g(m);
    go = true;
    cv.notify_all();
  }
  // Whatever happened, no loop stays held (the teardown waits for every run).
  struct LetGoAtEnd {
    ~LetGoAtEnd() {
      std::lock_guard<std::mutex> g(hold->m);
      hold->armed = false;
      hold->go = true;
      hold->cv.notify_all();
    }
    std::shared_ptr<PictureHold> hold;
  };
  bool waitHeld() {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, kHang, [&] { return held; });
  }
  bool waitActed() {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, kHang, [&] { return acted; });
  }
  std::mutex m;
  std::condition_variable cv;
  bool armed = false, held = false, go = false, acted = false;
  std::function<void()> action;
};

// A start or a stop made with the camera's lock held (by a caller of lock(), or by the SDK
// around a status delegate after a dropped session) returns while the video loop is inside a
// picture call whose receiver goes on to take that lock (reading the DID, or stopping the
// video itself); a receiver that takes nothing is the control. Video said to run then shows.
TEST_F(LiveMediaIntegration, StartsAndStopsUnderTheCamerasLockNeverWaitForAPictureCall) {
  start(0x4D05);
  useFixtureVideo();
  auto hold = std::make_shared<PictureHold>();
  const PictureHold::LetGoAtEnd letGoAtEnd{hold};
  receiver->onPicture = [hold] { hold->inPicture(); };
  QVMCamera* client = camera.get();
  enum class Caller { Locker, StatusDelegate };
  enum class Call { Stop, Start };
  enum class Takes { Did, StopsVideo, Nothing };
  struct Row {
    Caller caller;
    Call call;
    Takes takes;
  };
  std::vector<Row> rows;
  for (Caller c : {Caller::StatusDelegate, Caller::Locker})
    for (Call k : {Call::Stop, Call::Start})
      for (Takes t : {Takes::Nothing, Takes::Did, Takes::StopsVideo}) rows.push_back({c, k, t});
  // What the status delegate does, shared with it (it may still be called at the teardown).
  struct Plan {
    std::atomic<bool> armed{false}, startToo{false}, lost{false}, done{false};
  };
  auto plan = std::make_shared<Plan>();
  receiver->setOnStatus([plan, hold, client](int status) {
    // The SDK's thread, the camera's lock held: the lost session's status, then the new one's.
    if (!plan->armed) return;
    if (status == CONNECT_STATUS_DISCONNECTED && !plan->lost.exchange(true)) {
      if (!plan->startToo) hold->letGo();
      returnsWithin("stopVideo in the status delegate", [&] { client->stopVideo(); });
      if (!plan->startToo) plan->done = true;
    } else if (status == CONNECT_STATUS_ONLINE && plan->lost && plan->startToo && !plan->done) {
      hold->letGo();
      returnsWithin("startVideo in the status delegate", [&] { client->startVideo(); });
      plan->done = true;
    }
  });
  while (!rows.empty()) {
    const Row row = rows.front();
    const std::string name =
        std::string(row.caller == Caller::Locker ? "a caller holding lock()" : "the status delegate") +
        (row.call == Call::Stop ? ", stop" : ", stop then start") +
        (row.takes == Takes::Did          ? ", the receiver reads the DID"
         : row.takes == Takes::StopsVideo ? ", the receiver stops the video"
                                          : ", the receiver takes nothing");
    SCOPED_TRACE(name);
    setCase(name);
    ASSERT_GE(camera->startVideo(), 0);
    ASSERT_TRUE(until([&] { return receiver->pictureCount() >= 1; }));
    hold->arm([client, takes = row.takes] {
      if (takes == Takes::Did) {
        EXPECT_EQ(client->m_sDID(), kDid);
      } else if (takes == Takes::StopsVideo) {
        client->stopVideo();
      }
    });
    ASSERT_TRUE(hold->waitHeld());
    if (row.caller == Caller::Locker) {
      std::lock_guard<std::recursive_mutex> g(camera->lock());
      if (row.call == Call::Stop) {
        hold->letGo();
        returnsWithin("stopVideo under lock()", [&] { camera->stopVideo(); });
      } else {
        returnsWithin("stopVideo under lock()", [&] { camera->stopVideo(); });
        hold->letGo();
        returnsWithin("startVideo under lock()", [&] { camera->startVideo(); });
      }
    } else {
      plan->lost = false;
      plan->done = false;
      plan->startToo = row.call == Call::Start;
      plan->armed = true;
      world->camera().dropSession();
      // The SDK comes back by itself; the client's own reconnects wait on the main queue's
      // virtual time, which stands still here, so no retries are spent on a slow machine.
      until([&] { return plan->done && camera->getCameraStatus() == CONNECT_STATUS_ONLINE; }, 60);
      plan->armed = false;
      ASSERT_TRUE(plan->done) << "the session never came back";
      ASSERT_EQ(camera->getCameraStatus(), CONNECT_STATUS_ONLINE);
    }
    ASSERT_TRUE(hold->waitActed());
    if (camera->getVideoStatus() == 1) {
      const size_t seen = receiver->pictureCount();
      EXPECT_TRUE(until([&] { return receiver->pictureCount() >= seen + 2; }, 10)) << "video runs, no picture";
    }
    camera->stopVideo();
    rows.erase(rows.begin());
  }
}


// Renders the loopback speaker in real time on a thread of its own and counts what it hears:
// samples of sound (the ramp is loud nearly throughout) and the silence at the end.
class HeardSound {
 public:
  explicit HeardSound(testkit::LoopbackSpeaker& speaker) : speaker_(speaker) {
    thread_ = std::thread([this] {
      const auto start = std::chrono::steady_clock::now();
      const int64_t rate = speaker_.sampleRate();
      int64_t rendered = 0;
      while (running_) {
        const int64_t due =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() *
            rate / 1000000;
        if (due > rendered) {
          for (int16_t s : speaker_.render(static_cast<int>(due - rendered))) {
            if (std::abs(s) > 64) ++loud_;
            silent_ = std::abs(s) <= 8 ? silent_ + 1 : 0;
          }
          rendered = due;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~HeardSound() { stop(); }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  size_t loud() const { return loud_.load(); }
  // The last 50 ms heard were silent: nothing queued is left to play.
  bool quiet() const { return silent_.load() >= static_cast<size_t>(speaker_.sampleRate() / 20); }

 private:
  testkit::LoopbackSpeaker& speaker_;
  std::atomic<bool> running_{true};
  std::atomic<size_t> loud_{0}, silent_{0};
  std::thread thread_;
};

// Calls a function over and over on a thread of its own until destroyed.
struct Repeating {
  Repeating(std::function<void()> step, std::chrono::milliseconds every) {
    thread = std::thread([this, step = std::move(step), every] {
      while (going) {
        step();
        std::this_thread::sleep_for(every);
      }
    });
  }
  ~Repeating() { stop(); }
  void stop() {
    going = false;
    if (thread.joinable()) thread.join();
  }
  std::atomic<bool> going{true};
  std::thread thread;
};

// A run still finishing never undoes a later start. The window is made each round: the loop's
// run is held, thread A stops the loop (and waits for the run, unless it holds the camera's
// lock), thread B starts it again meanwhile (waiting too, or leaving the wait to its new run when
// it holds the lock), then the run is let go. The run is held inside a picture call (the video
// loops), or at its own clearing step, where it has found itself still its loop's latest run and
// is about to clear the loop's flag (held once before the loops' lock, once under it after the
// run has looked again: there a start waits for the run, and the flag it sets stays): live audio and both playback loops get there by being
// stopped, live video and talk from a start of the loop alone that finds no ring (the ring comes
// with startVideo, and with the capture), made once the loop was stopped. A start that reported
// success, with no stop after it, leaves its loop running: the status reads 1 and pictures or
// sound come (or the camera hears talk). Memory-card playback is fed as the stream handler gets
// it; the loops play into a loopback speaker rendered in real time.
TEST_F(LiveMediaIntegration, AStopStillFinishingNeverUndoesALaterStart) {
  testkit::LoopbackSpeaker speaker(8000);
  ASSERT_TRUE(speaker.ok());
  speaker.install();
  HeardSound heard(speaker);
  testkit::PcmMicrophone mic;
  mic.install();
  start(0x4D05);
  useFixtureVideo();
  ASSERT_EQ(world->camera().liveAudioCodecByte(), 11);  // G.711 at 8 kHz
  const auto sound = testkit::encodeRampAudio(AV_CODECID_AUDIO_G711A, 16);  // 40 ms a frame
  ASSERT_EQ(sound.frames.size(), 16u);
  using Loop = QVMCamera::MediaLoop;
  // Where the hold takes a run: -1 in a picture call, else at the clearing step of that loop.
  auto holdAt = std::make_shared<std::atomic<int>>(-1);
  using Step = QVMCamera::ClearingStep;
  // Which place of the clearing step holds the run: before the loops' lock, or under it once the
  // run has looked again, where a start can only come in if the lock is not taken there.
  auto holdStep = std::make_shared<std::atomic<Step>>(Step::FoundLatest);
  auto hold = std::make_shared<PictureHold>();
  // Holds a run before the loops' lock on its way to being held under it.
  auto gate = std::make_shared<PictureHold>();
  const PictureHold::LetGoAtEnd letGoAtEnd{hold}, gateGoesAtEnd{gate};
  receiver->onPicture = [hold, holdAt] {
    if (*holdAt < 0) hold->inPicture();
  };
  camera->setRunClearingHook([hold, gate, holdAt, holdStep](Loop loop, Step step) {
    if (*holdAt != static_cast<int>(loop)) return;
    if (step == Step::FoundLatest) gate->inPicture();  // only while armed
    if (step == *holdStep) hold->inPicture();
  });
  struct PlaybackPictures : QVMRemoteRecordPlayImageProtocol {
    bool answers(Method m) const override {
      return m == Method::QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify;
    }
    void QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(const ui::ImagePtr&, int64_t,
                                                                                        int, const std::string&,
                                                                                        QVMCamera*) override {
      ++pictures;
      if (*holdAt < 0) hold->inPicture();
    }
    std::atomic<size_t> pictures{0};
    std::shared_ptr<PictureHold> hold;
    std::shared_ptr<std::atomic<int>> holdAt;
  };
  auto playback = std::make_shared<PlaybackPictures>();
  playback->hold = hold;
  playback->holdAt = holdAt;
  camera->setM_pRemoteRecordPlaybackImageDelegate(playback);
  camera->m_nCurrentPlaybackID = 5;
  // The playback stream, as the SDK's stream thread hands it over: a picture every 10 ms, and
  // with every fourth one the 40 ms of sound of its time.
  uint32_t playbackStamp = 0;
  Repeating playbackFeed(
      [&, jpeg = ui::Image::imageWithColor(ui::Color{0, 0, 1, 1}, {64, 48})->jpegData(0.9)] {
        auto route = [&](uint32_t codec, const char* data, size_t size) {
          ST_StreamHead h;
          std::memset(&h, 0, sizeof h);
          h.nCodecID = codec;
          h.nParameter = codec == AV_CODECID_VIDEO_MJPEG ? 0 : 2;
          h.nLivePlayback = 1;
          h.nPlaybackID = 5;
          h.nTimestamp = playbackStamp;
          h.nStreamDataLen = static_cast<uint32_t>(size);
          std::vector<char> f(sizeof h + size);
          std::memcpy(f.data(), &h, sizeof h);
          std::memcpy(f.data() + sizeof h, data, size);
          std::lock_guard<std::recursive_mutex> g(camera->lock());
          camera->dealWithTheStreamCallbackResult(f.data(), static_cast<uint32_t>(f.size()));
        };
        route(AV_CODECID_VIDEO_MJPEG, reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
        if (playbackStamp % 40 == 0) {
          const auto& f = sound.frames[(playbackStamp / 40) % sound.frames.size()];
          route(AV_CODECID_AUDIO_G711A, f.data(), f.size());
        }
        playbackStamp += 10;
      },
      std::chrono::milliseconds(10));
  // The live sound, 40 ms of it every 40 ms (the camera sends it whether the loop runs or not).
  size_t liveSound = 0;
  Repeating liveFeed(
      [&] { world->camera().sendAudioFrame(11, sound.frames[liveSound++ % sound.frames.size()]); },
      std::chrono::milliseconds(40));

  struct Row {
    const char* name;
    std::function<int()> start, stop, status;
    int started;  // what the start reports when it started the loop
    std::function<size_t()> progress;  // pictures, or samples of sound heard
    size_t enough;
    int holdAt;  // -1 in a picture call, else the loop held at its clearing step
    int rounds;
    std::function<void()> before, after;  // around the row's rounds
    // A start whose run finds nothing to play with and goes straight to its clearing step (made
    // with the loop stopped); none: the stop sends the run there. The loop-only start of live
    // video sets the flag, which thread A's stop then clears; talk's uplink alone leaves it at 0,
    // and there is no thread A.
    std::function<int()> endingRun;
  };
  QVMCamera* c = camera.get();
  auto pictures = [&] { return receiver->pictureCount(); };
  auto playbackPictures = [&] { return playback->pictures.load(); };
  auto loud = [&] { return heard.loud(); };
  auto liveVideo = [c] { return c->getVideoStatus(); };
  auto playbackVideo = [c] { return c->getRemoteSDCardVideoStatus(); };
  const Row rows[] = {
      {"live video, held in a picture call", [c] { return c->startVideo(); }, [c] { return c->stopVideo(); },
       liveVideo, 0, pictures, 2, -1, 8, nullptr, nullptr, nullptr},
      {"playback video, held in a picture call", [c] { return c->startPlayRemoteRecordVideoThread(); },
       [c] { return c->stopPlayRemoteRecordVideoThread(); }, playbackVideo, 1, playbackPictures, 2, -1, 8, nullptr,
       nullptr, nullptr},
      {"live video, held at its clearing step", [c] { return c->startVideo(); }, [c] { return c->stopVideo(); },
       liveVideo, 0, pictures, 2, static_cast<int>(Loop::LiveVideo), 2, nullptr, nullptr,
       // A loop-only start with live video off: no ring.
       [c] { return c->startPlayVideo(); }},
      {"playback video, held at its clearing step", [c] { return c->startPlayRemoteRecordVideoThread(); },
       [c] { return c->stopPlayRemoteRecordVideoThread(); }, playbackVideo, 1, playbackPictures, 2,
       static_cast<int>(Loop::PlaybackVideo), 2, nullptr, nullptr, nullptr},
      {"live audio, held at its clearing step", [c] { return c->startAudio(); }, [c] { return c->stopAudio(); },
       [c] { return c->getAudioStatus(); }, 0, loud, 320, static_cast<int>(Loop::LiveAudio), 2,
       [c] { ASSERT_EQ(c->startVideo(), 0); }, [c] { c->stopVideo(); }, nullptr},
      {"playback audio, held at its clearing step", [c] { return c->startPlayRemoteRecordAuidoThread(); },
       [c] { return c->stopPlayRemoteRecordAudioThread(); }, [c] { return c->getRemoteSDCardAudioStatus(); }, 1,
       loud, 320, static_cast<int>(Loop::PlaybackAudio), 2, [c] { ASSERT_EQ(c->startPlayRemoteRecordVideoThread(), 1); },
       [c] { c->stopPlayRemoteRecordVideoThread(); }, nullptr},
      {"talk, held at its clearing step", [c] { return c->startGatherTheTalkAudioThread(); },
       [c] { return c->stopGatherTheTalkAudioThread(); }, [c] { return c->getTalkStatus(); }, 1,
       [&] { return static_cast<size_t>(world->camera().talkPackets()); }, 2, static_cast<int>(Loop::Talk), 2,
       [&, c] {
         // The camera's acceptance starts the capture (on the main queue).
         ASSERT_EQ(c->startVideo(), 0);
         ASSERT_EQ(c->startTalk(), 0);
         ASSERT_TRUE(until([&] { return c->getTalkStatus() == 1; }));
       },
       [c] {
         c->stopTalk();
         c->stopVideo();
       },
       // The uplink alone with capture off: no ring.
       [c] { return c->startSendingAudio(); }},
  };
  enum class Holder { Nobody, Stopper, Starter };
  for (const Row& row : rows) {
    const bool audio = row.enough > 2;
    if (row.before) row.before();
    const std::vector<Step> steps =
        row.holdAt < 0 ? std::vector<Step>{Step::FoundLatest} : std::vector<Step>{Step::FoundLatest, Step::LookedAgain};
    for (Step step : steps)
    for (Holder holder : {Holder::Nobody, Holder::Stopper, Holder::Starter}) {
      const bool noStop = row.holdAt == static_cast<int>(Loop::Talk);
      if (noStop && holder == Holder::Stopper) continue;
      const bool lookedAgain = step == Step::LookedAgain;
      *holdStep = step;
      for (int round = 0; round < row.rounds; ++round) {
        const std::string name = std::string(row.name) +
                                 (lookedAgain ? " (under the loops' lock, having looked again)" : "") +
                                 (holder == Holder::Nobody    ? ", nobody holds lock()"
                                  : holder == Holder::Stopper ? ", the stopping thread holds lock()"
                                                              : ", the starting thread holds lock()") +
                                 ", round " + std::to_string(round);
        SCOPED_TRACE(name);
        setCase(name);
        auto call = [&](bool locked, const std::function<int()>& f, const char* what, int* result) {
          return std::thread([&, locked, f, what, result] {
            std::unique_lock<std::recursive_mutex> g(camera->lock(), std::defer_lock);
            if (locked) g.lock();
            returnsWithin(what, [&] { *result = f(); });
          });
        };
        int stopped = 0, started = 0;
        std::thread a, b;
        // However the round ends, its threads are let go and joined.
        struct RoundEnd {
          ~RoundEnd() {
            for (PictureHold* h : {gate, hold}) {
              {
                std::lock_guard<std::mutex> g(h->m);
                h->armed = false;
                h->go = true;
              }
              h->cv.notify_all();
            }
            if (a.joinable()) a.join();
            if (b.joinable()) b.join();
          }
          PictureHold* hold;
          PictureHold* gate;
          std::thread& a;
          std::thread& b;
        } roundEnd{hold.get(), gate.get(), a, b};
        if (row.endingRun) {
          if (row.status() == 1) row.stop();
          *holdAt = row.holdAt;
          // Held under the loops' lock, the run would keep the stop from clearing the flag: it
          // waits before the lock while the stop goes through, then goes on to be held there.
          PictureHold& first = lookedAgain && !noStop ? *gate : *hold;
          first.arm(nullptr);
          ASSERT_EQ(row.endingRun(), 1);
          ASSERT_TRUE(first.waitHeld());
          if (!noStop) {
            a = call(holder == Holder::Stopper, row.stop, "the stop", &stopped);
            ASSERT_TRUE(until([&] { return row.status() == 0; }));
          }
          if (&first == gate.get()) {
            hold->arm(nullptr);
            gate->letGo();
            ASSERT_TRUE(hold->waitHeld());
          }
        } else {
          if (row.status() == 0) {
            ASSERT_EQ(row.start(), row.started);
          }
          const size_t before = row.progress();
          ASSERT_TRUE(until([&] { return row.progress() > before; })) << "nothing plays to begin with";
          *holdAt = row.holdAt;
          hold->arm(nullptr);
          if (row.holdAt < 0) {
            ASSERT_TRUE(hold->waitHeld());
          }
          a = call(holder == Holder::Stopper, row.stop, "the stop", &stopped);
          if (row.holdAt >= 0) {
            ASSERT_TRUE(hold->waitHeld());
          }
          ASSERT_TRUE(until([&] { return row.status() == 0; }));
        }
        // What the stopped run queued has played: any sound heard from here on is the new run's.
        if (audio) {
          ASSERT_TRUE(until([&] { return heard.quiet(); }));
        }
        b = call(holder == Holder::Starter, row.start, "the start", &started);
        // The start is under way (the starter holding the lock returns at once) before the run goes;
        // a run held under the loops' lock keeps every start waiting until it is let go.
        if (holder == Holder::Starter && !lookedAgain) b.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hold->letGo();
        if (a.joinable()) a.join();
        if (b.joinable()) b.join();
        *holdAt = -1;
        ASSERT_EQ(started, row.started) << "the start failed";
        const size_t seen = row.progress();
        const bool comes =
            until([&] { return row.progress() >= seen + row.enough || row.status() == 0; }, 10) && row.status() == 1;
        EXPECT_EQ(row.status(), 1) << "the start reported success and nothing stopped the loop since";
        EXPECT_TRUE(comes) << "said to run, but nothing comes";
      }
    }
    row.stop();
    if (row.after) row.after();
  }
  playbackFeed.stop();
  liveFeed.stop();
  camera.reset();  // joins every run and releases the players while the speaker is there
  heard.stop();
}

}  // namespace
