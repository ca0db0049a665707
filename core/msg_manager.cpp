#include "core/msg_manager.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "core/cloud_protocol.h"

using fnd::Value;

namespace {

// A text that two ids share exactly when fnd::isEqual holds for them (same kind, same value; a
// number's representation does not matter). Used to index a list for a sync merge.
std::string tagged(char kind, std::string_view text) {
  std::string key(1, kind);
  key.append(text);
  return key;
}

std::string indexKeyOf(const Value& v) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return tagged('i', std::to_string(static_cast<int64_t>(u)));
    }
    return tagged('u', std::to_string(u));
  }
  if (v.is_number_integer()) return tagged('i', std::to_string(v.get<int64_t>()));
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (std::isfinite(d) && d == std::trunc(d)) {
      if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        return tagged('i', std::to_string(static_cast<int64_t>(d)));
      }
      if (d >= 0 && d < 18446744073709551616.0) {
        return tagged('u', std::to_string(static_cast<uint64_t>(d)));
      }
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", d);
    return tagged('f', buf);
  }
  if (v.is_string()) return tagged('s', v.get_ref<const std::string&>());
  return tagged('o', v.dump());
}

template <class T>
std::shared_ptr<T> findByKey(const MsgManager::List<T>& list, std::string_view key, const Value& id) {
  for (const auto& record : list) {
    if (fnd::isEqual(record->valueForKey(key), id)) return record;
  }
  return nullptr;
}

template <class T>
void removeByKey(MsgManager::List<T>& list, std::string_view key, const Value& id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (fnd::isEqual((*it)->valueForKey(key), id)) {
      list.erase(it);
      return;
    }
  }
}

// Sets field from D's key of the same name, only when D holds that key.
void setFrom(fnd::Record& record, std::string_view field, const Value& d) {
  auto it = d.find(field);
  if (it != d.end()) record.setValue(*it, field);
}

// An add needs the key it will be found by later; one without it would be a record nobody can
// update or delete.
bool hasUsableKey(const Value& d, std::string_view key) {
  auto it = d.find(key);
  return it != d.end() && !it->is_null();
}

// The rows of the family tables that append a record: the record's own fields taken from D
// (fields given), or the whole of D by the filling rule (fields empty).
template <class T>
void addUnlessKnown(MsgManager::List<T>& list, std::string_view key, const Value& d,
                    std::initializer_list<std::string_view> fields) {
  if (!hasUsableKey(d, key) || findByKey(list, key, d[std::string(key)])) return;
  auto record = std::make_shared<T>();
  if (fields.size() == 0) {
    record->setValuesForKeysWithDictionary(d);
  } else {
    for (std::string_view f : fields) setFrom(*record, f, d);
  }
  list.push_back(std::move(record));
}

template <class T>
void modifyKnown(MsgManager::List<T>& list, std::string_view key, const Value& d,
                 std::initializer_list<std::string_view> fields) {
  auto record = findByKey(list, key, fnd::lookup(d, key));
  if (!record || !d.contains(key)) return;
  if (fields.size() == 0) {
    record->setValuesForKeysWithDictionary(d);
  } else {
    for (std::string_view f : fields) setFrom(*record, f, d);
  }
}

template <class T>
void applyFamily(MsgManager::List<T>& list, std::string_view key, int64_t active, const Value& d,
                 std::initializer_list<std::string_view> addFields,
                 std::initializer_list<std::string_view> modifyFields) {
  switch (active) {
    case ActiveModify: modifyKnown(list, key, d, modifyFields); break;
    case ActiveAdd: addUnlessKnown(list, key, d, addFields); break;
    case ActiveDelete:
      if (d.contains(key)) removeByKey(list, key, d[std::string(key)]);
      break;
    default: break;
  }
}

template <class T>
void mergeBatch(MsgManager::List<T>& list, std::string_view key, const Value& batch) {
  std::unordered_map<std::string, std::shared_ptr<T>> known;
  known.reserve(list.size() + batch.size());
  for (const auto& record : list) {
    const Value& id = record->valueForKey(key);
    // The first record of a key is the one every lookup finds.
    known.emplace(indexKeyOf(id), record);
  }
  for (const Value& element : batch) {
    auto it = element.find(key);
    if (it == element.end() || it->is_null()) continue;  // cannot be merged by key
    auto [slot, inserted] = known.emplace(indexKeyOf(*it), nullptr);
    if (!inserted && slot->second) {
      slot->second->setValuesForKeysWithDictionary(element);
      continue;
    }
    auto record = std::make_shared<T>();
    record->setValuesForKeysWithDictionary(element);
    slot->second = record;
    list.push_back(std::move(record));
  }
}

}  // namespace

MsgManager& MsgManager::sharedInstance() {
  static MsgManager* store = new MsgManager();  // lives until the process ends
  return *store;
}

