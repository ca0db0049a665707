/*
 * Builds a large home by loading the default fixture and replacing its lists of rooms, devices,
 * alarms, security modes, scenes, timers and cameras; other keys of the default stay as loaded.
 * One running counter numbers devices, sensors, scenes and timers, so an id is never shared
 * between those kinds.
 */
#include "testkit/host/large_home.h"

#include <string>
#include <vector>

#include "testkit/host/host_simulator.h"

namespace testkit {

// The list lives in a static, so the reference stays valid while the program runs.
const std::vector<int>& largeHomeDeviceTypes() {
  static const std::vector<int> types = {100, 200, 300, 301, 501, 502, 503, 504,
                                         505, 506, 604, 700, 701, 702, 999};
  return types;
}

fnd::Value largeHomeFixture(std::size_t perType, int rooms) {
  // At least one room is needed, since the room of a device comes from a modulo by this count.
  if (rooms < 1) rooms = 1;
  fnd::Value home = HostSimulator::loadFixture(HostSimulator::defaultFixturePath());
  // A fixture that could not be loaded is null; the home then holds just the lists built here,
  // with no accounts.
  if (!home.is_object()) home = fnd::Value::object();
  fnd::Value roomList = fnd::Value::array(), devices = fnd::Value::array(),
             alarms = fnd::Value::array(), scenes = fnd::Value::array(),
             timers = fnd::Value::array(), cameras = fnd::Value::array();
  for (int r = 1; r <= rooms; ++r) {
    roomList.push_back({{"room_id", r}, {"room_name", "Room%20" + std::to_string(r)}, {"camer_id", r}});
    cameras.push_back({{"did", "VIEW-" + std::to_string(100000 + r) + "-LARGE"},
                       {"user", "admin"},
                       {"password", "admin" + std::to_string(r)},
                       {"alias", "Camera " + std::to_string(r)},
                       {"id", r}});
  }
  // One pass uses 24 ids: 15 device types, 7 sensors, a scene and a timer. The second pass
  // therefore starts at 10024.
  int64_t id = 10000;
  for (std::size_t i = 0; i < perType; ++i) {
    for (int type : largeHomeDeviceTypes()) {
      // With 20 rooms, id 10000 goes to room 1 and 10001 to room 2; the next pass starts at 10024,
      // in room 5.
      const int room = static_cast<int>((id % rooms) + 1);
      devices.push_back({{"device_id", id},
                         {"device_type", type},
                         {"device_state", 0},
                         {"device_name", "Device%20" + std::to_string(id)},
                         {"room_id", std::to_string(room)},
                         {"room_name", "Room%20" + std::to_string(room)},
                         {"jack", "1"},
                         {"relayed", "no"}});
      ++id;
    }
    for (int type : {402, 403, 404, 405, 407, 408, 499}) {
      alarms.push_back({{"alarm_id", id}, {"type", type}, {"state", 0},
                        {"name", "Sensor%20" + std::to_string(id)}, {"alarm_code", "C" + std::to_string(id)},
                        {"siren", 0}, {"message", 0}, {"relayed_id", 0}});
      ++id;
    }
    scenes.push_back({{"scene_id", id++}, {"name", "Scene " + std::to_string(i)},
                      {"sceneDevice", fnd::Value::array()}, {"sceneMusic", fnd::Value::array()}});
    timers.push_back({{"timer_id", id++}, {"name", "Timer " + std::to_string(i)}, {"time", "07:00"},
                      {"state", 0}, {"weeks", fnd::Value::array({1, 1, 1, 1, 1, 0, 0})},
                      {"devices", fnd::Value::array()}, {"music", fnd::Value::array()}});
  }
  home["rooms"] = std::move(roomList);
  home["devices"] = std::move(devices);
  home["alarms"] = std::move(alarms);
  // Emptied, so that no mode of the default fixture stays beside alarm entries that have been
  // replaced.
  home["security_modes"] = fnd::Value::array();
  home["scenes"] = std::move(scenes);
  home["timers"] = std::move(timers);
  home["ipcamers"] = std::move(cameras);
  return home;
}

}  // namespace testkit
