// The music host's screens through the probe against the home-host simulator: the chooser, the
// song search, the list screen end to end, the player and the one-page music screen with the
// system volume, and damaged replies on all three.
#include <gtest/gtest.h>

#include "core/cloud_link.h"
#include "home/ListMViewController.h"
#include "home/MusicViewController.h"
#include "home/NewMusicViewController.h"
#include "home/PlayerViewController.h"
#include "home/SearchMusicView.h"
#include "home/tests/screen_fixture.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/notification_center.h"
#include "platform/media/system_volume.h"
#include "testkit/host/phone_client.h"

using fnd::Value;

namespace {

Value stateReport(const Value& fields) {
  Value state{{"name", "Morning"}, {"isplay", 0}, {"mode", 2},       {"id", 1},
              {"room_id", 0},      {"state", 0},  {"timeall", 240}, {"timenow", 0}, {"voice", 10}};
  for (auto it = fields.begin(); it != fields.end(); ++it) state[it.key()] = it.value();
  return state;
}

Value musicReply(int64_t active, const Value& data, int64_t result = 1) {
  return Value{{"Keyword", 4608}, {"Active", active}, {"Result", result}, {"MsgData", data}, {"Mac", "other"}};
}

std::vector<std::shared_ptr<MusicModel>> songs(const std::vector<std::pair<Value, std::string>>& list) {
  std::vector<std::shared_ptr<MusicModel>> out;
  for (const auto& [id, name] : list) {
    auto m = std::make_shared<MusicModel>();
    m->set_id(id);
    m->set_name(name);
    out.push_back(m);
  }
  return out;
}

}  // namespace

class MusicIntegration : public HomeScreenTest {
 protected:
  void push(const Value& m) {
    host->push(m);
    settle();
  }
  // Requests of KeywordMusic since the last call.
  std::vector<Value> musicRequests() {
    settle();
    std::vector<Value> out;
    for (Value r = nextRequestOrNull(); !r.is_null(); r = nextRequestOrNull()) {
      if (r["Keyword"] == 4608) out.push_back(r);
    }
    return out;
  }
  Value nextRequestOrNull() {
    auto all = host->requests();
    if (all.size() <= seen) return Value();
    return all[seen++];
  }
  std::shared_ptr<ListMViewController> openList() {
    skipRequests();
    auto list = open<ListMViewController>("ListM", nullptr);
    fnd::MainQueue::main().runUntil([&] { return list->dataSource.size() == 3; });
    return list;
  }
};

TEST_F(MusicIntegration, ChooserOpensTheHostAndOnlyAlertsForTheExtension) {
  auto chooser = open<NewMusicViewController>("NewMusic", nullptr);
  EXPECT_EQ(probe.rowTexts(chooser->tableView()).size(), 2u);
  ASSERT_TRUE(probe.tapRow(chooser->tableView(), {0, 1}));
  EXPECT_EQ(probe.alertMessage(), "请先安装分机控制系统APP");
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  EXPECT_EQ(probe.topScreen(), chooser);
  ASSERT_TRUE(probe.tapRow(chooser->tableView(), {0, 0}));
  probe.advance(0.4);
  EXPECT_TRUE(probe.top<ListMViewController>());
}

