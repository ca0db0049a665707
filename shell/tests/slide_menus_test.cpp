/*
 * Drives the left and right slide menus inside a slide controller through a UI probe, and checks
 * what they show and what they post. SetUp builds both menus from the storyboard registry,
 * attaches them to a controller whose home screen asks for both, and records the change
 * notifications. A test then sets the user type or fills the shared store, reveals a menu, taps,
 * and advances the probe so that the menu has closed before the next step. User type, rooms and
 * devices live in shared objects that outlast a test, so TearDown puts them back.
 */
#include <gtest/gtest.h>

#include "core/account_records.h"
#include "core/home_category.h"
#include "core/msg_manager.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/storyboard.h"
#include "shell/LeftMenuViewController.h"
#include "shell/RightMenuViewController.h"
#include "shell/register_screens.h"
#include "shell/slide_menu_setup.h"
#include "testkit/ui/ui_probe.h"

namespace {

// The home screen as the menus meet it: it asks for both menus.
class DetailViewController : public ui::ViewController, public ui::SlideNavigationControllerDelegate {
 public:
  bool shouldDisplayLeftMenu() override { return true; }
  bool shouldDisplayRightMenu() override { return true; }
};
// Stand-ins for the two screens the button opens.
class SettingsStandIn : public ui::ViewController {};
class AboutStandIn : public ui::ViewController {};

// The parse result is dereferenced unchecked, so the text has to be valid JSON. Quotes inside it
// choose the kind: 3 gives a number, "3" in quotes gives a string.
fnd::Value json(const char* text) { return *fnd::parse(std::string_view(text)); }

// A row as the left menu shows it: four blanks, then the title key's text.
std::string row(const char* key) { return "    " + fnd::localized(key); }

class SlideMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Storyboard::resetRegistry();
    registerShellScreens();
    auto reg = [](const char* id, ui::Storyboard::Factory f) {
      ui::Storyboard::registerViewController(ui::kMainStoryboardName, id, std::move(f));
    };
    reg("DetailViewController", [] { return std::make_shared<DetailViewController>(); });
    reg("SettingTableViewController", [] { return std::make_shared<SettingsStandIn>(); });
    reg("About", [] { return std::make_shared<AboutStandIn>(); });
    auto storyboard = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName);
    // The cast gives null if the identifier builds another type; the assertion below then ends the
    // test before either menu is used.
    left = std::dynamic_pointer_cast<LeftMenuViewController>(
        storyboard->instantiateViewControllerWithIdentifier("LeftMenuViewController"));
    right = std::dynamic_pointer_cast<RightMenuViewController>(
        storyboard->instantiateViewControllerWithIdentifier("RightMenuViewController"));
    ASSERT_TRUE(left && right);
    slide = std::make_shared<ui::SlideNavigationController>(home);
    setUpSlideNavigationController(*slide);
    slide->setLeftMenu(left);
    slide->setRightMenu(right);
    probe.setRoot(slide);
    // The offset and the menu state are sampled inside the observer, at the moment of the post.
    // Read after the tap returned, they could not tell a post made with the menu open from one
    // made after it closed.
    changes = fnd::NotificationCenter::defaultCenter().addObserver(kChangeNotification, [this](const fnd::Notification& n) {
      posts.push_back(n.userInfo);
      frontOffsetAtPost.push_back(slide->frontOffset());
      menuShownAtPost.push_back(slide->visibleMenuSide().has_value());
    });
    // Tests start as the user kind whose left menu has the fold row.
    setUserType("1");
  }
  void TearDown() override {
    setUserType("0");
    store.roomArray.clear();
    store.deviceArray.clear();
    ui::Storyboard::resetRegistry();
  }
  static void setUserType(const char* type) { LoginUserModel::sharedInstance()->set_user_type(type); }
  std::vector<std::string> leftRows() { return probe.rowTexts(left->tableView.get()); }
  // A missing cell and a missing image both give "?", so a comparison fails with a readable value
  // instead of dereferencing null.
  std::string leftImageOfRow(long row) {
    auto cell = left->tableView->cellForRowAtIndexPath({0, row});
    return cell && cell->imageView()->image() ? cell->imageView()->image()->name() : "?";
  }

  testkit::UiProbe probe;
  MsgManager& store = MsgManager::sharedInstance();
  // Kept as a member so that a test can check that the very same screen object is still in front.
  std::shared_ptr<DetailViewController> home = std::make_shared<DetailViewController>();
  std::shared_ptr<ui::SlideNavigationController> slide;
  std::shared_ptr<LeftMenuViewController> left;
  std::shared_ptr<RightMenuViewController> right;
  fnd::ObserverToken changes;
  // The three vectors grow together, one entry for each post, so the same index in each describes
  // the same post.
  std::vector<fnd::Value> posts;
  std::vector<double> frontOffsetAtPost;
  std::vector<bool> menuShownAtPost;  // the menu had not finished closing
};

