// The records of the home as the host describes it, filled by key from server dictionaries (the
// JSON key is the field name). Every field is a fnd::Value holding what arrived, of the kind that
// arrived: an id sent as a text stays a text and never equals a numeric id.
//
// Records are shared objects: the store owns those of its lists, screens hold the same objects and
// change fields in place, so a change is seen by every holder at once. Two records are the same
// record only when they are one object; the store matches records by their ids.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/record.h"

#define CORE_FIELD FND_RECORD_FIELD
#define CORE_FLAG FND_RECORD_FLAG

// One device of the home; its key in the store is device_id.
class DeviceModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {
      {"device_state"}, {"device_id"}, {"device_type"}, {"device_name"}, {"room_name"},
      {"room_id"},      {"jack"},      {"relayed"},     {"isSelected", fnd::FieldKind::Boolean}};
  DeviceModel() : Record(kKeys) {}
  CORE_FIELD(device_state)
  CORE_FIELD(device_id)
  CORE_FIELD(device_type)
  CORE_FIELD(device_name)
  CORE_FIELD(room_name)
  CORE_FIELD(room_id)
  CORE_FIELD(jack)
  CORE_FIELD(relayed)
  CORE_FLAG(isSelected)
};

class RoomModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {{"room_id"}, {"room_name"}, {"camer_id"}};
  RoomModel() : Record(kKeys) {}
  CORE_FIELD(room_id)
  CORE_FIELD(room_name)
  CORE_FIELD(camer_id)
};

class SceneModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {{"scene_id"}, {"name"}};
  SceneModel() : Record(kKeys) {}
  CORE_FIELD(scene_id)
  CORE_FIELD(name)
};

class TimerModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {{"timer_id"}, {"time"}, {"state"}, {"name"}};
  TimerModel() : Record(kKeys) {}
  CORE_FIELD(timer_id)
  CORE_FIELD(time)
  CORE_FIELD(state)
  CORE_FIELD(name)
};

// One camera entry; its key in the store is did (a text).
class IpcamerModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {{"did"}, {"user"}, {"password"}, {"alias"}, {"id"}};
  IpcamerModel() : Record(kKeys) {}
  CORE_FIELD(did)
  CORE_FIELD(user)
  CORE_FIELD(password)
  CORE_FIELD(alias)
  CORE_FIELD(id)
};

class MusicModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {
      {"id"}, {"name"}, {"isSelected", fnd::FieldKind::Boolean}};
  MusicModel() : Record(kKeys) {}
  CORE_FIELD(id)
  CORE_FIELD(name)
  CORE_FLAG(isSelected)
};

class ContactModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {{"number"}, {"data"}, {"data1"}};
  ContactModel() : Record(kKeys) {}
  CORE_FIELD(number)
  CORE_FIELD(data)
  CORE_FIELD(data1)
};

// One alarm entry (sensor or security mode) as the home screen lists it; key alarm_id.
class AlarmModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {
      {"alarm_id"}, {"type"}, {"state"}, {"name"}, {"isSelected", fnd::FieldKind::Boolean}};
  AlarmModel() : Record(kKeys) {}
  CORE_FIELD(alarm_id)
  CORE_FIELD(type)
  CORE_FIELD(state)
  CORE_FIELD(name)
  CORE_FLAG(isSelected)
};

// One security mode of a KeywordSecurity list reply.
class SafeManagerModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {
      {"alarm_id"}, {"name"},     {"type"},       {"message"}, {"siren"}, {"state"},
      {"time_end"}, {"time_start"}, {"weeks"}, {"devices"}, {"music"}};
  SafeManagerModel() : Record(kKeys) {}
  CORE_FIELD(alarm_id)
  CORE_FIELD(name)
  CORE_FIELD(type)
  CORE_FIELD(message)
  CORE_FIELD(siren)
  CORE_FIELD(state)
  CORE_FIELD(time_end)
  CORE_FIELD(time_start)
  CORE_FIELD(weeks)
  CORE_FIELD(devices)
  CORE_FIELD(music)
};