TEST_F(MusicIntegration, SearchFiltersByCaseSensitiveFragmentsAndReportsTheSameObjectOnce) {
  struct Chooser : SearchViewDelegate {
    std::vector<std::shared_ptr<MusicModel>> chosen;
    void didChooseMusic(const std::shared_ptr<MusicModel>& s) override { chosen.push_back(s); }
  };
  auto chooser = std::make_shared<Chooser>();
  auto list = songs({{1, "Morning Rain"}, {2, "Evening"}, {3, "Rainy day"}, {4, "雨夜"}, {5, "rain"}});
  auto overlay = SearchMusicView::show(list, chooser);
  probe.advance(0.3);
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {"1  Morning Rain", "2  Evening", "3  Rainy day", "4  雨夜", "5  rain"}},
      {"Rain", {"1  Morning Rain", "2  Rainy day"}},
      {"雨", {"1  雨夜"}},
      {"zz", {}},
  };
  for (const auto& [text, rows] : cases) {
    overlay->searchIn()->setText(text);
    overlay->textFieldDidChange(overlay->searchIn());
    EXPECT_EQ(probe.rowTexts(overlay->musicListView()), rows) << text;
  }
  probe.tapAt({5, 300});  // the dimmed part does nothing
  EXPECT_TRUE(overlay->superview());
  overlay->searchIn()->setText("Rain");
  overlay->textFieldDidChange(overlay->searchIn());
  ASSERT_TRUE(probe.tapRow(overlay->musicListView(), {0, 1}));
  ASSERT_EQ(chooser->chosen.size(), 1u);
  EXPECT_EQ(chooser->chosen[0].get(), list[2].get());
  probe.advance(0.3);
  EXPECT_FALSE(overlay->superview());
  // Cancel reports nothing.
  overlay = SearchMusicView::show(list, chooser);
  probe.advance(0.3);
  ASSERT_TRUE(probe.tapTag(500, overlay.get()));
  probe.advance(0.3);
  EXPECT_FALSE(overlay->superview());
  EXPECT_EQ(chooser->chosen.size(), 1u);
}

