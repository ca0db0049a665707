// The light screens and their rotation gesture: the recogniser on a bare view driven by touch
// paths, the pixel reader, and the colour and warm-white screens used through the probe against
// the home-host simulator, in command mode and in action-picking mode.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "home/LightViewController.h"
#include "home/NGOneFingerRotationGestureRecognizer.h"
#include "home/color_wheel.h"
#include "home/tests/screen_fixture.h"
#include "platform/ui/image_color.h"

using fnd::Value;
using ui::TouchPhase;

namespace {

constexpr double kPi = std::numbers::pi;

// A point at `radius` from c in direction `angle` (radians, the window's: 0 along +x, clockwise).
ui::Point around(ui::Point c, double angle, double radius = 80) {
  return {c.x + radius * std::cos(angle), c.y + radius * std::sin(angle)};
}
// A point in direction `degrees` clockwise from straight up.
ui::Point clockwiseFromUp(ui::Point c, double degrees, double radius = 60) {
  const double a = degrees * kPi / 180;
  return {c.x + radius * std::sin(a), c.y - radius * std::cos(a)};
}
ui::Point windowCentre(ui::View& v) {
  const auto b = v.bounds();
  return v.convertPoint({b.size.width / 2, b.size.height / 2}, nullptr);
}

std::vector<std::string> keysOf(const Value& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace

class RotationGestureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target = std::make_shared<ui::View>(ui::Rect(60, 150, 200, 200));
    root = std::make_shared<ui::ViewController>();
    probe.setRoot(root);
    root->view()->addSubview(target);
    recognizer = std::make_shared<NGOneFingerRotationGestureRecognizer>([this](ui::Object*) {
      events.push_back({recognizer->state(), recognizer->rotation(), recognizer->velocity()});
      if (onEvent) onEvent();
    });
    target->addGestureRecognizer(recognizer);
    c = windowCentre(*target);
  }
  struct Seen {
    ui::GestureRecognizerState state;
    double rotation, velocity;
  };
  using Step = testkit::UiProbe::TouchStep;
  static Step one(double at, TouchPhase phase, ui::Point p, int finger = 0) { return {at, {{finger, phase, p}}}; }

  testkit::UiProbe probe;
  std::shared_ptr<ui::ViewController> root;
  std::shared_ptr<ui::View> target;
  std::shared_ptr<NGOneFingerRotationGestureRecognizer> recognizer;
  std::function<void()> onEvent;
  std::vector<Seen> events;
  ui::Point c;
};

TEST_F(RotationGestureTest, TouchPathsGiveTheirStatesAndRotations) {
  using S = ui::GestureRecognizerState;
  // Under the threshold: no Began or Changed; failing without having begun tells nobody.
  probe.touchSequence({one(0, TouchPhase::Began, around(c, 0)), one(0.1, TouchPhase::Moved, around(c, 0.01)),
                       one(0.2, TouchPhase::Ended, around(c, 0.01))});
  EXPECT_TRUE(events.empty());
  // Began, then a lift: Failed, not Ended.
  events.clear();
  probe.touchSequence({one(0, TouchPhase::Began, around(c, 0)), one(0.1, TouchPhase::Moved, around(c, 0.1)),
                       one(0.2, TouchPhase::Ended, around(c, 0.1))});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].state, S::Began);
  EXPECT_NEAR(events[0].rotation, 0.1, 1e-5);
  EXPECT_EQ(events[1].state, S::Failed);
  // Crossing the +x direction: the rotation jumps a whole turn, the speed stays smooth.
  events.clear();
  probe.touchSequence({one(0, TouchPhase::Began, around(c, -0.2)), one(0.1, TouchPhase::Moved, around(c, -0.1)),
                       one(0.2, TouchPhase::Moved, around(c, 0.1)), one(0.3, TouchPhase::Ended, around(c, 0.1))});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NEAR(events[1].rotation, 0.3 - 2 * kPi, 1e-5);
  EXPECT_NEAR(events[1].velocity, 2.0, 1e-3);
  EXPECT_EQ(events[2].state, S::Ended);
  // Two moves at one timestamp keep the last speed (no division by zero).
  events.clear();
  probe.touchSequence({one(0, TouchPhase::Began, around(c, 0)), one(0.1, TouchPhase::Moved, around(c, 0.1)),
                       one(0.1, TouchPhase::Moved, around(c, 0.2)), one(0.2, TouchPhase::Ended, around(c, 0.2))});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(std::isfinite(events[1].velocity));
  EXPECT_NEAR(events[1].velocity, 1.0, 1e-3);
  // Two fingers at once fail at once; a cancel cancels.
  events.clear();
  probe.touchSequence({{0, {{0, TouchPhase::Began, around(c, 0)}, {1, TouchPhase::Began, around(c, 2)}}},
                       {0.1, {{0, TouchPhase::Ended, around(c, 0)}, {1, TouchPhase::Ended, around(c, 2)}}}});
  EXPECT_TRUE(events.empty());
  events.clear();
  probe.touchSequence({one(0, TouchPhase::Began, around(c, 0)), one(0.1, TouchPhase::Moved, around(c, 0.1)),
                       one(0.2, TouchPhase::Moved, around(c, 0.2)), one(0.3, TouchPhase::Cancelled, around(c, 0.2))});
  EXPECT_EQ(events.back().state, S::Cancelled);
}

