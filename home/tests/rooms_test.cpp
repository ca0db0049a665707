// Rooms and their devices through the probe against the home-host simulator: the room form, the
// room device list with the add-device form and its relay picker, each with a second phone where it
// matters.
#include <gtest/gtest.h>

#include "camera-client/register_screens.h"
#include "home/AddDeviceViewController.h"
#include "home/AreaDeViewController.h"
#include "home/AreaViewController.h"
#include "home/tests/screen_fixture.h"
#include "platform/foundation/localization.h"
#include "shell/SettingDetailTableViewCell.h"
#include "testkit/host/phone_client.h"

using fnd::Value;

class RoomsIntegration : public HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    registerCameraClientScreens();
  }
  std::shared_ptr<RoomModel> room(int64_t id) {
    for (auto& r : MsgManager::sharedInstance().roomArray) {
      if (fnd::isEqual(r->room_id(), Value(id))) return r;
    }
    return nullptr;
  }
  std::shared_ptr<AreaViewController> openForm(std::shared_ptr<RoomModel> model) {
    auto screen = ui::Storyboard::storyboardWithName(ui::kMainStoryboardName)->instantiateViewControllerWithIdentifier("Area");
    auto inputs = std::dynamic_pointer_cast<ScreenInputs>(screen);
    inputs->setOpration(model ? 0 : 1);
    if (model) inputs->setModel(model);
    probe.navigation()->pushViewController(screen, false);
    probe.runUntilIdle();
    skipRequests();
    return std::dynamic_pointer_cast<AreaViewController>(screen);
  }
  Value nextOf(int64_t keyword) {
    for (Value r = nextRequest(); !r.is_null(); r = nextRequest()) {
      if (r["Keyword"] == keyword) return r;
    }
    return Value();
  }
};

TEST_F(RoomsIntegration, RoomFormMarksOneCameraAndKeepsTheLinkOnARename) {
  auto form = openForm(nullptr);
  EXPECT_EQ(form->title(), fnd::localized("add_room"));
  EXPECT_EQ(form->cameraTableView()->frame().size.height, 100);  // two cameras
  ASSERT_TRUE(probe.tapRow(form->cameraTableView(), {0, 0}));
  ASSERT_TRUE(probe.tapRow(form->cameraTableView(), {0, 1}));
  EXPECT_EQ(form->selectArray, (std::vector<int>{0, 1}));
  ASSERT_TRUE(probe.tapRow(form->cameraTableView(), {0, 1}));
  EXPECT_EQ(form->selectArray, (std::vector<int>{0, 0}));
  // An empty name is refused.
  ASSERT_TRUE(probe.tap(form->saveButton()));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("area_name_empty"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  EXPECT_TRUE(nothingSent());
  ASSERT_TRUE(probe.tapRow(form->cameraTableView(), {0, 0}));
  // A name the request cannot carry (not UTF-8): nothing goes out, so no busy HUD is left spinning
  // for an answer that cannot come, and the form stays.
  form->areaNameTF()->setText("Study \xff");
  ASSERT_TRUE(probe.tap(form->saveButton()));
  EXPECT_FALSE(probe.hud().showing);
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_EQ(probe.topScreen(), form);
  EXPECT_TRUE(nothingSent());
  form->areaNameTF()->setText("");
  ASSERT_TRUE(probe.type(form->areaNameTF(), "Study"));
  ASSERT_TRUE(probe.tap(form->saveButton()));
  Value add = nextOf(5120);
  EXPECT_EQ(add["Active"], 14);
  EXPECT_EQ(add["MsgData"].dump(), R"({"room_id":0,"room_name":"Study","camer_id":1})");
  fnd::MainQueue::main().runUntil([&] { return probe.alertCount() > 0; });
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Add_success"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  probe.advance(0.4);
  EXPECT_EQ(probe.topScreen(), root);
  // Editing room 2 shows its camera marked; renaming keeps it.
  auto edit = openForm(room(2));
  EXPECT_EQ(edit->selectArray, (std::vector<int>{0, 1}));
  EXPECT_EQ(edit->areaNameTF()->text(), "Bedroom");
  ASSERT_TRUE(probe.type(edit->areaNameTF(), "2"));
  ASSERT_TRUE(probe.tap(edit->saveButton()));
  Value modify = nextOf(5120);
  EXPECT_EQ(modify["Active"], 16);
  EXPECT_EQ(modify["MsgData"]["camer_id"], 2);
  EXPECT_EQ(modify["MsgData"]["room_id"], 2);
  fnd::MainQueue::main().runUntil([&] { return probe.alertCount() > 0; });
  EXPECT_EQ(probe.alertMessage(), fnd::localized("Modify_success"));
}

TEST_F(RoomsIntegration, RoomFormStaysBusyOnARefusalAndIgnoresAnotherPhonesAdd) {
  auto form = openForm(nullptr);
  host->refuseNext(5120, 14, 0);
  ASSERT_TRUE(probe.type(form->areaNameTF(), "Study"));
  ASSERT_TRUE(probe.tap(form->saveButton()));
  settle();
  EXPECT_TRUE(probe.hud().busy);
  EXPECT_EQ(probe.topScreen(), form);
  testkit::PhoneClient b(host->port());
  ASSERT_TRUE(b.signIn("HOST0001", "13800000002", "abcdef"));
  const auto rooms = MsgManager::sharedInstance().roomArray.size();
  // The form hands the store only Result 1: an add with Result 2 stays out (the store itself would
  // take any positive Result); another phone's add behind it comes in.
  host->push(Value{{"Keyword", 5120}, {"Active", 14}, {"Result", 2}, {"Mac", "x"},
                   {"MsgData", {{"room_id", 950}, {"room_name", "Attic"}, {"camer_id", 0}}}});
  ASSERT_TRUE(b.send(5120, 14, Value{{"room_id", 0}, {"room_name", "Garage"}, {"camer_id", 0}}));
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] {
    const auto& all = MsgManager::sharedInstance().roomArray;
    return !all.empty() && all.back()->room_name() == Value("Garage");
  }));
  EXPECT_EQ(MsgManager::sharedInstance().roomArray.size(), rooms + 1);
  EXPECT_EQ(probe.topScreen(), form);
  EXPECT_EQ(probe.alertCount(), 0u);
  popToRoot();
  EXPECT_FALSE(probe.hud().showing);
}