void MsgManager::getMsgDataFromDict(const Value& reply) {
  if (!reply.is_object()) return;
  const Value& keyword = fnd::lookup(reply, "Keyword");
  if (!keyword.is_number() || fnd::asInt64(keyword) != KeywordSync) return;
  const Value& batch = fnd::lookup(reply, "MsgData");
  if (!batch.is_array() || batch.empty()) return;
  for (const Value& element : batch) {
    if (!element.is_object()) return;
  }
  const Value& category = fnd::lookup(reply, "MsgData1");
  if (!category.is_string()) return;
  const std::string& c = category.get_ref<const std::string&>();
  if (c == "device") {
    mergeBatch(deviceArray, "device_id", batch);
  } else if (c == "room") {
    mergeBatch(roomArray, "room_id", batch);
  } else if (c == "scene") {
    mergeBatch(sceneArray, "scene_id", batch);
  } else if (c == "timer") {
    mergeBatch(timerArray, "timer_id", batch);
  } else if (c == "alarm") {
    mergeBatch(alarmArray, "alarm_id", batch);
  } else if (c == "ipcamer") {
    mergeBatch(ipcamerArray, "did", batch);
  }
}

void MsgManager::updateLocalMsgManagerDataByDictionary(const Value& message) {
  if (!message.is_object()) return;
  const Value& keyword = fnd::lookup(message, "Keyword");
  const int64_t k = fnd::asInt64(keyword);
  const int64_t a = fnd::asInt64(fnd::lookup(message, "Active"));
  const int64_t r = fnd::asInt64(fnd::lookup(message, "Result"));
  const Value& d = fnd::lookup(message, "MsgData");
  if (!d.is_object()) return;

  // State pushes apply whatever their Result: the host reports what it did.
  if (keyword.is_number() && k == KeywordStatePush) {
    if (d.contains("alarm_id")) {
      if (auto alarm = findByKey(alarmArray, "alarm_id", d["alarm_id"])) {
        setFrom(*alarm, "state", d);
        return;
      }
    } else if (d.contains("device_id")) {
      if (auto device = findByKey(deviceArray, "device_id", d["device_id"])) {
        // A curtain reports its position as "bar"; that position is its state.
        if (a == kActiveCurtainPosition && d.contains("bar")) {
          device->set_device_state(d["bar"]);
        } else {
          setFrom(*device, "device_state", d);
        }
        return;
      }
    }
  }

  // Everything below only for a positive Result: the cloud server answers a request for an offline
  // host with -99 and MsgData echoing the request, and a host that refuses answers 0 or below with
  // the request too. Neither is what the host holds, states included: a switch request this phone
  // sent (a light's off with its "device_state", a timer's enable with its "state") comes back as
  // such an echo.
  if (r <= 0) return;

  if (keyword.is_number() && isDeviceFamily(k) && a <= 0) {
    if (auto device = findByKey(deviceArray, "device_id", fnd::lookup(d, "device_id"));
        device && d.contains("device_id")) {
      setFrom(*device, "device_state", d);
    }
    return;
  }

  switch (k) {
    case KeywordScene:
      applyFamily(sceneArray, "scene_id", a, d, {"name", "scene_id"}, {"name"});
      break;
    case KeywordTimer:
      // The host has no push for a timer's state: an enable reply carries it just as a disable does.
      if (a <= 0 || a == 1) {
        if (auto timer = findByKey(timerArray, "timer_id", fnd::lookup(d, "timer_id"));
            timer && d.contains("timer_id")) {
          setFrom(*timer, "state", d);
        }
      } else {
        applyFamily(timerArray, "timer_id", a, d, {"name", "state", "time", "timer_id"},
                    {"name", "state", "time"});
      }
      break;
    case KeywordAlarmSwitch:
      if (a <= 0) {
        if (auto alarm = findByKey(alarmArray, "alarm_id", fnd::lookup(d, "alarm_id"));
            alarm && d.contains("alarm_id")) {
          setFrom(*alarm, "state", d);
        }
      }
      break;
    case KeywordCamera:
      applyFamily(ipcamerArray, "did", a, d, {}, {});
      break;
    case KeywordRoom:
      applyFamily(roomArray, "room_id", a, d, {}, {});
      break;
    case KeywordSecurity:
      applyFamily(alarmArray, "alarm_id", a, d, {"alarm_id", "name", "state", "type"},
                  {"name", "state", "type"});
      break;
    case KeywordDevice:
      if ((a == ActiveAdd || a == ActiveDelete)) applyFamily(deviceArray, "device_id", a, d, {}, {});
      break;
    default: break;
  }
}

void MsgManager::emptyHomeLists() {
  deviceArray.clear();
  roomArray.clear();
  sceneArray.clear();
  timerArray.clear();
  alarmArray.clear();
  ipcamerArray.clear();
}

int64_t MsgManager::hexStringFromString(std::string_view text) {
  uint64_t value = 0;
  bool overflow = false;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    if (value > (std::numeric_limits<uint64_t>::max() >> 4)) overflow = true;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  if (overflow) value = std::numeric_limits<uint64_t>::max();
  return static_cast<int64_t>(value);
}