// For "1" the image list is longer than the visible rows, 11 names against 6 rows: the names after
// index 5 belong to rows hidden while the list is folded. For "0" nothing folds and both have 7.
// Both kinds run on one menu object, so the second pass also shows that revealing it again picks
// up the new user type.
TEST_F(SlideMenus, LeftRowsImagesAndButtonFollowTheUserKind) {
  struct Case {
    const char* userType;
    std::vector<std::string> rows;
    std::vector<std::string> images;
    const char* button;
  } cases[] = {
      {"1",
       {row("Monitor"), row("Lighting"), row("Curtain"), row("Electric appliance"), row("Music"), row("")},
       {"ipcamera", "bulb", "curtain", "electrical", "music", "120R", "zone", "scene", "time", "security",
        "left_menu_menjin"},
       "set"},
      {"0",
       {row("Monitor"), row("Lighting"), row("Curtain"), row("Electric appliance"), row("Music"), row("Area"), row("Scene")},
       {"ipcamera", "bulb", "curtain", "electrical", "music", "zone", "scene"},
       "about_us"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userType);
    setUserType(c.userType);
    ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Left));
    EXPECT_EQ(leftRows(), c.rows);
    EXPECT_EQ(left->imgDataArr, c.images);
    EXPECT_EQ(left->setBtnLabel.lock()->text(), fnd::localized(c.button));
    for (long row = 0; row < static_cast<long>(c.rows.size()); ++row) {
      auto cell = left->tableView->cellForRowAtIndexPath({0, row});
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->textLabel()->textColor(), ui::Color::whiteColor());
      EXPECT_TRUE(cell->textLabel()->font().bold);
      EXPECT_EQ(cell->textLabel()->font().pointSize, 18);
      // Comparing with a std::string compares the characters; two char pointers would compare
      // addresses. Row 5 is the fold row only for "1"; for "0" it is an ordinary row with a
      // disclosure arrow.
      const bool foldRow = c.userType == std::string("1") && row == 5;
      EXPECT_EQ(cell->accessoryType(), foldRow ? ui::TableViewCellAccessoryType::None
                                               : ui::TableViewCellAccessoryType::DisclosureIndicator);
      if (foldRow) {
        EXPECT_EQ(leftImageOfRow(row), "120R");
      } else {
        EXPECT_EQ(cell->imageView()->image()->size(), (ui::Size{30, 30}));
      }
    }
    // Closing and letting the animation run makes the next pass a fresh appearance of the menu.
    slide->closeMenuWithCompletion();
    probe.advance(1);
  }
  // Revealing and closing the menu posts nothing by itself.
  EXPECT_TRUE(posts.empty());
}

TEST_F(SlideMenus, SuperUserFoldsAndUnfoldsWithoutPosting) {
  ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Left));
  // Row 5 toggles the list: 6 rows become 11 and the icon turns from 120R to 120D, then both go
  // back. The tap neither posts nor closes the menu, unlike a tap on a category row.
  ASSERT_TRUE(probe.tapRow(left->tableView.get(), {0, 5}));
  EXPECT_EQ(leftRows().size(), 11u);
  EXPECT_EQ(leftImageOfRow(5), "120D");
  EXPECT_EQ(leftRows()[10], row("Entrance guard"));
  ASSERT_TRUE(probe.tapRow(left->tableView.get(), {0, 5}));
  EXPECT_EQ(leftRows().size(), 6u);
  EXPECT_EQ(leftImageOfRow(5), "120R");
  EXPECT_TRUE(posts.empty());
  EXPECT_EQ(slide->visibleMenuSide(), ui::MenuSide::Left);
}

