// The memory-card playback screen against the simulated camera over the real P2P library on
// loopback: the search panel, the month's days as sections, a day's files (paged, filtered by
// type, each under its own day), playing a file into the picture view, stopping, leaving, and
// damaged replies.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "camera-client/APICommon.h"
#include "camera-client/PlayBackTableViewCell.h"
#include "camera-client/PlayBackViewController.h"
#include "camera-client/register_screens.h"
#include "camera-sdk/channel/os.h"
#include "camera-sdk/media/VideoFrameDecoder.h"
#include "camera-sdk/p2p/engine.h"
#include "platform/foundation/files.h"
#include "platform/foundation/localization.h"
#include "platform/ui/storyboard.h"
#include "shell/SettingHeaderView.h"
#include "camera-client/tests/p2p_camera_world.h"
#include "testkit/camera/p2p_camera.h"
#include "testkit/media/h264_fixture.h"
#include "testkit/ui/ui_probe.h"

namespace {

using namespace std::chrono_literals;
using File = testkit::SimCamera::RecordFile;

constexpr const char* kDid = "ABC-123456-XYZ";
constexpr int kWidth = 176, kHeight = 144;

File file(const std::string& day, const std::string& name, int type, uint32_t seconds = 60, uint32_t kb = 1024) {
  return File{day + " 10:00:00", day + " 10:01:00", "/sd/rec/" + name, type, seconds, kb};
}

// December 2026: day 2 holds two scheduled files and one alarm file, day 15 holds 23 scheduled
// files; November is empty.
testkit::SimCamera::Card december() {
  testkit::SimCamera::Card card;
  card[202612][2] = {file("2026-12-02", "a1.h264", 1), file("2026-12-02", "a2.h264", 2, 75, 2048),
                     file("2026-12-02", "a3.h264", 1)};
  for (int i = 0; i < 23; ++i) card[202612][15].push_back(file("2026-12-15", "b" + std::to_string(i) + ".h264", 1));
  card[202611];
  return card;
}

class PlaybackScreenIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Storyboard::resetRegistry();
    ui::Nib::resetRegistry();
    registerCameraClientScreens();
    testkit::SimCameraConfig cfg;
    cfg.did = kDid;
    cfg.framePeriodMs = 5;
    cfg.playbackFrames = 8;
    world = std::make_unique<camtest::P2PCameraWorld>(cfg, "playback-screen");
    sim().setCard(december());
    sim().setFilePageSize(10);
    camera = world->camera;
    ASSERT_EQ(0, camera->connect());
    ASSERT_TRUE(probe.runUntil([&] { return camera->IsConnectedOK(); }, 30s));
    nav = probe.show(std::make_shared<ui::ViewController>());
  }
  void TearDown() override {
    probe.setRoot(std::make_shared<ui::ViewController>());
    screen.reset();
    probe.advance(1);
    camera.reset();
    world.reset();
  }

  testkit::SimCamera& sim() { return world->sim(); }
  // Lets the main queue run what comes for a short real while (to show nothing else comes).
  void settle(int ms) {
    fnd::MainQueue::main().runUntil([] { return false; }, std::chrono::milliseconds(ms));
  }

  // Opens the screen as the settings screen does: by identifier, the camera handed over, pushed.
  void open(bool withCamera = true) {
    auto vc = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
                  ->instantiateViewControllerWithIdentifier("PlayBackViewController");
    auto input = std::dynamic_pointer_cast<CameraScreenInput>(vc);
    ASSERT_TRUE(input);
    if (withCamera) input->setM_pCamera(camera);
    screen = std::dynamic_pointer_cast<PlayBackViewController>(vc);
    ASSERT_TRUE(screen);
    nav->pushViewController(vc, true);
    probe.advance(0.4);
  }
  MonVideoChView* panel() { return probe.find<MonVideoChView>(); }
  // Types the month into the open panel, picks the type button (901-903) and confirms.
  void search(const std::string& month, long typeTag = 903) {
    if (!panel()) {
      ASSERT_TRUE(probe.tapRightBarButton());
      probe.advance(0.4);
    }
    ASSERT_TRUE(panel());
    if (typeTag != 903) {
      ASSERT_TRUE(probe.tapTag(typeTag, panel()));
    }
    if (!month.empty()) {
      ASSERT_TRUE(probe.type(panel()->dateTextField().get(), month));
    }
    probe.endEditing();
    ASSERT_TRUE(probe.tap(panel()->clearBtn().get()));
    probe.advance(0.4);
  }
  bool sectionsAre(const std::vector<std::string>& titles) { return screen->sectionTitleArr() == titles; }
  bool tapHeader(long section) {
    auto* table = screen->dataListView();
    table->layoutIfNeeded();
    auto header = table->headerViewForSection(section);
    if (!header) {
      ADD_FAILURE() << "no header for section " << section << "\n" << probe.describe();
      return false;
    }
    return probe.tap(header.get());
  }
  size_t rows(long section) {
    return static_cast<size_t>(screen->dataListView()->numberOfRowsInSection(section));
  }
  std::vector<std::string> names(long section) {
    std::vector<std::string> out;
    for (auto& f : screen->dataSource().at(static_cast<size_t>(section))) out.push_back(f->m_sFilePath);
    return out;
  }
  std::vector<std::string> playbackRequests() {
    std::vector<std::string> out;
    for (auto& r : sim().requestsNamed("playback.cgi")) {
      auto cmd = r.find("cmd=");
      auto path = r.find("fpath=");
      out.push_back(r.substr(cmd + 4, r.find('&', cmd) - cmd - 4) + " " +
                    r.substr(path + 6, r.find('&', path) - path - 6));
    }
    return out;
  }
  // Shows the month and opens its day 2 (three files).
  void openDayTwo() {
    open();
    search("202612");
    ASSERT_TRUE(probe.runUntil([&] { return sectionsAre({"20261202", "20261215"}); }, 10s));
    ASSERT_TRUE(tapHeader(0));
    ASSERT_TRUE(probe.runUntil([&] { return rows(0) == 3; }, 10s));
  }

  testkit::UiProbe probe;
  std::unique_ptr<camtest::P2PCameraWorld> world;
  std::shared_ptr<QVMCamera> camera;
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<PlayBackViewController> screen;
};

