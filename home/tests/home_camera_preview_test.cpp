// The home screen's camera preview against the fixture's two cameras, simulated behind a P2P
// server over the real P2P library on loopback and streaming real H.264: choosing a room or a
// camera row, the status texts, the camera buttons, swipes that pan and tilt, full screen, what
// appearing, disappearing, the background and a new sign-in do to the picture, and the picture
// coming back when a room is chosen again after its camera's marker was tapped.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "camera-client/camera_screen_input.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/p2p/engine.h"
#include "home/tests/home_screen_fixture.h"
#include "platform/foundation/files.h"
#include "testkit/camera/p2p_camera.h"
#include "testkit/media/h264_fixture.h"
#include "testkit/p2p/p2p_server.h"
#include "testkit/case_data_root.h"
#include "testkit/returns_within.h"

using fnd::Value;
using namespace hometest;

namespace {

constexpr const char* kLiving = "VIEW-000001-ABCDE";   // room 1
constexpr const char* kBedroom = "VIEW-000002-FGHIJ";  // room 2
constexpr int kWidth = 176, kHeight = 144;

// The camera screen as the home screen opens it: it keeps the client it is handed and takes its
// reports while it shows.
class MonVideoStandIn : public ui::ViewController, public CameraScreenInput, public QVMCameraProtocol {
 public:
  std::shared_ptr<QVMCamera> camera;
  void setM_pCamera(std::shared_ptr<QVMCamera> c) override { camera = std::move(c); }
  void viewWillAppear(bool animated) override {
    ui::ViewController::viewWillAppear(animated);
    if (camera) camera->setDelegate(std::static_pointer_cast<QVMCameraProtocol>(self<MonVideoStandIn>()));
  }
};

class HomePreviewIntegration : public HomeScreenBase {
 protected:
  void SetUp() override {
    // As the application runs: the home screen under the slide menus' navigation controller.
    ui::Storyboard::resetRegistry();
    registerHomeScreens();
    ui::Storyboard::registerViewController(ui::kMainStoryboardName, "MonVideoViewController",
                                           [] { return std::make_shared<MonVideoStandIn>(); });
    media::resetSystemSoundPlays();
    SingelSocket::useServer({"127.0.0.1", host.port(), nullptr});
    signIn = std::make_shared<SignInStandIn>();
    probe.setRoot(std::make_shared<ui::SlideNavigationController>(signIn));

    root = testkit::enterCaseDataRoot("home-preview");
    sep2p::setClock(std::make_shared<sep2p::ScaledClock>(10));
    sep2p::setTransport(nullptr);  // the P2P library
    server = std::make_unique<testkit::P2PServer>(pppp::realClock());
    living = addCamera(kLiving, "admin1");
    bedroom = addCamera(kBedroom, "admin2");
    pppp::EngineOptions o = pppp::globalEngine().options();
    o.clock = pppp::realClock();
    o.lanTargetsSet = true;
    o.lanTargets = {living->device().endpoint(), bedroom->device().endpoint()};
    pppp::globalEngine().setOptions(o);
    QVMCamera::useInitString(living->initString());
    QVMCamera::initSDK();
  }
  void TearDown() override {
    // The screens and their camera client go first, while the camera library still runs.
    probe.setRoot(std::make_shared<ui::ViewController>());
    home.reset();
    probe.advance(2);
    ui::Device::currentDevice().setOrientation(ui::DeviceOrientationPortrait);
    QVMCamera::deInitializeSDK();
    living.reset();
    bedroom.reset();
    server.reset();
    pppp::globalEngine().setOptions(pppp::EngineOptions{});
    sep2p::setClock(nullptr);
    QVMCamera::useInitString("");
    HomeScreenBase::TearDown();
    testkit::leaveCaseDataRoot(root);
  }