// The form takes only the answer to its own save. Room 1 is saved, its answer held back; the person
// goes back, opens room 2 and types; the late answer for room 1 leaves room 2's form as typed. Its
// own save answered -99, with a confirmation for room 1 delivered first: it stays.
TEST_F(RoomsIntegration, ALateAnswerToAnotherFormsSaveClosesNothing) {
  auto& store = MsgManager::sharedInstance();
  // A marker behind the replies: another phone's room reaches the store.
  auto passMarker = [&] {
    const std::size_t rooms = store.roomArray.size();
    host->push(Value{{"Keyword", 5120}, {"Active", 14}, {"Result", 1}, {"Mac", "x"},
                     {"MsgData", {{"room_id", static_cast<int64_t>(900 + rooms)}, {"room_name", "Marker"}, {"camer_id", 0}}}});
    ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return store.roomArray.size() == rooms + 1; }));
    probe.advance(0.5);
  };
  {
    auto first = openForm(room(1));
    ASSERT_TRUE(probe.type(first->areaNameTF(), "1"));
    host->holdReplies();
    ASSERT_TRUE(probe.tap(first->saveButton()));
    ASSERT_EQ(nextOf(5120)["MsgData"]["room_id"], 1);
    popToRoot();
  }
  auto form = openForm(room(2));
  ASSERT_TRUE(probe.type(form->areaNameTF(), " typed"));
  const std::string typed = form->areaNameTF()->text();
  host->releaseReplies();
  passMarker();
  EXPECT_EQ(probe.topScreen(), form);
  EXPECT_EQ(form->areaNameTF()->text(), typed);
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_EQ(host->home()["rooms"][1]["room_name"], "Bedroom");

  host->holdReplies();
  host->refuseNext(5120, 16, -99);
  ASSERT_TRUE(probe.tap(form->saveButton()));
  ASSERT_EQ(nextOf(5120)["MsgData"]["room_id"], 2);
  host->push(Value{{"Keyword", 5120}, {"Active", 16}, {"Result", 1}, {"Mac", ClientMac()},
                   {"MsgData", {{"room_id", 1}, {"room_name", "Living%20room1"}, {"camer_id", 1}}}});
  host->releaseReplies(/*reversed=*/true);
  passMarker();
  EXPECT_EQ(probe.topScreen(), form);
  EXPECT_EQ(form->areaNameTF()->text(), typed);
  EXPECT_EQ(probe.alertCount(), 0u);
  EXPECT_EQ(host->home()["rooms"][1]["room_name"], "Bedroom");
}