TEST_F(MusicIntegration, ListScreenLoadsTheSongsAndFollowsModeReplies) {
  auto list = openList();
  auto sent = musicRequests();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0]["Active"], 9);
  EXPECT_EQ(sent[0]["MsgData"].dump(),
            R"({"name":"","isplay":0,"mode":0,"id":0,"room_id":0,"state":0,"timeall":0,"timenow":0,"voice":0})");
  EXPECT_EQ(sent[1]["Active"], 12);
  EXPECT_EQ(list->listNumBtn()->titleForState(ui::ControlStateNormal), "3首歌曲");
  EXPECT_EQ(probe.rowTexts(list->tableView()), (std::vector<std::string>{"1  Morning", "2  Evening", "3  Rain"}));
  EXPECT_EQ(list->listModeBtn()->titleForState(ui::ControlStateNormal), "SD/USB");
  EXPECT_EQ(list->curMusicName()->text(), "Morning");
  EXPECT_EQ(list->curTime()->text(), "04:00");
  // Later Active 9 replies with mode 2 ask for nothing more; Active 41 ones do.
  struct Case {
    int64_t active, mode;
    bool asks;
  } cases[] = {{9, 2, false}, {9, 1, false}, {41, 2, true}, {41, 3, false}, {9, 2, false}};
  for (const auto& c : cases) {
    push(musicReply(c.active, stateReport({{"mode", c.mode}})));
    bool asked = false;
    for (const auto& r : musicRequests()) asked |= r["Active"] == 12;
    EXPECT_EQ(asked, c.asks) << c.active << "/" << c.mode;
  }
  push(musicReply(41, stateReport({{"mode", 1}})));
  EXPECT_FALSE(list->stateView()->isHidden());
  EXPECT_EQ(list->stateTitle()->text(), "Aux");
  EXPECT_EQ(list->stateImage()->image()->name(), "audio_in");
  EXPECT_EQ(list->listNumBtn()->titleForState(ui::ControlStateNormal), "当前无歌曲");
  push(musicReply(41, stateReport({{"mode", 3}})));
  EXPECT_EQ(list->stateTitle()->text(), "DLNA/Airplay");
  EXPECT_EQ(list->stateTip()->text(), fnd::localized("str_music_dlna"));
  push(musicReply(41, stateReport({{"mode", 7}})));  // no such source: nothing changes
  EXPECT_EQ(list->listModeBtn()->titleForState(ui::ControlStateNormal), "DLNA/Airplay");
  // The source menu: "SD/USB" sends exactly the source request.
  list->switchSoundMode(nullptr);
  ASSERT_TRUE(probe.tapText("SD/USB"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  auto source = musicRequests();
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(source[0]["Active"], 41);
  EXPECT_EQ(source[0]["MsgData"].dump(),
            R"({"name":"","isplay":0,"mode":2,"id":0,"room_id":0,"state":0,"timeall":0,"timenow":0,"voice":0})");
}

TEST_F(MusicIntegration, BatchesMergeKnownSongsOneByOne) {
  auto list = openList();
  auto batch = [&](int infor, Value songs) {
    push(Value{{"Keyword", 4608}, {"Active", 12}, {"Result", 1}, {"MsgData", songs}, {"MsgData1", {{"infor", infor}}},
               {"Mac", "x"}});
  };
  batch(1, Value::array({{{"id", 4}, {"name", "D"}}}));
  EXPECT_EQ(probe.rowTexts(list->tableView()).size(), 3u);  // merged, not yet shown
  batch(2, Value::array({{{"id", 5}, {"name", "E"}}, {{"id", 2}, {"name", "Evening"}}, {{"id", 6}, {"name", "F"}}}));
  EXPECT_EQ(list->listNumBtn()->titleForState(ui::ControlStateNormal), "6首歌曲");
  batch(2, Value::array({{{"id", 5}, {"name", "E"}}, {{"id", "5"}, {"name", "E as text"}}}));
  EXPECT_EQ(list->dataSource.size(), 7u);  // the text id "5" is another song
}

TEST_F(MusicIntegration, PlayNextAndAnotherPhonesChoice) {
  auto list = openList();
  musicRequests();
  ASSERT_TRUE(probe.tapTag(200, list->playerView()));  // not playing: play
  auto r = musicRequests();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0]["Active"], 3);
  EXPECT_EQ(r[0]["MsgData"].dump(), R"({"name":"Morning","id":1,"mode":2,"room_id":0})");
  EXPECT_TRUE(list->playBtn()->isSelected());  // the host's state report
  ASSERT_TRUE(probe.tapTag(200, list->playerView()));
  EXPECT_EQ(musicRequests()[0]["Active"], 2);
  push(musicReply(0, stateReport({{"id", 3}, {"name", "Rain"}})));
  ASSERT_TRUE(probe.tapTag(201, list->playerView()));  // next of the last: the first
  EXPECT_EQ(musicRequests()[0]["MsgData"]["id"], 1);
  push(musicReply(0, stateReport({{"id", 9}, {"name", "Gone"}})));
  ASSERT_TRUE(probe.tapTag(201, list->playerView()));  // not in the list: the current song
  EXPECT_EQ(musicRequests()[0]["MsgData"]["id"], 9);
  // Phone B chooses a song: A's strip follows.
  testkit::PhoneClient b(host->port());
  ASSERT_TRUE(b.signIn("HOST0001", "13800000002", "abcdef"));
  ASSERT_TRUE(b.send(4608, 8, music::songRef("Evening", 2)));
  fnd::MainQueue::main().runUntil([&] { return list->curMusicName()->text() == "Evening"; });
  EXPECT_EQ(list->curMusicName()->text(), "Evening");
  // A song row plays that song; the search's choice too, and a mode reply removes an open search.
  ASSERT_TRUE(probe.tapRow(list->tableView(), {0, 2}));
  EXPECT_EQ(musicRequests().back()["MsgData"]["name"], "Rain");
  list->findMusic(nullptr);
  ASSERT_TRUE(list->_searchView);
  auto overlay = list->_searchView;
  push(musicReply(9, stateReport({})));
  EXPECT_FALSE(overlay->superview());
}

