// The camera monitor view: its layout, gestures and indicator on the probe's window, and live
// video from the simulated camera behind the P2P test peers on loopback (real H.264, real
// sessions, the client's real video loop).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera-client/QVMCamera.h"
#include "camera-client/QVMCameraMonitor.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/p2p/engine.h"
#include "platform/foundation/files.h"
#include "platform/foundation/localization.h"
#include "testkit/camera/p2p_camera.h"
#include "testkit/media/h264_fixture.h"
#include "testkit/media/pcm_microphone.h"
#include "testkit/ui/ui_probe.h"
#include "testkit/case_data_root.h"

namespace {

constexpr const char* kDid = "ABC-123456-XYZ";
constexpr int kWidth = 320, kHeight = 240, kFrames = 20;

// Notes every gesture the monitor reports.
class TouchListener : public QVMMontiorTouchProtocol {
 public:
  bool answers(Method) const override { return true; }
  void QVMMontiorTouchProtocolDidGestureOneTap(QVMCameraMonitor*) override { heard.push_back("tap"); }
  void QVMMontiorTouchProtocolDidGestureDoubleTap(QVMCameraMonitor*) override { heard.push_back("double tap"); }
  void QVMMontiorTouchProtocolDidGestureLongPressed(QVMCameraMonitor*) override { heard.push_back("long press"); }
  void QVMMontiorTouchProtocolDidGestureSwiped(int direction, QVMCameraMonitor*) override {
    heard.push_back("swiped " + std::to_string(direction));
  }
  void QVMMontiorTouchProtocolDidGesturePinched(QVMCameraMonitor*, double scale) override {
    heard.push_back("pinched " + std::to_string(static_cast<int>(scale * 10 + 0.5)));
  }
  std::vector<std::string> heard;
};

// Stands for the screen that lent the camera: it keeps the status reports and counts the RGB
// pictures the loop hands out, keeping the last.
class Lender : public QVMCameraProtocol {
 public:
  bool answers(Method m) const override {
    return m == Method::didReceiveCameraStatus || m == Method::didReceiveOneVideoFrameRGB24Notify;
  }
  void didReceiveCameraStatus(const std::string&, int status, const std::string&, QVMCamera*) override {
    lastStatus = status;
  }
  void didReceiveOneVideoFrameRGB24Notify(const uint8_t* data, uint64_t length, int width, int height, uint32_t,
                                          const std::string&, QVMCamera*) override {
    std::lock_guard<std::mutex> g(m);
    last = ui::Image::fromRGB24(std::span<const uint8_t>(data, length), width, height);
    ++pictures;
  }
  ui::ImagePtr lastPicture() {
    std::lock_guard<std::mutex> g(m);
    return last;
  }
  std::mutex m;
  ui::ImagePtr last;
  std::atomic<int> pictures{0};
  std::atomic<int> lastStatus{-1};
};

class Monitor : public ::testing::Test {
 protected:
  // Record names and camera folders go under a data root of the test's own.
  void SetUp() override {
    root = testkit::enterCaseDataRoot("monitor");
  }
  void TearDown() override {
    probe.runUntilIdle();
    testkit::leaveCaseDataRoot(root);
  }

  // A monitor of 320 x 240 at the top of the window with the listener as its delegate.
  std::shared_ptr<QVMCameraMonitor> makeMonitor(const std::shared_ptr<QVMCamera>& camera) {
    auto monitor = QVMCameraMonitor::create(ui::Rect(0, 100, 320, 240));
    monitor->setDelegate(listener);
    monitor->setM_pCameraObj(camera);
    probe.window().addSubview(monitor);
    return monitor;
  }

