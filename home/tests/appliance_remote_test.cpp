// The appliance remotes as a person uses them: phone A signed in to the home-host simulator over
// loopback, a remote opened for one of the fixture's appliances (or by an editor for one of its
// actions), keys tapped through the UI probe, requests read back from the host.
#include <gtest/gtest.h>

#include "core/appliance_key_code.h"
#include "home/AirViewController.h"
#include "home/ParentCtlViewController.h"
#include "home/register_screens.h"
#include "home/tests/screen_fixture.h"
#include "platform/foundation/localization.h"
#include "platform/ui/storyboard.h"
#include "testkit/ui/ui_probe.h"

using fnd::Value;

namespace {

// One remote to test: its storyboard identifier, the fixture device it opens for, the device type
// its request must carry, and its keys. keys[i] belongs to the button tagged 500 + i and pairs the
// expected status text with the expected Active code.
struct KeyedScreen {
  const char* identifier;
  int64_t deviceId;
  int64_t deviceType;
  long offTag, onTag;
  std::vector<std::pair<const char*, int64_t>> keys;  // from tag 500
};

// The order of the keys matters, since it gives the tags. For the first remote "关" is at index 5
// and "开" at 6, hence the off and on tags 505 and 506. A key inserted before them would shift
// both.
const std::vector<KeyedScreen>& keyedScreens() {
  static const std::vector<KeyedScreen> screens = {
      {"DVDViewController", 108, 501, 505, 506,
       {{"上", 136}, {"左", 134}, {"确定", 138}, {"右", 135}, {"下", 137}, {"关", 132}, {"开", 131},
        {"音量减", 140}, {"音量加", 139}, {"HDMI", 143}, {"设置", 142}, {"暂停", 133}, {"返回", 141}}},
      {"SoundViewController", 109, 502, 500, 501,
       {{"关", 132}, {"开", 131}, {"音量减", 140}, {"音量加", 139}, {"静音", 145}, {"MIC-", 147}, {"MIC+", 146},
        {"输入", 144}}},
      {"ShadowViewController", 110, 503, 505, 506,
       {{"上", 136}, {"左", 134}, {"确定", 138}, {"右", 135}, {"下", 137}, {"关", 132}, {"开", 131},
        {"Source", 148}, {"RE-SYNC", 149}, {"Avmute", 152}, {"HDMI", 143}, {"VGA", 150}, {"VIDEO", 151},
        {"音量减", 140}, {"音量加", 139}}},
      {"TVViewController", 111, 504, 505, 506,
       {{"上", 136}, {"左", 134}, {"确定", 138}, {"右", 135}, {"下", 137}, {"关", 132}, {"开", 131},
        {"音量减", 140}, {"音量加", 139}, {"频道减", 155}, {"频道加", 154}, {"TV/AV", 153}}},
  };
  return screens;
}

class RemoteIntegration : public HomeScreenTest {
 protected:
  // An absent image reads as an empty name, so the comparison fails with a message instead of
  // dereferencing null.
  std::string backgroundName(ParentCtlViewController& s) {
    return s.bgImageView()->image() ? s.bgImageView()->image()->name() : "";
  }
};

}  // namespace

