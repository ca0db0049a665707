// The curtain and rolling-screen screen through the probe against the home-host simulator: the
// opening state per kind, commands and the one-second progress timer on virtual time, the curtain
// slider, the travel-time picker, and replies from this and another phone.
#include <gtest/gtest.h>

#include "home/CurtainViewController.h"
#include "home/tests/screen_fixture.h"
#include "platform/foundation/localization.h"
#include "testkit/host/phone_client.h"

using fnd::Value;

class CurtainIntegration : public HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    // Only the replies: the instant position report would overwrite a rolling screen's progress.
    host->setStateReport(testkit::HostSimulator::StateReport::None);
  }
  std::shared_ptr<CurtainViewController> openDevice(int64_t id, const Value& state) {
    device(id)->set_device_state(state);
    auto s = open<CurtainViewController>("CurtainViewController", device(id));
    skipRequests();
    return s;
  }
  void push(const Value& m) {
    host->push(m);
    settle();
  }
};

TEST_F(CurtainIntegration, OpeningFollowsTheKindAndTheStoredState) {
  struct Case {
    int64_t id;
    Value state;
    double value, maximum;
    const char* label;
    bool takesTouches;
  } cases[] = {
      {106, 0, 0, 100, "0%", true},    {106, 1, 100, 100, "100%", true}, {106, 57, 57, 100, "57%", true},
      {106, "1", 100, 100, "100%", true}, {107, 100, 0, 150, "0%", false}, {107, 1, 0, 150, "0%", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.state.dump());
    auto s = openDevice(c.id, c.state);
    EXPECT_EQ(s->curSlider()->value(), c.value);
    EXPECT_EQ(s->curSlider()->maximumValue(), c.maximum);
    EXPECT_EQ(s->numLabel()->text(), c.label);
    EXPECT_EQ(s->curSlider()->isUserInteractionEnabled(), c.takesTouches);
    const auto& item = s->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), c.id == 106 ? "" : "+");
    EXPECT_EQ(s->tag(), 21);
    popToRoot();
  }
}

TEST_F(CurtainIntegration, RollingScreenButtonsDriveOneProgressTimer) {
  auto s = openDevice(107, 0);
  ASSERT_TRUE(probe.tapTag(500, s->view().get()));  // close at 0: nothing
  ASSERT_TRUE(probe.tapTag(501, s->view().get()));
  Value open = nextRequest();
  EXPECT_EQ(open["Keyword"], 1280);
  EXPECT_EQ(open["Active"], 1);
  EXPECT_EQ(open["MsgData"].dump(), Value({{"device_id", 107}, {"room_id", "2"}, {"device_ipcam_ip", 0},
                                           {"device_type", 301}}).dump());
  probe.advance(3);
  EXPECT_EQ(s->curSlider()->value(), 3);
  EXPECT_EQ(s->numLabel()->text(), "2%");
  ASSERT_TRUE(probe.tapTag(501, s->view().get()));  // open again: sent, still one timer
  EXPECT_EQ(nextRequest()["Active"], 1);
  probe.advance(1);
  EXPECT_EQ(s->curSlider()->value(), 4);
  ASSERT_TRUE(probe.tapTag(500, s->view().get()));  // close while opening
  EXPECT_EQ(nextRequest()["Active"], 0);
  EXPECT_EQ(s->timerDirection(), std::optional<std::string>("close"));
  probe.advance(1);
  EXPECT_EQ(s->curSlider()->value(), 3);
  ASSERT_TRUE(probe.tapTag(502, s->view().get()));
  EXPECT_EQ(nextRequest()["Active"], 2);
  EXPECT_FALSE(s->timerDirection());
  // A whole run: open, 150 s to the end, the timer stops; open at the maximum sends nothing.
  ASSERT_TRUE(probe.tapTag(501, s->view().get()));
  nextRequest();
  probe.advance(150);
  EXPECT_EQ(s->curSlider()->value(), 150);
  EXPECT_EQ(s->numLabel()->text(), "100%");
  EXPECT_FALSE(s->timerDirection());
  ASSERT_TRUE(probe.tapTag(501, s->view().get()));
  ASSERT_TRUE(probe.tapTag(503, s->view().get()));
  EXPECT_EQ(nextRequest()["Active"], 42);  // the reverse key, the first request after the ignored open
}

TEST_F(CurtainIntegration, CurtainSliderSendsOnlyAWholeStepFromTheLastRelease) {
  auto s = openDevice(106, 0);
  ASSERT_TRUE(probe.slide(s->curSlider(), 0.5));
  EXPECT_EQ(s->numLabel()->text(), "0%");
  ASSERT_TRUE(probe.slide(s->curSlider(), 40.7));
  Value r = nextRequest();
  EXPECT_EQ(r["Active"], 35);
  EXPECT_EQ(r["MsgData"]["bar"], 40);
  settle();  // the host's answer to 40 comes in first, as it would under a finger
  ASSERT_TRUE(probe.slide(s->curSlider(), 41.2));
  EXPECT_EQ(s->numLabel()->text(), "41%");
  ASSERT_TRUE(probe.tapTag(502, s->view().get()));
  EXPECT_EQ(nextRequest()["Active"], 2);  // the 41.2 release sent nothing
  s->sendCurtainTurnRound(nullptr);
  EXPECT_EQ(nextRequest()["Active"], 42);
}

