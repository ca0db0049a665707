// The item and time pickers on the key window, driven through the UI probe.
#include <gtest/gtest.h>

#include "automation/ListView.h"
#include "automation/SceneDeviceTableViewCell.h"
#include "automation/SceneListTableViewCell.h"
#include "automation/TimePickView.h"
#include "automation/register_screens.h"
#include "core/model_records.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/text.h"
#include "testkit/ui/ui_probe.h"

using fnd::Value;

namespace {

// Each call is appended rather than overwriting the last, so a test can tell exactly one report
// from none or from two. The stored shared pointers are those the chooser passed, which lets a
// test compare records by identity.
struct Recorder : ListViewDelegate {
  void listViewDidChooseModelArray(const std::vector<std::shared_ptr<fnd::Record>>& models, long type) override {
    calls.push_back({models, type});
  }
  std::vector<std::pair<std::vector<std::shared_ptr<fnd::Record>>, long>> calls;
};

// Ids run from 100 upwards, and the names carry a literal %20, so that a test can see whether a
// row decodes the text it displays.
std::vector<std::shared_ptr<fnd::Record>> devices(int n) {
  std::vector<std::shared_ptr<fnd::Record>> out;
  for (int i = 0; i < n; ++i) {
    auto d = std::make_shared<DeviceModel>();
    d->set_device_id(100 + i);
    d->set_device_name("Device%20" + std::to_string(i));
    out.push_back(d);
  }
  return out;
}

class Pickers : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAutomationScreens();
    // The pickers slide in over a window, so a plain controller has to be on show before any test
    // opens one.
    probe.show(std::make_shared<ui::ViewController>());
  }
  // The chooser holds its delegate only weakly, so the caller must keep its own reference for as
  // long as it expects reports. The checks here are EXPECT because a GoogleTest ASSERT cannot be
  // used in a function that returns a value.
  std::shared_ptr<ListView> open(std::vector<std::shared_ptr<fnd::Record>> items, const std::string& title,
                                 std::shared_ptr<ListViewDelegate> delegate) {
    auto list = ListView::create(offScreenPickerFrame());
    list->setDelegate(delegate);
    list->setDataSource(std::move(items));
    list->titleLabel()->setText(title);
    EXPECT_TRUE(slideInOverWindow(list));
    // Lets the slide-in run to its end, so that later taps land on views at their final positions.
    probe.advance(0.3);
    return list;
  }
  testkit::UiProbe probe;
};

TEST_F(Pickers, PanelHeightFollowsTheItemCountWithinTheScreen) {
  struct Case {
    int n;
    double h;
  };
  // The expected heights fit 110 plus 50 per item, held between 150 and 440. Three items give 260
  // and six give 410; seven would give 460 and are cut to 440, while none would give 110 and is
  // raised to 150.
  for (Case c : {Case{0, 150}, Case{1, 160}, Case{3, 260}, Case{6, 410}, Case{7, 440}, Case{20, 440}}) {
    SCOPED_TRACE(c.n);
    auto list = ListView::create(offScreenPickerFrame());
    list->setDataSource(devices(c.n));
    EXPECT_EQ(list->panel()->frame().size.height, c.h);
    EXPECT_EQ(list->panel()->frame().size.width, 280);
    // The panel is centred on a screen 568 high, so a height of 150 puts its top at 209 and 440
    // puts it at 64.
    EXPECT_EQ(list->panel()->frame().origin.y, (568 - c.h) / 2);
    // The table gets whatever the other 110 points of the panel leave, which is 40 even for an
    // empty list.
    EXPECT_EQ(list->listTableView()->frame().size.height, c.h - 110);
  }
}

