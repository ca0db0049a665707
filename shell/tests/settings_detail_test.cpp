/*
 * Drives the settings lists against a test host: a list is opened on a stack of its own, its
 * buttons are tapped, and the requests reaching the host, the rows shown and the shared store are
 * compared. Expected changes are awaited with runUntil. Where nothing may change, the tests let
 * things settle or push a state report as a marker before they compare. The tests share the
 * fixture's current stack, which opening a list replaces and going back pops. The last test needs
 * no host and checks a single cell with device records.
 */
#include "shell/SettingDetailTableViewCell.h"
#include "shell/SettingDetailTableViewController.h"
#include "shell/UserDetailView.h"
#include "shell/tests/settings_support.h"
#include "testkit/host/phone_client.h"

namespace settings_test {
namespace {

class SettingDetailIntegration : public SignedInHome {
 protected:
  // Opens the list of a settings row on a stack of its own and waits until it shows `rows` rows.
  std::shared_ptr<SettingDetailTableViewController> openList(int64_t row, std::size_t rows) {
    // The list comes out of the storyboard by its identifier, and its row, picture and title are
    // set before the push, so they are in place when it appears.
    auto list = std::dynamic_pointer_cast<SettingDetailTableViewController>(
        ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)
            ->instantiateViewControllerWithIdentifier(SettingDetailTableViewController::kIdentifier));
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
    // and the null is handed to the caller.
    EXPECT_NE(list, nullptr);
    if (!list) return nullptr;
    list->selectedRow = row;
    list->picture = ui::Image::imageNamed("setList_user");
    list->setTitle("list");
    // An empty controller lies under the list, so leaving the list has something to go back to.
    // nav is replaced on each opening, so back() works on the list opened last.
    nav = probe.show(std::make_shared<ui::ViewController>());
    nav->pushViewController(list, false);
    probe.runUntilIdle();
    // A timeout is recorded but the list is still returned. With rows == 0 a list that starts
    // empty meets the condition at once, so such a caller must wait for the request itself.
    EXPECT_TRUE(runUntil([&] { return list->dataArr().size() == rows; }))
        << "row " << row << " shows " << list->dataArr().size();
    settle();
    return list;
  }

  // Null when the table gives no cell for the row or one of another type; rows are looked up in
  // section 0.
  std::shared_ptr<SettingDetailTableViewCell> cellAt(SettingDetailTableViewController& list, long row) {
    return std::dynamic_pointer_cast<SettingDetailTableViewCell>(list.tableView()->cellForRowAtIndexPath({0, row}));
  }

  std::vector<std::string> names(SettingDetailTableViewController& list) {
    return probe.rowTexts(list.tableView().get());
  }

  // Pops whatever is on top of the current stack, so it must be called just when something was
  // pushed; one call too many takes the list itself away.
  void back() {
    nav->popViewControllerAnimated(false);
    probe.runUntilIdle();
  }