  std::filesystem::path root;
  testkit::UiProbe probe;
  std::shared_ptr<TouchListener> listener = std::make_shared<TouchListener>();
};

TEST_F(Monitor, LayoutVariantsPlaceThePartsAsTheTableSays) {
  auto monitor = QVMCameraMonitor::create(ui::Rect(0, 0, 200, 150));
  EXPECT_EQ(monitor->m_pBgScrollView->frame(), ui::Rect(1, 1, 198, 148));
  EXPECT_EQ(monitor->m_pImageView->frame(), ui::Rect(1, 1, 198, 148));
  EXPECT_EQ(monitor->m_pImageViewForCover->frame(), ui::Rect(1, 1, 198, 148));
  EXPECT_EQ(monitor->lableCameraName->frame(), ui::Rect(5, 0, 100, 20));
  EXPECT_EQ(monitor->btnStart->center(), (ui::Point{100, 75}));
  EXPECT_EQ(monitor->btnStart->currentBackgroundImage()->name(), "btn_start2");
  EXPECT_EQ(monitor->m_pBgScrollView->maximumZoomScale(), 5);
  EXPECT_EQ(monitor->backgroundColor(), ui::Color::blackColor());
  EXPECT_EQ(monitor->lableCameraName->font().pointSize, 9);
  EXPECT_EQ(monitor->m_pImageViewForCover->superview(), nullptr);  // not shown until asked

  monitor->m_pBgScrollView->setZoomScale(3);
  monitor->setFrame(ui::Rect(0, 0, 300, 100));
  monitor->setNeedsLayout();
  EXPECT_EQ(monitor->m_pBgScrollView->zoomScale(), 1);
  EXPECT_EQ(monitor->m_pBgScrollView->frame(), ui::Rect(1, 1, 298, 98));
  EXPECT_EQ(monitor->lableCameraName->frame(), ui::Rect(5, 4, 100, 20));
  EXPECT_EQ(monitor->btnStart->center(), (ui::Point{150, 50}));
  EXPECT_EQ(monitor->subviews().back(), monitor->btnStart);

  monitor->refreshTheUI();
  EXPECT_EQ(monitor->m_pImageView->frame(), ui::Rect(0, 0, 300, 100));

  auto plain = QVMCameraMonitor::create();
  EXPECT_TRUE(plain->subviews().empty());
  EXPECT_EQ(plain->radius, 60);
  EXPECT_EQ(plain->bubbleRadius, 20);
  plain->initTheUIWithFrame22(ui::Rect(0, 0, 100, 80));
  EXPECT_EQ(plain->m_pBgScrollView->frame(), ui::Rect(0, 0, 100, 80));
  EXPECT_EQ(plain->lableCameraName->frame(), ui::Rect(5, 0, 100, 20));
}

TEST_F(Monitor, StatusCoverBordersAndMenu) {
  auto monitor = makeMonitor(nullptr);
  monitor->updateTheCamearStatus(CONNECT_STATUS_ONLINE);
  EXPECT_TRUE(monitor->btnStart->isHidden());
  monitor->updateTheCamearStatus(CONNECT_STATUS_CONNECTING);
  EXPECT_TRUE(monitor->btnStart->isHidden());
  monitor->updateTheCamearStatus(CONNECT_STATUS_DISCONNECTED);
  EXPECT_FALSE(monitor->btnStart->isHidden());

  monitor->showTheVideoStopedBgImage(true);
  const auto& views = monitor->subviews();
  auto cover = std::find(views.begin(), views.end(), monitor->m_pImageViewForCover);
  ASSERT_NE(cover, views.end());
  EXPECT_EQ(*(cover - 1), monitor->m_pBgScrollView);  // just above the picture
  EXPECT_EQ(monitor->m_pImageViewForCover->image()->name(), "backdev");
  monitor->showTheVideoStopedBgImage(false);
  EXPECT_EQ(monitor->m_pImageViewForCover->superview(), nullptr);

  struct Border {
    void (QVMCameraMonitor::*set)();
    ui::Color color;
    double width;
    bool selected;
  };
  for (const Border& b : {Border{&QVMCameraMonitor::changeBordColorToChoosedColor, ui::Color::colorWithRed(1, 1, 0), 2, true},
                          Border{&QVMCameraMonitor::initTheBordColor, ui::Color::whiteColor(), 0.6, false},
                          Border{&QVMCameraMonitor::clearTheBordColor, ui::Color::clearColor(), 0, false}}) {
    ((*monitor).*b.set)();
    EXPECT_EQ(monitor->layer().borderColor, b.color);
    EXPECT_EQ(monitor->layer().borderWidth, b.width);
    EXPECT_EQ(monitor->isSelected(), b.selected);
  }

  // The menu: five bubbles about the view's middle; a bubble tap closes it and does nothing else.
  monitor->showTheMenu();
  auto* menu = probe.bubbleMenu(monitor.get());
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->bubbles().size(), 5u);
  EXPECT_EQ(menu->centre(), (ui::Point{160, 120}));
  EXPECT_EQ(menu->radius(), 60);
  EXPECT_EQ(menu->bubbles()[0]->frame(), ui::Rect(140, 40, 40, 40));
  EXPECT_TRUE(probe.tapBubble(3, monitor.get()));
  EXPECT_EQ(probe.bubbleMenu(), nullptr);
  EXPECT_TRUE(listener->heard.empty());