  std::unique_ptr<testkit::P2PSimCamera> addCamera(const char* did, const char* password,
                                                   uint16_t productType = 0x4D05) {
    testkit::SimCameraConfig cfg;
    cfg.did = did;
    cfg.password = password;
    cfg.productType = productType;
    cfg.framePeriodMs = 20;
    auto camera = std::make_unique<testkit::P2PSimCamera>(pppp::realClock(), cfg, *server);
    se_media_test::H264StreamOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.frames = 10;
    std::vector<testkit::SimCamera::MediaFrame> frames;
    for (auto& unit : se_media_test::encodeH264(options)) {
      frames.push_back({std::vector<char>(unit.data.begin(), unit.data.end()), unit.key});
    }
    EXPECT_EQ(frames.size(), 10u);
    camera->camera().setVideoFrames(std::move(frames));
    camera->camera().setSyntheticAudio(false);
    return camera;
  }

  bool until(const std::function<bool()>& done) {
    return fnd::MainQueue::main().runUntil(done, std::chrono::seconds(30));
  }
  ui::View* button(long tag) { return home->view()->viewWithTag(tag); }
  bool cameraButtonsShown() {
    return !button(700)->isHidden() && !button(701)->isHidden() && !button(702)->isHidden() &&
           home->photoGetBtn()->isHidden();
  }
  bool showsPicture() {
    auto image = home->headImageView()->image();
    return image && image->width() == kWidth && image->height() == kHeight;
  }
  bool showsHeadImage() {
    auto image = home->headImageView()->image();
    return image && image->name() == "img";
  }
  // Chooses the room and waits until its camera is online with its picture shown.
  void watchRoom(int room) {
    choose(kChangeRightKey, room);
    ASSERT_TRUE(until([&] {
      return home->m_pCamera()->getCameraStatus() == CONNECT_STATUS_ONLINE && cameraButtonsShown() && showsPicture();
    }));
  }
  std::vector<std::string> ptzCommands(testkit::P2PSimCamera& camera) {
    std::vector<std::string> out;
    for (auto& r : camera.camera().requestsNamed("decoder_control.cgi")) {
      auto at = r.find("command=") + 8;
      out.push_back(r.substr(at, r.find('&', at) - at));
    }
    return out;
  }
  // The camera was asked for its sound: the start of a new picture asks for picture and sound,
  // while a video loop left running from the camera watched before only asks again for the
  // picture when the next camera comes online.
  bool askedForItsSound(testkit::P2PSimCamera& camera) {
    for (const auto& r : camera.camera().requestsNamed("audiostream.cgi")) {
      if (r.find("streamid=1&") != std::string::npos) return true;
    }
    return false;
  }
  LightTableViewCell* cameraRow(const char* did) { return cellAt<LightTableViewCell>(rowOf("did", did)); }
  std::vector<ui::GestureRecognizer*> menuRecognizers() {
    std::vector<ui::GestureRecognizer*> out;
    for (auto& g : probe.navigation()->view()->gestureRecognizers()) out.push_back(g.get());
    return out;
  }
  bool menuGesturesEnabled() {
    for (auto* g : menuRecognizers()) {
      if (!g->isEnabled()) return false;
    }
    return true;
  }