TEST_F(Pickers, OkReportsTheMarkedItemsInListOrderWithTheKindOfTheTitle) {
  struct Case {
    const char* titleKey;  // null: a title of its own
    std::vector<long> taps;
    std::vector<long> reported;
    // The kind is 1 for the device title and 2 for the alarm title, but 0 for other titles and
    // also when nothing is marked, as the second and third cases show.
    long type;
  };
  // In the first case rows 2 and 0 are tapped in that order, yet 0 and 2 are expected, so the
  // result follows the list and not the taps.
  const Case cases[] = {
      {"device_list", {2, 0}, {0, 2}, 1},
      {"device_list", {}, {}, 0},
      {"device_list", {1, 1}, {}, 0},  // marked and unmarked again
      {"alarm_list", {1}, {1}, 2},
      {"less_ten_music", {0, 1}, {0, 1}, 0},
      {nullptr, {0}, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titleKey ? c.titleKey : "other");
    // Fresh records for each case, because the marks are kept in the records themselves and would
    // carry over to the next one.
    auto items = devices(3);
    auto rec = std::make_shared<Recorder>();
    auto list = open(items, c.titleKey ? fnd::localized(c.titleKey) : "Pick", rec);
    auto* table = list->listTableView().get();
    EXPECT_EQ(probe.rowTexts(table).size(), 3u);
    for (long row : c.taps) ASSERT_TRUE(probe.tapRow(table, {0, row}));
    ASSERT_TRUE(probe.tap(list->okButton().get()));
    // Exactly one report is due even when nothing is marked; it then carries an empty list.
    ASSERT_EQ(rec->calls.size(), 1u);
    EXPECT_EQ(rec->calls[0].second, c.type);
    ASSERT_EQ(rec->calls[0].first.size(), c.reported.size());
    // This compares pointers, so the chooser must hand back the very records it was given, not
    // equal copies. The size check before it keeps the index in range.
    for (size_t i = 0; i < c.reported.size(); ++i) EXPECT_EQ(rec->calls[0].first[i], items[size_t(c.reported[i])]);
    probe.advance(0.3);
    EXPECT_EQ(list->superview(), nullptr);
  }
}

TEST_F(Pickers, CancelAndTheDimmedBackgroundCloseSilentlyAndKeepTheMarks) {
  for (bool viaCancel : {true, false}) {
    SCOPED_TRACE(viaCancel);
    auto items = devices(2);
    auto rec = std::make_shared<Recorder>();
    auto list = open(items, fnd::localized("device_list"), rec);
    // The row shows the name as stored, and the mark button itself marks too.
    auto row = std::dynamic_pointer_cast<SceneListTableViewCell>(list->listTableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleLable()->text(), "Device%201");
    ASSERT_TRUE(probe.tap(row->selectBtn().get()));
    // The mark is written to the record under the key isSelected, not just to the row, which is
    // why it can outlast the chooser.
    EXPECT_TRUE(items[1]->valueForKey("isSelected").get<bool>());
    if (viaCancel) {
      ASSERT_TRUE(probe.tap(list->cancelButton().get()));
    } else {
      // Even the tallest panel starts 64 points down, so a tap at y = 5 always lands on the
      // background.
      probe.tapAt({5, 5});  // outside the panel
    }
    probe.advance(0.3);
    EXPECT_EQ(list->superview(), nullptr);
    EXPECT_TRUE(rec->calls.empty());
    EXPECT_TRUE(items[1]->valueForKey("isSelected").get<bool>());
  }
}

TEST_F(Pickers, AChooserOutlivingItsDelegateReportsToNobody) {
  auto rec = std::make_shared<Recorder>();
  auto list = open(devices(1), fnd::localized("device_list"), rec);
  ASSERT_TRUE(probe.tapRow(list->listTableView().get(), {0, 0}));
  std::weak_ptr<Recorder> watch = rec;
  // This drops the last strong reference, since the copy passed into open ended with that call. OK
  // must then cope with a delegate that is gone and still close the chooser.
  rec.reset();
  EXPECT_TRUE(watch.expired());  // the chooser keeps its delegate only weakly
  ASSERT_TRUE(probe.tap(list->okButton().get()));
  probe.advance(0.3);
  EXPECT_EQ(list->superview(), nullptr);
}