  // The start button's tap only flips its flag.
  EXPECT_TRUE(probe.tap(monitor->btnStart.get()));
  EXPECT_TRUE(monitor->startButtonFlag());
  EXPECT_TRUE(listener->heard.empty());
}

TEST_F(Monitor, GesturesAreReportedWhenTheyEnd) {
  auto monitor = makeMonitor(nullptr);
  monitor->updateTheCamearStatus(CONNECT_STATUS_ONLINE);  // the start button out of the way
  ui::View* v = monitor.get();

  // A single tap waits for the double tap to fail; a double tap is never also a single tap.
  ASSERT_TRUE(probe.tap(v));
  EXPECT_TRUE(listener->heard.empty());
  probe.advance(1);
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"tap"}));
  listener->heard.clear();
  ASSERT_TRUE(probe.doubleTap(v));
  probe.advance(1);
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"double tap"}));
  listener->heard.clear();

  // A press shorter than 2 s is no long press; a long one reports once, when the finger lifts.
  ASSERT_TRUE(probe.longPress(v, 1.5));
  probe.advance(1);
  EXPECT_EQ(std::count(listener->heard.begin(), listener->heard.end(), "long press"), 0);
  listener->heard.clear();
  ASSERT_TRUE(probe.longPress(v, 2.5));
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"long press"}));
  listener->heard.clear();

  ASSERT_TRUE(probe.pinch(v, 1.5));
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"pinched 15"}));
  listener->heard.clear();

  // Swipes report 1 up, 2 down, 3 left, 4 right; without a camera nothing moves.
  for (unsigned d : {ui::SwipeGestureRecognizerDirectionUp, ui::SwipeGestureRecognizerDirectionDown,
                     ui::SwipeGestureRecognizerDirectionLeft, ui::SwipeGestureRecognizerDirectionRight})
    ASSERT_TRUE(probe.swipe(v, d));
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"swiped 1", "swiped 2", "swiped 3", "swiped 4"}));

  // A delegate gone hears nothing, and nothing breaks.
  listener.reset();
  ASSERT_TRUE(probe.swipe(v, ui::SwipeGestureRecognizerDirectionUp));
}

TEST_F(Monitor, NameIsTheCameraOrTheNvrChannel) {
  auto camera = QVMCamera::create();
  auto monitor = makeMonitor(camera);
  struct Case {
    int deviceType, channel;
    std::string expected;
  };
  for (const Case& c : {Case{0, 0, "Porch"}, Case{1, 0, fnd::localized("Channel") + "_1"},
                        Case{1, 3, fnd::localized("Channel") + "_4"}}) {
    {
      std::lock_guard<std::recursive_mutex> g(camera->lock());
      camera->m_sDeviceName = "Porch";
      camera->m_nDeviceType = c.deviceType;
      camera->m_nCurrentChannel = c.channel;
    }
    monitor->startVideo();  // no connection: the camera refuses, the name shows anyway
    EXPECT_EQ(monitor->lableCameraName->text(), c.expected);
  }
  EXPECT_EQ(fnd::localized("Channel") + "_1", "Channel_1");  // the key stands when no table is loaded
  monitor->stopVideo();

  auto bare = makeMonitor(nullptr);
  EXPECT_EQ(bare->startVideo(), -1);
  EXPECT_EQ(bare->stopVideo(), -1);
  EXPECT_EQ(bare->startAudio(), -1);
  EXPECT_EQ(bare->startRecord(), -1);
  EXPECT_EQ(bare->up(), -1);
  EXPECT_EQ(bare->GetRecordFileName(), "");
  EXPECT_EQ(bare->indicator(), nullptr);
}