  std::filesystem::path root;
  std::unique_ptr<testkit::P2PServer> server;
  std::unique_ptr<testkit::P2PSimCamera> living, bedroom;
};

TEST_F(HomePreviewIntegration, ARoomsCameraConnectsShowsItsButtonsAndDecodedPictures) {
  openHome();  // a super user
  ASSERT_TRUE(home->m_pCamera());
  const QVMCamera* client = home->m_pCamera().get();
  for (long tag : {700, 701, 702, 703}) EXPECT_TRUE(button(tag)->isHidden()) << tag;
  EXPECT_FALSE(home->photoGetBtn()->isHidden());
  EXPECT_TRUE(showsHeadImage());

  choose(kChangeRightKey, 1);
  EXPECT_EQ(home->m_pCamera()->m_sDID(), kLiving);
  EXPECT_EQ(home->flag(), 1);
  EXPECT_FALSE(home->stateLabel()->isHidden());
  EXPECT_EQ(home->stateLabel()->text(), "connectting_video");
  ASSERT_TRUE(until([&] { return cameraButtonsShown() && showsPicture(); }));
  EXPECT_FALSE(button(703)->isHidden());  // a super user's
  EXPECT_EQ(home->stateLabel()->text(), "open_video");
  probe.advance(3);
  EXPECT_TRUE(home->stateLabel()->isHidden());

  // The camera list marks the watched camera.
  choose(kChangeLeftKey, 0);
  EXPECT_FALSE(cameraRow(kLiving)->cameraMarker()->isHidden());
  EXPECT_TRUE(cameraRow(kBedroom)->cameraMarker()->isHidden());

  // A room without a camera leaves the picture running; another room's camera takes over, and
  // streams: the first camera's video was stopped before its connection ended.
  choose(kChangeRightKey, 3);
  EXPECT_EQ(home->m_pCamera()->m_sDID(), kLiving);
  watchRoom(2);
  EXPECT_EQ(home->m_pCamera().get(), client);  // re-targeted, never replaced
  // The first camera's video was stopped before the switch, so the second starts afresh.
  EXPECT_TRUE(until([&] { return askedForItsSound(*bedroom); }));
  // The old camera's last picture stays up until the new one's first: wait for the new stream.
  EXPECT_TRUE(until([&] { return bedroom->camera().videoFramesSent() > 0; }));
  EXPECT_TRUE(cameraRow(kLiving)->cameraMarker()->isHidden());
  EXPECT_FALSE(cameraRow(kBedroom)->cameraMarker()->isHidden());
}

TEST_F(HomePreviewIntegration, CameraRowsConnectAndTheirControlDisconnects) {
  openHome();
  choose(kChangeLeftKey, 0);
  ASSERT_TRUE(probe.tapRow(home->listTableView(), ui::IndexPath::indexPathForRow(rowOf("did", kBedroom), 0)));
  EXPECT_EQ(home->stateLabel()->text(), "connectting_video");
  ASSERT_TRUE(until([&] { return cameraButtonsShown() && showsPicture(); }));
  EXPECT_FALSE(cameraRow(kBedroom)->cameraMarker()->isHidden());
  const int sessions = bedroom->camera().sessions();

  // The watched camera's row again: as choosing its room, nothing changes.
  ASSERT_TRUE(probe.tapRow(home->listTableView(), ui::IndexPath::indexPathForRow(rowOf("did", kBedroom), 0)));
  probe.advance(0.5);
  EXPECT_EQ(home->flag(), 1);
  EXPECT_FALSE(cameraRow(kBedroom)->cameraMarker()->isHidden());
  EXPECT_EQ(bedroom->camera().sessions(), sessions);
  EXPECT_EQ(home->m_pCamera()->getCameraStatus(), CONNECT_STATUS_ONLINE);

  // The marker disconnects: the head image again, buttons hidden, no marker, and a late frame
  // is covered a second later.
  ASSERT_TRUE(probe.tap(cameraRow(kBedroom)->cameraMarker()));
  EXPECT_EQ(home->flag(), 0);
  EXPECT_TRUE(showsHeadImage());
  EXPECT_TRUE(button(700)->isHidden());
  EXPECT_FALSE(home->photoGetBtn()->isHidden());
  EXPECT_TRUE(cameraRow(kBedroom)->cameraMarker()->isHidden());
  probe.advance(1);
  EXPECT_TRUE(showsHeadImage());

  // Tapping it again connects it again.
  ASSERT_TRUE(probe.tapRow(home->listTableView(), ui::IndexPath::indexPathForRow(rowOf("did", kBedroom), 0)));
  EXPECT_EQ(home->flag(), 1);
  ASSERT_TRUE(until([&] { return home->m_pCamera()->getCameraStatus() == CONNECT_STATUS_ONLINE && showsPicture(); }));

  // Another camera's row while one is watched: the watched camera's video is stopped and its
  // connection ends, so the new one is started afresh, asked for its picture and sound, and streams.
  ASSERT_TRUE(probe.tapRow(home->listTableView(), ui::IndexPath::indexPathForRow(rowOf("did", kLiving), 0)));
  EXPECT_EQ(home->m_pCamera()->m_sDID(), kLiving);
  ASSERT_TRUE(until([&] {
    return home->m_pCamera()->getCameraStatus() == CONNECT_STATUS_ONLINE && living->camera().videoFramesSent() > 0;
  }));
  EXPECT_TRUE(until([&] { return askedForItsSound(*living); }));
}

TEST_F(HomePreviewIntegration, AnOrdinaryUserGetsTheCameraButtonsButNotTheCameraScreens) {
  openHome("13800000002", "abcdef");
  watchRoom(1);
  EXPECT_TRUE(button(703)->isHidden());
}

TEST_F(HomePreviewIntegration, AWrongPasswordSaysSoAndShowsNoButtons) {
  openHome();
  living->camera().setPassword("changed");
  choose(kChangeRightKey, 1);
  ASSERT_TRUE(until([&] { return home->stateLabel()->text() == "wrong_user_pwd"; }));
  probe.advance(0.5);
  EXPECT_TRUE(button(700)->isHidden());
  EXPECT_TRUE(showsHeadImage());
}

TEST_F(HomePreviewIntegration, SwipesPanAndTiltAndKeepTheMenusShut) {
  openHome();
  watchRoom(1);
  ASSERT_FALSE(menuRecognizers().empty());
  // A touch on the picture shuts the menus' pan until the next swipe.
  probe.tapAt({200, 110});
  EXPECT_FALSE(menuGesturesEnabled());
  struct SwipeCase {
    unsigned direction;
    const char* command;
  };
  const SwipeCase cases[] = {{ui::SwipeGestureRecognizerDirectionUp, "2"},     // tilt down
                             {ui::SwipeGestureRecognizerDirectionDown, "0"},   // tilt up
                             {ui::SwipeGestureRecognizerDirectionLeft, "6"},   // pan right
                             {ui::SwipeGestureRecognizerDirectionRight, "4"}};  // pan left
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    ASSERT_TRUE(probe.swipe(home->headImageView(), c.direction));
    expected.push_back(c.command);
    ASSERT_TRUE(until([&] { return ptzCommands(*living).size() >= expected.size(); }));
    EXPECT_TRUE(menuGesturesEnabled());
  }
  EXPECT_EQ(ptzCommands(*living), expected);
  EXPECT_EQ(probe.stackDepth(), 2u);
}