// One timer of a KeywordTimer list reply.
class ScheduleManagerModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {{"devices"},  {"music"},    {"name"}, {"state"},
                                             {"time"},     {"timer_id"}, {"weeks"}};
  ScheduleManagerModel() : Record(kKeys) {}
  CORE_FIELD(devices)
  CORE_FIELD(music)
  CORE_FIELD(name)
  CORE_FIELD(state)
  CORE_FIELD(time)
  CORE_FIELD(timer_id)
  CORE_FIELD(weeks)
};

// One scene of a KeywordScene list reply.
class SceneManagerModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {
      {"name"}, {"sceneDevice"}, {"sceneMusic"}, {"scene_id"}};
  SceneManagerModel() : Record(kKeys) {}
  CORE_FIELD(name)
  CORE_FIELD(sceneDevice)
  CORE_FIELD(sceneMusic)
  CORE_FIELD(scene_id)
};

// One device action of a scene, timer or security mode; also what a device screen opened by an
// automation editor writes its chosen function into (fun and val only).
class SceneDeviceModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {{"d_name"}, {"d_id"}, {"d_state"}, {"operation"},
                                             {"fun"},    {"val"},  {"d_type"}};
  SceneDeviceModel() : Record(kKeys) {}
  CORE_FIELD(d_name)
  CORE_FIELD(d_id)
  CORE_FIELD(d_state)
  CORE_FIELD(operation)
  CORE_FIELD(fun)
  CORE_FIELD(val)
  CORE_FIELD(d_type)
};

// One wall panel or remote of a KeywordPanel list reply.
class RemoteManagerModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {{"remoteId"}, {"name"}, {"type"}, {"fun"}};
  RemoteManagerModel() : Record(kKeys) {}
  CORE_FIELD(remoteId)
  CORE_FIELD(name)
  CORE_FIELD(type)
  CORE_FIELD(fun)
};

// One user of the home, a row of a KeywordUser list reply.
class UserMsgData : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {
      {"user_id"}, {"user_name"}, {"user_pwd"}, {"user_sec_pwd"}, {"user_type"}};
  UserMsgData() : Record(kKeys) {}
  CORE_FIELD(user_id)
  CORE_FIELD(user_name)
  CORE_FIELD(user_pwd)
  CORE_FIELD(user_sec_pwd)
  CORE_FIELD(user_type)
};

// A whole KeywordUser list reply; only MsgData is read, each row as a UserMsgData (usersOf).
class UserModel : public fnd::Record {
 public:
  static constexpr fnd::FieldSpec kKeys[] = {
      {"Keyword"}, {"Direction"}, {"Active"}, {"Mac"}, {"MsgData"}};
  UserModel() : Record(kKeys) {}
  CORE_FIELD(Keyword)
  CORE_FIELD(Direction)
  CORE_FIELD(Active)
  CORE_FIELD(Mac)
  CORE_FIELD(MsgData)
};

#undef CORE_FIELD
#undef CORE_FLAG

// Builds one record per element of an array, each filled by key; elements that are not objects
// give no record. Anything but an array gives an empty list.
template <class T>
std::vector<std::shared_ptr<T>> recordsFromArray(const fnd::Value& array) {
  std::vector<std::shared_ptr<T>> out;
  if (!array.is_array()) return out;
  for (const fnd::Value& element : array) {
    if (!element.is_object()) continue;
    auto record = std::make_shared<T>();
    record->setValuesForKeysWithDictionary(element);
    out.push_back(std::move(record));
  }
  return out;
}

inline std::vector<std::shared_ptr<UserMsgData>> usersOf(const UserModel& reply) {
  return recordsFromArray<UserMsgData>(reply.MsgData());
}

// Whether a record's room id names a room. The server sends a device's room_id as a text and a
// room's as a number, so a number and a text holding exactly that integer in decimal ("3" and 3)
// name the same room; otherwise both must be of one kind and equal (fnd::isEqual). "03", " 3" or
// "3.0" never name room 3.
bool isSameRoomId(const fnd::Value& a, const fnd::Value& b);


// The record as its own type, or null when it is of another type. Records carry no run-time type
// of their own; each type is known by its key table.
template <class T>
std::shared_ptr<T> recordAs(const std::shared_ptr<fnd::Record>& record) {
  if (!record || record->keys().data() != std::data(T::kKeys)) return nullptr;
  return std::static_pointer_cast<T>(record);
}