TEST_F(Monitor, IndicatorLeavesAfterTwoSecondsWhenNoPictureComes) {
  auto camera = QVMCamera::create();
  auto monitor = makeMonitor(camera);
  monitor->startVideo();
  auto* indicator = monitor->indicator();
  ASSERT_TRUE(indicator);
  EXPECT_EQ(probe.progressIndicator(monitor.get()), indicator);
  EXPECT_EQ(indicator->labelText(), "");
  EXPECT_EQ(indicator->opacity(), 0.2);
  EXPECT_EQ(indicator->minSize(), (ui::Size{80, 80}));
  EXPECT_FALSE(indicator->isOpaque());
  EXPECT_EQ(indicator->backgroundColor(), ui::Color::clearColor());
  EXPECT_EQ(camera->m_pImageDelegate(), monitor->intake());

  probe.advance(1.9);
  EXPECT_TRUE(monitor->indicator());
  // A second start within the 2 s starts the 2 s again: the older hide does not cut it short.
  monitor->startVideo();
  probe.advance(1.9);
  EXPECT_TRUE(monitor->indicator());
  probe.advance(0.1);
  EXPECT_EQ(monitor->indicator(), nullptr);
  probe.advance(ui::ProgressIndicatorView::kAnimationDuration);
  EXPECT_TRUE(probe.findAll<ui::ProgressIndicatorView>(monitor.get()).empty());

  monitor->showTheHUD();
  EXPECT_EQ(monitor->indicator()->labelText(), fnd::localized("loading..."));
  monitor->hideTheHUD();
  EXPECT_EQ(monitor->indicator(), nullptr);
}

TEST_F(Monitor, IntakeShowsWholePicturesOnly) {
  auto camera = QVMCamera::create();
  auto monitor = makeMonitor(camera);
  monitor->startVideo();
  auto intake = monitor->intake();
  const std::vector<uint8_t> rgb(4 * 2 * 3, 200);
  struct Damaged {
    const char* what;
    const uint8_t* data;
    uint64_t length;
    int width, height;
  };
  for (const Damaged& d : {Damaged{"no bytes", nullptr, 24, 4, 2}, Damaged{"truncated", rgb.data(), 23, 4, 2},
                           Damaged{"zero width", rgb.data(), 24, 0, 2}, Damaged{"negative height", rgb.data(), 24, 4, -2},
                           Damaged{"sizes past the buffer", rgb.data(), 24, 4000, 2000}}) {
    intake->QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(d.data, d.length, d.width, d.height, 0, kDid,
                                                                camera.get());
    probe.runUntilIdle();
    EXPECT_FALSE(monitor->bPlaying()) << d.what;
    EXPECT_EQ(monitor->m_pImageView->image(), nullptr) << d.what;
    EXPECT_TRUE(monitor->indicator()) << d.what;
  }
  // A JPEG camera's picture comes whole: the first one ends the indicator and shows.
  intake->QVMImageProtocol_didReceiveMJPEGImageNotify(nullptr, 0, kDid, camera.get());
  probe.runUntilIdle();
  EXPECT_EQ(monitor->m_pImageView->image(), nullptr);
  auto picture = ui::Image::imageWithColor(ui::Color::redColor(), {8, 6});
  intake->QVMImageProtocol_didReceiveMJPEGImageNotify(picture, 0, kDid, camera.get());
  probe.runUntilIdle();
  EXPECT_TRUE(monitor->bPlaying());
  EXPECT_EQ(monitor->indicator(), nullptr);
  EXPECT_EQ(monitor->m_pImageView->image(), picture);
  // An RGB24 frame of exactly its size is a picture.
  intake->QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(rgb.data(), rgb.size(), 4, 2, 0, kDid, camera.get());
  probe.runUntilIdle();
  EXPECT_EQ(monitor->m_pImageView->image()->size(), (ui::Size{4, 2}));
  EXPECT_EQ(monitor->m_pImageView->image()->pixelAt(3, 1), (ui::Pixel{200, 200, 200, 255}));
  monitor->stopVideo();
}

TEST_F(Monitor, RecordNamesUseTheDidAndTheLocalTime) {
  auto camera = QVMCamera::create();
  camera->setM_sDID(kDid);
  auto monitor = makeMonitor(camera);
  const std::string name = monitor->GetRecordFileName();
  // "ABC-123456-XYZ_yyyy-MM-dd_HH:mm:ss.rec"
  ASSERT_EQ(name.size(), std::string(kDid).size() + 1 + 19 + 4) << name;
  EXPECT_EQ(name.substr(0, std::string(kDid).size() + 1), std::string(kDid) + "_");
  EXPECT_EQ(name[std::string(kDid).size() + 11], '_');
  EXPECT_EQ(name.substr(name.size() - 4), ".rec");
  const auto folder = fnd::documentsDirectory() / kDid;
  EXPECT_EQ(monitor->GetRecordPath("a.rec"), (folder / "a.rec").string());
  EXPECT_EQ(std::filesystem::path(monitor->getThePath()).parent_path(), folder);
  camera->setM_sDID("../x");  // names no folder
  EXPECT_EQ(monitor->GetRecordPath("a.rec"), "");
}