TEST_F(HomePreviewIntegration, CameraButtonsTalkListenSnapAndOpenTheCameraScreen) {
  openHome();
  // Offline, a button says so (here the layout shows the camera screen's button).
  auto* settings = dynamic_cast<ui::Button*>(button(703));
  settings->setHidden(false);
  ASSERT_TRUE(probe.tap(settings));
  EXPECT_EQ(probe.alertTitle(), "tips");
  EXPECT_EQ(probe.alertMessage(), "moni_tip");
  EXPECT_TRUE(settings->isSelected());
  probe.tapAlertButton("determine");
  EXPECT_EQ(probe.stackDepth(), 2u);

  watchRoom(1);
  ASSERT_TRUE(probe.tap(button(702)));
  // The text comes with the camera's picture.
  EXPECT_TRUE(until([&] { return home->stateLabel()->text() == "success_screenshot"; }));
  ASSERT_TRUE(probe.tap(button(701)));  // on: this machine may have no sound output
  ASSERT_TRUE(probe.tap(button(701)));
  EXPECT_EQ(home->stateLabel()->text(), "camera_Audiooff");
  EXPECT_FALSE(dynamic_cast<ui::Button*>(button(701))->isSelected());

  // The camera screen gets the very client and takes its reports; they come back on return.
  ASSERT_TRUE(probe.tap(button(703)));
  probe.advance(1);
  auto screen = probe.top<MonVideoStandIn>();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->camera, home->m_pCamera());
  EXPECT_EQ(home->m_pCamera()->delegate(), std::static_pointer_cast<QVMCameraProtocol>(screen));
  probe.navigation()->popViewControllerAnimated(false);
  probe.advance(1);
  EXPECT_EQ(home->m_pCamera()->delegate(), std::static_pointer_cast<QVMCameraProtocol>(home));
  EXPECT_EQ(probe.alertCount(), 0u);
}