TEST_F(RotationGestureTest, ASecondFingerIsIgnoredAndSetRotationOnBeganContinuesFromIt) {
  onEvent = [this] {
    if (recognizer->state() == ui::GestureRecognizerState::Began) recognizer->setRotation(1.0);
  };
  probe.touchSequence({one(0, TouchPhase::Began, around(c, 0)), one(0.1, TouchPhase::Moved, around(c, 0.1)),
                       one(0.15, TouchPhase::Began, around(c, 2), 1), one(0.2, TouchPhase::Moved, around(c, 0.3)),
                       one(0.25, TouchPhase::Moved, around(c, 2.5), 1), one(0.3, TouchPhase::Ended, around(c, 0.3))});
  ASSERT_GE(events.size(), 3u);
  // 1.0 plus the 0.2 swept since (the angle is meaningful modulo a turn).
  EXPECT_NEAR(std::remainder(events[1].rotation - 1.2, 2 * kPi), 0, 1e-4);
  EXPECT_EQ(events.back().state, ui::GestureRecognizerState::Ended);
}

TEST(ImageColorTest, ReadsThePixelUnderAPointPremultipliedAndNothingOutside) {
  std::vector<uint8_t> rgba(4 * 4 * 4, 0);
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &rgba[(y * 4 + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) put(x, y, x < 2 ? 255 : 0, y < 2 ? 255 : 0, 0, 255);
  }
  put(3, 3, 255, 0, 0, 128);
  ui::Image image(4, 4, rgba);
  auto at = [&](double x, double y) { return ui::colorAtPoint(image, {x, y}); };
  EXPECT_EQ(*at(0, 0), ui::Color::colorWithRed(1, 1, 0, 1));
  EXPECT_EQ(*at(1.99, 2.5), ui::Color::colorWithRed(1, 0, 0, 1));
  EXPECT_EQ(*at(2, 0), ui::Color::colorWithRed(0, 1, 0, 1));
  const auto half = *at(3.5, 3.5);
  EXPECT_NEAR(half.red, 128 / 255.0, 1e-9);
  EXPECT_NEAR(half.alpha, 128 / 255.0, 1e-9);
  for (auto p : {ui::Point{-0.01, 0}, ui::Point{4, 0}, ui::Point{0, 4}, ui::Point{NAN, 1}}) {
    EXPECT_FALSE(ui::colorAtPoint(image, p)) << p.x << "," << p.y;
  }
}

TEST(ColorWheelTest, TheResourceIsTheGeneratorsWheel) {
  auto resource = ui::Image::imageWithContentsOfFile(std::string(SMARTHOME_RESOURCES_DIR) + "/circle_rgb1.png");
  ASSERT_TRUE(resource);
  EXPECT_EQ(resource->rgba(), home::makeColorWheelImage()->rgba());
}

class LightIntegration : public HomeScreenTest {
 protected:
  void tapDegrees(ui::View& v, double degrees) { probe.tapAt(clockwiseFromUp(windowCentre(v), degrees)); }
};

