/*
 * Checks how records take their fields from parsed JSON by key, and how device type codes map to
 * list groups, screen identifiers and sensor names. Values keep their JSON kind, so the number 3
 * and the text "3" stay different ids. Input that is empty or no object leaves a record as it was.
 */
#include <gtest/gtest.h>

#include "core/device_type.h"
#include "core/model_records.h"

using fnd::Value;

namespace {

// Dereferences the parse result unchecked, so the text must be valid JSON.
Value json(const char* text) { return *fnd::parse(std::string_view(text)); }

TEST(ModelRecords, FillingKeepsKindsAndIgnoresUndeclaredKeys) {
  RoomModel room;
  room.setValuesForKeysWithDictionary(
      json(R"({"room_id": 7, "room_name": "Hall", "camer_id": 0, "extra": 1})"));
  EXPECT_TRUE(fnd::isEqual(room.room_id(), Value(7)));
  EXPECT_EQ(room.room_name(), "Hall");
  EXPECT_TRUE(fnd::isEqual(room.camer_id(), Value(0)));
  EXPECT_TRUE(room.valueForKey("extra").is_null());
  EXPECT_FALSE(room.declares("extra"));

  DeviceModel device;
  device.setValuesForKeysWithDictionary(json(R"({"room_id": 3, "device_name": null})"));
  EXPECT_TRUE(device.room_id().is_number());
  EXPECT_FALSE(fnd::isEqual(device.room_id(), Value("3")));
  EXPECT_TRUE(device.device_name().is_null());
  EXPECT_FALSE(device.isSelected());
}

TEST(ModelRecords, EmptyOrNonObjectDictionaryChangesNothing) {
  TimerModel timer;
  // The record is filled first, so that a later input which cleared a field would show.
  timer.setValuesForKeysWithDictionary(json(R"({"timer_id": 4, "state": 1})"));
  for (const char* input : {"{}", "[1,2]", "7", "null"}) {
    timer.setValuesForKeysWithDictionary(json(input));
    EXPECT_TRUE(fnd::isEqual(timer.timer_id(), Value(4))) << input;
    EXPECT_TRUE(fnd::isEqual(timer.state(), Value(1))) << input;
  }
}

TEST(ModelRecords, SceneDeviceActionKeepsIdentityWhenFunctionIsWritten) {
  SceneDeviceModel action;
  action.setValuesForKeysWithDictionary(json(
      R"({"d_name": "Lamp", "d_id": 9, "d_state": 1, "operation": 16, "d_type": 702,
          "device_type": 702})"));
  // The setters write single fields after the fill: operation stays 16 while fun becomes 37. The
  // message's device_type is dropped, as this record does not keep that key.
  action.set_fun(37);
  action.set_val(16744448);
  EXPECT_EQ(action.d_name(), "Lamp");
  EXPECT_TRUE(fnd::isEqual(action.d_id(), Value(9)));
  EXPECT_TRUE(fnd::isEqual(action.operation(), Value(16)));
  EXPECT_TRUE(fnd::isEqual(action.fun(), Value(37)));
  EXPECT_TRUE(action.valueForKey("device_type").is_null());
}

TEST(ModelRecords, UserListReplyGivesOneUserPerObjectRow) {
  UserModel reply;
  reply.setValuesForKeysWithDictionary(json(
      R"({"Keyword": 512, "Active": 25, "Result": 1, "Mac": "a&b&c",
          "MsgData": [{"user_id": "H1", "user_name": "138", "user_type": "1"}, 5,
                      {"user_name": "139"}]})"));
  // Three rows give two users: the bare 5 is skipped, while the row without user_id is kept with a
  // null id.
  auto users = usersOf(reply);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0]->user_id(), "H1");
  EXPECT_EQ(users[1]->user_name(), "139");
  EXPECT_TRUE(users[1]->user_id().is_null());
}

TEST(DeviceTypes, RangesAsTheListsTestThem) {
  // The columns are independent tests, not a partition. Code 507 is in the all-devices list but in
  // none of the four groups, while sensor 402 is in a group but not in that list. Code 999 counts
  // as an appliance although 507 and 604 do not.
  struct Case {
    int64_t code;
    bool light, curtain, sensor, appliance, allDevices;
  } cases[] = {
      {100, true, false, false, false, true},  {200, false, false, false, false, false},
      {300, false, true, false, false, true},  {301, false, true, false, false, true},
      {402, false, false, true, false, false}, {499, false, false, true, false, false},
      {500, false, false, false, true, true},  {506, false, false, false, true, true},
      {507, false, false, false, false, true}, {604, false, false, false, false, false},
      {700, true, false, false, false, true},  {702, true, false, false, false, true},
      {703, false, false, false, false, false}, {999, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isLightType(c.code), c.light) << c.code;
    EXPECT_EQ(isCurtainType(c.code), c.curtain) << c.code;
    EXPECT_EQ(isSecuritySensorType(c.code), c.sensor) << c.code;
    EXPECT_EQ(isApplianceType(c.code), c.appliance) << c.code;
    EXPECT_EQ(isInAllDevicesList(c.code), c.allDevices) << c.code;
  }
  EXPECT_EQ(deviceScreenIdentifier(702), "RGB");
  EXPECT_EQ(deviceScreenIdentifier(301), "CurtainViewController");
  // Code 100 is a light type like 702, but it has no screen identifier and gives an empty string.
  EXPECT_EQ(deviceScreenIdentifier(100), "");
  EXPECT_EQ(sensorNameKey(405), "infrared_shooting");
  EXPECT_EQ(sensorNameKey(406), "");
}

}  // namespace