TEST_F(Pickers, TimePickerOpensAtMidnightAndTheBackgroundClosesItWithoutConfirming) {
  auto picker = TimePickView::create(offScreenPickerFrame());
  EXPECT_EQ(picker->timePick()->hour(), 0);
  EXPECT_EQ(picker->timePick()->minute(), 0);
  // The card is centred: 10 + 300 + 10 spans the width of 320, and 142 + 284 + 142 the height of
  // 568.
  EXPECT_EQ(picker->card()->frame(), ui::Rect(10, 142, 300, 284));
  int confirmed = 0;
  // The counter is an extra target on the button that confirms. It captures a local by reference,
  // so it must not fire after the test has ended.
  picker->clearBtn()->addTarget(nullptr, [&](ui::Object*) { ++confirmed; }, ui::ControlEventTouchUpInside);
  ASSERT_TRUE(slideInOverWindow(picker));
  probe.advance(0.3);
  EXPECT_EQ(picker->frame(), ui::Screen::mainScreen().bounds());
  ASSERT_TRUE(probe.pickTime(picker->timePick().get(), 7, 45));
  ASSERT_TRUE(probe.tap(picker->clearBtn().get()));
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(fnd::formatDate(picker->timePick()->date(), "HH:mm"), "07:45");
  probe.tapAt({5, 5});
  probe.advance(0.3);
  EXPECT_EQ(picker->superview(), nullptr);
  // Still 1 after the background tap, so closing that way did not go through the confirm button.
  EXPECT_EQ(confirmed, 1);
}

TEST(SceneDeviceRow, SongsHideTheSwitchAndIconActionsShowTheirTypeAndWriteTheirState) {
  testkit::UiProbe probe;
  auto screen = std::make_shared<ui::ViewController>();
  probe.show(screen);
  // One cell serves all the models below, as a reused table row would, so each setModel has to
  // undo what the model before it left behind. It sits in a shown screen so that the probe can tap
  // its button.
  auto cell = SceneDeviceTableViewCell::makePrototype();
  cell->setFrame(ui::Rect(0, 100, 320, 50));
  screen->view()->addSubview(cell);

  auto song = std::make_shared<MusicModel>();
  song->set_name("Rain");
  cell->setModel(song);
  EXPECT_EQ(cell->nameLabel()->text(), "Rain");
  EXPECT_TRUE(cell->selectBtn()->isHidden());
  EXPECT_TRUE(cell->headImageView()->isHidden());

  struct Case {
    int64_t type;
    const char* image;  // null: no image
  };
  // 400 and 499 share an image while 500 has none, which pins the upper end of that range. 500
  // also comes right after 999, so an image left over from the previous model would be noticed.
  for (Case c : {Case{100, "single_light"}, Case{400, "ic_defend"}, Case{499, "ic_defend"}, Case{604, "ic_infrared"},
                 Case{702, "color_light"}, Case{999, "ic_others_ele"}, Case{500, nullptr}, Case{0, nullptr}}) {
    SCOPED_TRACE(c.type);
    auto action = std::make_shared<SceneDeviceModel>();
    action->set_d_name("Lamp");
    action->set_d_type(c.type);
    action->set_d_state(0);
    cell->setModel(action);
    EXPECT_FALSE(cell->selectBtn()->isHidden());
    EXPECT_FALSE(cell->headImageView()->isHidden());
    auto image = cell->headImageView()->image();
    EXPECT_EQ(image ? image->name() : "", c.image ? c.image : "");
  }
  auto action = std::make_shared<SceneDeviceModel>();
  // The state starts as the text "1", which must count as on. The first tap then writes the number
  // 0, not the text "0", and the second writes the number 1.
  action->set_d_state("1");
  cell->setModel(action);
  EXPECT_TRUE(cell->selectBtn()->isSelected());
  ASSERT_TRUE(probe.tap(cell->selectBtn().get()));
  EXPECT_EQ(action->d_state(), 0);
  EXPECT_TRUE(action->d_state().is_number());
  ASSERT_TRUE(probe.tap(cell->selectBtn().get()));
  EXPECT_EQ(action->d_state(), 1);
}

}  // namespace