// ---- live video ---------------------------------------------------------------------------------

class MonitorIntegration : public Monitor {
 protected:
  void SetUp() override {
    Monitor::SetUp();
    sep2p::setClock(std::make_shared<sep2p::ScaledClock>(10));
    sep2p::setTransport(nullptr);  // the P2P library
  }
  void TearDown() override {
    monitor.reset();
    camera.reset();
    probe.runUntilIdle();
    QVMCamera::deInitializeSDK();
    world.reset();
    pppp::globalEngine().setOptions(pppp::EngineOptions{});
    sep2p::setClock(nullptr);
    QVMCamera::useInitString("");
    Monitor::TearDown();
  }

  // The camera online as user/password, its accounts known, streaming the H.264 fixture; the
  // lender in the camera's delegate role and a monitor showing it.
  void connect(const std::string& user = "admin", const std::string& password = "secret") {
    testkit::SimCameraConfig cfg;
    cfg.did = kDid;
    cfg.framePeriodMs = 20;
    world = std::make_unique<testkit::P2PSimCamera>(pppp::realClock(), cfg);
    world->useForLanSearch();
    world->camera().setSyntheticAudio(false);
    se_media_test::H264StreamOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.frames = kFrames;
    o.keyInterval = 10;
    std::vector<testkit::SimCamera::MediaFrame> frames;
    for (auto& u : se_media_test::encodeH264(o)) frames.push_back({std::vector<char>(u.data.begin(), u.data.end()), u.key});
    world->camera().setVideoFrames(std::move(frames));
    QVMCamera::useInitString(world->initString());
    QVMCamera::initSDK();
    camera = QVMCamera::create();
    camera->setDelegate(lender);
    camera->setM_sDID(kDid);
    camera->setM_sUsername(user);
    camera->setM_sPassword(password);
    ASSERT_EQ(camera->connect(), 0);
    ASSERT_TRUE(probe.runUntil([&] { return camera->getCameraStatus() == CONNECT_STATUS_ONLINE; }, kPatience));
    ASSERT_TRUE(probe.runUntil(
        [&] {
          std::lock_guard<std::recursive_mutex> g(camera->lock());
          return !camera->m_strAdmin.empty();
        },
        kPatience));
    monitor = makeMonitor(camera);
    monitor->updateTheCamearStatus(CONNECT_STATUS_ONLINE);
  }
  bool firstPictureShown() {
    return probe.runUntil([&] { return monitor->bPlaying() && monitor->m_pImageView->image(); }, kPatience);
  }
  // The decoder_control commands the camera received, after a request that follows them.
  std::vector<std::string> moves() {
    const size_t before = world->camera().requestsNamed("get_camera_params.cgi").size();
    camera->getCameraParams();
    EXPECT_TRUE(world->camera().waitRequest("get_camera_params.cgi", before + 1));
    std::vector<std::string> out;
    for (const auto& r : world->camera().requestsNamed("decoder_control.cgi")) {
      auto at = r.find("command=");
      out.push_back(r.substr(at + 8, r.find('&', at) - at - 8));
    }
    return out;
  }

  static constexpr std::chrono::milliseconds kPatience{30000};
  std::unique_ptr<testkit::P2PSimCamera> world;
  std::shared_ptr<Lender> lender = std::make_shared<Lender>();
  std::shared_ptr<QVMCamera> camera;
  std::shared_ptr<QVMCameraMonitor> monitor;
};

TEST_F(MonitorIntegration, SwipesTurnTheCameraTheOtherWayForItsAdministrator) {
  connect();
  ASSERT_TRUE(camera->IsAdmin());
  // Before the first frame a single step is refused, and a swipe only reports.
  EXPECT_EQ(monitor->up(), -1);
  EXPECT_EQ(monitor->goLeftRight(), -1);
  ASSERT_TRUE(probe.swipe(monitor.get(), ui::SwipeGestureRecognizerDirectionUp));
  EXPECT_TRUE(moves().empty());

  EXPECT_EQ(monitor->startVideo(), 0);
  ASSERT_TRUE(firstPictureShown());
  // The indicator went with the first frame, well before its 2 s.
  EXPECT_EQ(monitor->indicator(), nullptr);
  EXPECT_EQ(monitor->m_pImageView->image()->size(), (ui::Size{kWidth, kHeight}));
  listener->heard.clear();
  for (unsigned d : {ui::SwipeGestureRecognizerDirectionUp, ui::SwipeGestureRecognizerDirectionDown,
                     ui::SwipeGestureRecognizerDirectionLeft, ui::SwipeGestureRecognizerDirectionRight})
    ASSERT_TRUE(probe.swipe(monitor.get(), d));
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"swiped 1", "swiped 2", "swiped 3", "swiped 4"}));
  // Up sends down (2), down sends up (0), left sends right (6), right sends left (4).
  EXPECT_EQ(moves(), (std::vector<std::string>{"2", "0", "6", "4"}));
}