// What the client receives of the simulated card: days by type, files by type in pages.
class CardReplies : public QVMCameraProtocol {
 public:
  bool answers(Method m) const override {
    return m == Method::didReceiveTheGetRemoteRecordDaysByMonth || m == Method::didReceiveTheGetRemoteRecordFilesInOneDay;
  }
  void didReceiveTheGetRemoteRecordDaysByMonth(const std::string&, int, int yearMonth,
                                               const std::vector<std::string>& days, const std::string&) override {
    std::string line = std::to_string(yearMonth) + ":";
    for (auto& d : days) line += " " + d;
    add(line);
  }
  void didReceiveTheGetRemoteRecordFilesInOneDay(const std::string&, int result, int total, int begin, int end,
                                                 const PlayBackViewController::FileList& files) override {
    add(std::to_string(result) + " " + std::to_string(total) + " " + std::to_string(begin) + "-" +
        std::to_string(end) + " x" + std::to_string(files.size()) + (files.empty() ? "" : " " + files[0]->m_sFilePath));
  }
  void add(const std::string& l) {
    std::lock_guard<std::mutex> g(m);
    lines.push_back(l);
  }
  std::vector<std::string> take(size_t n, testkit::UiProbe& probe) {
    probe.runUntil([&] {
      std::lock_guard<std::mutex> g(m);
      return lines.size() >= n;
    }, 10s);
    std::lock_guard<std::mutex> g(m);
    auto out = lines;
    lines.clear();
    return out;
  }
  std::mutex m;
  std::vector<std::string> lines;
};