// Counts the camera's account replies: a query sent after a request is answered after it, so
// its reply tells that the request's answer (or its silence) has been handled.
class AccountReplies : public QVMSetUserInfoProtocol {
 public:
  std::atomic<int> count{0};
  bool answers(QVMSetUserInfoProtocol::Method m) const override {
    return m == QVMSetUserInfoProtocol::Method::QVMSetUserInfoProtocol_didReceiveGetUserPwdResult;
  }
  void QVMSetUserInfoProtocol_didReceiveGetUserPwdResult(const std::string&, const std::string&, const std::string&,
                                                          const std::string&, const std::string&, const std::string&,
                                                          QVMCamera*) override {
    ++count;
  }
};

TEST_F(HomePreviewIntegration, SnapshotAndTalkTextsShowOnlyWhatTheCameraDid) {
  openHome();
  watchRoom(1);
  auto replies = std::make_shared<AccountReplies>();
  home->m_pCamera()->setM_pSetUserInfoDelegate(replies);
  auto handled = [&] {
    const int before = replies->count;
    ASSERT_EQ(0, home->m_pCamera()->getCameraUserInfo());
    ASSERT_TRUE(until([&] { return replies->count > before; }));
    probe.runUntilIdle();
  };

  // A camera that sends no picture took none.
  living->camera().setSnapshot(std::vector<char>(10, 'x'));
  ASSERT_TRUE(probe.tap(button(702)));
  EXPECT_NE(home->stateLabel()->text(), "success_screenshot");
  handled();
  EXPECT_NE(home->stateLabel()->text(), "success_screenshot");
  living->camera().setSnapshot(testkit::SimCamera::snapshotJpeg());
  ASSERT_TRUE(probe.tap(button(702)));
  EXPECT_TRUE(until([&] { return home->stateLabel()->text() == "success_screenshot"; }));

  // Talk the camera refuses: no talk text, and the button is off again.
  auto* talk = dynamic_cast<ui::Button*>(button(700));
  living->camera().setTalkResult(1);
  ASSERT_TRUE(probe.tap(talk));
  EXPECT_TRUE(talk->isSelected());
  EXPECT_TRUE(until([&] { return !talk->isSelected(); }));
  EXPECT_NE(home->stateLabel()->text(), "camera_talk");
  living->camera().setTalkResult(0);
  ASSERT_TRUE(probe.tap(talk));
  EXPECT_TRUE(until([&] { return home->stateLabel()->text() == "camera_talk"; }));
  EXPECT_TRUE(talk->isSelected());
  ASSERT_TRUE(probe.tap(talk));
  EXPECT_EQ(home->stateLabel()->text(), "camera_talkstop");
}