// Runs each remote through one full cycle: the keys while off, power on, the keys while on, power
// off.
TEST_F(RemoteIntegration, KeysOfTheFourKeyedRemotesFollowTheirTablesAndArePowerGated) {
  for (const auto& s : keyedScreens()) {
    SCOPED_TRACE(s.identifier);
    auto screen = open<ParentCtlViewController>(s.identifier, device(s.deviceId));
    ASSERT_TRUE(screen);
    skipRequests();
    EXPECT_EQ(backgroundName(*screen), "air_bg_off");
    // Off: every key but the power keys is inert; the first request is then the on key's.
    for (std::size_t i = 0; i < s.keys.size(); ++i) {
      const long tag = 500 + static_cast<long>(i);
      if (tag != s.offTag && tag != s.onTag) {
        ASSERT_TRUE(probe.tapTag(tag, screen->view().get()));
      }
    }
    // The inert keys must not write their titles into the label either.
    EXPECT_EQ(screen->statusLabel()->text(), "");
    ASSERT_TRUE(probe.tapTag(s.onTag, screen->view().get()));
    Value on = nextRequest();
    EXPECT_EQ(on["Keyword"], 1536);
    EXPECT_EQ(on["Active"], 131);
    // Comparing the dumps catches a missing or extra member as well as a wrong value. The room
    // comes from the device record, while the type comes from the table.
    EXPECT_EQ(on["MsgData"].dump(), Value({{"device_id", s.deviceId}, {"room_id", device(s.deviceId)->room_id()},
                                           {"device_ipcam_ip", 0}, {"device_type", s.deviceType}})
                                        .dump());
    EXPECT_EQ(backgroundName(*screen), "air_bg_on");
    EXPECT_EQ(screen->statusLabel()->text(), "开");
    for (std::size_t i = 0; i < s.keys.size(); ++i) {
      const long tag = 500 + static_cast<long>(i);
      // The power keys are left out because the off key would close the gate midway: after 505 on
      // the first remote, keys 507 to 512 would send nothing.
      if (tag == s.offTag || tag == s.onTag) continue;
      ASSERT_TRUE(probe.tapTag(tag, screen->view().get()));
      EXPECT_EQ(nextRequest()["Active"], s.keys[i].second) << s.keys[i].first;
      EXPECT_EQ(screen->statusLabel()->text(), s.keys[i].first);
    }
    ASSERT_TRUE(probe.tapTag(s.offTag, screen->view().get()));
    EXPECT_EQ(nextRequest()["Active"], 132);
    EXPECT_EQ(backgroundName(*screen), "air_bg_off");
    EXPECT_EQ(screen->flag, 0);
    // Takes this remote off the navigation stack before the next round opens another.
    probe.navigation()->popViewControllerAnimated(false);
    probe.runUntilIdle();
  }
}

// The mode changes only the Keyword, 1536 in use and 8448 in learning; the Active code stays the
// key's own.
TEST_F(RemoteIntegration, LearnModeSendsTheSameKeyUnderKeywordDeviceUntilToggledBack) {
  auto tv = open<ParentCtlViewController>("TVViewController", device(111));
  skipRequests();
  // Powers the remote on first, as the channel keys used below are inert while it is off.
  ASSERT_TRUE(probe.tapTag(506, tv->view().get()));
  EXPECT_EQ(nextRequest()["Keyword"], 1536);
  tv->changeMode(tv->modeButton());
  EXPECT_EQ(tv->modeButton()->titleForState(ui::ControlStateNormal), fnd::localized("study_mode"));
  ASSERT_TRUE(probe.tapTag(510, tv->view().get()));  // channel up
  Value learn = nextRequest();
  EXPECT_EQ(learn["Keyword"], 8448);
  EXPECT_EQ(learn["Active"], 154);
  EXPECT_EQ(learn["MsgData"]["device_id"], 111);
  tv->changeMode(tv->modeButton());
  EXPECT_EQ(tv->modeButton()->titleForState(ui::ControlStateNormal), fnd::localized("use_mode"));
  // A different key from the learning step, channel down with 155, so a leftover learning request
  // could not pass for this one.
  ASSERT_TRUE(probe.tapTag(509, tv->view().get()));
  Value use = nextRequest();
  EXPECT_EQ(use["Keyword"], 1536);
  EXPECT_EQ(use["Active"], 155);
}

TEST_F(RemoteIntegration, OpeningStateFollowsTheRecordsDeviceState) {
  // Numbers and text both count: 5 and "1" open the remote on, while 0, "0" and a null value open
  // it off.
  const std::pair<Value, bool> cases[] = {{0, false}, {Value(), false}, {5, true}, {"1", true}, {"0", false}};
  for (const auto& [state, on] : cases) {
    SCOPED_TRACE(state.dump());
    // Set before opening, because the test is about the state the remote takes from the record as
    // it opens.
    device(108)->set_device_state(state);
    auto dvd = open<ParentCtlViewController>("DVDViewController", device(108));
    EXPECT_EQ(dvd->flag != 0, on);
    EXPECT_EQ(backgroundName(*dvd), on ? "air_bg_on" : "air_bg_off");
    probe.navigation()->popViewControllerAnimated(false);
    probe.runUntilIdle();
  }
}