TEST_F(PlaybackScreenIntegration, SimulatedCardAnswersDaysAndPagedFilesByType) {
  auto replies = std::make_shared<CardReplies>();
  camera->setDelegate(replies);
  camera->getAllRemoteRecordDayByMonthWithYear(2026, 12);  // scheduled
  EXPECT_EQ(std::vector<std::string>{"202612: 02 15"}, replies->take(1, probe));
  ASSERT_EQ(0, camera->getAllRemoteRecordFilesByDayWithYearMonthDay(20261202, 2, 0, 0));
  EXPECT_EQ(std::vector<std::string>{"0 1 0-0 x1 /sd/rec/a2.h264"}, replies->take(1, probe));
  // Day 15 in pages of ten; a range; no alarm files at all.
  camera->getAllRemoteAllTypeRecordFilesByDayWithYearMonthDay(20261215);
  EXPECT_EQ((std::vector<std::string>{"0 23 0-9 x10 /sd/rec/b0.h264", "0 23 10-19 x10 /sd/rec/b10.h264",
                                      "0 23 20-22 x3 /sd/rec/b20.h264"}),
            replies->take(3, probe));
  camera->getAllRemoteRecordFilesByDayWithYearMonthDay(20261215, 1, 5, 7);
  EXPECT_EQ(std::vector<std::string>{"0 23 5-7 x3 /sd/rec/b5.h264"}, replies->take(1, probe));
  camera->getAllRemoteAlarmRecordFilesByDayWithYearMonthDay(20261215);
  EXPECT_EQ(std::vector<std::string>{"0 0 0--1 x0"}, replies->take(1, probe));
  // An empty month and a month the card does not know: no days reply reaches the delegate.
  camera->getAllRemoteRecordDays(202611);
  camera->getAllRemoteRecordDays(202501);
  camera->getAllRemoteRecordDays(202612);
  EXPECT_EQ(std::vector<std::string>{"202612: 02 15"}, replies->take(1, probe));
}

TEST_F(PlaybackScreenIntegration, LoadTakesBothRolesAndEveryAppearanceSlidesInAFreshPanel) {
  open();
  EXPECT_EQ(fnd::localized("titleStr2"), screen->title());
  EXPECT_EQ(camera->delegate(), std::static_pointer_cast<QVMCameraProtocol>(screen));
  EXPECT_EQ(camera->m_pRemoteRecordPlaybackImageDelegate(),
            std::static_pointer_cast<QVMRemoteRecordPlayImageProtocol>(screen));
  ASSERT_TRUE(panel());
  EXPECT_EQ(ui::Screen::mainScreen().bounds(), panel()->frame());
  const ui::Rect card = panel()->card()->frame();
  EXPECT_EQ(ui::Rect(10, 184, 300, 200), card);
  auto* both = probe.byTag<ui::Button>(903, panel());
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->isSelected());
  EXPECT_EQ(3, panel()->videoType());

  // Type buttons: one selected at a time, the type follows the tag.
  ASSERT_TRUE(probe.tapTag(901, panel()));
  EXPECT_TRUE(probe.byTag<ui::Button>(901, panel())->isSelected());
  EXPECT_FALSE(both->isSelected());
  EXPECT_EQ(1, panel()->videoType());

  // The keyboard: the card moves up so its bottom edge sits on the keyboard; back down after.
  ASSERT_TRUE(probe.tap(panel()->dateTextField().get()));
  EXPECT_DOUBLE_EQ(216 + 100 - 568.0 / 2, panel()->bounds().origin.y);
  probe.endEditing();
  EXPECT_DOUBLE_EQ(0, panel()->bounds().origin.y);

  // The dimmed background closes the panel, which leaves the window after its slide.
  ASSERT_TRUE(probe.tapAt(ui::Point{5, 5}));
  probe.advance(0.4);
  EXPECT_FALSE(panel());
  EXPECT_EQ(3, screen->videoType());  // closing without confirm takes nothing

  // The right bar button opens another one, and so does every appearance.
  ASSERT_TRUE(probe.tapRightBarButton());
  probe.advance(0.4);
  ASSERT_TRUE(panel());
  EXPECT_TRUE(probe.byTag<ui::Button>(903, panel())->isSelected());
  EXPECT_EQ(1u, probe.findAll<MonVideoChView>().size());

  // The panel sits on the window: when the screen is taken away with it open, it goes too.
  nav->popViewControllerAnimated(false);
  probe.advance(0.4);
  EXPECT_TRUE(probe.findAll<MonVideoChView>().empty());
}