  std::shared_ptr<ui::NavigationController> nav;
};

// What one settings row is expected to do: the tag the list takes, the request it sends on
// opening, the rows in order, and the exact MsgData of deleting deleteRow. The row number picks
// the list in openList and the keyword filters the host's recorded requests.
struct ListCase {
  int64_t row;
  int64_t tag;
  int64_t keyword;
  Value listData;  // the list request's MsgData; null when the list comes from the store
  std::vector<std::string> names;
  long deleteRow;
  Value deleteData;
  const char* addOpens;   // null: no add button
  const char* editOpens;
};

TEST_F(SettingDetailIntegration, EachListAsksShowsDeletesOnTheHostsReplyAndOpensItsEditors) {
  registerStandIn("User");
  const Value home = host.home();
  // Read before anything is deleted, because the expected delete of a scene carries its
  // sceneDevice and sceneMusic as the host holds them.
  const Value scene = home["scenes"][0];
  // Names are compared as stored, with no decoding: "Living%20room" is expected on screen with its
  // %20. The users' entry deletes row 2 of three, the others row 0.
  const ListCase cases[] = {
      {0, 2, KeywordUser, Value{{"user_id", kHost}, {"user_name", "13800000001"}, {"user_pwd", "123456"}},
       {"13800000001", "13800000002", "13800000009"}, 2,
       // The user without a second password: the request carries null for it.
       Value{{"user_id", kHost}, {"user_name", "13800000009"}, {"user_pwd", "pw9"}, {"user_sec_pwd", nullptr}, {"user_type", "0"}},
       nullptr, "User"},
      {1, 3, KeywordRoom, Value(), {"Living%20room", "Bedroom", "Kitchen"}, 0,
       Value{{"room_id", 1}, {"room_name", "Living%20room"}, {"camer_id", 0}}, "Area", "Area"},
      {2, 4, KeywordCamera, Value(), {"Living", "Bedroom"}, 0,
       Value{{"did", "VIEW-000001-ABCDE"}, {"user", "admin"}, {"password", "admin1"}, {"alias", "Living"}, {"id", 0}},
       "Monitoring", "Monitoring"},
      {3, 9, KeywordPanel, Value::object(), {"Hall%20panel", "Remote", "Study%20panel", "Stair%20switch", "Bedside%20panel", "Porch%20panel"}, 0,
       Value{{"remoteId", 601}}, nullptr, "Two"},
      {4, 8, KeywordScene, Value::object(), {"Home", "Night"}, 0,
       Value{{"scene_id", 401}, {"name", "Home"}, {"sceneDevice", scene["sceneDevice"]}, {"sceneMusic", scene["sceneMusic"]}},
       "Sight", "Sight"},
      {5, 5, KeywordTimer, Value::object(), {"Wake", "Lights%20out"}, 0,
       Value{{"time", "07:00"}, {"name", "Wake"}, {"timer_id", 501}}, "Schedule", "Schedule"},
      {6, 6, KeywordSecurity, Value::object(), {"Away"}, 0, Value{{"alarm_id", 301}, {"name", "Away"}}, "Safe",
       "SafeModViewController"},
  };
  // A pass leaves its list one record short. That does not disturb later passes, as no two entries
  // open the same list.
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.row);
    // Counted before the opening, so that the comparison below covers just the requests this
    // opening causes.
    const std::size_t sentBefore = requestsOf(c.keyword, ActiveList).size();
    auto list = openList(c.row, c.names.size());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->tag(), c.tag);
    EXPECT_EQ(list->flag(), 0);
    EXPECT_EQ(SingelSocket::sharedInstance()->delegate(), list);
    auto asked = requestsOf(c.keyword, ActiveList);
    // Value() is null but Value::object() is not. Rooms and cameras must therefore send no list
    // request, while panels, scenes, timers and security modes must send one whose MsgData is an
    // empty object.
    if (c.listData.is_null()) {
      EXPECT_EQ(asked.size(), sentBefore);
    } else {
      ASSERT_EQ(asked.size(), sentBefore + 1);
      EXPECT_TRUE(fnd::isEqual(asked.back()["MsgData"], c.listData)) << asked.back().dump();
      EXPECT_EQ(asked.back()["Direction"], 0);
    }
    EXPECT_EQ(names(*list), c.names);
    if (c.tag == SettingDetailTableViewController::kTimersTag) {
      EXPECT_FALSE(cellAt(*list, 0)->timeLabel()->isHidden());
      EXPECT_EQ(cellAt(*list, 0)->timeLabel()->text(), "07:00");
    }

    // Add.
    const auto& add = list->navigationItem().rightBarButtonItem();
    if (!c.addOpens) {
      // Panels do have the button, but it opens a bar of kinds instead of an editor; the next test
      // covers that.
      EXPECT_TRUE(!add || c.tag == SettingDetailTableViewController::kPanelsTag);
    } else {
      ASSERT_TRUE(probe.tapRightBarButton());
      auto editor = lastOpened();
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(editor->identifier, c.addOpens);
      EXPECT_EQ(editor->opration, 1);
      EXPECT_EQ(editor->model, nullptr);
      // Camera editors are the ones given an index: 0 for a new camera, and 1 further down, where
      // the camera in row 1 is edited.
      if (c.tag == SettingDetailTableViewController::kCamerasTag) {
        EXPECT_EQ(editor->index, 0);
      } else {
        EXPECT_FALSE(editor->index.has_value());
      }
      EXPECT_EQ(probe.topScreen(), editor);
      back();
      // The full row count is awaited again after coming back, because the next step takes a cell
      // from the table and taps it.
      ASSERT_TRUE(runUntil([&] { return list->dataArr().size() == c.names.size(); }));
      settle();
    }

    // Edit: the row's own record.
    {
      // Row 1 is edited, so that a list handing over its first record by mistake is noticed.
      // Security modes have a single row, and 1 % 1 gives row 0 there.
      auto cell = cellAt(*list, 1 % static_cast<long>(c.names.size()));
      ASSERT_NE(cell, nullptr);
      ASSERT_TRUE(probe.tap(cell->editButton()));
      auto editor = lastOpened();
      ASSERT_NE(editor, nullptr);
      // A panel's editor depends on its kind. Row 1 is the remote, so RemoterViewController is
      // expected here, whereas "Two" belongs to the panel in row 0.
      const char* want = c.tag == SettingDetailTableViewController::kPanelsTag ? "RemoterViewController" : c.editOpens;
      EXPECT_EQ(editor->identifier, want);
      EXPECT_EQ(editor->opration, 0);
      EXPECT_EQ(editor->model, cell->model());
      // Two null models would also compare equal, so the record is checked to exist as well.
      EXPECT_NE(editor->model, nullptr);
      if (c.tag == SettingDetailTableViewController::kCamerasTag) {
        EXPECT_EQ(editor->index, 1);
      }
      back();
      ASSERT_TRUE(runUntil([&] { return list->dataArr().size() == c.names.size(); }));
      settle();
    }

    // Delete: sent at once; the row leaves only with the host's reply to this phone.
    host.holdReplies();
    // Replies are already held at this point. Without that the row could be gone before the check
    // that it is still listed.
    auto cell = cellAt(*list, c.deleteRow);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(probe.tap(cell->deletButton()));
    ASSERT_TRUE(runUntil([&] { return !requestsOf(c.keyword, ActiveDelete).empty(); }));
    // The request is compared whole, so an extra or absent key in MsgData fails too, such as the
    // null user_sec_pwd of the third user.
    const Value sent = requestsOf(c.keyword, ActiveDelete).back();
    EXPECT_TRUE(fnd::isEqual(sent["MsgData"], c.deleteData)) << sent["MsgData"].dump();
    EXPECT_EQ(list->dataArr().size(), c.names.size());
    host.releaseReplies();
    ASSERT_TRUE(runUntil([&] { return list->dataArr().size() == c.names.size() - 1; }));
    // The expected rows are the old ones without the deleted one, in the same order: users 1, 2, 9
    // without row 2 leave 13800000001 and 13800000002.
    auto left = c.names;
    left.erase(left.begin() + c.deleteRow);
    EXPECT_EQ(names(*list), left);
  }
}

