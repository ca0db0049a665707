// Resident memory of the home screen's camera preview over many cycles, as a phone left on the
// home screen lives: the cloud link drops and the user signs in again (a new home screen with a
// new camera client each time), or the camera's connection drops and the client reconnects. Each
// cycle previews a simulated camera over the real P2P library on loopback (1080p H.264, decoded and
// shown) while the host pushes state reports. Memory freed by the short-lived threads of each
// connection and each loop must go back where the next ones find it: VmRSS after the 50th cycle
// stays within 20 MiB of after the 5th.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "camera-client/camera_screen_input.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/p2p/engine.h"
#include "home/tests/home_screen_fixture.h"
#include "testkit/camera/p2p_camera.h"
#include "testkit/case_data_root.h"
#include "testkit/media/h264_fixture.h"
#include "testkit/p2p/p2p_server.h"
#include "testkit/resident_memory.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HOME_MEMORY_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HOME_MEMORY_UNDER_SANITIZER 1
#endif
#endif

using fnd::Value;
using namespace hometest;

namespace {

constexpr const char* kLiving = "VIEW-000001-ABCDE";  // room 1
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kCycles = 50;
constexpr int kPicturesPerCycle = 25;
constexpr long long kAllowedGrowth = 20ll << 20;

using testkit::residentBytes;

// Stands between the client and the home screen's picture path: counts the pictures the live loop
// decoded and hands each on to the screen, which shows it.
class CountedPictures : public QVMImageProtocol {
 public:
  explicit CountedPictures(std::weak_ptr<DetailViewController> screen) : screen_(std::move(screen)) {}
  bool answers(QVMImageProtocol::Method m) const override {
    return m == QVMImageProtocol::Method::QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify;
  }
  void QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length, int width, int height,
                                                           uint32_t timestamp, const std::string& did,
                                                           QVMCamera* camera) override {
    ++count;
    if (auto screen = screen_.lock())
      screen->QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(data, length, width, height, timestamp, did, camera);
  }
  std::atomic<int> count{0};

 private:
  std::weak_ptr<DetailViewController> screen_;
};

class HomePreviewMemorySlow : public HomeScreenBase {
 protected:
  void SetUp() override {
#ifdef HOME_MEMORY_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory on purpose";
#endif
    ui::Storyboard::resetRegistry();
    registerHomeScreens();
    media::resetSystemSoundPlays();
    SingelSocket::useServer({"127.0.0.1", host.port(), nullptr});
    signIn = std::make_shared<SignInStandIn>();
    probe.setRoot(std::make_shared<ui::SlideNavigationController>(signIn));

    root = testkit::enterCaseDataRoot("home-preview-memory");
    sep2p::setClock(std::make_shared<sep2p::ScaledClock>(10));
    sep2p::setTransport(nullptr);  // the P2P library
    server = std::make_unique<testkit::P2PServer>(pppp::realClock());
    testkit::SimCameraConfig cfg;
    cfg.did = kLiving;
    cfg.password = "admin1";
    cfg.framePeriodMs = 20;
    living = std::make_unique<testkit::P2PSimCamera>(pppp::realClock(), cfg, *server);
    se_media_test::H264StreamOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.frames = 10;
    options.keyInterval = 10;
    std::vector<testkit::SimCamera::MediaFrame> frames;
    for (auto& unit : se_media_test::encodeH264(options))
      frames.push_back({std::vector<char>(unit.data.begin(), unit.data.end()), unit.key});
    ASSERT_EQ(frames.size(), 10u);
    living->camera().setVideoFrames(std::move(frames));
    living->camera().setSyntheticAudio(false);
    pppp::EngineOptions o = pppp::globalEngine().options();
    o.clock = pppp::realClock();
    o.lanTargetsSet = true;
    o.lanTargets = {living->device().endpoint()};
    pppp::globalEngine().setOptions(o);
    QVMCamera::useInitString(living->initString());
    QVMCamera::initSDK();
    sdkUp = true;
  }
  void TearDown() override {
    if (sdkUp) {
      probe.setRoot(std::make_shared<ui::ViewController>());
      pictures.reset();
      home.reset();
      probe.advance(2);
      QVMCamera::deInitializeSDK();
      living.reset();
      server.reset();
      pppp::globalEngine().setOptions(pppp::EngineOptions{});
      sep2p::setClock(nullptr);
      QVMCamera::useInitString("");
      testkit::leaveCaseDataRoot(root);
    }
    HomeScreenBase::TearDown();
  }

  bool until(const std::function<bool()>& done, int seconds = 30) {
    return fnd::MainQueue::main().runUntil(done, std::chrono::seconds(seconds));
  }
  bool online() { return home->m_pCamera()->getCameraStatus() == CONNECT_STATUS_ONLINE; }

