// The home screen's lists: what each category and room shows, in which order, and the bar.
#include "home/tests/home_screen_fixture.h"

using fnd::Value;
using namespace hometest;

namespace {

// Drives the home screen the way its menus do, by posting category and room choices, and compares
// what it then lists with the ids expected in row order. The fixture's openHome has to come first,
// since it signs in, creates the screen and waits for the sync that fills the store the lists are
// drawn from. The helpers compare ids and print them on failure. Later tests go on from the lists
// to row cells, to taps that open device screens, and to the type sort, which runs on bare records
// with no screen or host.
class HomeListsIntegration : public HomeScreenBase {};

std::vector<Value> ids(std::initializer_list<Value> v) { return v; }

// Order counts: the same ids in another order are unequal. The size check comes first so that b[i]
// stays within range.
bool sameIds(const std::vector<Value>& a, const std::vector<Value>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!fnd::isEqual(a[i], b[i])) return false;
  }
  return true;
}

std::string show(const std::vector<Value>& v) {
  std::string out;
  for (const auto& x : v) out += x.dump() + " ";
  return out;
}

TEST_F(HomeListsIntegration, FirstDisplayShowsAllLightsWithTheBarAndTheBusyHudUntilTheSync) {
  // Signing in here makes openHome skip its own sign-in, so the replies can be held between the
  // two and only the home screen's sync is left waiting.
  signInAs();
  host.holdReplies();
  // The last argument turns off the wait for the sync, which could not end while the replies are
  // held.
  openHome("13800000001", "123456", false);
  // The sign-in reply went out before holding; the sync replies are held.
  EXPECT_TRUE(probe.hud().busy);
  EXPECT_EQ(probe.hud().text, "detail_synchronizing");
  EXPECT_EQ(home->showIndex(), HomeCategoryLight);
  EXPECT_TRUE(home->bottomView());
  EXPECT_TRUE(home->dataSource().empty());
  // The request crosses a real loopback socket, so the main queue has to run until the host has
  // recorded it.
  ASSERT_TRUE(runUntil([&] { return !requestsOf(KeywordSync).empty(); }));
  const auto syncs = requestsOf(KeywordSync);
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_TRUE(fnd::isEqual(syncs[0]["Active"], 25));
  EXPECT_TRUE(fnd::isEqual(syncs[0]["MsgData"], 0));
  EXPECT_TRUE(fnd::isEqual(syncs[0]["Direction"], 0));

  host.releaseReplies();
  // A filled camera list is the sign that the sync has arrived, the same one openHome waits for.
  ASSERT_TRUE(runUntil([&] { return !MsgManager::sharedInstance().ipcamerArray.empty(); }));
  probe.runUntilIdle();
  probe.advance(1);
  EXPECT_FALSE(probe.hud().showing);
  EXPECT_TRUE(sameIds(listedIds("device_id"), ids({101, 102, 103, 104})));
  EXPECT_EQ(probe.rowTexts(home->listTableView()),
            (std::vector<std::string>{"Ceiling", "Lamp", "Warm light", "Colour light"}));
  EXPECT_TRUE(probe.navigation()->isNavigationBarHidden());
}

struct ListCase {
  const char* what;
  int64_t category;
  std::optional<Value> room;  // a "Right" choice after the category
  // The field that identifies a record differs by category: cameras have "did", scenes "scene_id",
  // while sensors and modes share one list under "alarm_id".
  const char* key;
  std::vector<Value> expected;
  // Whether bottomView exists at all, not whether it is hidden.
  bool bar;
};