// Only a positive Result closes the form as saved: a refusal (0, -1) or an offline host's answer
// (-99) to its own add or modify leaves it open with what was typed and no text, and the host and
// the store keep the rooms they had.
TEST_F(RoomsIntegration, RefusedAndOfflineSavesLeaveTheFormAsTyped) {
  auto& store = MsgManager::sharedInstance();
  auto device = store.deviceArray.front();
  int64_t mark = 1000;
  for (const bool add : {true, false}) {
    for (int64_t result : {int64_t{0}, int64_t{-1}, int64_t{-99}}) {
      SCOPED_TRACE(std::string(add ? "add" : "modify") + ", answered " + std::to_string(result));
      auto form = openForm(add ? nullptr : room(2));
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(probe.type(form->areaNameTF(), "Typed"));
      const std::string typed = form->areaNameTF()->text();
      const Value rooms = host->home()["rooms"];
      const std::size_t stored = store.roomArray.size();
      const Value storedName = room(2)->room_name();
      if (result == -99) {
        host->setHostOnline(false);
      } else {
        host->refuseNext(5120, add ? 14 : 16, result);
      }
      ASSERT_TRUE(probe.tap(form->saveButton()));
      ASSERT_EQ(nextOf(5120)["Active"], add ? 14 : 16);
      // A marker behind the answer: a state report reaches the store once all before it has.
      const Value state(++mark);
      host->push(Value{{"Keyword", 12544}, {"Active", 0}, {"Result", 1}, {"Mac", "x"},
                       {"MsgData", {{"device_id", device->device_id()}, {"device_state", state}}}});
      ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return fnd::isEqual(device->device_state(), state); }));
      host->setHostOnline(true);
      probe.advance(0.5);
      EXPECT_EQ(probe.topScreen(), form);
      EXPECT_EQ(form->areaNameTF()->text(), typed);
      EXPECT_EQ(probe.alertCount(), 0u) << probe.alertMessage();
      EXPECT_EQ(host->home()["rooms"], rooms);
      EXPECT_EQ(store.roomArray.size(), stored);
      EXPECT_EQ(room(2)->room_name(), storedName);
      popToRoot();
    }
  }
}

class RoomsWithoutCamerasIntegration : public RoomsIntegration {
 protected:
  Value fixture() override {
    Value f = HomeScreenTest::fixture();
    f["ipcamers"] = Value::array();
    for (auto& r : f["rooms"]) r["camer_id"] = 0;
    return f;
  }
};

TEST_F(RoomsWithoutCamerasIntegration, AHomeWithoutCamerasSendsNoCamera) {
  auto form = openForm(nullptr);
  EXPECT_EQ(form->cameraTableView()->frame().size.height, 0);
  ASSERT_TRUE(probe.type(form->areaNameTF(), "Hall"));
  ASSERT_TRUE(probe.tap(form->saveButton()));
  EXPECT_EQ(nextOf(5120)["MsgData"]["camer_id"], 0);
}

class RoomDeviceListIntegration : public RoomsIntegration {
 protected:
  std::shared_ptr<AreaDeViewController> openRoom(int64_t id) {
    auto screen = open<AreaDeViewController>("AreaDeViewController", room(id));
    skipRequests();
    return screen;
  }
  std::vector<int64_t> types(const AreaDeViewController& s) {
    std::vector<int64_t> out;
    for (const auto& d : s.dataSource) out.push_back(fnd::asInt64(d->device_type()));
    return out;
  }
  std::shared_ptr<AddDeviceViewController> openForm(AreaDeViewController& list) {
    list.rightBarButtonClick();
    probe.advance(0.4);
    return probe.top<AddDeviceViewController>();
  }
};