TEST_F(CurtainIntegration, TravelTimePicker) {
  struct Case {
    long minuteRow, secondRow;  // -1: the wheel is not turned
    int64_t seconds;
  } cases[] = {{-1, -1, 0}, {-1, 60 + 30, 30}, {2 + 1, 60 + 59, 119}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    auto s = openDevice(107, 0);
    ASSERT_TRUE(probe.tapRightBarButton());
    auto picker = s->countTimePickView();
    ASSERT_TRUE(picker);
    probe.advance(0.3);
    if (c.minuteRow >= 0) {
      ASSERT_TRUE(probe.pickRow(picker->timePick(), c.minuteRow, 0));
    }
    if (c.secondRow >= 0) {
      ASSERT_TRUE(probe.pickRow(picker->timePick(), c.secondRow, 1));
      const long sel = picker->timePick()->selectedRowInComponent(1);
      EXPECT_GE(sel, 8160);
      EXPECT_LE(sel, 8219);
    }
    ASSERT_TRUE(probe.tap(picker->clearBtn()));
    Value r = nextRequest();
    EXPECT_EQ(r["Active"], 43);
    EXPECT_EQ(r["MsgData"]["bar"], c.seconds);
    EXPECT_EQ(s->curSlider()->maximumValue(), c.seconds);
    probe.advance(0.3);
    EXPECT_EQ(picker->superview(), nullptr);
    if (c.seconds == 0) {  // nothing left to travel: open and close do nothing
      ASSERT_TRUE(probe.tapTag(501, s->view().get()));
      ASSERT_TRUE(probe.tapTag(500, s->view().get()));
      EXPECT_TRUE(nothingSent());
    }
    popToRoot();
  }
  // The dimmed background closes the picker and sends nothing.
  auto s = openDevice(107, 0);
  ASSERT_TRUE(probe.tapRightBarButton());
  probe.advance(0.3);
  probe.tapAt({5, 5});
  probe.advance(0.3);
  EXPECT_FALSE(s->countTimePickView());
  EXPECT_TRUE(nothingSent());
}

TEST_F(CurtainIntegration, PositionReportsAndTheReversalAlert) {
  auto s = openDevice(106, 0);
  auto report = [&](int64_t keyword, int64_t result, const Value& data) {
    push(Value{{"Keyword", keyword}, {"Active", 35}, {"Result", result}, {"MsgData", data}, {"Mac", "x"}});
  };
  report(12544, 1, {{"device_id", 106}, {"bar", 30}});
  EXPECT_EQ(s->curSlider()->value(), 30);
  EXPECT_EQ(s->numLabel()->text(), "30%");
  // Another device, Result 0, a text id, no position, MsgData not an object: the slider stays.
  report(12544, 1, {{"device_id", 107}, {"bar", 80}});
  report(12544, 0, {{"device_id", 106}, {"bar", 80}});
  report(12544, 1, {{"device_id", "106"}, {"bar", 80}});
  report(12544, 1, {{"device_id", 106}});
  report(1280, 1, {{"device_id", 106}, {"bar", "80"}});
  report(1280, 1, "106");
  host->sendRaw({'@', 'Q', 'I', 'N', 0xff, 0xff, 0xff, 0x7f, '{'});
  settle();
  EXPECT_EQ(s->curSlider()->value(), 30);
  report(1280, 1, {{"device_id", 106}, {"bar", 55}});
  EXPECT_EQ(s->curSlider()->value(), 55);
  // A second phone reverses the curtain: the alert shows here too.
  testkit::PhoneClient b(host->port());
  ASSERT_TRUE(b.signIn("HOST0001", "13800000002", "abcdef"));
  ASSERT_TRUE(b.send(1280, 42, Value{{"device_id", 106}, {"room_id", "1"}, {"device_ipcam_ip", 0}, {"device_type", 300}}));
  fnd::MainQueue::main().runUntil([&] { return probe.alertCount() > 0; });
  EXPECT_EQ(probe.alertTitle(), fnd::localized("tips"));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("curtain_reversal"));
}

TEST_F(CurtainIntegration, ARollingScreenReadsAPositionAsAShareOfItsTravel) {
  auto s = openDevice(107, 0);
  auto position = [&](double bar) {
    host->push(Value{{"Keyword", 12544}, {"Active", 35}, {"Result", 1}, {"MsgData", {{"device_id", 107}, {"bar", bar}}},
                     {"Mac", "x"}});
  };
  position(100);
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return s->curSlider()->value() == 150; }, std::chrono::seconds(10)));
  EXPECT_EQ(s->numLabel()->text(), "100%");
  // Positions beyond the travel show at its ends, as the slider does. Each follows a report of 10%,
  // whose label marks the moment the case's own report has arrived.
  const std::pair<double, const char*> cases[] = {{1e30, "100%"}, {250, "100%"}, {-1e30, "0%"}, {-3, "0%"}, {42.9, "42%"}};
  for (const auto& [bar, shown] : cases) {
    SCOPED_TRACE(bar);
    position(10);
    ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return s->numLabel()->text() == "10%"; }, std::chrono::seconds(10)));
    position(bar);
    ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return s->numLabel()->text() != "10%"; }, std::chrono::seconds(10)));
    EXPECT_EQ(s->numLabel()->text(), shown);
  }
}

TEST_F(CurtainIntegration, LeavingTakesThePickerAndTheTimerAlong) {
  auto s = openDevice(107, 0);
  ASSERT_TRUE(probe.tapTag(501, s->view().get()));
  nextRequest();
  ASSERT_TRUE(probe.tapRightBarButton());
  std::weak_ptr<CountTimePickView> picker = s->countTimePickView();
  ASSERT_FALSE(picker.expired());
  popToRoot();  // as the pop to sign-in after a lost link does
  EXPECT_EQ(probe.find<CountTimePickView>(), nullptr);
  const double value = s->curSlider()->value();
  probe.advance(5);
  EXPECT_EQ(s->curSlider()->value(), value);
  EXPECT_TRUE(nothingSent());
}