// All the cases run on one screen, so each also starts from whatever the case before it left
// chosen.
TEST_F(HomeListsIntegration, CategoryAndRoomGiveTheRowsInOrderAndTheBar) {
  openHome();
  const std::vector<ListCase> cases = {
      {"cameras", 0, {}, "did", {"VIEW-000001-ABCDE", "VIEW-000002-FGHIJ"}, false},
      {"lights", 1, {}, "device_id", {101, 102, 103, 104}, true},
      {"curtains", 2, {}, "device_id", {106, 107}, true},
      {"appliances by type", 3, {}, "device_id", {108, 109, 110, 111, 112, 113, 115}, false},
      {"all devices by type", 4, {}, "device_id",
       {101, 106, 107, 108, 109, 110, 111, 112, 113, 102, 103, 104, 115}, false},
      {"scenes", 5, {}, "scene_id", {401, 402}, false},
      {"timers", 6, {}, "timer_id", {501, 502}, false},
      {"sensors and modes", 8, {}, "alarm_id", {201, 202, 203, 301}, true},
      {"door", 9, {}, "device_id", {105}, false},
      {"unknown category", 12, {}, "device_id", {}, false},
      {"lights of room 1", 1, Value(1), "device_id", {101, 102}, true},
      {"curtains of room 1: curtains only", 2, Value(1), "device_id", {106}, true},
      {"room 2 has only a rolling screen", 2, Value(2), "device_id", {}, true},
      {"appliances of room 2", 3, Value(2), "device_id", {112}, false},
      {"all devices of room 3", 4, Value(3), "device_id", {113, 115}, false},
      {"room without devices", 4, Value(7), "device_id", {}, false},
      {"a room id of the device's own kind", 1, Value("2"), "device_id", {103, 104}, true},
      {"a room leaves the scenes alone", 5, Value(1), "scene_id", {401, 402}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    choose(kChangeLeftKey, c.category);
    // The room must follow the category, because choosing a category lists all its rooms again.
    // Category 2 gives 106 and 107, and room 1 then narrows that to 106.
    if (c.room) choose(kChangeRightKey, *c.room);
    EXPECT_EQ(home->showIndex(), c.category);
    EXPECT_TRUE(sameIds(listedIds(c.key), c.expected)) << show(listedIds(c.key));
    EXPECT_EQ(home->bottomView() != nullptr, c.bar);
    EXPECT_EQ(home->listTableView()->numberOfRowsInSection(0), long(c.expected.size()));
    // Without a room in the case, roomId may still hold an earlier case's room, so it is checked
    // only when one was chosen.
    if (c.room) {
      EXPECT_TRUE(fnd::isEqual(home->roomId(), *c.room));
    }
  }
}

TEST_F(HomeListsIntegration, ARoomHoldsUntilTheNextListingByCategory) {
  openHome();
  choose(kChangeLeftKey, 2);
  choose(kChangeRightKey, 1);
  EXPECT_TRUE(sameIds(listedIds("device_id"), ids({106})));
  // Posting the same category again is enough to drop the room filter; no change of category is
  // needed.
  choose(kChangeLeftKey, 2);
  EXPECT_TRUE(sameIds(listedIds("device_id"), ids({106, 107})));
  EXPECT_TRUE(fnd::isEqual(home->roomId(), 1));  // kept for the bar and the camera
}

TEST_F(HomeListsIntegration, MusicOpensTheChooserAndChangesNothingElse) {
  openHome();
  choose(kChangeLeftKey, 2);
  const auto before = listedIds("device_id");
  // Not registered: nothing opens, nothing changes.
  ui::Storyboard::resetRegistry();
  // Posted directly because choose sends a single key, and here the music category and a room must
  // arrive in one notification.
  fnd::NotificationCenter::defaultCenter().post(
      kChangeNotification, nullptr, Value{{kChangeLeftKey, 7}, {kChangeRightKey, 1}});
  probe.runUntilIdle();
  EXPECT_EQ(probe.stackDepth(), 2u);
  registerStandIn("NewMusic");
  fnd::NotificationCenter::defaultCenter().post(
      kChangeNotification, nullptr, Value{{kChangeLeftKey, 7}, {kChangeRightKey, 1}});
  probe.advance(1);
  EXPECT_EQ(probe.stackDepth(), 3u);
  EXPECT_TRUE(probe.top<StandInScreen>());
  EXPECT_EQ(home->showIndex(), 2);
  EXPECT_TRUE(home->bottomView());
  // Room 1 came in the same notification as the music choice and must not be taken over.
  EXPECT_TRUE(fnd::isEqual(home->roomId(), 0));
  EXPECT_TRUE(sameIds(listedIds("device_id"), before));
}

TEST_F(HomeListsIntegration, RowsShowTheirKindIconNameAndSwitch) {
  openHome();
  // Category 4 mixes lights, curtains and appliances, so one list provides every kind of row
  // checked before the next choice.
  choose(kChangeLeftKey, 4);
  struct RowCase {
    int id;
    const char* icon;
    bool switchShown;
    bool on;
  };
  // Lights and 999 switch; 501-506 show no switch; names are percent-decoded.
  for (const RowCase& c : std::vector<RowCase>{{101, "light_off", true, false},
                                               {108, "ic_dvd", false, false},
                                               {111, "ic_tv", false, false}}) {
    // An id missing from the list gives row -1, for which cellAt returns null; it also returns
    // null for a cell of another class. Both fail at the assertion below.
    auto* cell = cellAt<LightTableViewCell>(rowOf("device_id", c.id));
    ASSERT_TRUE(cell) << c.id;
    EXPECT_EQ(cell->headImageView()->image()->name(), c.icon) << c.id;
    EXPECT_EQ(!cell->switchButton()->isHidden(), c.switchShown) << c.id;
    EXPECT_TRUE(cell->cameraMarker()->isHidden()) << c.id;
    EXPECT_EQ(cell->switchButton()->isSelected(), c.on) << c.id;
  }
  // The cell's class is the check here: a curtain row built as a LightTableViewCell would give
  // null.
  EXPECT_TRUE(cellAt<CurtainTableViewCell>(rowOf("device_id", 106)));
  EXPECT_EQ(cellAt<CurtainTableViewCell>(rowOf("device_id", 107))->headImageView()->image()->name(),
            "ic_rollingscreen");
  EXPECT_EQ(cellAt<CurtainTableViewCell>(rowOf("device_id", 107))->curtainName()->text(),
            "Rolling screen");
  // The footer leaves room for the bar in the categories that have one.
  EXPECT_DOUBLE_EQ(home->heightForFooterInSection(*home->listTableView(), 0), 1);
  choose(kChangeLeftKey, 8);
  EXPECT_DOUBLE_EQ(home->heightForFooterInSection(*home->listTableView(), 0), 44);
  auto* sensor = cellAt<LightTableViewCell>(0);
  ASSERT_TRUE(sensor);
  EXPECT_EQ(sensor->headImageView()->image()->name(), "ic_defend");
  EXPECT_TRUE(sensor->switchButton()->isSelected());
  choose(kChangeLeftKey, 0);
  auto* camera = cellAt<LightTableViewCell>(0);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->lightName()->text(), "Living");
  EXPECT_TRUE(camera->switchButton()->isHidden());
  EXPECT_TRUE(camera->cameraMarker()->isHidden());
}