TEST_F(HomePreviewIntegration, FullScreenTurnsThePictureToLandscapeAndBack) {
  openHome();
  const ui::Rect picture = home->headImageView()->frame();
  const ui::Rect fullButton = home->fullScreenBtn()->frame();
  ASSERT_TRUE(probe.tap(home->fullScreenBtn()));
  EXPECT_TRUE(home->haveRotation());
  EXPECT_EQ(ui::Device::currentDevice().orientation(), 3);
  EXPECT_TRUE(home->bottomView()->isHidden());
  EXPECT_EQ(home->headImageView()->frame(), (ui::Rect{0, 44, 568, 276}));
  EXPECT_EQ(home->fullScreenBtn()->frame(), (ui::Rect{0, 320 - 67, 50, 47}));
  ASSERT_TRUE(probe.tap(home->fullScreenBtn()));
  EXPECT_FALSE(home->haveRotation());
  EXPECT_EQ(ui::Device::currentDevice().orientation(), 1);
  EXPECT_FALSE(home->bottomView()->isHidden());
  EXPECT_EQ(home->headImageView()->frame(), picture);
  EXPECT_EQ(home->fullScreenBtn()->frame(), fullButton);

  // A double tap on the picture: the picture alone, below a 64-point strip; and the menus' pan
  // comes back with it.
  ASSERT_TRUE(probe.doubleTap(home->headImageView()));
  probe.advance(1);
  EXPECT_TRUE(home->haveRotation());
  EXPECT_EQ(ui::Device::currentDevice().orientation(), 3);
  EXPECT_EQ(home->headImageView()->frame(), (ui::Rect{0, 64, 568, 256}));
  EXPECT_FALSE(home->bottomView()->isHidden());
  EXPECT_TRUE(menuGesturesEnabled());
  ASSERT_TRUE(probe.doubleTap(home->headImageView()));
  probe.advance(1);
  EXPECT_EQ(ui::Device::currentDevice().orientation(), 1);
  EXPECT_EQ(home->headImageView()->frame(), picture);
}

TEST_F(HomePreviewIntegration, DisappearingAndTheBackgroundStopTheVideoAndTheyComeBackOnce) {
  openHome();
  // Before any room, coming back to the foreground watches the first camera.
  probe.enterBackground();
  probe.enterForeground();
  EXPECT_EQ(home->m_pCamera()->m_sDID(), kLiving);
  ASSERT_TRUE(until([&] { return cameraButtonsShown() && showsPicture(); }));

  registerStandIn("Warm");
  choose(kChangeLeftKey, 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(probe.tapRow(home->listTableView(), ui::IndexPath::indexPathForRow(rowOf("device_id", 103), 0)));
    probe.advance(1);
    ASSERT_TRUE(probe.top<StandInScreen>());
    EXPECT_EQ(home->m_pCamera()->getVideoStatus(), 0);  // stopped on disappearing
    probe.navigation()->popViewControllerAnimated(false);
    probe.advance(1);
    EXPECT_EQ(home->m_pCamera()->getVideoStatus(), 1);  // restarted on appearing
  }
  // One observer of each kind, however often the screen appeared: one stop, one start.
  auto streams = [&] { return living->camera().requestsNamed("livestream.cgi"); };
  auto settle = [] { fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(300)); };
  auto lastIs = [&](const char* streamId) {
    auto all = streams();
    return !all.empty() && all.back().find(std::string("streamid=") + streamId + "&") != std::string::npos;
  };
  ASSERT_TRUE(until([&] { return lastIs("10"); }));
  settle();
  const std::size_t base = streams().size();
  probe.enterBackground();
  EXPECT_EQ(home->m_pCamera()->getVideoStatus(), 0);
  ASSERT_TRUE(until([&] { return streams().size() >= base + 1; }));
  settle();
  EXPECT_EQ(streams().size(), base + 1);
  EXPECT_TRUE(lastIs("16"));
  probe.enterForeground();
  EXPECT_EQ(home->m_pCamera()->getVideoStatus(), 1);
  ASSERT_TRUE(until([&] { return streams().size() >= base + 2; }));
  settle();
  EXPECT_EQ(streams().size(), base + 2);
  EXPECT_TRUE(lastIs("10"));
}