TEST_F(RemoteIntegration, DigitPadOpensOnlyWhileOnAndSendsTheDigit) {
  auto dvd = open<DVDViewController>("DVDViewController", device(108));
  skipRequests();
  // The tap itself must land although the remote is off; what the gate prevents is the pad.
  ASSERT_TRUE(probe.tap(dvd->digitPadButton()));
  EXPECT_EQ(probe.find<NumberPickView>(), nullptr);
  ASSERT_TRUE(probe.tapTag(506, dvd->view().get()));
  // Consumes the power-on request so that the next one read is the digit's.
  nextRequest();
  ASSERT_TRUE(probe.tap(dvd->digitPadButton()));
  auto* pad = probe.find<NumberPickView>();
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->title(), fnd::localized("dvd_dia_digital"));
  probe.advance(0.3);
  ASSERT_TRUE(probe.tapText("7", pad));
  // The digit 7 is sent as Active 107, and its title goes to the status label like that of an
  // ordinary key.
  EXPECT_EQ(nextRequest()["Active"], 107);
  EXPECT_EQ(dvd->statusLabel()->text(), "7");
  probe.advance(0.3);
  EXPECT_EQ(probe.find<NumberPickView>(), nullptr);
}

TEST_F(RemoteIntegration, NumberPickerLaysOutRowsOfFourReportsOnceAndTheDimmingTapReportsNothing) {
  // Keeps the calls in order, so the test can check their number as well as their title and tag.
  struct Recorder : NumPickViewDelegate {
    std::vector<std::pair<std::string, long>> calls;
    void numPickViewDidClickButtonTitle(const std::string& t, long tag) override { calls.push_back({t, tag}); }
  };
  auto recorder = std::make_shared<Recorder>();
  // The white panel is w - 20 wide and holds four 50-point keys with five gaps g: at 320 points g
  // is 20. The row step is 84 / 4 + 50 = 71. Key 5 is then in column 1, row 1, at x 90, y 121.
  const double w = 320, h = 568, g = (w - 220) / 5, step = (h / 2 - 200) / 4 + 50;
  const std::pair<std::size_t, std::vector<std::size_t>> layouts[] = {{10, {4, 4, 2}}, {4, {4}}, {0, {}}};
  for (const auto& [n, rows] : layouts) {
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < n; ++i) titles.push_back("k" + std::to_string(i));
    auto picker = NumberPickView::show("t", titles, recorder, 42);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->frame(), ui::Rect(0, 0, w, h));
    EXPECT_EQ(picker->bgWhiteView().frame(), ui::Rect(10, h / 4, w - 20, h / 2));
    auto keys = probe.findAll<ui::Button>(&picker->bgWhiteView());
    ASSERT_EQ(keys.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(keys[i]->frame(), ui::Rect(g + (g + 50) * static_cast<double>(i % 4), 50 + step * static_cast<double>(i / 4), 50, 50));
    }
    // Closes without a choice. The recorder is shared by the whole test, so the single call
    // expected later also proves that these closings reported nothing.
    picker->tapHandle();
    probe.advance(0.3);
  }
  auto picker = NumberPickView::show("t", {"a", "b"}, recorder, 42);
  ASSERT_TRUE(probe.tapText("b", picker.get()));
  probe.advance(0.3);
  EXPECT_EQ(picker->superview(), nullptr);
  ASSERT_EQ(recorder->calls.size(), 1u);
  // The 42 given to show() comes back with the title, which lets one delegate tell several pickers
  // apart.
  EXPECT_EQ(recorder->calls[0], std::make_pair(std::string("b"), 42L));
  picker = NumberPickView::show("t", {"a"}, recorder, 42);
  // The panel starts at x 10, y 142, so this point falls on the dimming around it.
  probe.tapAt({5, 5});
  probe.advance(0.3);
  EXPECT_EQ(picker->superview(), nullptr);
  EXPECT_EQ(recorder->calls.size(), 1u);
}

