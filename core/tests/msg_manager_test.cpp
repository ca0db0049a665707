/*
 * Drives a MsgManager through its two entry points: getMsgDataFromDict merges one category of a
 * full sync, and updateLocalMsgManagerDataByDictionary applies a single push or reply. The helpers
 * build both kinds of message from JSON text, and fillHome uses the sync path to seed the small
 * home that the update cases then change. The tables check which messages may change a list, how
 * records are matched by id, and that a matched record is changed in place. The last test covers
 * the reading of hexadecimal text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/msg_manager.h"

using fnd::Value;

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Text that does not
// parse is reported and becomes a null Value, so the test carries on.
Value json(const std::string& text) {
  auto v = fnd::parse(std::string_view(text));
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(Value());
}

// Builds a sync reply with the category in MsgData1 and the records in MsgData. Both are spliced
// in as they are, without escaping, so the category must hold no quotes and the records must
// already be JSON.
Value sync(const char* category, const std::string& records) {
  return json(R"({"Keyword": 12800, "Active": 25, "Result": 1, "MsgData1": ")" +
              std::string(category) + R"(", "MsgData": )" + records + "}");
}

// The data text is spliced in raw, which lets a case pass an array or a quoted string as MsgData
// to stand for a damaged message.
Value msg(int64_t keyword, int64_t active, int64_t result, const std::string& data) {
  return json("{\"Keyword\": " + std::to_string(keyword) + ", \"Active\": " +
              std::to_string(active) + ", \"Result\": " + std::to_string(result) +
              ", \"Mac\": \"x\", \"MsgData\": " + data + "}");
}

// Each sync message names one category, so every list needs its own call. The cases rely on the
// order and kinds given here: the lamp is deviceArray[0] with a numeric id, and the curtain is
// deviceArray[1] with a text id. Changing a value here means changing the checks that expect it.
void fillHome(MsgManager& store) {
  store.getMsgDataFromDict(sync("device", R"([
      {"device_id": 9, "device_state": 1, "device_type": 100, "device_name": "Lamp"},
      {"device_id": "10", "device_state": 50, "device_type": 300, "device_name": "Curtain"}])"));
  store.getMsgDataFromDict(sync("alarm", R"([{"alarm_id": 5, "state": 0, "type": 402, "name": "Door"}])"));
  store.getMsgDataFromDict(sync("timer", R"([{"timer_id": 3, "state": 0, "time": "07:00", "name": "Wake"}])"));
  store.getMsgDataFromDict(sync("scene", R"([{"scene_id": 2, "name": "Home"}])"));
  store.getMsgDataFromDict(sync("room", R"([{"room_id": 7, "room_name": "Hall", "camer_id": 1}])"));
  store.getMsgDataFromDict(sync("ipcamer", R"([{"did": "CAM1", "user": "admin", "password": "p", "alias": "Gate", "id": 1}])"));
}

// A small home: device 9 (a light, on), device "10" (a curtain whose id came as text), alarm 5,
// timer 3, scene 2, room 7, camera "CAM1".
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    fillHome(store);
    // A fatal failure in SetUp keeps the test body from running, so the tests do not index into
    // lists that were never filled.
    ASSERT_EQ(store.deviceArray.size(), 2u);
  }
  MsgManager store;
};

// One row of the update table: the message is applied to a freshly filled store, and expect then
// inspects that store.
struct Case {
  const char* name;
  Value message;
  std::function<void(MsgManager&)> expect;
};

TEST_F(Store, UpdateMergeTable) {
  // Compares the states and list sizes with what fillHome stored. It does not look at names, so a
  // row whose message could change a name needs its own check, as the device modify row has.
  auto unchanged = [](MsgManager& s) {
    EXPECT_TRUE(fnd::isEqual(s.deviceArray[0]->device_state(), Value(1)));
    EXPECT_TRUE(fnd::isEqual(s.deviceArray[1]->device_state(), Value(50)));
    EXPECT_TRUE(fnd::isEqual(s.alarmArray[0]->state(), Value(0)));
    EXPECT_TRUE(fnd::isEqual(s.timerArray[0]->state(), Value(0)));
    EXPECT_EQ(s.sceneArray.size(), 1u);
    EXPECT_EQ(s.roomArray.size(), 1u);
    EXPECT_EQ(s.ipcamerArray.size(), 1u);
    EXPECT_EQ(s.deviceArray.size(), 2u);
    EXPECT_EQ(s.alarmArray.size(), 1u);
    EXPECT_EQ(s.timerArray.size(), 1u);
  };
  // In these rows Active 14 adds, 15 deletes and 16 modifies. An id must match in kind as well as
  // in value, so "9" does not find device 9. A push that carries an alarm_id is matched as an
  // alarm only: with the unknown alarm 6 it does not fall back to the device_id beside it. The
  // curtain push brings its position in "bar", and 80 ends up in device_state. A scene id of 0 is
  // a usable key, while a missing one stops the add.
  std::vector<Case> cases = {
      // State pushes apply whatever the Result.
      {"push alarm, result 0", msg(12544, 0, 0, R"({"alarm_id": 5, "state": 1})"),
       [](MsgManager& s) { EXPECT_TRUE(fnd::isEqual(s.alarmArray[0]->state(), Value(1))); }},
      {"push device, result 7", msg(12544, 0, 7, R"({"device_id": 9, "device_state": 0})"),
       [](MsgManager& s) { EXPECT_TRUE(fnd::isEqual(s.deviceArray[0]->device_state(), Value(0))); }},
      {"push device by text id", msg(12544, 0, 1, R"({"device_id": "10", "device_state": 0})"),
       [](MsgManager& s) { EXPECT_TRUE(fnd::isEqual(s.deviceArray[1]->device_state(), Value(0))); }},
      {"push text id never matches numeric id", msg(12544, 0, 1, R"({"device_id": "9", "device_state": 0})"),
       unchanged},
      {"push unknown alarm with a device id present", msg(12544, 0, 1, R"({"alarm_id": 6, "device_id": 9, "device_state": 0, "state": 1})"),
       unchanged},
      {"push curtain position", msg(12544, 35, 1, R"({"device_id": "10", "bar": 80})"),
       [](MsgManager& s) { EXPECT_TRUE(fnd::isEqual(s.deviceArray[1]->device_state(), Value(80))); }},
      {"push without the state key keeps it", msg(12544, 0, 1, R"({"device_id": 9})"), unchanged},
      // Device state reports: Active 0 or less, a positive Result only.
      {"light on reply is no report", msg(1024, 1, 1, R"({"device_id": 9, "device_state": 0})"), unchanged},
      {"light report", msg(1024, 0, 1, R"({"device_id": 9, "device_state": 0})"),
       [](MsgManager& s) { EXPECT_TRUE(fnd::isEqual(s.deviceArray[0]->device_state(), Value(0))); }},
      {"curtain report with result 2", msg(1280, -1, 2, R"({"device_id": "10", "device_state": 0})"),
       [](MsgManager& s) { EXPECT_TRUE(fnd::isEqual(s.deviceArray[1]->device_state(), Value(0))); }},
      {"curtain request echoed with result -2", msg(1280, -1, -2, R"({"device_id": "10", "device_state": 0})"),
       unchanged},
      {"report with result 0", msg(1536, 0, 0, R"({"device_id": 9, "device_state": 0})"), unchanged},
      {"door report without state keeps it", msg(1792, 0, 1, R"({"device_id": 9})"), unchanged},
      // Timers: enable and disable both carry the state.
      {"timer disable", msg(2304, 0, 1, R"({"timer_id": 3, "state": 1})"),
       [](MsgManager& s) { EXPECT_TRUE(fnd::isEqual(s.timerArray[0]->state(), Value(1))); }},
      {"timer enable", msg(2304, 1, 1, R"({"timer_id": 3, "state": 1})"),
       [](MsgManager& s) { EXPECT_TRUE(fnd::isEqual(s.timerArray[0]->state(), Value(1))); }},
      {"timer modify keeps missing time", msg(2304, 16, 1, R"({"timer_id": 3, "name": "Up"})"),
       [](MsgManager& s) {
         EXPECT_EQ(s.timerArray[0]->name(), "Up");
         // A modify writes only the keys it carries. This message has a name but no time, so the
         // time from the sync stays.
         EXPECT_EQ(s.timerArray[0]->time(), "07:00");
       }},
      {"timer add", msg(2304, 14, 1, R"({"timer_id": 4, "name": "Night", "state": 1, "time": "22:00", "weeks": [1]})"),
       [](MsgManager& s) {
         // ASSERT leaves only this lambda, before index 1 is read from a list that may not have
         // grown; the loop then goes on to the next row.
         ASSERT_EQ(s.timerArray.size(), 2u);
         EXPECT_EQ(s.timerArray[1]->time(), "22:00");
       }},
      {"timer add of a known id", msg(2304, 14, 1, R"({"timer_id": 3, "name": "Other"})"),
       [](MsgManager& s) {
         ASSERT_EQ(s.timerArray.size(), 1u);
         // An add for a known id is dropped and not merged, so the name stays "Wake". A sync
         // record with a known id would update it instead.
         EXPECT_EQ(s.timerArray[0]->name(), "Wake");
       }},
      {"timer delete", msg(2304, 15, 1, R"({"timer_id": 3})"),
       [](MsgManager& s) { EXPECT_TRUE(s.timerArray.empty()); }},
      {"timer delete with a text id", msg(2304, 15, 1, R"({"timer_id": "3"})"),
       [](MsgManager& s) { EXPECT_EQ(s.timerArray.size(), 1u); }},
      // Scenes.
      {"scene rename", msg(2048, 16, 1, R"({"scene_id": 2, "name": "Away"})"),
       [](MsgManager& s) { EXPECT_EQ(s.sceneArray[0]->name(), "Away"); }},
      {"scene add", msg(2048, 14, 1, R"({"scene_id": 0, "name": "New", "sceneDevice": []})"),
       [](MsgManager& s) { ASSERT_EQ(s.sceneArray.size(), 2u); }},
      {"scene add without id", msg(2048, 14, 1, R"({"name": "New"})"),
       [](MsgManager& s) { EXPECT_EQ(s.sceneArray.size(), 1u); }},
      {"scene delete, result 0", msg(2048, 15, 0, R"({"scene_id": 2})"), unchanged},
      {"scene delete", msg(2048, 15, 1, R"({"scene_id": 2, "name": "Home"})"),
       [](MsgManager& s) { EXPECT_TRUE(s.sceneArray.empty()); }},
      // Alarm switch: state reports only.
      {"alarm switch report", msg(4096, 0, 1, R"({"alarm_id": 5, "state": 1})"),
       [](MsgManager& s) { EXPECT_TRUE(fnd::isEqual(s.alarmArray[0]->state(), Value(1))); }},
      {"alarm switch request echo", msg(4096, 1, 1, R"({"alarm_id": 5, "state": 1})"), unchanged},
      // Cameras, compared by did.
      {"camera add of a known did", msg(4864, 14, 1, R"({"did": "CAM1", "alias": "X"})"),
       [](MsgManager& s) { EXPECT_EQ(s.ipcamerArray[0]->alias(), "Gate"); }},
      {"camera modify", msg(4864, 16, 1, R"({"did": "CAM1", "alias": "Yard", "user": "u", "password": "q"})"),
       [](MsgManager& s) {
         EXPECT_EQ(s.ipcamerArray[0]->alias(), "Yard");
         EXPECT_EQ(s.ipcamerArray[0]->password(), "q");
         // The message has no "id", so the 1 from the sync remains. The record is found by did
         // alone.
         EXPECT_TRUE(fnd::isEqual(s.ipcamerArray[0]->id(), Value(1)));
       }},
      {"camera delete", msg(4864, 15, 1, R"({"did": "CAM1"})"),
       [](MsgManager& s) { EXPECT_TRUE(s.ipcamerArray.empty()); }},
      // Rooms.
      {"room add", msg(5120, 14, 1, R"({"room_id": 8, "room_name": "Bed", "camer_id": 0})"),
       [](MsgManager& s) {
         ASSERT_EQ(s.roomArray.size(), 2u);
         EXPECT_EQ(s.roomArray[1]->room_name(), "Bed");
       }},
      {"room modify keeps camera", msg(5120, 16, 1, R"({"room_id": 7, "room_name": "Lounge"})"),
       [](MsgManager& s) {
         EXPECT_EQ(s.roomArray[0]->room_name(), "Lounge");
         // The camera link is absent from the message and keeps the value 1 it had from the sync.
         EXPECT_TRUE(fnd::isEqual(s.roomArray[0]->camer_id(), Value(1)));
       }},
      {"room delete", msg(5120, 15, 1, R"({"room_id": 7})"),
       [](MsgManager& s) { EXPECT_TRUE(s.roomArray.empty()); }},
      // Alarm entries.
      {"security add", msg(5376, 14, 1, R"({"alarm_id": 6, "name": "Smoke", "state": 1, "type": 403, "siren": 1})"),
       [](MsgManager& s) {
         ASSERT_EQ(s.alarmArray.size(), 2u);
         EXPECT_TRUE(fnd::isEqual(s.alarmArray[1]->type(), Value(403)));
       }},
      {"security modify", msg(5376, 16, 1, R"({"alarm_id": 5, "name": "Gate", "state": 1})"),
       [](MsgManager& s) {
         EXPECT_EQ(s.alarmArray[0]->name(), "Gate");
         // The type is not part of this modify, so it is still the 402 that the sync brought.
         EXPECT_TRUE(fnd::isEqual(s.alarmArray[0]->type(), Value(402)));
       }},
      {"security delete", msg(5376, 15, 1, R"({"alarm_id": 5, "name": "Door"})"),
       [](MsgManager& s) { EXPECT_TRUE(s.alarmArray.empty()); }},
      // Devices.
      {"device add", msg(8448, 14, 1, R"({"device_id": 11, "device_type": 504, "device_name": "TV", "room_id": "7"})"),
       [](MsgManager& s) {
         ASSERT_EQ(s.deviceArray.size(), 3u);
         EXPECT_EQ(s.deviceArray[2]->device_name(), "TV");
       }},
      {"device delete", msg(8448, 15, 1, R"({"device_id": 9, "room_id": "7"})"),
       [](MsgManager& s) {
         ASSERT_EQ(s.deviceArray.size(), 1u);
         // Deleting the lamp moves the curtain from index 1 to index 0.
         EXPECT_EQ(s.deviceArray[0]->device_name(), "Curtain");
       }},
      {"device modify is no device operation", msg(8448, 16, 1, R"({"device_id": 9, "device_name": "X"})"),
       [](MsgManager& s) { EXPECT_EQ(s.deviceArray[0]->device_name(), "Lamp"); }},
      // Families the store does not keep, and damaged messages.
      {"music", msg(4608, 12, 1, R"({"device_id": 9, "device_state": 0})"), unchanged},
      {"panel", msg(6400, 15, 1, R"({"remoteId": 1})"), unchanged},
      {"msgdata array", msg(5120, 15, 1, R"([{"room_id": 7}])"), unchanged},
      {"msgdata text", msg(12544, 0, 1, R"("device_id")"), unchanged},
      {"not an object", json("[12544, 0]"), unchanged},
      {"keyword as text", json(R"({"Keyword": "12544", "Active": 0, "Result": 0, "MsgData": {"alarm_id": 5, "state": 1}})"),
       unchanged},
  };
  for (const Case& c : cases) {
    // Many rows share the unchanged lambda, so a failure inside it would show the same place for
    // each of them; the trace tells which row it was.
    SCOPED_TRACE(c.name);
    // A new store for each row keeps the rows independent, so one that deletes a record cannot
    // affect the next. It also means this test does not use the fixture's own store.
    MsgManager s;
    fillHome(s);
    s.updateLocalMsgManagerDataByDictionary(c.message);
    c.expect(s);
  }
}

// The cloud server answers a request for an offline host with Result -99 and MsgData echoing the
// request: adds, modifies, deletes and state replies apply only for a positive Result.
TEST_F(Store, ChangesApplyOnlyForAPositiveResult) {
  // The applied function answers whether the change is visible, and it is used for both outcomes.
  // It must therefore return false on a store that fillHome has just filled, or the runs with a
  // Result of 0 or less would fail.
  struct Change {
    const char* name;
    int64_t keyword, active;
    const char* data;
    std::function<bool(MsgManager&)> applied;
  } changes[] = {
      {"device add", 8448, 14, R"({"device_id": 11, "device_name": "TV"})",
       [](MsgManager& s) { return s.deviceArray.size() == 3; }},
      {"device delete", 8448, 15, R"({"device_id": 9})",
       [](MsgManager& s) { return s.deviceArray.size() == 1; }},
      {"room add", 5120, 14, R"({"room_id": 8, "room_name": "Bed"})",
       [](MsgManager& s) { return s.roomArray.size() == 2; }},
      {"room modify", 5120, 16, R"({"room_id": 7, "room_name": "Lounge"})",
       [](MsgManager& s) { return s.roomArray[0]->room_name() == "Lounge"; }},
      {"room delete", 5120, 15, R"({"room_id": 7})",
       [](MsgManager& s) { return s.roomArray.empty(); }},
      {"scene add", 2048, 14, R"({"scene_id": 4, "name": "New"})",
       [](MsgManager& s) { return s.sceneArray.size() == 2; }},
      {"scene rename", 2048, 16, R"({"scene_id": 2, "name": "Away"})",
       [](MsgManager& s) { return s.sceneArray[0]->name() == "Away"; }},
      {"camera add", 4864, 14, R"({"did": "CAM2", "alias": "Yard"})",
       [](MsgManager& s) { return s.ipcamerArray.size() == 2; }},
      {"camera delete", 4864, 15, R"({"did": "CAM1"})",
       [](MsgManager& s) { return s.ipcamerArray.empty(); }},
      {"timer add", 2304, 14, R"({"timer_id": 4, "name": "Night", "state": 1, "time": "22:00"})",
       [](MsgManager& s) { return s.timerArray.size() == 2; }},
      {"timer modify", 2304, 16, R"({"timer_id": 3, "name": "Up"})",
       [](MsgManager& s) { return s.timerArray[0]->name() == "Up"; }},
      {"security add", 5376, 14, R"({"alarm_id": 6, "name": "Smoke", "state": 1, "type": 403})",
       [](MsgManager& s) { return s.alarmArray.size() == 2; }},
      {"security delete", 5376, 15, R"({"alarm_id": 5})",
       [](MsgManager& s) { return s.alarmArray.empty(); }},
  };
  for (const Change& c : changes) {
    // 1 is the only positive value, 0 is the boundary, and the two negative values must behave
    // like 0.
    for (int64_t result : {1, 0, -1, -99}) {
      SCOPED_TRACE(std::string(c.name) + ", result " + std::to_string(result));
      MsgManager s;
      fillHome(s);
      s.updateLocalMsgManagerDataByDictionary(msg(c.keyword, c.active, result, c.data));
      // For the device add, Result 1 gives three devices and applied is true; Result 0 leaves two,
      // so applied is false and matches result > 0.
      EXPECT_EQ(c.applied(s), result > 0);
    }
  }
  // States too: a -99 or a refusal echoes this phone's own switch request, "state" or
  // "device_state" included, which the host never took.
  struct Report {
    const char* name;
    int64_t keyword, active;
    const char* data;
    std::function<bool(MsgManager&)> applied;
  } reports[] = {
      {"light report", 1024, 0, R"({"device_id": 9, "device_state": 0})",
       [](MsgManager& s) { return fnd::isEqual(s.deviceArray[0]->device_state(), Value(0)); }},
      {"timer enable", 2304, 1, R"({"timer_id": 3, "state": 1})",
       [](MsgManager& s) { return fnd::isEqual(s.timerArray[0]->state(), Value(1)); }},
      {"alarm switch", 4096, 0, R"({"alarm_id": 5, "state": 1})",
       [](MsgManager& s) { return fnd::isEqual(s.alarmArray[0]->state(), Value(1)); }},
  };
  for (const Report& c : reports) {
    for (int64_t result : {1, 0, -1, -99}) {
      SCOPED_TRACE(std::string(c.name) + ", result " + std::to_string(result));
      MsgManager s;
      fillHome(s);
      s.updateLocalMsgManagerDataByDictionary(msg(c.keyword, c.active, result, c.data));
      EXPECT_EQ(c.applied(s), result > 0);
    }
  }
}

TEST_F(Store, UpdatesChangeRecordsInPlace) {
  // Holds the record itself, so the check after the update shows that the store wrote into this
  // object and did not put a new one in its place.
  auto lamp = store.deviceArray[0];
  store.updateLocalMsgManagerDataByDictionary(msg(12544, 0, 1, R"({"device_id": 9, "device_state": 0})"));
  EXPECT_TRUE(fnd::isEqual(lamp->device_state(), Value(0)));
  // A deleted record stays valid for whoever still holds it.
  store.updateLocalMsgManagerDataByDictionary(msg(8448, 15, 1, R"({"device_id": 9})"));
  EXPECT_EQ(lamp->device_name(), "Lamp");
}

TEST_F(Store, SyncMergesByKey) {
  auto lamp = store.deviceArray[0];
  // First record known, the second new: the known one is updated in place, the new one appended.
  store.getMsgDataFromDict(sync("device", R"([
      {"device_id": 9, "device_state": 0},
      {"device_id": 12, "device_state": 1, "device_name": "Fan"},
      {"device_id": 12, "device_name": "Fan 2"}])"));
  // Three elements add only one device. 9 updates the lamp, the first 12 is appended, and the
  // second 12 finds the record just appended and renames it. Elements are therefore matched
  // against the list as it grows, not as it was when the message came.
  ASSERT_EQ(store.deviceArray.size(), 3u);
  // Compares the pointers: the list still holds the same lamp object.
  EXPECT_EQ(store.deviceArray[0], lamp);
  EXPECT_TRUE(fnd::isEqual(lamp->device_state(), Value(0)));
  EXPECT_EQ(lamp->device_name(), "Lamp");  // a key the element lacks is kept
  EXPECT_EQ(store.deviceArray[2]->device_name(), "Fan 2");

  // A new first record followed by a known one: nothing is listed twice.
  store.getMsgDataFromDict(sync("device", R"([{"device_id": 13}, {"device_id": "10", "device_state": 9}])"));
  // Only 13 is new, which makes four. The text id "10" finds the curtain at index 1, although the
  // element before it was unknown.
  ASSERT_EQ(store.deviceArray.size(), 4u);
  EXPECT_TRUE(fnd::isEqual(store.deviceArray[1]->device_state(), Value(9)));

  // Floating-point and integer ids are one key; a text id is another.
  store.getMsgDataFromDict(sync("device", R"([{"device_id": 9.0, "device_state": 5}, {"device_id": "9"}])"));
  // 9.0 finds the lamp and sets its state to 5, while "9" matches nothing and becomes the fifth
  // device.
  ASSERT_EQ(store.deviceArray.size(), 5u);
  EXPECT_TRUE(fnd::isEqual(lamp->device_state(), Value(5)));
}

TEST_F(Store, RepeatedFullSyncChangesNothing) {
  // Copies the list but not the records, so the comparison at the end is by pointer and order. It
  // shows that nothing was added, replaced or moved; it does not compare the fields.
  auto before = store.deviceArray;
  store.getMsgDataFromDict(sync("device", R"([
      {"device_id": 9, "device_state": 1, "device_type": 100, "device_name": "Lamp"},
      {"device_id": "10", "device_state": 50, "device_type": 300, "device_name": "Curtain"}])"));
  EXPECT_EQ(store.deviceArray, before);
}

TEST_F(Store, SyncRepliesThatAreIgnored) {
  // Each text breaks one condition of a sync reply. The category must be a known name in exact
  // lower case, MsgData must be an array that is not empty, and Keyword must be the number 12800.
  // One element that is no object rejects the whole message, so device 20 is not added even though
  // it comes before the 3.
  const char* ignored[] = {
      R"({"Keyword": 12800, "MsgData1": "Device", "MsgData": [{"device_id": 20}]})",
      R"({"Keyword": 12800, "MsgData1": "widget", "MsgData": [{"device_id": 20}]})",
      R"({"Keyword": 12800, "MsgData1": "device", "MsgData": []})",
      R"({"Keyword": 12800, "MsgData1": "device", "MsgData": [{"device_id": 20}, 3]})",
      R"({"Keyword": 12800, "MsgData1": "device", "MsgData": {"device_id": 20}})",
      R"({"Keyword": "12800", "MsgData1": "device", "MsgData": [{"device_id": 20}]})",
      R"({"Keyword": 12544, "MsgData1": "device", "MsgData": [{"device_id": 20}]})",
      R"({"Keyword": 12800, "MsgData": [{"device_id": 20}]})",
      R"([12800])",
  };
  // All texts go to the same store, so a device that slipped in would also fail the count for the
  // texts after it.
  for (const char* text : ignored) {
    store.getMsgDataFromDict(json(text));
    EXPECT_EQ(store.deviceArray.size(), 2u) << text;
  }
  // Elements without their key cannot be merged and are left out.
  store.getMsgDataFromDict(sync("device", R"([{"device_name": "x"}, {"device_id": null}, {"device_id": 21}])"));
  // Unlike an element that is no object, an object without a usable key is skipped alone. A null
  // id counts as missing, so only 21 joins the two devices from fillHome.
  EXPECT_EQ(store.deviceArray.size(), 3u);
}

TEST_F(Store, EmptyHomeListsKeepsAccountAndCities) {
  store.userModel = std::make_shared<UserInfoModel>();
  // An empty city list still counts as present, so has_value below can tell whether emptyHomeLists
  // reset it.
  store.cityCodeArr = CityList{};
  store.emptyHomeLists();
  EXPECT_TRUE(store.deviceArray.empty() && store.roomArray.empty() && store.sceneArray.empty() &&
              store.timerArray.empty() && store.alarmArray.empty() && store.ipcamerArray.empty());
  EXPECT_TRUE(store.userModel);
  EXPECT_TRUE(store.cityCodeArr.has_value());
  // The next sync then shows exactly the host's home.
  store.getMsgDataFromDict(sync("room", R"([{"room_id": 8}])"));
  // Room 7 from fillHome is gone, so the count is 1; had the list not been emptied, the merge
  // would have given 2.
  ASSERT_EQ(store.roomArray.size(), 1u);
}

// Digits are read from the start up to the first character that is no hexadecimal digit, in either
// case: "12zz" gives 0x12, which is 18, and "0xFF" stops at the x and gives 0. A leading space or
// sign also gives 0. FF8000 is 255 * 65536 + 128 * 256 = 16744448. Sixteen F digits fill all 64
// bits and read as -1 in a signed number, and a seventeenth digit, which no longer fits, gives -1
// too.
TEST(HexString, EdgeValues) {
  struct {
    const char* text;
    int64_t value;
  } cases[] = {
      {"FF8000", 16744448}, {"ff8000", 16744448}, {"", 0},  {"zz", 0},  {"12zz", 0x12},
      {" 12", 0},           {"-1", 0},            {"0xFF", 0}, {"FFFFFFFFFFFFFFFF", -1},
      {"7FFFFFFFFFFFFFFF", INT64_MAX},            {"10000000000000000", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(MsgManager::hexStringFromString(c.text), c.value) << c.text;
}

}  // namespace