TEST_F(RoomDeviceListIntegration, ListsTheRoomsDevicesByTypeAndAddsThroughTheFormEndToEnd) {
  auto list = openRoom(1);
  // The devices' room_id is a text ("1"); the room's a number.
  EXPECT_EQ(types(*list), (std::vector<int64_t>{100, 200, 300, 501, 502, 503, 504, 604, 700}));
  auto form = openForm(*list);
  ASSERT_TRUE(form);
  ASSERT_TRUE(probe.tapTag(606, form->view().get()));  // DVD player
  ASSERT_TRUE(probe.type(form->nameTextFiled(), "Player"));
  ASSERT_TRUE(probe.tap(form->relayBtn()));
  auto picker = form->relayList();
  ASSERT_TRUE(picker);
  probe.advance(0.3);
  EXPECT_EQ(picker->dataSource().size(), 1u);  // the home's relays, whatever their room
  EXPECT_EQ(picker->panel()->frame().size.height, 160);
  ASSERT_TRUE(probe.tapRow(picker->listTableView(), {0, 0}));
  probe.advance(0.3);
  EXPECT_EQ(form->relayid, 114);
  ASSERT_TRUE(probe.tap(form->addDeviceBtn()));
  Value add = nextOf(8448);
  EXPECT_EQ(add["Active"], 14);
  std::vector<std::string> keys;
  for (auto it = add["MsgData"].begin(); it != add["MsgData"].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"device_name", "id", "device_type", "light_light", "light_mode",
                                            "device_state", "light_rgb_angle", "light_warm", "device_id",
                                            "relayed_id", "room_id", "bar"}));
  EXPECT_EQ(add["MsgData"]["device_type"], 501);
  EXPECT_EQ(add["MsgData"]["relayed_id"], 114);
  EXPECT_EQ(add["MsgData"]["room_id"], 1);
  probe.advance(0.4);
  fnd::MainQueue::main().runUntil([&] { return list->dataSource.size() == 10; });
  EXPECT_EQ(probe.hud().imageName, "HUD_YES");
  const Value home = host->home();
  const Value& stored = home["devices"].back();
  EXPECT_EQ(stored["relayed_id"], 114);
  EXPECT_EQ(stored["room_id"], "1");
  EXPECT_EQ(list->dataSource.back()->device_name(), "Player");
}