TEST_F(RemoteIntegration, AirConditionerWheelPickersAndSwitches) {
  auto air = open<AirViewController>("AirViewController", device(112));
  skipRequests();
  // Even degrees up to 26, then single ones. This gives nine titles and no "19", which the
  // unknown-title step below relies on.
  EXPECT_EQ(air->pickArr(), (std::vector<std::string>{"18", "20", "22", "24", "26", "27", "28", "29", "30"}));
  auto* wheel = air->tempPickView();
  // The wheel repeats its nine titles, so row 9 is "18" again, one full cycle down.
  EXPECT_EQ(wheel->selectedRowInComponent(0), 9);
  // An odd number of visible titles leaves one in the middle.
  EXPECT_EQ(wheel->visibleTitlesInComponent(0).size() % 2, 1u);
  // Off: the wheel turns and recentres, nothing is shown or sent; option buttons open nothing.
  ASSERT_TRUE(probe.pickRow(wheel, 14, 0));  // "27"
  // Row 14 is title 5, "27". The wheel is recentred to the same title far from its ends: 8190 is
  // 910 whole cycles of nine, so the title is kept.
  EXPECT_EQ(wheel->selectedRowInComponent(0), 14 % 9 + 8190);
  EXPECT_EQ(air->tempLabel()->text(), "");
  ASSERT_TRUE(probe.tapTag(500, air->view().get()));
  EXPECT_EQ(probe.find<NumberPickView>(), nullptr);
  // The on switch, then the wheel.
  ASSERT_TRUE(probe.tapTag(AirViewController::kOnSwitchTag, air->view().get()));
  // The first request read is the switch's own, so the wheel turn and the option tap made while
  // off sent nothing.
  EXPECT_EQ(nextRequest()["Active"], 131);
  EXPECT_EQ(backgroundName(*air), "air_bg_on");
  ASSERT_TRUE(probe.pickRow(wheel, 8190 + 5, 0));
  // The same title now sends 127, which is 100 plus the degrees, as 126 is for "26" below.
  EXPECT_EQ(nextRequest()["Active"], 127);
  EXPECT_EQ(air->tempLabel()->text(), "27\u2103");
  // Temperature picker: "26℃" -> 126, label 600, wheel on "26".
  ASSERT_TRUE(probe.tapTag(500, air->view().get()));
  probe.advance(0.3);
  ASSERT_TRUE(probe.tapText("26\u2103"));
  EXPECT_EQ(nextRequest()["Active"], 126);
  EXPECT_EQ(dynamic_cast<ui::Label*>(air->view()->viewWithTag(600))->text(), "26\u2103");
  // The picker moves the wheel as well: "26" is title 4, shown in the second cycle as row 13.
  EXPECT_EQ(wheel->selectedRowInComponent(0), 4 + 9);
  probe.advance(0.3);
  // Mode and fan speed pickers.
  ASSERT_TRUE(probe.tapTag(501, air->view().get()));
  probe.advance(0.3);
  ASSERT_TRUE(probe.tapText("制冷"));
  EXPECT_EQ(nextRequest()["Active"], 160);
  // The mode's picture has tag 701 and the fan speed's 702, whereas the temperature above is a
  // label with tag 600.
  EXPECT_EQ(dynamic_cast<ui::ImageView*>(air->view()->viewWithTag(701))->image()->name(), "air_mode_zl_lg");
  probe.advance(0.3);
  ASSERT_TRUE(probe.tapTag(502, air->view().get()));
  probe.advance(0.3);
  ASSERT_TRUE(probe.tapText("高速"));
  EXPECT_EQ(nextRequest()["Active"], 159);
  EXPECT_EQ(dynamic_cast<ui::ImageView*>(air->view()->viewWithTag(702))->image()->name(), "air_speed4");
  probe.advance(0.3);
  // A title the lists do not hold changes nothing else and sends nothing.
  air->numPickViewDidClickButtonTitle("19\u2103", 100);
  // The delegate method is called directly, since a picker could not offer a title outside its
  // list.
  air->numPickViewDidClickButtonTitle("turbo", 102);
  ASSERT_TRUE(probe.tapTag(AirViewController::kOffSwitchTag, air->view().get()));
  // Reading the off code next shows that the two unknown titles sent no request.
  EXPECT_EQ(nextRequest()["Active"], 132);
  EXPECT_EQ(backgroundName(*air), "air_bg_off");
}