TEST_F(SettingDetailIntegration, PanelsOpenTheirEditorByKindAndTheBarOpensNewOnes) {
  // The host's panels: scene panels of 2, 4, 7 and 3 keys, the remote and the linked switch.
  auto list = openList(3, 6);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(cellAt(*list, 0)->ImgView()->image()->name(), "setList_scene");
  EXPECT_EQ(cellAt(*list, 1)->ImgView()->image()->name(), "setList_remote");
  EXPECT_EQ(cellAt(*list, 3)->ImgView()->image()->name(), "setList_scene");  // linked switch "105"

  // Row numbers paired with the editor they open. A null marks a panel whose edit button opens
  // nothing, here the linked switch in row 3.
  const struct { long row; const char* opens; } edits[] = {{0, "Two"}, {1, "RemoterViewController"}, {2, "Four"},
                                                           {3, nullptr}, {4, "RemConViewController"},
                                                           {5, "RemConViewController"}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.row);
    const std::size_t before = opened.size();
    ASSERT_TRUE(probe.tap(cellAt(*list, e.row)->editButton()));
    // Nothing was pushed in this case, so the loop must go on without back(), which would
    // otherwise pop the list.
    if (!e.opens) {
      EXPECT_EQ(opened.size(), before);
      EXPECT_EQ(probe.topScreen(), list);
      continue;
    }
    ASSERT_EQ(opened.size(), before + 1);
    EXPECT_EQ(lastOpened()->identifier, e.opens);
    EXPECT_EQ(lastOpened()->opration, 0);
    // The editor has to receive the record listed in the tapped row, not merely one of the same
    // kind.
    EXPECT_EQ(lastOpened()->model, list->dataArr()[static_cast<std::size_t>(e.row)]);
    back();
    ASSERT_TRUE(runUntil([&] { return list->dataArr().size() == 6; }));
    settle();
  }

  // The bar: five kinds down the right edge, toggled by the add button.
  ASSERT_TRUE(probe.tapRightBarButton());
  EXPECT_EQ(list->flag(), 1);
  // Position i ties the three together: the button with tag 1000 + i, its title and the editor it
  // opens. The null title stands for the remote, whose text is localized.
  const char* titles[] = {"七路情景", nullptr, "互控开关", "四路情景", "两路情景"};
  const char* editors[] = {"RemConViewController", "RemoterViewController", "HKS", "Four", "Two"};
  for (long i = 0; i < 5; ++i) {
    auto* b = probe.byTag<ui::Button>(1000 + i, list->view().get());
    ASSERT_NE(b, nullptr);
    // The buttons are 80 wide and end at the right edge, 240 + 80 = 320. They stack in steps of
    // 40, so the fifth starts at y = 160.
    EXPECT_EQ(b->frame(), ui::Rect(240, 40.0 * i, 80, 40));
    EXPECT_EQ(b->currentTitle(), titles[i] ? std::string(titles[i]) : fnd::localized("remote"));
    EXPECT_EQ(b->currentTitleColor(), ui::Color::whiteColor());
  }
  ASSERT_TRUE(probe.tapRightBarButton());
  EXPECT_EQ(list->flag(), 0);
  EXPECT_EQ(list->view()->viewWithTag(1000), nullptr);

  for (long i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Choosing a kind closes the bar and sets the flag back to 0, so one tap on the add button
    // opens it again on the next pass. Were the flag left at 1, that tap would close the bar
    // instead.
    ASSERT_TRUE(probe.tapRightBarButton());
    ASSERT_TRUE(probe.tapTag(1000 + i, list->view().get()));
    ASSERT_NE(lastOpened(), nullptr);
    EXPECT_EQ(lastOpened()->identifier, editors[i]);
    EXPECT_EQ(lastOpened()->opration, 1);
    EXPECT_EQ(lastOpened()->model, nullptr);
    for (long t = 1000; t < 1005; ++t) EXPECT_EQ(list->view()->viewWithTag(t), nullptr);
    EXPECT_EQ(list->flag(), 0);
    back();
    ASSERT_TRUE(runUntil([&] { return list->dataArr().size() == 6; }));
  }

  // A bar still shown when an editor is pushed over it is gone when the list comes back.
  ASSERT_TRUE(probe.tapRightBarButton());
  ASSERT_EQ(list->flag(), 1);
  nav->pushViewController(std::make_shared<ui::ViewController>(), false);
  probe.runUntilIdle();
  back();
  EXPECT_EQ(list->flag(), 0);
  EXPECT_EQ(list->view()->viewWithTag(1000), nullptr);
  ASSERT_TRUE(probe.tapRightBarButton());
  // The subviews are counted because viewWithTag returns a single view and would not reveal a
  // second bar laid over the first.
  int bars = 0;
  for (auto& v : list->view()->subviews()) bars += v->tag() == 1000;
  EXPECT_EQ(bars, 1);
}