TEST_F(RoomDeviceListIntegration, RepliesDecideRowsAndOutcomes) {
  auto list = openRoom(1);
  const auto start = list->dataSource.size();
  // Offline host: a cross and no row.
  host->setHostOnline(false);
  list->startAddDeviceWithName("X", 100, Value());
  settle();
  EXPECT_EQ(probe.hud().imageName, "HUD_NO");
  EXPECT_EQ(list->dataSource.size(), start);
  host->setHostOnline(true);
  probe.advance(5);  // the cross fades out
  // A reply naming a listed device shows the tick but adds no row.
  host->push(Value{{"Keyword", 8448}, {"Active", 14}, {"Result", 1}, {"MsgData", {{"device_id", 101}, {"room_id", "1"}}},
                   {"Mac", "x"}});
  settle();
  EXPECT_EQ(probe.hud().imageName, "HUD_YES");
  EXPECT_EQ(list->dataSource.size(), start);
  // Another phone adds a device to another room: the tick, no row here.
  testkit::PhoneClient b(host->port());
  ASSERT_TRUE(b.signIn("HOST0001", "13800000002", "abcdef"));
  ASSERT_TRUE(b.send(8448, 14, Value{{"device_name", "Fan2"}, {"device_type", 999}, {"room_id", 3}, {"relayed_id", 0}}));
  fnd::MainQueue::main().runUntil([&] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(list->dataSource.size(), start);
  // Deletes: a known device's row goes when the host's reply comes; an unknown one stays.
  skipRequests();
  auto* cell = dynamic_cast<SettingDetailTableViewCell*>(list->tableView()->cellForRowAtIndexPath({0, 0}).get());
  ASSERT_TRUE(cell);
  ASSERT_TRUE(probe.tap(cell->deletButton()));
  Value del = nextOf(8448);
  EXPECT_EQ(del["Active"], 15);
  EXPECT_EQ(del["MsgData"].dump(), R"({"room_id":1,"device_name":"Ceiling","device_type":100,"device_id":101,"relayed_id":0})");
  fnd::MainQueue::main().runUntil([&] { return list->dataSource.size() == start - 1; });
  EXPECT_EQ(list->dataSource.size(), start - 1);
  host->push(Value{{"Keyword", 8448}, {"Active", 15}, {"Result", 1}, {"MsgData", {{"device_id", 999}}}, {"Mac", "x"}});
  settle();
  EXPECT_EQ(list->dataSource.size(), start - 1);
}

TEST_F(RoomDeviceListIntegration, FormChecksKindsAndTheRelaySwitch) {
  auto list = openRoom(2);
  auto form = openForm(*list);
  // No kind: whatever the name.
  for (const char* name : {"", "Lamp"}) {
    form->nameTextFiled()->setText(name);
    ASSERT_TRUE(probe.tap(form->addDeviceBtn()));
    EXPECT_EQ(probe.alertMessage(), fnd::localized("select_relay_device"));
    ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  }
  ASSERT_TRUE(probe.tapTag(605, form->view().get()));
  ASSERT_TRUE(probe.tapTag(603, form->view().get()));
  EXPECT_EQ(dynamic_cast<ui::Label*>(form->view()->viewWithTag(703))->textColor(), ui::Color::colorWithRed(0.9804, 0.8275, 0.1059, 1));
  EXPECT_EQ(dynamic_cast<ui::Label*>(form->view()->viewWithTag(705))->textColor(), ui::Color::whiteColor());
  form->nameTextFiled()->setText("");
  ASSERT_TRUE(probe.tap(form->addDeviceBtn()));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("enter_name"));
  ASSERT_TRUE(probe.tapAlertButtonAtIndex(0));
  // A dismissed picker turns the switch off; a choice then the switch off sends no relay.
  ASSERT_TRUE(probe.tap(form->relayBtn()));
  probe.advance(0.3);
  probe.tapAt({5, 5});
  probe.advance(0.3);
  EXPECT_FALSE(form->relayBtn()->isSelected());
  ASSERT_TRUE(probe.tap(form->relayBtn()));
  probe.advance(0.3);
  ASSERT_TRUE(probe.tapRow(form->relayList()->listTableView(), {0, 0}));
  probe.advance(0.3);
  ASSERT_TRUE(probe.tap(form->relayBtn()));
  EXPECT_TRUE(form->relayid.is_null());
  form->nameTextFiled()->setText("Shade");
  ASSERT_TRUE(probe.tap(form->addDeviceBtn()));
  Value add = nextOf(8448);
  EXPECT_EQ(add["MsgData"]["device_type"], 300);
  EXPECT_EQ(add["MsgData"]["relayed_id"], 0);
  // Every kind button sends its own type.
  const std::vector<int64_t> expected = {100, 701, 702, 300, 301, 504, 501, 505, 200, 503, 604, 999};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(600 + i);
    probe.advance(0.4);
    auto kindForm = openForm(*list);
    ASSERT_TRUE(kindForm);
    ASSERT_TRUE(probe.tapTag(600 + static_cast<long>(i), kindForm->view().get()));
    kindForm->nameTextFiled()->setText("Kind");
    ASSERT_TRUE(probe.tap(kindForm->addDeviceBtn()));
    EXPECT_EQ(nextOf(8448)["MsgData"]["device_type"], expected[i]);
  }
}