TEST_F(HomePreviewIntegration, TheCameraDroppingPutsTheHeadImageBackAndANewSignInConnectsAgain) {
  openHome();
  watchRoom(1);
  living->camera().dropSession();
  ASSERT_TRUE(until([&] { return button(700)->isHidden() && showsHeadImage(); }));
  EXPECT_FALSE(home->photoGetBtn()->isHidden());
  // A frame decoded before the drop that reaches the main queue after its report leaves the head
  // image in place.
  const std::vector<uint8_t> late(64 * 48 * 3, 200);
  home->QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(late.data(), late.size(), 64, 48, 0, kLiving, nullptr);
  probe.runUntilIdle();
  EXPECT_TRUE(showsHeadImage());

  // The link drops: back to sign-in; the screen and its client go.
  std::weak_ptr<DetailViewController> old = home;
  host.dropLinks();
  ASSERT_TRUE(until([&] { return probe.stackDepth() == 1u; }));
  probe.advance(1);
  home.reset();
  probe.advance(1);
  // A camera thread inside a call to the screen holds it until the call returns.
  EXPECT_TRUE(until([&] { return old.expired(); }));

  probe.advance(5);  // the link reconnects by itself
  signIn->signedIn = false;
  openHome();
  const int sessions = living->camera().sessions();
  watchRoom(1);
  EXPECT_GT(living->camera().sessions(), sessions);
}

TEST_F(HomePreviewIntegration, AJpegCamerasPicturesShowToo) {
  // The bedroom camera is of the family that sends JPEG pictures.
  bedroom.reset();
  bedroom = addCamera(kBedroom, "admin2", 0x0100);
  std::vector<testkit::SimCamera::MediaFrame> frames;
  for (int i = 0; i < 4; ++i) {
    auto jpeg = ui::Image::imageWithColor(ui::Color{i * 0.25, 0.5, 0.5, 1.0}, {64, 48})->jpegData(0.9);
    frames.push_back({std::vector<char>(jpeg.begin(), jpeg.end()), true});
  }
  bedroom->camera().setVideoFrames(std::move(frames));
  openHome();
  choose(kChangeRightKey, 2);
  ASSERT_TRUE(until([&] {
    auto image = home->headImageView()->image();
    return image && image->width() == 64 && image->height() == 48;
  }));
}

TEST_F(HomePreviewIntegration, StatusTextsAndFramesAsTheyArrive) {
  openHome();
  // Each text hides 3 seconds after it was shown, and an earlier text's time ends a later one.
  home->showStateLabelWithText(Value("first"));
  probe.advance(2);
  home->showStateLabelWithText(Value{{"status", "second"}});
  EXPECT_EQ(home->stateLabel()->text(), "second");
  EXPECT_FALSE(home->stateLabel()->isHidden());
  const ui::Rect frame = home->stateLabel()->frame();
  EXPECT_DOUBLE_EQ(frame.origin.y, 568 - 100);
  EXPECT_DOUBLE_EQ(frame.origin.x, (320 - frame.size.width) / 2);
  probe.advance(1);
  EXPECT_TRUE(home->stateLabel()->isHidden());
  home->showStateLabelWithText(Value(5));
  EXPECT_EQ(home->stateLabel()->text(), "");
  EXPECT_DOUBLE_EQ(home->stateLabel()->frame().size.width, 0);

  // Frames wait in one slot for the main queue: one task however many come, the newest shown.
  const std::size_t tasks = fnd::MainQueue::main().pendingTasks();
  for (int side : {10, 20, 30}) {
    const std::vector<uint8_t> rgb(static_cast<std::size_t>(side * side * 3), 0x40);
    home->QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(rgb.data(), rgb.size(), side, side, 0, kLiving,
                                                              nullptr);
  }
  EXPECT_EQ(fnd::MainQueue::main().pendingTasks(), tasks + 1);
  probe.runUntilIdle();
  ASSERT_TRUE(home->headImageView()->image());
  EXPECT_EQ(home->headImageView()->image()->width(), 30);
  home->headImageView()->setImage(DetailViewController::getLocalImage());

  // A frame shorter than its size, or of no size, shows nothing.
  const std::vector<uint8_t> shortFrame(100, 0x80);
  home->QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(shortFrame.data(), shortFrame.size(), kWidth, kHeight, 0,
                                                            kLiving, nullptr);
  home->QVMImageProtocol_didReceiveOneVideoFrameRGB24Notify(shortFrame.data(), shortFrame.size(), 0, -3, 0, kLiving,
                                                            nullptr);
  home->QVMImageProtocol_didReceiveMJPEGImageNotify(nullptr, 0, kLiving, nullptr);
  probe.runUntilIdle();
  EXPECT_TRUE(showsHeadImage());
}