TEST_F(SettingDetailIntegration, RepliesChangeOnlyTheirOwnListAndOnlyForThisPhone) {
  auto& store = MsgManager::sharedInstance();
  auto scenes = openList(4, 2);
  ASSERT_NE(scenes, nullptr);
  // A scene listed again replaces its row in place.
  push(KeywordScene, ActiveList, Value{{"scene_id", 401}, {"name", "Morning"}});
  // Row 0 turns from "Home" into "Morning" and the count stays at 2, because scene_id 401 is
  // already listed.
  ASSERT_TRUE(runUntil([&] { return names(*scenes) == std::vector<std::string>{"Morning", "Night"}; }));

  // Replies of other families never enter the list: a late list of users, a timer, contacts.
  push(KeywordUser, ActiveList, Value::array({Value{{"user_name", "x"}}}));
  push(KeywordTimer, ActiveList, Value{{"timer_id", 999}, {"name", "Late"}});
  push(KeywordContact, ActiveList, Value::array({Value{{"number", "1"}}}));
  push(KeywordContact, ActiveDelete, Value{{"number", "1"}});
  // Damaged MsgData: not an object, an array of scenes, nothing.
  push(KeywordScene, ActiveList, Value("x"));
  push(KeywordScene, ActiveList, Value::array({Value{{"scene_id", 403}, {"name", "Array"}}}));
  push(KeywordScene, ActiveList, Value());
  push(KeywordScene, ActiveDelete, Value::array({401}));
  // A frame that is no message at all.
  const std::string broken = "{\"Keyword\": 2048, \"Active\": 25, \"MsgData\": {\"scene_id\": 9";
  // The text is wrapped as a regular frame, so what is wrong is the JSON inside it, which stops
  // before its two closing braces.
  host.sendRaw(CloudFrame::encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(broken.data()), broken.size())));
  // None of the pushes above may cause a change, so there is nothing to wait for; the rows are
  // compared after things have settled.
  settle();
  EXPECT_EQ(names(*scenes), (std::vector<std::string>{"Morning", "Night"}));

  // A refused delete: dropped whole, the store keeps the scene too.
  host.refuseNext(KeywordScene, ActiveDelete, ResultFailed);
  ASSERT_TRUE(probe.tap(cellAt(*scenes, 0)->deletButton()));
  // A count of 1 is enough, since this test has not tapped a scene's delete button before.
  ASSERT_TRUE(runUntil([&] { return requestsOf(KeywordScene, ActiveDelete).size() == 1; }));
  settle();
  EXPECT_EQ(scenes->dataArr().size(), 2u);
  EXPECT_EQ(store.sceneArray.size(), 2u);

  // Another phone deletes a scene: the store follows, the list does not.
  testkit::PhoneClient b(host.port());
  ASSERT_TRUE(b.signIn(kHost, "13800000002", "abcdef"));
  ASSERT_TRUE(b.send(KeywordScene, ActiveDelete, Value{{"scene_id", 402}}));
  ASSERT_TRUE(runUntil([&] { return store.sceneArray.size() == 1; }));
  settle();
  EXPECT_EQ(names(*scenes), (std::vector<std::string>{"Morning", "Night"}));
  back();

  // Timers and security modes keep the record already listed; panels list each remoteId once.
  auto timers = openList(5, 2);
  push(KeywordTimer, ActiveList, Value{{"timer_id", 501}, {"name", "Renamed"}});
  // Neither a new name for timer 501 nor this message with its timer_id may alter the listed rows.
  push(KeywordTimer, 7, Value{{"timer_id", 501}});
  settle();
  EXPECT_EQ(names(*timers), (std::vector<std::string>{"Wake", "Lights%20out"}));
  back();
  const std::size_t hostPanels = host.home()["panels"].size();
  auto panels = openList(3, hostPanels);
  // The host's own panels are sent again, so each of them is a duplicate. Appending them would
  // double the list and the count awaited below would be passed over.
  push(KeywordPanel, ActiveList, host.home()["panels"]);
  // Three elements are no objects and are skipped, so the array adds one row: six panels become
  // seven.
  push(KeywordPanel, ActiveList, Value::array({1, "x", nullptr, Value{{"remoteId", 700}, {"name", "New"}}}));
  ASSERT_TRUE(runUntil([&] { return panels->dataArr().size() == hostPanels + 1; }));
  settle();
  EXPECT_EQ(names(*panels).back(), "New");
  back();

  // Users: MsgData that is no array empties the list; elements that are no objects are skipped.
  auto users = openList(0, 3);
  // A user list replaces the rows shown instead of merging as panels do: three rows become the
  // single "a", with 7 and "b" skipped.
  push(KeywordUser, ActiveList, Value::array({7, Value{{"user_name", "a"}}, "b"}));
  ASSERT_TRUE(runUntil([&] { return names(*users) == std::vector<std::string>{"a"}; }));
  push(KeywordUser, ActiveList, Value{{"user_name", "a"}});
  ASSERT_TRUE(runUntil([&] { return users->dataArr().empty(); }));
  back();
  // A refused user delete leaves the row.
  users = openList(0, 3);
  host.refuseNext(KeywordUser, ActiveDelete, ResultFailed);
  ASSERT_TRUE(probe.tap(cellAt(*users, 1)->deletButton()));
  ASSERT_TRUE(runUntil([&] { return requestsOf(KeywordUser, ActiveDelete).size() == 1; }));
  settle();
  EXPECT_EQ(users->dataArr().size(), 3u);
  EXPECT_EQ(host.home()["users"].size(), 3u);
}