// The same row number can mean different categories: row 6 is HomeCategoryAllDevice for "1" but
// HomeCategoryScene for "0", which has no fold row to shift the later ones. Row 5 is left out for
// "1" because it only folds.
TEST_F(SlideMenus, EachRowPostsItsCategoryAtOnceAndKeepsTheHomeScreen) {
  struct Case {
    const char* userType;
    long row;
    long category;
  } cases[] = {
      {"1", 0, HomeCategoryCamera},  {"1", 1, HomeCategoryLight},     {"1", 2, HomeCategoryCurtain},
      {"1", 3, HomeCategoryAppliance}, {"1", 4, HomeCategoryMusic},   {"1", 6, HomeCategoryAllDevice},
      {"1", 7, HomeCategoryScene},   {"1", 8, HomeCategoryTimer},     {"1", 9, HomeCategorySecurity},
      {"1", 10, HomeCategoryDoorAccess}, {"0", 0, HomeCategoryCamera}, {"0", 3, HomeCategoryAppliance},
      {"0", 4, HomeCategoryMusic},   {"0", 5, HomeCategoryAllDevice}, {"0", 6, HomeCategoryScene},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.userType) + " row " + std::to_string(c.row));
    setUserType(c.userType);
    // Cleared for each case so that the count of one below covers this case alone.
    posts.clear();
    frontOffsetAtPost.clear();
    menuShownAtPost.clear();
    ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Left));
    // Rows 6 to 10 exist only while unfolded, and stateStr "0" means folded. Without that check, a
    // list still unfolded from the case before would be folded by this tap and the wanted row
    // would be gone.
    if (c.row > 5 && left->isSuperUser && left->stateStr == "0") {
      ASSERT_TRUE(probe.tapRow(left->tableView.get(), {0, 5}));
    }
    ASSERT_TRUE(probe.tapRow(left->tableView.get(), {0, c.row}));
    // Exactly one, even when the fold row was tapped first, since that tap posts nothing.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], (fnd::Value{{"Left", c.category}}));
    EXPECT_TRUE(menuShownAtPost[0]);  // before the menu has closed
    probe.advance(1);
    EXPECT_FALSE(slide->isMenuOpen());
    EXPECT_EQ(probe.stackDepth(), 1u);
    EXPECT_EQ(probe.topScreen(), home);  // the same home screen stays in front
  }
}

TEST_F(SlideMenus, ButtonOpensSettingsForSuperUserAndAboutOtherwise) {
  for (const char* type : {"1", "0"}) {
    SCOPED_TRACE(type);
    setUserType(type);
    ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Left));
    ASSERT_TRUE(probe.tap(left->settingBtn.lock().get()));
    probe.advance(1);
    EXPECT_FALSE(slide->isMenuOpen());
    ASSERT_EQ(probe.stackDepth(), 2u);
    if (type == std::string("1")) {
      EXPECT_TRUE(probe.top<SettingsStandIn>());
    } else {
      EXPECT_TRUE(probe.top<AboutStandIn>());
    }
    // The depth of 2 is counted from the home screen alone, so the opened screen has to go before
    // the next pass.
    slide->popToRootViewControllerAnimated(false);
    probe.advance(1);
  }
  // The button's action does not keep the menu: once the facility lets the menu go, it is released.
  std::weak_ptr<LeftMenuViewController> weak = left;
  // The fixture and the slide controller each hold the menu, so both references are dropped before
  // the weak pointer is checked. Idling first lets pending work finish that might still hold it.
  left.reset();
  slide->setLeftMenu(nullptr);
  probe.runUntilIdle();
  EXPECT_TRUE(weak.expired());
}

// One menu object goes through three appearances: 11 rows unfolded as "1", 7 rows as "0", then 6
// rows as "1" again. The unfolded state must not survive the change of user kind.
TEST_F(SlideMenus, AUserOfTheOtherKindGetsItsOwnRows) {
  ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Left));
  ASSERT_TRUE(probe.tapRow(left->tableView.get(), {0, 5}));  // unfolded
  slide->closeMenuWithCompletion();
  probe.advance(1);

  setUserType("0");
  ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Left));
  EXPECT_EQ(leftRows().size(), 7u);
  EXPECT_EQ(leftRows()[5], row("Area"));
  EXPECT_EQ(left->setBtnLabel.lock()->text(), fnd::localized("about_us"));
  slide->closeMenuWithCompletion();
  probe.advance(1);

  setUserType("1");
  ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Left));
  EXPECT_EQ(leftRows().size(), 6u);  // folded again
  EXPECT_EQ(left->stateStr, "0");
  EXPECT_EQ(left->setBtnLabel.lock()->text(), fnd::localized("set"));
}