TEST_F(PlaybackScreenIntegration, DateFieldTakesDigitsOnlyAndAnEmptyDateSendsNothing) {
  open();
  auto* field = panel()->dateTextField().get();
  ASSERT_TRUE(probe.type(field, "20a6"));
  EXPECT_EQ("206", field->text());
  EXPECT_FALSE(field->insertText("12-"));  // pasted
  EXPECT_FALSE(field->insertText(" "));
  EXPECT_EQ("206", field->text());
  ASSERT_TRUE(probe.deleteBackward(field, 3));
  EXPECT_EQ("", field->text());
  EXPECT_TRUE(MonVideoChView::validateNumber(""));
  EXPECT_FALSE(MonVideoChView::validateNumber("\xd9\xa3"));  // an Arabic-Indic digit is no 0-9

  const size_t before = sim().requestsNamed("get_recfile_day.cgi").size();
  search("");
  EXPECT_FALSE(panel());
  settle(200);  // a request would reach the camera meanwhile
  EXPECT_EQ(before, sim().requestsNamed("get_recfile_day.cgi").size());
}

TEST_F(PlaybackScreenIntegration, MonthBecomesDaySectionsAndADayItsPagedFilesOfTheChosenType) {
  open();
  // The alarm type: the month's days are still asked for both types.
  search("202612", 902);
  EXPECT_EQ(2, screen->videoType());
  ASSERT_TRUE(probe.runUntil([&] { return sectionsAre({"20261202", "20261215"}); }, 10s));
  auto days = sim().requestsNamed("get_recfile_day.cgi");
  ASSERT_EQ(1u, days.size());
  EXPECT_NE(std::string::npos, days[0].find("ym=202612&rectype=3")) << days[0];
  EXPECT_EQ(0u, rows(0));

  auto* header = dynamic_cast<SettingHeaderView*>(screen->dataListView()->headerViewForSection(0).get());
  ASSERT_TRUE(header);
  EXPECT_EQ("20261202", header->titleLab()->text());
  EXPECT_EQ(900, header->tag());
  EXPECT_EQ("arrowr", header->arrowImgView()->image()->name());

  ASSERT_TRUE(tapHeader(0));
  ASSERT_TRUE(probe.runUntil([&] { return rows(0) == 1; }, 10s));
  EXPECT_EQ(std::vector<std::string>{"/sd/rec/a2.h264"}, names(0));
  auto files = sim().requestsNamed("get_recfile_list.cgi");
  ASSERT_EQ(1u, files.size());
  EXPECT_NE(std::string::npos, files[0].find("ymd=20261202&rectype=2&bno=0&eno=0")) << files[0];
  header = dynamic_cast<SettingHeaderView*>(screen->dataListView()->headerViewForSection(0).get());
  EXPECT_EQ("arrows", header->arrowImgView()->image()->name());
  auto cell = std::dynamic_pointer_cast<PlayBackTableViewCell>(
      screen->dataListView()->cellForRowAtIndexPath(ui::IndexPath{0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ("a2.h264", cell->titleLable()->text());
  EXPECT_EQ("75s", cell->timeLable()->text());
  EXPECT_EQ("2048kb", cell->sizeLable()->text());
  EXPECT_EQ(50, screen->dataListView()->rectForRowAtIndexPath(ui::IndexPath{0, 0}).size.height);

  // Closing hides the rows and asks nothing more (the list is not empty).
  ASSERT_TRUE(tapHeader(0));
  EXPECT_EQ(0u, rows(0));
  EXPECT_EQ(1u, sim().requestsNamed("get_recfile_list.cgi").size());

  // Both types: 23 files in three pages, all under day 15, in order.
  search("202612", 903);
  ASSERT_TRUE(probe.runUntil([&] { return sectionsAre({"20261202", "20261215"}); }, 10s));
  EXPECT_TRUE(screen->selectedArr().empty());
  ASSERT_TRUE(tapHeader(1));
  ASSERT_TRUE(probe.runUntil([&] { return rows(1) == 23; }, 10s));
  EXPECT_EQ("/sd/rec/b0.h264", names(1).front());
  EXPECT_EQ("/sd/rec/b22.h264", names(1).back());
  EXPECT_TRUE(screen->dataSource()[0].empty());

  // An empty month: the camera's empty day list leaves no sections.
  search("202611");
  settle(300);
  EXPECT_TRUE(screen->sectionTitleArr().empty());
  EXPECT_EQ(0, screen->dataListView()->numberOfSections());
}

TEST_F(PlaybackScreenIntegration, TwoDaysOpenedBeforeTheirFilesCameEachGetTheirOwn) {
  open();
  search("202612");
  ASSERT_TRUE(probe.runUntil([&] { return sectionsAre({"20261202", "20261215"}); }, 10s));
  sim().faults().replyDelayMs = 300;
  ASSERT_TRUE(tapHeader(0));
  ASSERT_TRUE(tapHeader(1));
  ASSERT_TRUE(probe.runUntil([&] { return rows(0) == 3 && rows(1) == 23; }, 10s));
  sim().faults().replyDelayMs = 0;
  EXPECT_EQ((std::vector<std::string>{"/sd/rec/a1.h264", "/sd/rec/a2.h264", "/sd/rec/a3.h264"}), names(0));
  EXPECT_EQ(23u, names(1).size());
}

TEST_F(PlaybackScreenIntegration, FilesWithoutTheirOwnDayAndUnreadableDates) {
  open();
  screen->reloadTableViewSection(202612, {"02", "15"});
  auto reply = [&](const std::vector<std::string>& starts) {
    PlayBackViewController::FileList files;
    for (auto& s : starts) {
      auto f = std::make_shared<QVMRecordFileInfo>();
      f->m_sStartTime = s;
      f->m_sFilePath = "/sd/" + s;
      files.push_back(f);
    }
    // As the client calls it: on another thread.
    std::thread([&] { screen->didReceiveTheGetRemoteRecordFilesInOneDay(kDid, 0, 9, 0, 8, files); }).join();
    probe.runUntilIdle();
  };
  // A day without a section is dropped; an unreadable date goes to the first section while none
  // is open, then to the one opened last.
  reply({"2026-12-03 10:00:00", "2026-12-15 10:00:00", "garbage"});
  EXPECT_EQ(std::vector<std::string>{"/sd/garbage"}, names(0));
  EXPECT_EQ(std::vector<std::string>{"/sd/2026-12-15 10:00:00"}, names(1));
  screen->speradTableSection(1);
  reply({"", "12:00"});
  EXPECT_EQ(3u, names(1).size());
  // Another days reply starts titles and lists afresh, one list per title.
  screen->reloadTableViewSection(202612, {"15"});
  EXPECT_EQ(1u, screen->dataSource().size());
  reply({"2026-12-15 11:00:00"});
  EXPECT_EQ(std::vector<std::string>{"/sd/2026-12-15 11:00:00"}, names(0));
  // No sections at all (a new month asked while the reply was on its way): nothing to index.
  screen->sendMonVideoCommandWithDate("202701");
  reply({"2026-12-15 10:00:00", "??"});
  EXPECT_TRUE(screen->dataSource().empty());
  EXPECT_TRUE(screen->sectionTitleArr().empty());

  EXPECT_EQ(20261215, PlayBackViewController::dateOfStartTime("2026-12-15 10:00:00"));
  EXPECT_EQ(20260105, PlayBackViewController::dateOfStartTime("2026-1-5 0:0:0"));
  EXPECT_EQ(-1, PlayBackViewController::dateOfStartTime("2026/12/15"));
  EXPECT_EQ(-1, PlayBackViewController::dateOfStartTime("99999999999-1-1"));
}

TEST_F(PlaybackScreenIntegration, DamagedRepliesLeaveNoStraySection) {
  open();
  // A day text without its closing quote or any terminator: no days reply at all.
  const std::string cut = "var ym=202612;\r\nvar rectype=3;\r\nvar chday=\"0101";
  sim().sendRawReply(0x1A7, std::vector<char>(cut.begin(), cut.end()), false);
  settle(300);
  EXPECT_TRUE(screen->sectionTitleArr().empty());
  // One that fills the whole field: a flag for each day of the month, no more.
  sim().setRecordDays(std::string(128, '1'));
  search("202612");
  ASSERT_TRUE(probe.runUntil([&] { return !screen->sectionTitleArr().empty(); }, 10s));
  EXPECT_EQ(31u, screen->sectionTitleArr().size());
  EXPECT_EQ("20261201", screen->sectionTitleArr().front());
  EXPECT_EQ("20261231", screen->sectionTitleArr().back());

  sim().setRecordDays("1x,,b");
  search("202612");
  ASSERT_TRUE(probe.runUntil([&] { return screen->sectionTitleArr().size() == 3; }, 10s));
  EXPECT_EQ((std::vector<std::string>{"2026121x", "202612", "202612b"}), screen->sectionTitleArr());
  ASSERT_TRUE(tapHeader(2));  // asks for day 202612: answered by the card's nothing
  settle(300);
  EXPECT_EQ(0u, rows(2));

  // A files reply promising five entries while it holds two: the two go under their day.
  sim().setRecordDays("0100000");
  search("202612");
  ASSERT_TRUE(probe.runUntil([&] { return sectionsAre({"20261202"}); }, 10s));
  testkit::SimCamera::RecordFileList list;
  list.total = 5;
  list.begin = 0;
  list.end = 4;
  list.files = {file("2026-12-02", "x1.h264", 1), file("2026-12-09", "x2.h264", 1)};
  sim().setRecordFiles(list);
  ASSERT_TRUE(tapHeader(0));
  ASSERT_TRUE(probe.runUntil([&] { return rows(0) == 1; }, 10s));
  settle(200);
  EXPECT_EQ(std::vector<std::string>{"/sd/rec/x1.h264"}, names(0));
  EXPECT_EQ(1u, screen->sectionTitleArr().size());
}

class PlaybackScreenPicturesIntegration : public PlaybackScreenIntegration {
 protected:
  void SetUp() override {
    PlaybackScreenIntegration::SetUp();
    // Every frame the same known picture, coded losslessly: the shown picture is exactly its RGB.
    se_media_test::H264StreamOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.frames = 4;
    o.keyInterval = 4;
    o.lossless = true;
    o.picture = se_media_test::sourcePicture(kWidth, kHeight, 3);
    source = o.picture;
    std::vector<testkit::SimCamera::MediaFrame> frames;
    for (auto& unit : se_media_test::encodeH264(o))
      frames.push_back({std::vector<char>(unit.data.begin(), unit.data.end()), unit.key});
    ASSERT_EQ(4u, frames.size());
    sim().setVideoFrames(std::move(frames));
    sim().setSyntheticAudio(false);
  }
  ui::ImagePtr expected() {
    std::vector<uint8_t> rgb(kWidth * kHeight * 3);
    int size = static_cast<int>(rgb.size());
    EXPECT_EQ(1, yuv420ToRgb24(source.data(), static_cast<int>(source.size()), rgb.data(), &size, kWidth, kHeight));
    return ui::Image::fromRGB24(rgb, kWidth, kHeight);
  }
  bool showsSource() {
    auto image = screen->bgImageView()->image();
    return image && image->width() == kWidth && image->height() == kHeight && image->rgba() == expected()->rgba();
  }
  bool playing() { return camera->getRemoteSDCardVideoStatus() != 0; }
  std::vector<uint8_t> source;
};

TEST_F(PlaybackScreenPicturesIntegration, TapPlaysTheFileIntoThePictureASecondTapStopsTheFirstAndLeavingStops) {
  openDayTwo();
  ASSERT_TRUE(probe.tapRow(screen->dataListView(), ui::IndexPath{0, 0}));
  EXPECT_EQ("/sd/rec/a1.h264", screen->lastFileInfo()->m_sFilePath);
  ASSERT_TRUE(probe.runUntil([&] { return playing() && showsSource(); }, 10s));
  EXPECT_TRUE(screen->dataListView()->cellForRowAtIndexPath(ui::IndexPath{0, 0})->isSelected());
  EXPECT_EQ(std::vector<std::string>{"start /sd/rec/a1.h264"}, playbackRequests());

  // The second file: the first is stopped (request and loops) before the second starts.
  ASSERT_TRUE(probe.tapRow(screen->dataListView(), ui::IndexPath{0, 2}));
  EXPECT_FALSE(playing());  // the first file's loops are stopped at once
  ASSERT_TRUE(probe.runUntil([&] { return playbackRequests().size() == 3; }, 10s));
  EXPECT_EQ((std::vector<std::string>{"start /sd/rec/a1.h264", "stop /sd/rec/a1.h264", "start /sd/rec/a3.h264"}),
            playbackRequests());
  EXPECT_EQ("/sd/rec/a3.h264", screen->lastFileInfo()->m_sFilePath);
  ASSERT_TRUE(probe.runUntil([&] { return playing() && camera->m_nCurrentPlaybackID == sim().lastPlaybackId(); },
                             10s));
  // The file's end keeps the last picture.
  ASSERT_TRUE(probe.runUntil([&] { return showsSource(); }, 10s));

  // The same file again: stopped, then started anew.
  ASSERT_TRUE(probe.tapRow(screen->dataListView(), ui::IndexPath{0, 2}));
  ASSERT_TRUE(probe.runUntil([&] { return playbackRequests().size() == 5; }, 10s));
  const auto again = playbackRequests();
  EXPECT_EQ((std::vector<std::string>{"stop /sd/rec/a3.h264", "start /sd/rec/a3.h264"}),
            std::vector<std::string>(again.begin() + 3, again.end()));
  ASSERT_TRUE(probe.runUntil([&] { return playing() && camera->m_nCurrentPlaybackID == sim().lastPlaybackId(); },
                             10s));

  // Leaving stops the file and the loops and gives both roles up.
  nav->popViewControllerAnimated(true);
  probe.advance(0.4);
  EXPECT_FALSE(playing());
  EXPECT_EQ(0, camera->getRemoteSDCardAudioStatus());
  ASSERT_TRUE(probe.runUntil([&] { return playbackRequests().size() == 6; }, 10s));
  EXPECT_EQ("stop /sd/rec/a3.h264", playbackRequests().back());
  EXPECT_FALSE(camera->delegate());
  EXPECT_FALSE(camera->m_pRemoteRecordPlaybackImageDelegate());
}

TEST_F(PlaybackScreenPicturesIntegration, RefusedStartShowsNothingAndLeavingUnplayedSendsNoStop) {
  openDayTwo();
  sim().scriptSetResult("playback.cgi", -1);
  ASSERT_TRUE(probe.tapRow(screen->dataListView(), ui::IndexPath{0, 1}));
  ASSERT_TRUE(probe.runUntil([&] { return camera->currentRemoteRecordPlayInfo() != nullptr; }, 10s));
  settle(300);
  EXPECT_EQ(-1, camera->currentRemoteRecordPlayInfo()->m_nResult);
  EXPECT_FALSE(playing());
  EXPECT_FALSE(screen->bgImageView()->image());

  // A second screen where nothing is played: leaving asks the camera to stop nothing.
  nav->popViewControllerAnimated(false);
  probe.advance(0.4);
  ASSERT_TRUE(probe.runUntil([&] { return playbackRequests().size() == 2; }, 10s));
  EXPECT_EQ("stop /sd/rec/a2.h264", playbackRequests().back());
  const size_t before = playbackRequests().size();
  open();
  nav->popViewControllerAnimated(false);
  probe.advance(0.4);
  settle(200);
  EXPECT_EQ(before, playbackRequests().size());
}

// A file the camera refuses (1) or answers without a result (2) plays nothing and shows no picture.
TEST_F(PlaybackScreenPicturesIntegration, AFileTheCameraRefusesPlaysNothing) {
  for (int refusal : {1, 2}) {
    SCOPED_TRACE("result " + std::to_string(refusal));
    openDayTwo();
    sim().scriptSetResult("playback.cgi", refusal);
    ASSERT_TRUE(probe.tapRow(screen->dataListView(), ui::IndexPath{0, refusal}));
    // Another day asked for after the file is answered after it: once its files are listed, the
    // answer to the file has been handled.
    ASSERT_TRUE(tapHeader(1));
    ASSERT_TRUE(probe.runUntil([&] { return rows(1) > 0; }, 10s));
    probe.runUntilIdle();
    ASSERT_TRUE(camera->currentRemoteRecordPlayInfo());
    EXPECT_EQ(refusal, camera->currentRemoteRecordPlayInfo()->m_nResult);
    EXPECT_FALSE(playing());
    EXPECT_FALSE(screen->bgImageView()->image());
    nav->popViewControllerAnimated(false);
    probe.advance(0.4);
  }
}

TEST_F(PlaybackScreenPicturesIntegration, StartReplyAfterLeavingStartsNoLoop) {
  openDayTwo();
  sim().faults().replyDelayMs = 300;
  ASSERT_TRUE(probe.tapRow(screen->dataListView(), ui::IndexPath{0, 0}));
  nav->popViewControllerAnimated(true);
  probe.advance(0.1);  // still on its way out, not yet released
  ASSERT_TRUE(probe.runUntil([&] { return camera->currentRemoteRecordPlayInfo() != nullptr; }, 10s));
  settle(200);
  sim().faults().replyDelayMs = 0;
  EXPECT_FALSE(playing());
}

TEST_F(PlaybackScreenIntegration, WithoutACameraNothingIsAsked) {
  open(false);
  search("202612");
  EXPECT_TRUE(screen->sectionTitleArr().empty());
  screen->reloadTableViewSection(202612, {"02"});
  screen->speradTableSection(0);
  EXPECT_EQ(std::vector<std::string>{"0"}, screen->selectedArr());
  settle(200);
  EXPECT_TRUE(sim().requestsNamed("get_recfile_day.cgi").empty());
  EXPECT_TRUE(sim().requestsNamed("get_recfile_list.cgi").empty());
}

// Pictures are handed over without waiting for the main queue: a loop delivering while the main
// queue does not run goes on (a stop on the main queue joins it), and only the newest picture
// waiting is shown.
TEST_F(PlaybackScreenIntegration, PicturesAreHandedOverWithoutWaitingNewestWins) {
  open();
  std::vector<ui::ImagePtr> sent;
  for (int i = 0; i < 3; ++i) sent.push_back(ui::Image::imageWithColor(ui::Color::colorWithWhite(i / 4.0), {8, 8}));
  std::vector<uint8_t> yuv(16 * 16 * 3 / 2, 128);
  std::thread loop([&] {
    for (auto& p : sent)
      screen->QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(p, 0, 0, kDid, nullptr);
    screen->QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackMJPEGImageNotify(nullptr, 0, 0, kDid,
                                                                                            nullptr);
    // A frame shorter than its size says is no picture.
    screen->QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
        yuv.data(), 100, 16, 16, 0, 0, kDid, nullptr);
  });
  loop.join();  // returned while the main queue stood still
  EXPECT_FALSE(screen->bgImageView()->image());
  probe.runUntilIdle();
  EXPECT_EQ(sent.back(), screen->bgImageView()->image());

  std::thread([&] {
    screen->QVMRemoteRecordPlayImageProtocol_didReceiveRemoteRecordPlaybackOneVideoFrameYUVNotify(
        yuv.data(), static_cast<int>(yuv.size()), 16, 16, 0, 0, kDid, nullptr);
  }).join();
  probe.runUntilIdle();
  ASSERT_TRUE(screen->bgImageView()->image());
  EXPECT_EQ(16, screen->bgImageView()->image()->width());
}

}  // namespace