  // Puts the picture counter between the home screen's client and the screen.
  void countPictures() {
    pictures = std::make_shared<CountedPictures>(home);
    home->m_pCamera()->setM_pImageDelegate(pictures);
  }

  // The live preview runs until the loop has decoded kPicturesPerCycle more pictures and the screen
  // shows one, while the host reports a light's state every 100 ms; the last report reaches the
  // store.
  void previewWithStatePushes(const std::string& what) {
    const int seen = pictures->count;
    int64_t state = 0;
    auto& store = MsgManager::sharedInstance();
    auto lightState = [&]() -> int64_t {
      for (const auto& d : store.deviceArray)
        if (d && fnd::asInt64(d->device_id()) == 101) return fnd::asInt64(d->device_state());
      return -1;
    };
    for (int i = 0; i < 600 && pictures->count < seen + kPicturesPerCycle; ++i) {
      state = ++pushes % 2;
      host.push(Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", 1}, {"Mac", ""},
                      {"MsgData", Value{{"device_id", 101}, {"device_state", state}}}});
      fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    ASSERT_GE(pictures->count, seen + kPicturesPerCycle) << "too few pictures " << what;
    ASSERT_TRUE(until([&] {
      auto image = home->headImageView()->image();
      return image && image->width() == kWidth && lightState() == state;
    })) << "no picture or no state report shown " << what;
  }

  // Grows the text of the figures a failure shows.
  void note(int cycle, long long resident) {
    if (cycle == 1 || cycle % 5 == 0) figures << " " << cycle << ":" << (resident >> 20);
  }

  std::filesystem::path root;
  std::unique_ptr<testkit::P2PServer> server;
  std::unique_ptr<testkit::P2PSimCamera> living;
  std::shared_ptr<CountedPictures> pictures;
  bool sdkUp = false;
  int pushes = 0;
  std::ostringstream figures;
};

TEST_F(HomePreviewMemorySlow, SignInPreviewAndLinkDropFiftyTimesLeaveResidentMemoryFlat) {
  long long afterFifth = 0, afterLast = 0;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    const std::string what = "in cycle " + std::to_string(cycle);
    signIn->signedIn = false;
    openHome();
    ASSERT_TRUE(home->m_pCamera()) << what;
    countPictures();
    fnd::NotificationCenter::defaultCenter().post(kChangeNotification, nullptr, Value{{kChangeRightKey, 1}});
    ASSERT_TRUE(until([&] { return online(); })) << what;
    previewWithStatePushes(what);

    // The link drops: back to sign-in; the screen and its client go with their threads.
    std::weak_ptr<DetailViewController> old = home;
    host.dropLinks();
    ASSERT_TRUE(until([&] { return probe.stackDepth() == 1u; })) << what;
    probe.advance(1);
    home.reset();
    probe.advance(1);
    ASSERT_TRUE(until([&] { return old.expired(); })) << what;
    probe.advance(5);  // the link reconnects by itself

    const long long resident = residentBytes();
    note(cycle, resident);
    if (cycle == 5) afterFifth = resident;
    if (cycle == kCycles) afterLast = resident;
  }
  ASSERT_GT(afterFifth, 0) << "VmRSS cannot be read here";
  EXPECT_LT(afterLast - afterFifth, kAllowedGrowth) << "VmRSS MiB by cycle:" << figures.str();
  std::printf("VmRSS MiB by cycle:%s\n", figures.str().c_str());
}

TEST_F(HomePreviewMemorySlow, FiftyCameraConnectionDropsLeaveResidentMemoryFlat) {
  openHome();
  countPictures();
  fnd::NotificationCenter::defaultCenter().post(kChangeNotification, nullptr, Value{{kChangeRightKey, 1}});
  ASSERT_TRUE(until([&] { return online(); }));
  long long afterFifth = 0, afterLast = 0;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    const std::string what = "in cycle " + std::to_string(cycle);
    previewWithStatePushes(what);
    // The camera's connection drops; the client connects again and the preview starts again.
    const int sessions = living->camera().sessions();
    living->camera().dropSession();
    ASSERT_TRUE(until([&] { return !online(); })) << what;
    for (int i = 0; i < 60 && !(online() && living->camera().sessions() > sessions); ++i) {
      probe.advance(1);
      until([&] { return online() && living->camera().sessions() > sessions; }, 1);
    }
    ASSERT_TRUE(online()) << "no reconnect " << what;

    const long long resident = residentBytes();
    note(cycle, resident);
    if (cycle == 5) afterFifth = resident;
    if (cycle == kCycles) afterLast = resident;
  }
  ASSERT_GT(afterFifth, 0) << "VmRSS cannot be read here";
  EXPECT_LT(afterLast - afterFifth, kAllowedGrowth) << "VmRSS MiB by cycle:" << figures.str();
  std::printf("VmRSS MiB by cycle:%s\n", figures.str().c_str());
}

}  // namespace