// Only a positive Result changes a list. A delete the host refused (0, -1) or that the cloud server
// answered for an offline host (-99, the request echoed) keeps its row, and the store and the host
// keep the record; an offline answer to a list query shows no row (its echo has no record in it).
TEST_F(SettingDetailIntegration, OnlyAPositiveResultChangesAList) {
  auto& store = MsgManager::sharedInstance();
  // There is no entry for users or panels. For those two lists the evidence is the rows on screen
  // and the host's own count.
  auto storeSizes = [&] {
    return std::vector<std::size_t>{store.deviceArray.size(), store.roomArray.size(),  store.sceneArray.size(),
                                    store.timerArray.size(),  store.alarmArray.size(), store.ipcamerArray.size()};
  };
  // Everything the host sent before the marker has been handled once a state push behind it has
  // reached the store.
  int64_t mark = 1000;
  auto passMarker = [&] {
    auto device = store.deviceArray.front();
    const Value state(++mark);
    push(KeywordStatePush, 0, Value{{"device_id", device->device_id()}, {"device_state", state}});
    ASSERT_TRUE(runUntil([&] { return fnd::isEqual(device->device_state(), state); }));
  };
  // hostList is the key of the same records in host.home(). asksTheHost is false for rooms and
  // cameras, which come from the store and so have no list request to test offline.
  struct List {
    int64_t row;
    int64_t keyword;
    const char* hostList;
    std::size_t rows;
    bool asksTheHost;
  } lists[] = {
      {0, KeywordUser, "users", 3, true},   {1, KeywordRoom, "rooms", 3, false},    {2, KeywordCamera, "ipcamers", 2, false},
      {3, KeywordPanel, "panels", 6, true}, {4, KeywordScene, "scenes", 2, true},  {5, KeywordTimer, "timers", 2, true},
      {6, KeywordSecurity, "security_modes", 1, true},
  };
  for (const List& l : lists) {
    // No delete succeeds in these passes, so a list can be opened three times with the same
    // expected number of rows.
    for (int64_t result : {0, -1, -99}) {
      SCOPED_TRACE("list " + std::to_string(l.row) + ", delete answered " + std::to_string(result));
      auto list = openList(l.row, l.rows);
      ASSERT_NE(list, nullptr);
      const auto shown = names(*list);
      const auto held = storeSizes();
      const std::size_t hostHeld = host.home()[l.hostList].size();
      // The offline answer is produced by taking the host offline, the other two by a refusal. It
      // happens after openList, because a list that asks the host would stay empty otherwise.
      if (result == ResultHostOffline) {
        host.setHostOnline(false);
      } else {
        host.refuseNext(l.keyword, ActiveDelete, result);
      }
      // Deletes of one keyword add up over the three results, so the wait is for one more than
      // before the tap.
      const std::size_t sent = requestsOf(l.keyword, ActiveDelete).size();
      ASSERT_TRUE(probe.tap(cellAt(*list, 0)->deletButton()));
      ASSERT_TRUE(runUntil([&] { return requestsOf(l.keyword, ActiveDelete).size() == sent + 1; }));
      // A kept row looks the same before and after the answer. The marker shows that the answer
      // has been handled; comparing earlier would pass even if the row were about to go.
      passMarker();
      // Back online before the next pass, whose list has to fill again.
      host.setHostOnline(true);
      EXPECT_EQ(names(*list), shown);
      EXPECT_EQ(list->dataArr().size(), l.rows);
      EXPECT_EQ(storeSizes(), held);
      EXPECT_EQ(host.home()[l.hostList].size(), hostHeld);
      back();
    }
  }
  // The lists asked of the host, opened while it is offline.
  host.setHostOnline(false);
  for (const List& l : lists) {
    if (!l.asksTheHost) continue;
    SCOPED_TRACE("list " + std::to_string(l.row) + " offline");
    const std::size_t asked = requestsOf(l.keyword, ActiveList).size();
    // Zero rows is true of a list still waiting for its answer, so the request and then the marker
    // are awaited before emptiness means anything.
    auto list = openList(l.row, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(runUntil([&] { return requestsOf(l.keyword, ActiveList).size() == asked + 1; }));
    passMarker();
    EXPECT_TRUE(list->dataArr().empty());
    EXPECT_TRUE(names(*list).empty());
    back();
  }
  host.setHostOnline(true);
}

// Which replies the list hands to the store: a failed one (Result 0) is dropped whole, every other
// one, negative too, reaches it. A state report shows the difference, as the store applies one
// whatever its Result.
TEST_F(SettingDetailIntegration, AFailedReplyIsDroppedWholeAndANegativeOneReachesTheStore) {
  auto& store = MsgManager::sharedInstance();
  auto list = openList(4, 2);
  ASSERT_NE(list, nullptr);
  const auto shown = names(*list);
  // Two separate devices are needed: one whose state is under test, and one that carries the
  // marker.
  ASSERT_GE(store.deviceArray.size(), 2u);
  auto marked = store.deviceArray.front();
  auto device = store.deviceArray[1];
  // A counter gives each report a new state. The failed one carries 2001 and its marker 2002, then
  // the remaining three carry 2003, 2004 and 2005, so an older value cannot pass for a newer one.
  int64_t state = 2000;
  struct Case {
    int64_t result;
    bool reachesTheStore;
  } cases[] = {{ResultFailed, false}, {-1, true}, {ResultHostOffline, true}, {ResultOk, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("a state report with Result " + std::to_string(c.result));
    const Value before = device->device_state();
    const Value sent(++state);
    push(KeywordStatePush, 0, Value{{"device_id", device->device_id()}, {"device_state", sent}}, c.result);
    // A report that arrives can be awaited directly. A dropped one leaves no trace, so the other
    // device's marker has to show that its turn has passed.
    if (c.reachesTheStore) {
      ASSERT_TRUE(runUntil([&] { return fnd::isEqual(device->device_state(), sent); }));
    } else {
      // Everything sent before a state report with Result 1 has been handled once it has arrived.
      const Value mark(++state);
      push(KeywordStatePush, 0, Value{{"device_id", marked->device_id()}, {"device_state", mark}});
      ASSERT_TRUE(runUntil([&] { return fnd::isEqual(marked->device_state(), mark); }));
      EXPECT_TRUE(fnd::isEqual(device->device_state(), before)) << device->device_state().dump();
    }
    // State reports concern devices, so the list of scenes stays as it was whichever Result they
    // carry.
    EXPECT_EQ(names(*list), shown);
  }
}

TEST_F(SettingDetailIntegration, RecordsWithoutTheirIdSendNoDelete) {
  auto scenes = openList(4, 2);
  push(KeywordScene, ActiveList, Value{{"name", "No id"}});
  // Without a scene_id the record matches no listed scene, so it is added as a third row.
  ASSERT_TRUE(runUntil([&] { return scenes->dataArr().size() == 3; }));
  const std::size_t before = host.requests().size();
  ASSERT_TRUE(probe.tap(cellAt(*scenes, 2)->deletButton()));
  settle();
  // Requests of any kind are counted, so a delete sent with a null or made-up id would be noticed
  // as well.
  EXPECT_EQ(host.requests().size(), before);
  EXPECT_EQ(scenes->dataArr().size(), 3u);
}

TEST_F(SettingDetailIntegration, ButtonsOfARowThatIsGoneDoNothing) {
  auto scenes = openList(4, 2);
  ASSERT_NE(scenes, nullptr);
  auto table = scenes->tableView();
  // Both cells are held from before the delete, so the one the table lets go of stays alive to be
  // used below.
  const std::vector<std::shared_ptr<SettingDetailTableViewCell>> before = {cellAt(*scenes, 0), cellAt(*scenes, 1)};
  ASSERT_TRUE(probe.tap(before[1]->deletButton()));
  ASSERT_TRUE(runUntil([&] { return scenes->dataArr().size() == 1; }));
  std::shared_ptr<SettingDetailTableViewCell> stale;
  for (const auto& c : before) {
    // Which of the two cells is left over is up to the table, so it is found by asking for its
    // index path rather than assumed to be the deleted row's.
    if (!table->indexPathForCell(c.get())) stale = c;
  }
  ASSERT_NE(stale, nullptr);
  const std::size_t requests = host.requests().size();
  const std::size_t editors = opened.size();
  // The handlers are called directly, as this cell has no place in the table any more. Delete is
  // handled by the list and edit by the cell, so both paths have to cope with a row they cannot
  // find.
  scenes->deleButtonClick(stale->deletButton());
  stale->editButtonClick(stale->editButton());
  settle();
  EXPECT_EQ(host.requests().size(), requests);
  EXPECT_EQ(opened.size(), editors);
  EXPECT_EQ(probe.topScreen(), scenes);

  // Neither a row left behind nor the list's cell builder keeps the list: left by its back button,
  // it is released.
  std::weak_ptr<SettingDetailTableViewController> weak = scenes;
  // The test gives up its own references to the list and the table but keeps the old cells in
  // before and stale. Expiry then proves that those cells do not own the list.
  scenes.reset();
  table.reset();
  ASSERT_TRUE(probe.tapLeftBarButton());
  probe.advance(0.5);
  EXPECT_TRUE(weak.expired());
}

TEST_F(SettingDetailIntegration, TheCardShowsUsersAndCamerasAndRoomsOpenTheirDevices) {
  auto users = openList(0, 3);
  push(KeywordUser, ActiveList,
       Value::array({Value{{"user_name", "super"}, {"user_pwd", "p1"}, {"user_type", "1"}},
                     Value{{"user_name", "plain"}, {"user_pwd", "p2"}, {"user_sec_pwd", "s2"}, {"user_type", 0}},
                     Value{{"user_name", "number"}, {"user_pwd", "p3"}, {"user_type", 1}}}));
  ASSERT_TRUE(runUntil([&] { return names(*users) == std::vector<std::string>{"super", "plain", "number"}; }));
  // The card does not exist until a row is tapped for the first time.
  EXPECT_EQ(users->userView(), nullptr);
  // Collects the label texts in the order the probe finds them, so the comparison covers the order
  // of the lines as well as their words.
  auto labels = [&](const std::shared_ptr<UserDetailView>& card) {
    std::vector<std::string> out;
    for (auto* l : probe.findAll<ui::Label>(card.get())) out.push_back(l->text());
    return out;
  };
  struct CardCase { long row; std::vector<std::string> texts; };
  // Texts come in pairs of title and value. The advanced line reads yes for both "1" and the
  // number 1, and the line for the second password appears just for the user who has one.
  const CardCase cards[] = {
      {0, {fnd::localized("user_name2"), "super", fnd::localized("user_password2"), "p1",
           fnd::localized("advanced_user"), fnd::localized("yes")}},
      {1, {fnd::localized("user_name2"), "plain", fnd::localized("user_password2"), "p2",
           fnd::localized("two_level_password2"), "s2", fnd::localized("advanced_user"), fnd::localized("no")}},
      {2, {fnd::localized("user_name2"), "number", fnd::localized("user_password2"), "p3",
           fnd::localized("advanced_user"), fnd::localized("yes")}},
  };
  for (const CardCase& c : cards) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(probe.tapRow(users->tableView().get(), {0, c.row}));
    auto card = users->userView();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isHidden());
    // The card starts at y = 324 and ends at 504, which leaves 64 free below it on a screen 568
    // high.
    EXPECT_EQ(card->frame(), ui::Rect(0, 568 - 244, 320, 180));
    EXPECT_EQ(labels(card), c.texts);
    auto* value = probe.findByText(c.texts[1], card.get());
    ASSERT_NE(value, nullptr);
    // The lines share the card's height of 180 evenly: six texts make three lines of 60, eight
    // make four lines of 45.
    EXPECT_EQ(value->frame().height(), 180.0 / static_cast<double>(c.texts.size() / 2));
  }
  auto card = users->userView();
  auto* close = probe.findByImage("search_clear_normal", card.get());
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->frame(), ui::Rect(280, 20, 20, 20));
  ASSERT_TRUE(probe.tap(close));
  EXPECT_TRUE(card->isHidden());
  ASSERT_TRUE(probe.tapRow(users->tableView().get(), {0, 0}));
  EXPECT_EQ(users->userView(), card);  // made once, shown again
  EXPECT_FALSE(card->isHidden());
  back();

  auto cameras = openList(2, 2);
  ASSERT_TRUE(probe.tapRow(cameras->tableView().get(), {0, 0}));
  card = cameras->userView();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(labels(card), (std::vector<std::string>{fnd::localized("user_name2"), "admin", fnd::localized("user_password2"),
                                                     "admin1", "DID：", "VIEW-000001-ABCDE", fnd::localized("alias"), "Living"}));
  // A copy of the subviews is kept and compared view by view, so lines rebuilt with identical
  // texts would still be noticed.
  const auto rowsBefore = card->subviews();
  ASSERT_TRUE(probe.tapRow(cameras->tableView().get(), {0, 0}));
  EXPECT_EQ(card->subviews(), rowsBefore);  // the same camera rebuilds nothing
  back();

  auto rooms = openList(1, 3);
  ASSERT_TRUE(probe.tapRow(rooms->tableView().get(), {0, 1}));
  ASSERT_NE(lastOpened(), nullptr);
  EXPECT_EQ(lastOpened()->identifier, "AreaDeViewController");
  // Tapping a room hands on the store's own record for row 1, and no card is made for it.
  EXPECT_EQ(lastOpened()->model, MsgManager::sharedInstance().roomArray[1]);
  EXPECT_EQ(rooms->userView(), nullptr);
}

