/*
 * Checks what the scene, door-access, timer and alarm list rows show for a given model, with no
 * host or screen involved. The tests get their cells through row(), and all but the outlet check
 * then set models and read the outlets back. The looping tests reuse one cell per class from case
 * to case, so anything left over from an earlier model shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "automation/AlarmListTableViewCell.h"
#include "automation/SceneTableViewCell.h"
#include "automation/TimerTableViewCell.h"

namespace {

// The table lives only for this call; the returned pointer keeps the cell alive after it. A
// prototype of another class makes the cast null, which is reported here.
template <class Cell>
std::shared_ptr<Cell> row(const char* reuseIdentifier) {
  // As the owning screens use them: registered as a prototype, dequeued by identifier.
  ui::TableView table(ui::Rect(0, 0, 320, 400));
  table.registerClass(&Cell::makePrototype, reuseIdentifier);
  auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifier(reuseIdentifier, {0, 0}));
  EXPECT_NE(cell, nullptr);
  return cell;
}

// A missing view and a view without an image both read as "", so either fails a comparison with an
// icon name instead of crashing.
std::string imageOf(const std::shared_ptr<ui::ImageView>& v) { return v && v->image() ? v->image()->name() : ""; }

TEST(ListRows, NamesShowDecodedForScenesAndDoorsAndAsStoredForTimers) {
  struct Case {
    fnd::Value stored;
    std::string scene;  // what a scene or door-access row shows
    std::string timer;  // what a timer row shows
  };
  const Case cases[] = {
      {"a%20b", "a b", "a%20b"},
      {"%E4%BD%A0", "\xE4\xBD\xA0", "%E4%BD%A0"},
      {"%ZZ", "", "%ZZ"},          // not an escape: damaged, blank
      {"%C3", "", "%C3"},          // half a character: blank
      {"x%20y", "x y", "x%20y"},
      {"plain", "plain", "plain"},
      {fnd::Value(), "", ""},
  };
  auto scene = row<SceneTableViewCell>(SceneTableViewCell::kReuseIdentifier);
  auto timer = row<TimerTableViewCell>(TimerTableViewCell::kReuseIdentifier);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    auto s = std::make_shared<SceneModel>();
    s->set_name(c.stored);
    scene->setModel(s);
    EXPECT_EQ(scene->sceneName()->text(), c.scene);
    EXPECT_EQ(imageOf(scene->headImageView()), "ic_scene");

    auto door = std::make_shared<DeviceModel>();
    door->set_device_name(c.stored);
    scene->setDeviceModel(door);
    EXPECT_EQ(scene->sceneName()->text(), c.scene);

    auto t = std::make_shared<TimerModel>();
    t->set_name(c.stored);
    timer->setModel(t);
    EXPECT_EQ(timer->timerName()->text(), c.timer);
  }
}

TEST(ListRows, DoorIconAndTimerSwitchFollowTheState) {
  auto scene = row<SceneTableViewCell>(SceneTableViewCell::kReuseIdentifier);
  auto timer = row<TimerTableViewCell>(TimerTableViewCell::kReuseIdentifier);
  // Checked before any model is set: the clock comes with the prototype, and the loop below checks
  // that no state changes it.
  EXPECT_EQ(imageOf(timer->headImageView()), "ic_clock");
  struct Case {
    fnd::Value state;
    bool on;
  };
  // The order drives the reused cells both ways: 0 to 1 must switch them on, "1" to "0" must
  // switch them off again.
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{"1", true}, Case{"0", false},
                        Case{fnd::Value(), false}}) {
    SCOPED_TRACE(c.state.dump());
    auto door = std::make_shared<DeviceModel>();
    door->set_device_state(c.state);
    door->set_device_name("Front");
    scene->setDeviceModel(door);
    EXPECT_EQ(imageOf(scene->headImageView()), c.on ? "ic_menjin" : "ic_menjin_gray");

    auto t = std::make_shared<TimerModel>();
    t->set_state(c.state);
    t->set_time("07:30");
    timer->setModel(t);
    EXPECT_EQ(timer->switchBtn()->isSelected(), c.on);
    EXPECT_EQ(timer->timeLabel()->text(), "07:30");
    EXPECT_EQ(imageOf(timer->headImageView()), "ic_clock");
  }
}

TEST(ListRows, TheSameSceneSetAgainStillRefreshes) {
  auto scene = row<SceneTableViewCell>(SceneTableViewCell::kReuseIdentifier);
  auto s = std::make_shared<SceneModel>();
  s->set_name("Morning");
  scene->setModel(s);
  s->set_name("Evening%20light");  // renamed in place by the store
  // Without this the icon from the first setModel would still be there and the check below would
  // prove nothing.
  scene->headImageView()->setImage(nullptr);
  scene->setModel(s);
  EXPECT_EQ(scene->sceneName()->text(), "Evening light");
  EXPECT_EQ(imageOf(scene->headImageView()), "ic_scene");
  EXPECT_EQ(scene->model(), s);
}

TEST(ListRows, AlarmListRowHasItsOutlets) {
  auto cell = row<AlarmListTableViewCell>(AlarmListTableViewCell::kReuseIdentifier);
  // ASSERT rather than EXPECT, because the outlets are dereferenced below.
  ASSERT_NE(cell->titleLable(), nullptr);
  ASSERT_NE(cell->selectBtn(), nullptr);
  EXPECT_TRUE(cell->titleLable()->isDescendantOfView(cell.get()));
  // Compared with the literal, so a changed kReuseIdentifier fails here although row() would still
  // find the cell.
  EXPECT_EQ(cell->reuseIdentifier(), "ListCell");
}

}  // namespace