// Ids match across kinds by their text: the number 3 equals the string "3", but the string "03"
// does not, although it would as a number. Type 604 counts as a number or as text, and type 605 in
// the same room leaves the plain icon.
TEST_F(SlideMenus, RoomIconsFollowInfraredUnitsAcrossIdKinds) {
  struct Case {
    const char* name;
    const char* roomId;
    const char* deviceRoomId;
    const char* deviceType;
    const char* icon;
  } cases[] = {
      {"3/3", "3", "3", "604", "ic_room_1"},
      {"text device id", "3", "\"3\"", "604", "ic_room_1"},
      {"text room id", "\"3\"", "3", "604", "ic_room_1"},
      {"type as text", "3", "3", "\"604\"", "ic_room_1"},
      {"03/3", "3", "\"03\"", "604", "area"},
      {"3/4", "3", "4", "604", "area"},
      {"type 605", "3", "3", "605", "area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto room = std::make_shared<RoomModel>();
    room->set_room_id(json(c.roomId));
    room->set_room_name("Hall");
    auto device = std::make_shared<DeviceModel>();
    device->set_room_id(json(c.deviceRoomId));
    device->set_device_type(json(c.deviceType));
    // Set before the reveal, because the menu reads the store as it appears. Each case replaces
    // both arrays, so row 0 is this case's room.
    store.roomArray = {room};
    store.deviceArray = {device};
    ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Right));
    auto cell = std::dynamic_pointer_cast<RightMenuTableViewCell>(right->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->headImageView.lock()->image()->name(), c.icon);
    slide->closeMenuWithCompletion();
    probe.advance(1);
  }
}

TEST_F(SlideMenus, RightMenuReadsRoomsOnEachAppearanceAndPostsEachChoice) {
  ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Right));
  // The store holds no rooms yet, which gives an empty list; the same menu shows four rows once
  // the store is filled and it appears again.
  EXPECT_TRUE(probe.rowTexts(right->tableView.get()).empty());
  EXPECT_EQ(right->tableView->rowHeight(), 50);
  EXPECT_FALSE(right->tableView->bounces());
  slide->closeMenuWithCompletion();
  probe.advance(1);

  std::vector<std::shared_ptr<RoomModel>> rooms;
  // Names arrive percent-encoded: Bed%20room shows as "Bed room". "100%" ends in an escape without
  // digits and "%ZZ" has no hex digits, so neither decodes. The first id is text and the others
  // are numbers.
  for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{
           {"\"7\"", "%E5%AE%A2%E5%8E%85"}, {"2", "Bed%20room"}, {"5", "100%"}, {"9", "%ZZ"}}) {
    auto room = std::make_shared<RoomModel>();
    room->set_room_id(json(id));
    room->set_room_name(name);
    rooms.push_back(room);
  }
  store.roomArray = rooms;
  ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Right));
  std::vector<std::string> names;
  // Rows keep the order of the store's array, so the names can be compared as one list.
  for (long row = 0; row < 4; ++row) {
    auto cell = std::dynamic_pointer_cast<RightMenuTableViewCell>(right->tableView->cellForRowAtIndexPath({0, row}));
    ASSERT_TRUE(cell);
    names.push_back(cell->roomLabel.lock()->text());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"客厅", "Bed room", "", ""}));  // damaged names show blank

  ASSERT_TRUE(probe.tapRow(right->tableView.get(), {0, 0}));
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0], (fnd::Value{{"Right", "7"}}));  // the id keeps its kind
  EXPECT_NE(frontOffsetAtPost[0], 0);                 // posted before the menu closes
  probe.advance(1);
  EXPECT_FALSE(slide->isMenuOpen());

  // The recorded posts are not cleared here, so the second tap on row 0 brings the count to 2.
  ASSERT_TRUE(probe.revealMenu(ui::MenuSide::Right));
  ASSERT_TRUE(probe.tapRow(right->tableView.get(), {0, 0}));
  probe.advance(1);
  ASSERT_EQ(posts.size(), 2u);  // the same room twice posts twice
  EXPECT_EQ(posts[1], posts[0]);
}

}  // namespace