TEST_F(MonitorIntegration, AVisitorsSwipeOnlyReports) {
  connect("guest", "guestpw");
  ASSERT_FALSE(camera->IsAdmin());
  EXPECT_EQ(monitor->startVideo(), 0);
  ASSERT_TRUE(firstPictureShown());
  ASSERT_TRUE(probe.swipe(monitor.get(), ui::SwipeGestureRecognizerDirectionUp));
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"swiped 1"}));
  EXPECT_TRUE(moves().empty());
  // The single steps themselves are the owner's to call.
  EXPECT_EQ(monitor->down(), 0);
  EXPECT_EQ(moves(), (std::vector<std::string>{"2"}));
}

TEST_F(MonitorIntegration, StopVideoLetsGoOfTheCamerasPicturesAndStreams) {
  testkit::PcmMicrophone mic(4.0);
  mic.install();
  connect();
  ASSERT_EQ(monitor->startVideo(), 0);
  ASSERT_TRUE(firstPictureShown());
  ASSERT_EQ(monitor->startTalk(), 0);
  EXPECT_EQ(monitor->startRecord(), 0);
  EXPECT_TRUE(camera->isLocalRecording());
  EXPECT_EQ(monitor->stopRecord(), 0);
  EXPECT_FALSE(camera->isLocalRecording());
  EXPECT_EQ(monitor->stopVideo(), 0);
  EXPECT_EQ(camera->getVideoStatus(), 0);
  EXPECT_EQ(camera->m_pImageDelegate(), nullptr);
  EXPECT_EQ(camera->getTalkStatus(), 0);  // the microphone goes with the picture
  EXPECT_FALSE(monitor->bPlaying());
  EXPECT_EQ(monitor->up(), -1);
  EXPECT_EQ(camera->delegate(), lender);
}

TEST_F(MonitorIntegration, ReleasedBeforeTwoSecondsItStopsItsVideoAndLeavesTheLendersDelegate) {
  connect();
  ASSERT_EQ(monitor->startVideo(), 0);
  ASSERT_TRUE(probe.runUntil([&] { return lender->pictures.load() > 0; }, kPatience));
  std::weak_ptr<QVMCameraMonitor> weak = monitor;
  monitor->removeFromSuperview();
  monitor.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(camera->getVideoStatus(), 0);
  EXPECT_EQ(camera->m_pImageDelegate(), nullptr);
  EXPECT_EQ(camera->delegate(), lender);  // the lender still hears the camera
  probe.advance(3);                       // the 2-second hide finds no view
  probe.runUntilIdle();

  // A monitor released after another receiver took the pictures leaves them running.
  monitor = makeMonitor(camera);
  ASSERT_EQ(monitor->startVideo(), 0);
  auto other = std::make_shared<QVMImageProtocol>();
  camera->setM_pImageDelegate(other);
  monitor->removeFromSuperview();
  monitor.reset();
  EXPECT_EQ(camera->m_pImageDelegate(), other);
  EXPECT_EQ(camera->getVideoStatus(), 1);
  camera->stopVideo();
}

TEST_F(MonitorIntegration, AStalledMainQueueHoldsOnePicture) {
  connect();
  ASSERT_EQ(monitor->startVideo(), 0);
  ASSERT_TRUE(firstPictureShown());
  probe.runUntilIdle();
  // The main queue stands still while the loop hands out pictures.
  const int before = lender->pictures.load();
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (lender->pictures.load() < before + 15 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(lender->pictures.load(), before + 15);
  camera->stopVideo();  // joins the loop: no picture comes after this
  // One hand-over waits, whatever the number of pictures.
  EXPECT_EQ(fnd::MainQueue::main().pendingTasks(), 1u);
  probe.runUntilIdle();
  // ... and it shows the newest picture.
  auto shown = monitor->m_pImageView->image();
  auto last = lender->lastPicture();
  ASSERT_TRUE(shown && last);
  EXPECT_EQ(shown->rgba(), last->rgba());
}

}  // namespace