TEST_F(MusicIntegration, PlayerShowsTheStateTicksAndSendsSeeksAndVolumes) {
  auto list = openList();
  list->jumpToPlayerVC();
  probe.advance(0.4);
  auto player = probe.top<PlayerViewController>();
  ASSERT_TRUE(player);
  EXPECT_EQ(player->dataSource().size(), 3u);
  EXPECT_EQ(player->dataSource()[0].get(), list->dataSource[0].get());
  musicRequests();
  push(musicReply(0, stateReport({{"timeall", 200}, {"timenow", 50}, {"isplay", 1}, {"voice", 45}, {"state", 2}})));
  EXPECT_FLOAT_EQ(player->playSlider()->value(), 0.25f);
  EXPECT_EQ(player->curTime()->text(), "00:50");
  EXPECT_EQ(player->totalTime()->text(), "03:20");
  EXPECT_EQ(player->modeBtn()->backgroundImageForState(ui::ControlStateNormal)->name(), "third_mode_repeat_all");
  const auto timersBefore = fnd::MainQueue::main().pendingTimers();
  push(musicReply(0, stateReport({{"timeall", 200}, {"timenow", 50}, {"isplay", 1}})));
  EXPECT_EQ(fnd::MainQueue::main().pendingTimers(), timersBefore);  // restarted, never two
  probe.advance(1);
  EXPECT_NEAR(player->playSlider()->value(), 0.255, 1e-6);
  // Seek to the middle: 100 s with the volume's whole part; volume 37.5 stays 37.5.
  player->voiceSlider()->setValue(37.5);
  player->playSlider()->setValue(0.5);
  player->sliderSeek(player->playSlider());
  auto seek = musicRequests();
  ASSERT_FALSE(seek.empty());
  EXPECT_EQ(seek[0]["Active"], 30);
  EXPECT_EQ(seek[0]["MsgData"]["timenow"], 100);
  EXPECT_EQ(seek[0]["MsgData"]["voice"], 37);
  player->voiceSlider()->setValue(37.5);  // the seek's state report set it back meanwhile
  player->changeVolume(player->voiceSlider());
  EXPECT_EQ(musicRequests()[0]["MsgData"]["voice"], 37.5);
  // Previous of the first song: the last one.
  push(musicReply(0, stateReport({{"id", 1}, {"isplay", 0}})));
  EXPECT_FALSE(player->progressRunning());
  ASSERT_TRUE(probe.tapTag(100, player->view().get()));
  EXPECT_EQ(musicRequests()[0]["MsgData"]["id"], 3);
  // No length: the slider stays at 0 and a seek sends nothing.
  push(musicReply(0, stateReport({{"timeall", 0}, {"timenow", -5}, {"isplay", 1}})));
  EXPECT_EQ(player->playSlider()->value(), 0);
  EXPECT_EQ(player->curTime()->text(), "00:00");
  player->sliderSeek(player->playSlider());
  EXPECT_TRUE(musicRequests().empty());
  // Popped: the timer is gone and the screen is released.
  push(musicReply(0, stateReport({{"timeall", 100}, {"isplay", 1}})));
  ASSERT_TRUE(player->progressRunning());
  probe.navigation()->popViewControllerAnimated(false);
  EXPECT_FALSE(player->progressRunning());
  std::weak_ptr<PlayerViewController> weak = player;
  player.reset();
  probe.advance(1);
  EXPECT_TRUE(weak.expired());
}