TEST(SettingDetailCell, DevicesShowTheirIconAndNoEditButton) {
  testkit::UiProbe probe;
  // One cell serves all the cases, so what an earlier device left behind is tested too: type 402
  // must clear the icon that "504" has just set.
  auto cell = std::make_shared<SettingDetailTableViewCell>();
  // The type may be a number or a string, as 504 and "504" give the same icon. A null image means
  // the cell shows none, for type 402 and for a device without a type.
  const struct { fnd::Value type; const char* image; } cases[] = {
      {100, "light_off"}, {200, "ic_menjin_gray"}, {300, "ic_curtain"}, {301, "ic_rollingscreen"},
      {501, "ic_dvd"}, {502, "ic_audio"}, {503, "ic_projector"}, {504, "ic_tv"}, {505, "ic_aircondition"},
      {506, "ic_alarm_bell"}, {604, "ic_infrared"}, {700, "light_off"}, {701, "warm_light_off"},
      {702, "color_light_off"}, {999, "ic_others_ele"}, {"504", "ic_tv"}, {402, nullptr}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.dump());
    // A new record is made on each pass, because giving the cell the record it already holds would
    // change nothing, as the end of this test shows.
    auto device = std::make_shared<DeviceModel>();
    device->set_device_type(c.type);
    device->set_device_name("Lamp");
    cell->setModel(device);
    EXPECT_TRUE(cell->editButton()->isHidden());
    EXPECT_EQ(cell->nameTF()->text(), "Lamp");
    if (c.image) {
      ASSERT_NE(cell->ImgView()->image(), nullptr);
      EXPECT_EQ(cell->ImgView()->image()->name(), c.image);
    } else {
      EXPECT_EQ(cell->ImgView()->image(), nullptr);
    }
  }
  // The record it holds changes nothing; another kind of record shows the edit button.
  auto held = recordAs<DeviceModel>(cell->model());
  ASSERT_NE(held, nullptr);
  held->set_device_name("Renamed");
  cell->setModel(held);
  // The record now says "Renamed", yet the label keeps "Lamp": after changing a record in place,
  // setting it again does not refresh the cell.
  EXPECT_EQ(cell->nameTF()->text(), "Lamp");
  // The devices before it hid the edit button, so this also shows that a reused cell brings it
  // back.
  cell->setModel(std::make_shared<RoomModel>());
  EXPECT_FALSE(cell->editButton()->isHidden());
}

}  // namespace
}  // namespace settings_test