// A settings screen's delegate that holds every camera-parameter reply 1 ms (on the camera
// library's thread, with the client's lock held).
class HeldReplies : public QVMSetCameraParamsProtocol {
 public:
  bool answers(Method m) const override { return m == Method::QVMSetCameraParamsProtocol_didReceiveGetCameraParams; }
  void QVMSetCameraParamsProtocol_didReceiveGetCameraParams(const std::string&, int, int, int, int, int, int, int, int,
                                                            const std::string&, int, const std::string&,
                                                            QVMCamera*) override {
    ++held;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::atomic<int> held{0};
};

// The suite's rounds; a breakage run may ask for more (SMARTHOME_MARKER_ROUNDS).
int markerRounds() {
  if (const char* v = std::getenv("SMARTHOME_MARKER_ROUNDS")) {
    if (const int n = std::atoi(v); n > 0) return n;
  }
  return 8;
}

TEST_F(HomePreviewIntegration, TheMarkerTappedUnderHeldRepliesThenTheRoomChosenAgainBringsThePictureBack) {
  openHome();
  auto client = home->m_pCamera();
  auto holder = std::make_shared<HeldReplies>();
  client->setM_pSetCameraParamDelegate(holder);
  // A settings screen asks all the time, faster than the delegate lets the replies go, so that
  // one reply follows another at once (refused while the camera is not online, or while the
  // camera's queue is full).
  std::atomic<bool> asking{true};
  std::thread asker([&] {
    while (asking) {
      client->getCameraParams();
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
  });
  struct StopAsking {  // however the test ends
    std::atomic<bool>& asking;
    std::thread& asker;
    ~StopAsking() {
      asking = false;
      if (asker.joinable()) asker.join();
    }
  } stopAsking{asking, asker};
  struct Room {
    int id;
    const char* did;
    testkit::P2PSimCamera* camera;
  };
  const Room rooms[] = {{1, kLiving, living.get()}, {2, kBedroom, bedroom.get()}};
  const int rounds = markerRounds();
  for (int round = 0; round < rounds; ++round) {
    // The room's camera is watched (its row marked), one room after the other.
    const Room& room = rooms[round % 2];
    watchRoom(room.id);
    choose(kChangeLeftKey, 0);
    ASSERT_FALSE(cameraRow(room.did)->cameraMarker()->isHidden()) << "round " << round;
    const int held = holder->held;
    ASSERT_TRUE(until([&] { return holder->held > held; })) << "round " << round;
    const int sessions = room.camera->camera().sessions();

    testkit::returnsWithin("the marker's tap", [&] { ASSERT_TRUE(probe.tap(cameraRow(room.did)->cameraMarker())); });
    probe.runUntilIdle();
    EXPECT_TRUE(showsHeadImage()) << "round " << round;
    EXPECT_FALSE(client->IsConnectedOK()) << "round " << round;

    // The same room again: its camera connects and its picture comes back.
    choose(kChangeRightKey, room.id);
    ASSERT_TRUE(until([&] {
      return room.camera->camera().sessions() > sessions && client->IsConnectedOK() && cameraButtonsShown() &&
             showsPicture();
    })) << "round " << round << ": the picture did not come back";
  }
  asking = false;
  asker.join();
  client->setM_pSetCameraParamDelegate(nullptr);
}

}  // namespace