TEST_F(MusicIntegration, MusicScreenFollowsTheSystemVolumeOnlyWhileShown) {
  auto screen = open<MusicViewController>("MusicViewController", nullptr);
  fnd::MainQueue::main().runUntil([&] { return screen->dataSource.size() == 3; });
  musicRequests();
  media::SystemVolume::shared().setVolume(0.5f);
  settle();
  auto r = musicRequests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["Active"], 29);
  EXPECT_EQ(r[0]["MsgData"]["voice"], 50);
  media::SystemVolume::shared().setVolume(1.5f);
  EXPECT_TRUE(musicRequests().empty());
  // The source menu is taller with the search entry in mode 2.
  screen->searchMusicView(nullptr);
  EXPECT_EQ(screen->modeBGHeight(), MusicViewController::kMenuHeightWithSearch);
  EXPECT_FALSE(screen->searchMusicBtn()->isHidden());
  screen->searchMusicView(nullptr);
  EXPECT_TRUE(screen->searchMusicBtn()->isHidden());
  // A state report's volume 45 shows 0.45; the slider at 0.25 sends 25.
  push(musicReply(0, stateReport({{"voice", 45}})));
  EXPECT_FLOAT_EQ(screen->voiceSlider()->value(), 0.45f);
  screen->voiceSlider()->setValue(0.25);
  screen->voiceSliderHandle(screen->voiceSlider());
  EXPECT_EQ(musicRequests()[0]["MsgData"]["voice"], 25);
  screen->searchMusicView(nullptr);
  ASSERT_TRUE(probe.tapText("Audio_in"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  EXPECT_EQ(musicRequests()[0]["MsgData"]["mode"], 1);
  push(musicReply(0, stateReport({{"timeall", 100}, {"isplay", 1}})));
  ASSERT_TRUE(screen->progressRunning());
  popToRoot();
  EXPECT_FALSE(screen->progressRunning());  // leaving stops the ticks
  media::SystemVolume::shared().setVolume(0.3f);
  EXPECT_TRUE(musicRequests().empty());
}

TEST_F(MusicIntegration, DamagedRepliesChangeNothingOnAllThreeScreens) {
  auto list = openList();
  const Value damaged[] = {
      Value{{"Keyword", 4608}, {"Active", 12}, {"Result", 1}, {"MsgData", Value::array()}, {"MsgData1", "infor"}},
      Value{{"Keyword", 4608}, {"Active", 12}, {"Result", 1}, {"MsgData", 5}, {"MsgData1", {{"infor", 2}}}},
      Value{{"Keyword", 4608}, {"Active", 12}, {"Result", 1}, {"MsgData", Value::array({1, "x", nullptr})},
            {"MsgData1", {{"infor", 2}}}},
      musicReply(9, stateReport({{"mode", "2"}})),
      musicReply(9, stateReport({{"mode", 7}})),
      musicReply(0, "not an object"),
      musicReply(0, stateReport({{"name", "Other"}}), -99),
      musicReply(0, stateReport({{"name", "Refused"}, {"isplay", 1}}), -1),
  };
  for (const auto& m : damaged) push(m);
  host->sendRaw({'@', 'Q', 'I', 'N', 2, 0, 0, 0, '[', ']'});
  settle();
  EXPECT_EQ(list->dataSource.size(), 3u);
  EXPECT_EQ(list->curMusicName()->text(), "Morning");
  list->jumpToPlayerVC();
  probe.advance(0.4);
  auto player = probe.top<PlayerViewController>();
  for (const auto& m : damaged) push(m);
  EXPECT_EQ(player->nameLabel()->text(), "Morning");
  popToRoot();
  auto screen = open<MusicViewController>("MusicViewController", nullptr);
  fnd::MainQueue::main().runUntil([&] { return screen->dataSource.size() == 3; });
  for (const auto& m : damaged) push(m);
  EXPECT_EQ(screen->dataSource.size(), 3u);
  EXPECT_EQ(screen->isPMLabel()->text(), "Morning");
}

// What the sliders send is what the user sees: the nearest whole volume (45 reported, 45 sent back
// with a seek), and a position within 0.."timeall" however long the host says the song is.
TEST_F(MusicIntegration, SeeksAndVolumesSendWholeVolumesAndPositionsWithinTheSong) {
  // Each state report is waited for by the name it shows; each request by its arrival at the host
  // and by the host's answer (its own state, named "Morning"), so no answer lands after the next
  // report.
  std::function<ui::Label*()> nameLabel;
  int reports = 0;
  auto report = [&](Value fields) {
    const std::string name = "Report " + std::to_string(++reports);
    fields["name"] = name;
    host->push(musicReply(0, stateReport(fields)));
    ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return nameLabel()->text() == name; }, std::chrono::seconds(10)));
  };
  auto sent = [&](const std::function<void()>& action) {
    skipRequests();
    action();
    EXPECT_TRUE(fnd::MainQueue::main().runUntil(
        [&] { return host->requests().size() > seen && nameLabel()->text() == "Morning"; }, std::chrono::seconds(10)));
    auto all = host->requests();
    return all.size() > seen ? all[seen++] : Value();
  };

  auto screen = open<MusicViewController>("MusicViewController", nullptr);
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return screen->dataSource.size() == 3; }));
  nameLabel = [&] { return screen->isPMLabel(); };
  report(Value{{"voice", 45}, {"timeall", 200}});
  screen->playSlider()->setValue(0.5);
  Value r = sent([&] { screen->audioPlayHandle(screen->playSlider()); });
  EXPECT_EQ(r["Active"], 30);
  EXPECT_EQ(r["MsgData"]["voice"], 45);
  EXPECT_EQ(r["MsgData"]["timenow"], 100);
  screen->voiceSlider()->setValue(0.25);
  r = sent([&] { screen->audioPlayHandle(screen->playSlider()); });
  EXPECT_EQ(r["MsgData"]["voice"], 25);

  // A length beyond any integer: every request's position stays within 0.."timeall".
  auto within = [](const Value& q, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(q.is_object());
    const int64_t timenow = fnd::asInt64(q["MsgData"]["timenow"]);
    EXPECT_GE(timenow, 0) << q.dump();
    EXPECT_LE(timenow, fnd::asInt64(q["MsgData"]["timeall"])) << q.dump();
  };
  const std::pair<const char*, std::function<void()>> musicActions[] = {
      {"music screen seek", [&] { screen->audioPlayHandle(screen->playSlider()); }},
      {"music screen volume", [&] { screen->voiceSliderHandle(screen->voiceSlider()); }}};
  for (double fraction : {1.0, 0.5}) {
    for (const auto& [what, action] : musicActions) {
      report(Value{{"timeall", 1e30}, {"timenow", 0}});
      screen->playSlider()->setValue(fraction);
      within(sent(action), what);
    }
  }
  popToRoot();

  auto list = openList();
  list->jumpToPlayerVC();
  probe.advance(0.4);
  auto player = probe.top<PlayerViewController>();
  ASSERT_TRUE(player);
  nameLabel = [&] { return player->nameLabel(); };
  // The player's own query at load is answered first.
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return player->nameLabel()->text() == "Morning"; }));
  const std::pair<const char*, std::function<void()>> playerActions[] = {
      {"player seek", [&] { player->sliderSeek(player->playSlider()); }},
      {"player volume", [&] { player->changeVolume(player->voiceSlider()); }}};
  for (double fraction : {1.0, 0.5}) {
    for (const auto& [what, action] : playerActions) {
      report(Value{{"timeall", 1e30}, {"timenow", 0}});
      player->playSlider()->setValue(fraction);
      within(sent(action), what);
    }
  }
}