TEST_F(LightIntegration, ColourWheelTapsSendThePureColoursAndEveryRequestHasItsMembersInOrder) {
  auto rgb = open<RGBViewController>("RGB", device(104));
  skipRequests();
  ASSERT_TRUE(probe.slide(rgb->lightSlider(), 49.9));
  Value first = nextRequest();
  EXPECT_EQ(first["Keyword"], 1024);
  EXPECT_EQ(first["Active"], 40);
  EXPECT_EQ(keysOf(first["MsgData"]),
            (std::vector<std::string>{"bar", "device_id", "device_name", "device_state", "device_type", "id", "jack",
                                      "light_light", "light_mode", "light_rgb", "light_rgb_angle", "light_warm",
                                      "relayed", "relayed_id", "room_id"}));
  EXPECT_EQ(first["MsgData"]["light_light"], 49);
  EXPECT_EQ(first["MsgData"]["light_rgb"], 16711680);  // the colour at 1 degree
  EXPECT_EQ(first["MsgData"]["light_rgb_angle"], 0);
  EXPECT_EQ(first["MsgData"]["room_id"], "2");
  EXPECT_EQ(first["MsgData"]["jack"], "yes");
  for (auto [degrees, colour] : {std::pair{0.0, 16711680}, {120.0, 65280}, {240.0, 255}}) {
    tapDegrees(*rgb->centerCircleView(), degrees);
    Value r = nextRequest();
    EXPECT_EQ(r["Active"], 37);
    EXPECT_EQ(r["MsgData"]["light_rgb"], colour) << degrees;
    EXPECT_EQ(r["MsgData"]["light_light"], 49);
  }
  // On and off send the new state.
  ASSERT_TRUE(probe.tapTag(500, rgb->view().get()));
  Value on = nextRequest();
  EXPECT_EQ(on["Active"], 1);
  EXPECT_EQ(on["MsgData"]["device_state"], 1);
  ASSERT_TRUE(probe.tapTag(501, rgb->view().get()));
  EXPECT_EQ(nextRequest()["MsgData"]["device_state"], 0);
  // A tile: once; the same tile again sends nothing; the slider released outside sends nothing.
  ASSERT_TRUE(probe.tapItem(rgb->modeListView(), ui::IndexPath::indexPathForItem(7, 0)));
  Value tile = nextRequest();
  EXPECT_EQ(tile["Active"], 38);
  EXPECT_EQ(tile["MsgData"]["light_mode"], 7);
  EXPECT_EQ(rgb->selectArry, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}));
  ASSERT_TRUE(probe.tapItem(rgb->modeListView(), ui::IndexPath::indexPathForItem(7, 0)));
  ASSERT_TRUE(probe.slide(rgb->lightSlider(), 10, false));
  EXPECT_TRUE(nothingSent());
}

TEST_F(LightIntegration, AWheelDragSendsOnceAtItsEnd) {
  auto rgb = open<RGBViewController>("RGB", device(104));
  skipRequests();
  const ui::Point c = windowCentre(*rgb->centerCircleView());
  using Step = testkit::UiProbe::TouchStep;
  std::vector<Step> steps;
  for (int i = 0; i <= 10; ++i) {
    steps.push_back({0.05 * i, {{0, i == 0 ? TouchPhase::Began : TouchPhase::Moved, around(c, -kPi / 2 + i * 0.2)}}});
  }
  steps.push_back({0.6, {{0, TouchPhase::Ended, around(c, -kPi / 2 + 2.0)}}});
  probe.touchSequence(steps);
  Value r = nextRequest();
  EXPECT_EQ(r["Active"], 37);
  // The drag turned 2.0 rad; the first step (0.2 rad, the one that began it) is taken up by the
  // pointer's present angle, as the recogniser is set to it on Began: 1.8 rad.
  EXPECT_EQ(r["MsgData"]["light_rgb_angle"], 103);
  EXPECT_TRUE(nothingSent());
}

TEST_F(LightIntegration, WarmRingValuesStayWithinTheArc) {
  auto warm = open<WarmViewController>("Warm", device(103));
  skipRequests();
  auto* selector = warm->selectCircleImgView();
  struct TapCase {
    double degreesFromUp;
    int64_t value;
  };
  // 210 degrees from up is the start of the arc; 180 lies in the gap.
  for (auto [degrees, value] : {TapCase{213.5, 1}, TapCase{180, 99}}) {
    warm->temp = 0;
    tapDegrees(*selector, degrees);
    Value r = nextRequest();
    EXPECT_EQ(r["MsgData"]["light_warm"], value) << degrees;
  }
  // Drags: into the gap counter-clockwise snaps to the arc's end (100); clockwise past the arc's end
  // the selector jumps across the gap to its start: never a value over 100.
  const ui::Point c = windowCentre(*selector);
  using Step = testkit::UiProbe::TouchStep;
  auto drag = [&](std::vector<double> sweep) {
    std::vector<Step> steps{{0, {{0, TouchPhase::Began, around(c, 0)}}}};
    double at = 0;
    for (double a : sweep) steps.push_back({at += 0.05, {{0, TouchPhase::Moved, around(c, a)}}});
    steps.push_back({at + 0.05, {{0, TouchPhase::Ended, around(c, sweep.back())}}});
    probe.touchSequence(steps);
  };
  warm->selectCircleImgView()->setTransform(ui::AffineTransform::identity());
  drag({0.1, 0.5, -0.2});
  EXPECT_EQ(nextRequest()["MsgData"]["light_warm"], 100);
  warm->selectCircleImgView()->setTransform(ui::AffineTransform::identity());
  std::vector<double> round;
  for (double a = 0.3; a < 6.1; a += 0.3) round.push_back(a);
  drag(round);
  const Value v = nextRequest()["MsgData"]["light_warm"];
  EXPECT_LE(v.get<int64_t>(), 100);
  EXPECT_GE(v.get<int64_t>(), 0);
  EXPECT_FALSE(warm->LightCircleImgView()->isHidden());
  ASSERT_TRUE(warm->LightCircleImgView()->layer().mask());
}