TEST_F(HomeListsIntegration, ARowTapOpensTheDeviceScreenWithItsRecord) {
  for (const char* id : {"Warm", "RGB", "CurtainViewController", "TVViewController"}) {
    registerStandIn(id);
  }
  openHome("13800000002", "abcdef");  // not a super user
  choose(kChangeLeftKey, 4);
  auto& store = MsgManager::sharedInstance();
  struct TapCase {
    int id;
    bool opens;
  };
  for (const TapCase& c : std::vector<TapCase>{{103, true}, {106, true}, {107, false}, {101, false},
                                               {111, true}}) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(probe.tapRow(home->listTableView(), ui::IndexPath::indexPathForRow(rowOf("device_id", c.id), 0)));
    probe.advance(1);
    auto opened = probe.top<StandInScreen>();
    EXPECT_EQ(opened != nullptr, c.opens);
    if (opened) {
      // The store's own record, not a copy.
      EXPECT_TRUE(opened->model);
      bool same = false;
      // This compares pointers, so a copy with equal fields would not pass.
      for (const auto& d : store.deviceArray) same = same || d == opened->model;
      EXPECT_TRUE(same);
      // Goes back to the home screen, which the next tap needs on top and which the check after
      // this block confirms.
      probe.navigation()->popViewControllerAnimated(false);
      probe.advance(1);
    }
    EXPECT_TRUE(probe.top<DetailViewController>());
  }
  // A super user opens the rolling screen.
  LoginUserModel::sharedInstance()->set_user_type("1");
  ASSERT_TRUE(probe.tapRow(home->listTableView(), ui::IndexPath::indexPathForRow(rowOf("device_id", 107), 0)));
  probe.advance(1);
  EXPECT_TRUE(probe.top<StandInScreen>());
}

// Devices 1 and 2 tie on 504, so they stay put when compared; 1 then changes places with 3, whose
// type 501 is lower, giving 3, 2, 1. A stable sort would give 3, 1, 2, so replacing the algorithm
// with one changes the order users see.
TEST(HomeListSort, ExchangeSortByTypeKeepsItsOwnOrderOfEqualTypes) {
  auto device = [](int id, int type) {
    auto d = std::make_shared<DeviceModel>();
    d->set_device_id(id);
    d->set_device_type(type);
    // The sort takes a list of the base Record type, so the device is converted once its fields
    // are set.
    return std::static_pointer_cast<fnd::Record>(d);
  };
  // 504 A, 504 B, 501 C list as C, B, A.
  std::vector<std::shared_ptr<fnd::Record>> list = {device(1, 504), device(2, 504), device(3, 501)};
  DetailViewController::sortByDeviceType(list);
  std::vector<int64_t> order;
  for (const auto& r : list) order.push_back(fnd::asInt64(r->valueForKey("device_id")));
  EXPECT_EQ(order, (std::vector<int64_t>{3, 2, 1}));
}

}  // namespace