// The song search lies over the window: it leaves with the screen that opened it, by its back button
// or with the pop to sign-in after a lost link (the home screen's rule, stood in for here), so it
// never covers the next screen.
TEST_F(MusicIntegration, TheSongSearchGoesWithTheScreenThatOpenedIt) {
  auto token = fnd::NotificationCenter::defaultCenter().addObserver(
      kTcpConnectStatusNotification, [&](const fnd::Notification&) { popToRoot(); });
  struct Case {
    const char* opener;
    bool lostLink;  // else the back button
  };
  const Case cases[] = {{"ListM", false}, {"MusicViewController", false}, {"ListM", true}, {"MusicViewController", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opener) + (c.lostLink ? ", lost link" : ", back"));
    // A fresh sign-in for each case: the link that was lost comes back signed out.
    TearDown();
    SetUp();
    seen = 0;
    std::shared_ptr<SearchMusicView> overlay;
    if (std::string(c.opener) == "ListM") {
      auto list = openList();
      list->findMusic(nullptr);
      overlay = list->_searchView;
    } else {
      auto music = open<MusicViewController>("MusicViewController", nullptr);
      ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return music->dataSource.size() == 3; }));
      music->showSearchView(nullptr);
      overlay = music->searchView();
    }
    probe.advance(0.3);
    ASSERT_TRUE(overlay);
    ASSERT_EQ(probe.find<SearchMusicView>(), overlay.get());
    if (c.lostLink) {
      host->dropLinks();
      ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return probe.topScreen() == root; }));
    } else {
      probe.navigation()->popViewControllerAnimated(true);
    }
    probe.advance(1);
    ASSERT_EQ(probe.topScreen(), root);
    EXPECT_EQ(probe.find<SearchMusicView>(), nullptr);
    EXPECT_EQ(overlay->superview(), nullptr);
  }
}
