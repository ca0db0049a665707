/*
 * Drives the wheel picker and the time-of-day picker with simulated touches. Countdown acts as
 * data source and delegate at once: it serves a huge row range from short lists, records what the
 * user chose and moves the wheels back towards the middle. The tests set rows from code, then
 * pick, tap or drag through the probe, and compare the recorded choices with what the wheels show.
 * A picker has to be in the probe's window before it is touched, because the touches go in through
 * that window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/scroll_view.h"
#include "testkit/ui/ui_probe.h"

using namespace ui;

namespace {

// Two endless wheels over short lists, re-centred after every choice, as the countdown picker does.
class Countdown : public PickerViewDataSource, public PickerViewDelegate {
 public:
  std::vector<std::string> minutes{"0", "1"};
  std::vector<std::string> seconds;
  // Counts title requests so that a test can put a bound on the cost of setting a row or of a
  // drag.
  long titlesAsked = 0;
  std::vector<std::pair<long, long>> chosen;
  Countdown() {
    for (int i = 0; i < 60; ++i) seconds.push_back(std::to_string(i));
  }
  const std::vector<std::string>& list(long c) const { return c == 0 ? minutes : seconds; }
  long numberOfComponentsInPickerView(PickerView&) override { return 2; }
  long numberOfRowsInComponent(PickerView&, long) override { return 16384; }
  std::string titleForRow(PickerView&, long row, long c) override {
    ++titlesAsked;
    // The list repeats by remainder: row 8157 of the seconds gives 8157 % 60 = 57. An empty list
    // would divide by zero, so both lists need at least one entry.
    return list(c)[std::size_t(row) % list(c).size()];
  }
  double rowHeightForComponent(PickerView&, long) override { return 50; }
  void didSelectRow(PickerView& p, long row, long c) override {
    // Recorded before the wheels move, so chosen keeps the row the user landed on, not the
    // re-centred one.
    chosen.emplace_back(row, c);
    for (long k = 0; k < 2; ++k) {
      const long n = long(list(k).size());
      // Takes the largest multiple of n up to 8192 and adds the old remainder, so the title stays
      // the same. With n = 60 the base is 136 * 60 = 8160 and remainder 30 gives 8190; with n = 2
      // the base is 8192. As selectRow calls no delegate, this does not re-enter didSelectRow.
      p.selectRow(n * (8192 / n) + p.selectedRowInComponent(k) % n, k, false);
    }
  }
};

TEST(Pickers, EndlessWheelsCostOnlyTheRowsTheyShowAndReportOnlyUserChoices) {
  testkit::UiProbe probe;
  auto wheels = std::make_shared<Countdown>();
  auto picker = std::make_shared<PickerView>(Rect(10, 142, 300, 284));
  picker->setDataSource(wheels);
  picker->setDelegate(wheels);
  probe.window().addSubview(picker);
  picker->selectRow(8192, 0, false);
  // 8160 is a multiple of 60 and 8192 is even, so both wheels start on the title "0".
  picker->selectRow(8160, 1, false);
  EXPECT_TRUE(wheels->chosen.empty()) << "setting rows from code calls no delegate";
  EXPECT_LT(wheels->titlesAsked, 40);
  // 284 points of 50-point rows: the selected row and three on each side.
  EXPECT_EQ(picker->visibleRowsInComponent(1), (std::vector<long>{8157, 8158, 8159, 8160, 8161, 8162, 8163}));
  EXPECT_EQ(picker->visibleTitlesInComponent(1), (std::vector<std::string>{"57", "58", "59", "0", "1", "2", "3"}));

  wheels->titlesAsked = 0;
  ASSERT_TRUE(probe.pickRow(picker.get(), 8190, 1));
  EXPECT_EQ(wheels->chosen, (std::vector<std::pair<long, long>>{{8190, 1}}));
  EXPECT_EQ(picker->selectedRowInComponent(1), 8160 + 30) << "re-centred on the same second";
  EXPECT_EQ(picker->visibleTitlesInComponent(1)[3], "30");
  EXPECT_LT(wheels->titlesAsked, 200) << "a drag across thirty rows asks only for what passes the window";

  // A tap on the row under the selected one turns the wheel there.
  wheels->chosen.clear();
  const Rect wheel = picker->rectForComponent(0);
  // The touch needs window coordinates, hence the conversion. Fifty points below the middle is
  // exactly one row height, so the tap lands on row 8193.
  probe.tapAt(picker->convertPoint({wheel.midX(), picker->bounds().midY() + 50}, nullptr));
  EXPECT_EQ(wheels->chosen, (std::vector<std::pair<long, long>>{{8193, 0}}));
  EXPECT_EQ(picker->visibleTitlesInComponent(0)[3], "1");

  // Pulling past the first row stops at it.
  picker->selectRow(2, 0, false);
  probe.pickRow(picker.get(), 0, 0);
  // The recorded choice is checked, not the selected row, because didSelectRow has already moved
  // the wheel back to the middle.
  EXPECT_EQ(wheels->chosen.back(), (std::pair<long, long>{0, 0}));
}

TEST(Pickers, AWheelInsideAScrollingListKeepsItsDrag) {
  testkit::UiProbe probe;
  auto list = std::make_shared<ScrollView>(Rect(0, 0, 320, 568));
  list->setContentSize({320, 2000});
  probe.window().addSubview(list);
  auto wheels = std::make_shared<Countdown>();
  auto picker = std::make_shared<PickerView>(Rect(0, 100, 320, 216));
  picker->setDataSource(wheels);
  picker->setDelegate(wheels);
  list->addSubview(picker);
  ASSERT_TRUE(probe.pickRow(picker.get(), 5, 1));
  EXPECT_EQ(wheels->chosen.size(), 1u);
  EXPECT_EQ(list->contentOffset().y, 0);
  // Elsewhere on the list a drag scrolls it.
  probe.drag({{160, 500}, {160, 480}, {160, 400}});
  // The drag starts at y = 500, below the picker's lower edge at 316, and moves up 100 points.
  EXPECT_EQ(list->contentOffset().y, 100);
}

// The screen reloads its wheels while a finger turns one (its list came in meanwhile): a wheel that
// is gone or empty now takes the rest of the drag without a choice.
TEST(Pickers, WheelsReloadedUnderADragTakeItsRestWithoutAChoice) {
  // Lets the test change the wheel and row counts in mid-drag; both start with the same values as
  // in Countdown.
  struct Shrinking : Countdown {
    long components = 2, rows = 16384;
    long numberOfComponentsInPickerView(PickerView&) override { return components; }
    long numberOfRowsInComponent(PickerView&, long) override { return rows; }
  };
  for (const bool wheelGone : {true, false}) {
    SCOPED_TRACE(wheelGone ? "the dragged wheel is gone" : "the dragged wheel is empty");
    testkit::UiProbe probe;
    auto wheels = std::make_shared<Shrinking>();
    auto picker = std::make_shared<PickerView>(Rect(10, 142, 300, 284));
    picker->setDataSource(wheels);
    picker->setDelegate(wheels);
    probe.window().addSubview(picker);
    const Rect wheel = picker->rectForComponent(1);
    const Point start = picker->convertPoint({wheel.midX(), picker->bounds().midY()}, nullptr);
    auto& window = probe.window();
    window.sendTouches({{0, TouchPhase::Began, start}});
    // Sixty points is more than one row, so the wheel is really turning when the reload comes.
    window.sendTouches({{0, TouchPhase::Moved, {start.x, start.y + 60}}});
    if (wheelGone) {
      wheels->components = 1;
    } else {
      wheels->rows = 0;
    }
    // The finger is still down here, and wheel 1 either no longer exists or has no rows.
    picker->reloadAllComponents();
    window.sendTouches({{0, TouchPhase::Moved, {start.x, start.y + 120}}});
    window.sendTouches({{0, TouchPhase::Ended, {start.x, start.y + 120}}});
    EXPECT_TRUE(wheels->chosen.empty());
  }
}

TEST(Pickers, TimeOfDayPickerSetsAndReadsTimes) {
  testkit::UiProbe probe;
  auto picker = std::make_shared<DatePicker>(Rect(0, 200, 300, 190));
  picker->setDatePickerMode(DatePickerMode::Time);
  int changes = 0;
  picker->addTarget(nullptr, [&](Object*) { ++changes; }, ControlEventValueChanged);
  probe.window().addSubview(picker);

  const auto start = fnd::parseDate("07:30", "HH:mm");
  ASSERT_TRUE(start);
  picker->setDate(*start);
  EXPECT_EQ(picker->hour(), 7);
  EXPECT_EQ(picker->minute(), 30);
  const auto hours = picker->wheels().visibleTitlesInComponent(0);
  // The selected row sits in the middle of the visible titles, so half the size is its index.
  EXPECT_EQ(hours[hours.size() / 2], "07");
  EXPECT_EQ(changes, 0);

  ASSERT_TRUE(probe.pickTime(picker.get(), 21, 5));
  // Going from 07:30 to 21:05 turns the hour wheel and the minute wheel, and each reports one
  // change. The setDate call above reported none.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(fnd::formatDate(picker->date(), "HH:mm"), "21:05");
  EXPECT_EQ(fnd::formatDate(picker->date(), "yyyy-MM-dd"), "2000-01-01") << "the day stays";
}

}  // namespace
