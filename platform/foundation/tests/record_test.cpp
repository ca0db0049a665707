/*
 * Checks records whose fields are fixed by a list of declared keys and filled from parsed JSON
 * objects. Two small record types serve as samples, one with plain fields only and one with a
 * boolean flag as well. Plain fields keep the kind that arrived, while the flag turns whatever
 * arrives into a boolean. Keys outside the list are dropped without an error.
 */
#include "platform/foundation/record.h"

#include <string>

#include <gtest/gtest.h>

namespace fnd {
namespace {

class RoomRecord : public Record {
 public:
  // The order here is the order in which the fields are written out.
  static constexpr FieldSpec kKeys[] = {{"room_id"}, {"room_name"}, {"camer_id"}};
  RoomRecord() : Record(kKeys) {}
  FND_RECORD_FIELD(room_id)
  FND_RECORD_FIELD(room_name)
  FND_RECORD_FIELD(camer_id)
};

class DeviceRecord : public Record {
 public:
  static constexpr FieldSpec kKeys[] = {
      {"device_state"}, {"device_id"}, {"room_id"}, {"isSelected", FieldKind::Boolean}};
  DeviceRecord() : Record(kKeys) {}
  FND_RECORD_FIELD(device_state)
  FND_RECORD_FIELD(device_id)
  FND_RECORD_FIELD(room_id)
  FND_RECORD_FLAG(isSelected)
};

// Text that does not parse becomes null, which a record ignores when filled. A typo in a test's
// JSON thus shows up as unfilled fields, not as a parse error.
Value dict(const char* json) { return parse(json).value_or(Value()); }

TEST(Record, NewRecordHasNullFieldsAndFalseFlagsInDeclarationOrder) {
  const DeviceRecord d;
  EXPECT_TRUE(d.device_state().is_null());
  EXPECT_TRUE(d.device_id().is_null());
  EXPECT_FALSE(d.isSelected());
  EXPECT_EQ(serialise(d.fields(), Layout::Compact).value_or(""),
            R"({"device_state":null,"device_id":null,"room_id":null,"isSelected":false})");
}

TEST(Record, FillingTakesDeclaredKeysUnchangedAndIgnoresOthers) {
  RoomRecord room;
  // The zero in camer_id is a real value and must not be taken for a missing one.
  room.setValuesForKeysWithDictionary(
      dict(R"({"extra":1,"room_id":7,"room_name":"Hall","camer_id":0})"));
  EXPECT_TRUE(isEqual(room.room_id(), Value(7)));
  EXPECT_EQ(room.room_name(), Value("Hall"));
  EXPECT_TRUE(isEqual(room.camer_id(), Value(0)));
  EXPECT_FALSE(room.declares("extra"));
  EXPECT_TRUE(room.valueForKey("extra").is_null());
  EXPECT_EQ(room.fields().size(), 3u);
}

TEST(Record, FillingNeverConvertsKinds) {
  DeviceRecord d;
  // Number 3 and text "3" stay different values, so code that compares ids has to know which kind
  // was sent.
  d.setValuesForKeysWithDictionary(dict(R"({"room_id":3,"device_id":"9","device_state":[1]})"));
  EXPECT_TRUE(d.room_id().is_number());
  EXPECT_FALSE(isEqual(d.room_id(), Value("3")));
  EXPECT_TRUE(isEqual(d.device_id(), Value("9")));
  EXPECT_FALSE(isEqual(d.device_id(), Value(9)));
  EXPECT_TRUE(d.device_state().is_array());
}

TEST(Record, AbsentKeysKeepTheirValueAndNullIsKeptAsNull) {
  RoomRecord room;
  room.setValuesForKeysWithDictionary(dict(R"({"room_id":7,"room_name":"Hall","camer_id":2})"));
  room.setValuesForKeysWithDictionary(dict("{}"));
  EXPECT_EQ(room.room_name(), Value("Hall"));

  // Shows both cases in one fill: room_id is absent and stays 7, camer_id is present as null and
  // loses its 2.
  room.setValuesForKeysWithDictionary(dict(R"({"room_name":"Study","camer_id":null})"));
  EXPECT_TRUE(isEqual(room.room_id(), Value(7)));
  EXPECT_EQ(room.room_name(), Value("Study"));
  EXPECT_TRUE(room.camer_id().is_null());
  EXPECT_TRUE(room.declares("camer_id"));
}

TEST(Record, AnythingButAnObjectChangesNothing) {
  RoomRecord room;
  room.set_room_name(Value("Hall"));
  // The array holds a fitting object, but it is not unwrapped.
  for (const char* damaged : {"null", "[{\"room_name\":\"x\"}]", "\"room_name\"", "5"}) {
    room.setValuesForKeysWithDictionary(dict(damaged));
    EXPECT_EQ(room.room_name(), Value("Hall")) << damaged;
  }
}

TEST(Record, BooleanFieldReadsWhatArrivesAsABoolean) {
  struct Case {
    const char* json;
    bool expected;
  };
  const Case cases[] = {
      {R"({"isSelected":1})", true},      {R"({"isSelected":0})", false},
      {R"({"isSelected":2.5})", true},    {R"({"isSelected":0.0})", false},
      {R"({"isSelected":true})", true},   {R"({"isSelected":"YES"})", true},
      {R"({"isSelected":"0"})", false},   {R"({"isSelected":[1]})", false},
  };
  for (const auto& c : cases) {
    DeviceRecord d;
    // Starts from the opposite value, so a fill that did nothing would fail the check below.
    d.set_isSelected(!c.expected);
    d.setValuesForKeysWithDictionary(dict(c.json));
    EXPECT_EQ(d.isSelected(), c.expected) << c.json;
    // The stored value itself must be a boolean, not just read as one: 2.5 is kept as true.
    EXPECT_TRUE(d.valueForKey("isSelected").is_boolean()) << c.json;
  }
  // null clears the flag rather than leaving a non-boolean in it.
  DeviceRecord d;
  d.set_isSelected(true);
  d.setValuesForKeysWithDictionary(dict(R"({"isSelected":null})"));
  EXPECT_FALSE(d.isSelected());
}

TEST(Record, SettingByKeyIgnoresUndeclaredKeys) {
  DeviceRecord d;
  d.setValue(Value(1), "device_state");
  d.setValue(Value(1), "not_declared");
  EXPECT_TRUE(isEqual(d.device_state(), Value(1)));
  EXPECT_TRUE(d.valueForKey("not_declared").is_null());
  // An undeclared key adds no field, so the count stays at the four declared.
  EXPECT_EQ(d.fields().size(), 4u);
}

TEST(Record, RecordsOfOneTypeAreIndependent) {
  RoomRecord a;
  RoomRecord b;
  a.set_room_name(Value("Hall"));
  // The key list is shared by the type, the values belong to each record.
  EXPECT_TRUE(b.room_name().is_null());
}

}  // namespace
}  // namespace fnd