// An add's busy text shows once the list is back on top and stays until the outcome; leaving takes
// it down. Every message reaches the store, whatever its Result: a state report sent with Result 0
// still changes the device.
TEST_F(RoomDeviceListIntegration, TheAddsBusyTextWaitsForItsOutcomeAndGoesWithTheList) {
  auto list = openRoom(1);
  auto add = [&](const char* name) {
    auto form = openForm(*list);
    ASSERT_TRUE(form);
    ASSERT_TRUE(probe.tapTag(600, form->view().get()));
    ASSERT_TRUE(probe.type(form->nameTextFiled(), name));
    ASSERT_TRUE(probe.tap(form->addDeviceBtn()));
    ASSERT_EQ(nextOf(8448)["Active"], 14);
    probe.advance(0.4);
    ASSERT_EQ(probe.topScreen(), list);
  };
  host->holdReplies();
  add("Lamp");
  EXPECT_TRUE(probe.hud().busy);
  EXPECT_EQ(probe.hud().text, fnd::localized("Adding_device"));
  host->push(Value{{"Keyword", 12544}, {"Active", 0}, {"Result", 0}, {"Mac", "x"},
                   {"MsgData", {{"device_id", 101}, {"device_state", 1}}}});
  host->releaseReplies();
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return probe.hud().imageName == "HUD_YES"; }));
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] { return fnd::isEqual(device(101)->device_state(), Value(1)); }));
  probe.advance(5);  // the tick fades out

  host->holdReplies();
  add("Fan");
  EXPECT_TRUE(probe.hud().busy);
  popToRoot();
  probe.advance(1);
  EXPECT_FALSE(probe.hud().showing);
  // The outcome that comes after the list left shows nothing either.
  host->releaseReplies();
  ASSERT_TRUE(fnd::MainQueue::main().runUntil([&] {
    for (auto& d : MsgManager::sharedInstance().deviceArray)
      if (d->device_name() == "Fan") return true;
    return false;
  }));
  probe.advance(1);
  EXPECT_FALSE(probe.hud().showing);
}

// Leaving the form with its relay picker open (the link dropped, or the menu went elsewhere) takes the
// picker along: nothing is left over the room list, and nothing keeps the picker.
TEST_F(RoomDeviceListIntegration, LeavingTheFormTakesItsRelayPickerAlong) {
  auto list = openRoom(1);
  auto form = openForm(*list);
  ASSERT_TRUE(form);
  ASSERT_TRUE(probe.tap(form->relayBtn()));
  probe.advance(0.3);
  std::weak_ptr<RelayListView> picker = form->relayList();
  ASSERT_FALSE(picker.expired());
  auto* cell = dynamic_cast<SettingDetailTableViewCell*>(list->tableView()->cellForRowAtIndexPath({0, 0}).get());
  ASSERT_TRUE(cell);
  probe.navigation()->popViewControllerAnimated(true);
  probe.advance(0.4);
  EXPECT_EQ(probe.topScreen(), list);
  EXPECT_TRUE(probe.isTappable(cell->deletButton()));
  form.reset();
  EXPECT_TRUE(picker.expired());
}

class NoRelaysIntegration : public RoomDeviceListIntegration {
 protected:
  Value fixture() override {
    Value f = HomeScreenTest::fixture();
    for (auto& d : f["devices"]) d["relayed"] = "no";
    return f;
  }
};

TEST_F(NoRelaysIntegration, TheRelaySwitchRefusesWithoutRelays) {
  auto list = openRoom(1);
  auto form = openForm(*list);
  ASSERT_TRUE(probe.tap(form->relayBtn()));
  EXPECT_EQ(probe.alertMessage(), fnd::localized("no_relay_device"));
  EXPECT_FALSE(form->relayBtn()->isSelected());
}

class ManyRelaysIntegration : public RoomDeviceListIntegration {
 protected:
  Value fixture() override {
    Value f = HomeScreenTest::fixture();
    for (int i = 0; i < 12; ++i) {
      f["devices"].push_back({{"device_id", 200 + i}, {"device_type", 604}, {"device_state", 0},
                              {"device_name", "Relay"}, {"room_id", "3"}, {"room_name", "Kitchen"},
                              {"jack", "0"}, {"relayed", "yes"}});
    }
    return f;
  }
};

TEST_F(ManyRelaysIntegration, ThePanelStopsShortOfTheScreen) {
  auto list = openRoom(1);
  auto form = openForm(*list);
  ASSERT_TRUE(probe.tap(form->relayBtn()));
  auto picker = form->relayList();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->dataSource().size(), 13u);
  EXPECT_EQ(picker->panel()->frame().size.height, 568 - 128);
}