TEST_F(RemoteIntegration, EditModeWritesTheLastAcceptedCodeIntoTheEditorsActionAndSendsNothing) {
  struct Case {
    const char* identifier;
    std::vector<long> taps;  // tags; 0 stands for the digit 7 on the pad
    int64_t fun;
  };
  // The expected code is that of the last key accepted, not the last tapped. In the third case 506
  // switches on, 512 gives 151, 505 gives 132, and 500 is inert again, so 132 stays.
  const Case cases[] = {
      {"DVDViewController", {508, 506, 508}, 139},  // the first volume key is inert while off
      {"TVViewController", {506, 0}, 107},
      {"ShadowViewController", {506, 512, 505, 500}, 132},
      {"SoundViewController", {501, 505}, 147},
      {"AirViewController", {AirViewController::kOnSwitchTag}, 131},
      {"AirViewController", {AirViewController::kOnSwitchTag, AirViewController::kOffSwitchTag}, 132},
  };
  skipRequests();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    auto action = std::make_shared<SceneDeviceModel>();
    action->setValuesForKeysWithDictionary(Value{{"d_name", "TV"}, {"d_id", 111}, {"d_state", 1}, {"operation", 16},
                                                 {"fun", 131}, {"val", 0}, {"d_type", 504}});
    // A separate copy taken before the taps, to compare the untouched fields against later.
    const Value before = action->fields();
    auto screen = open<ParentCtlViewController>(c.identifier, nullptr, action);
    // The remote opens off although the action's d_state is 1, which is why each tap list has to
    // include the on key.
    EXPECT_EQ(screen->flag, 0);
    for (long t : c.taps) {
      if (t == 0) {
        // The digit pad button belongs to the keyed remotes, so the base pointer is cast before it
        // can be reached.
        auto* tv = dynamic_cast<KeyedRemoteViewController*>(screen.get());
        ASSERT_TRUE(probe.tap(tv->digitPadButton()));
        probe.advance(0.3);
        ASSERT_TRUE(probe.tapText("7"));
        probe.advance(0.3);
      } else {
        ASSERT_TRUE(probe.tapTag(t, screen->view().get()));
      }
    }
    // The same object must be edited, not a copy, or the editor would not see the new code.
    EXPECT_EQ(screen->sceneModel.get(), action.get());
    EXPECT_EQ(action->fun(), c.fun);
    // Everything except fun must keep its value, including d_id and d_type, even where the remote
    // opened is of another kind.
    for (const char* k : {"d_name", "d_id", "d_state", "operation", "val", "d_type"}) {
      EXPECT_EQ(action->valueForKey(k), before[k]) << k;
    }
    probe.navigation()->popViewControllerAnimated(false);
    probe.runUntilIdle();
  }
  // The condition is never true, so this waits the full 100 ms and gives a stray request time to
  // reach the host before the count is compared.
  fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(host->requests().size(), seen);
}

TEST_F(RemoteIntegration, RepliesReachTheStoreOnlyWithResultOneAndChangeNothingOnScreen) {
  auto tv = open<ParentCtlViewController>("TVViewController", device(111));
  // Pushes the state report with the given Result, then two replies that must do no harm: one
  // whose MsgData is text, and raw bytes ending in "{{{", which is not JSON.
  auto report = [&](int64_t result, int64_t state) {
    host->push(Value{{"Keyword", 1536}, {"Active", 0}, {"Result", result},
                    {"MsgData", {{"device_id", 111}, {"device_state", state}}}, {"Mac", "elsewhere"}});
    host->push(Value{{"Keyword", 1536}, {"Active", 0}, {"Result", 1}, {"MsgData", "not an object"}, {"Mac", "x"}});
    host->sendRaw({'@', 'Q', 'I', 'N', 3, 0, 0, 0, '{', '{', '{'});
    fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(150));
  };
  report(0, 1);
  // With Result 0 the stored state stays as it was; the same report with Result 1 then changes it.
  EXPECT_EQ(device(111)->device_state(), 0);
  report(1, 1);
  EXPECT_EQ(device(111)->device_state(), 1);
  // The stored state is now 1, yet the open remote stays off: it does not follow the record after
  // opening.
  EXPECT_EQ(tv->flag, 0);
  EXPECT_EQ(backgroundName(*tv), "air_bg_off");
  EXPECT_EQ(tv->statusLabel()->text(), "");
}

TEST_F(RemoteIntegration, LeavingRestoresTheBarAndTakesAnOpenPickerAwayWithoutReporting) {
  auto dvd = open<DVDViewController>("DVDViewController", device(108));
  auto& bar = probe.navigation()->navigationBar();
  // The remote puts its own clear image on the shared navigation bar, so it has to be undone on
  // leaving.
  EXPECT_EQ(bar.backgroundImage()->name(), "bg_clear");
  skipRequests();
  ASSERT_TRUE(probe.tapTag(506, dvd->view().get()));
  EXPECT_EQ(nextRequest()["Active"], 131);
  ASSERT_TRUE(probe.tap(dvd->digitPadButton()));
  ASSERT_NE(probe.find<NumberPickView>(), nullptr);
  // As the link-loss pop does: the remote leaves with its picker up.
  probe.navigation()->popToRootViewControllerAnimated(false);
  probe.runUntilIdle();
  // The picker must go with its remote, although neither a key nor the dimming was tapped.
  EXPECT_EQ(probe.find<NumberPickView>(), nullptr);
  EXPECT_EQ(bar.backgroundImage(), nullptr);
  EXPECT_EQ(bar.tintColor(), ui::Color::colorWithRed(0.1376, 0.5767, 1.0, 1));
  fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(100));
  // No request may follow the on key's: removing the picker must not count as a choice.
  EXPECT_EQ(host->requests().size(), seen);
}