TEST_F(LightIntegration, WarmScreenSendsFourteenMembersAndTheStoredStateFromBothButtons) {
  host->setStateReport(testkit::HostSimulator::StateReport::None);
  device(103)->set_device_state("1");
  auto warm = open<WarmViewController>("Warm", device(103));
  skipRequests();
  for (long tag : {500L, 501L}) {
    ASSERT_TRUE(probe.tapTag(tag, warm->view().get()));
    Value r = nextRequest();
    EXPECT_EQ(r["Active"], tag == 500 ? 1 : 0);
    EXPECT_EQ(r["MsgData"]["device_state"], Value("1"));
    EXPECT_EQ(r["MsgData"].size(), 14u);
    EXPECT_FALSE(r["MsgData"].contains("light_rgb_angle"));
  }
  ASSERT_TRUE(probe.tapItem(warm->modeListView(), ui::IndexPath::indexPathForItem(3, 0)));
  EXPECT_EQ(nextRequest()["MsgData"]["light_mode"], 3);  // "passion_mode" here
}

// The screen shows nothing of a reply and hands every message to the store, whatever its Result: a
// state report the host sends with Result 0 still changes the light's state.
TEST_F(LightIntegration, EveryReplyReachesTheStore) {
  device(104)->set_device_state("0");
  auto rgb = open<RGBViewController>("RGB", device(104));
  host->push(Value{{"Keyword", 12544}, {"Active", 0}, {"Result", 0}, {"Mac", "x"},
                   {"MsgData", {{"device_id", 104}, {"device_state", "1"}}}});
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return device(104)->device_state() == Value("1"); },
                                                std::chrono::seconds(10)));
  EXPECT_EQ(probe.topScreen(), rgb);
  EXPECT_EQ(probe.alertCount(), 0u);
}

TEST_F(LightIntegration, ActionPickingWritesTheEditorsActionAndNeverSends) {
  skipRequests();
  auto action = std::make_shared<SceneDeviceModel>();
  action->setValuesForKeysWithDictionary(
      Value{{"d_name", "Colour%20light"}, {"d_id", 104}, {"d_state", 1}, {"operation", 16}, {"d_type", 702}});
  auto rgb = open<RGBViewController>("RGB", nullptr, action);
  tapDegrees(*rgb->centerCircleView(), 120);
  EXPECT_EQ(action->fun(), 37);
  EXPECT_EQ(action->val(), 65280);
  ASSERT_TRUE(probe.tapItem(rgb->modeListView(), ui::IndexPath::indexPathForItem(2, 0)));
  EXPECT_EQ(action->fun(), 38);
  EXPECT_EQ(action->val(), 2);
  ASSERT_TRUE(probe.slide(rgb->lightSlider(), 30.7));
  EXPECT_EQ(action->fun(), 40);
  EXPECT_EQ(action->val(), 30);
  ASSERT_TRUE(probe.tapTag(500, rgb->view().get()));
  EXPECT_EQ(action->fun(), 40);
  EXPECT_EQ(rgb->sceneModel.get(), action.get());
  EXPECT_EQ(action->d_name(), "Colour%20light");
  EXPECT_EQ(action->operation(), 16);
  popToRoot();
  auto warm = open<WarmViewController>("Warm", nullptr, action);
  tapDegrees(*warm->selectCircleImgView(), 213.5);
  EXPECT_EQ(action->fun(), 37);
  EXPECT_EQ(action->val(), 1);
  EXPECT_TRUE(nothingSent());
}
