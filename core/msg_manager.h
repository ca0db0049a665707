// MsgManager: the process-wide store of the home as the host describes it (devices, rooms, scenes,
// timers, alarm entries, camera entries), the signed-in account and the weather city list.
//
// The home screen fills it with the full sync after sign-in (getMsgDataFromDict); afterwards every
// reply and state report a screen receives is handed to updateLocalMsgManagerDataByDictionary under
// that screen's rule, so the store follows every change whichever screen is visible and whichever
// phone made it. Screens read the lists and change records in place. Main queue only; no locks.
//
// Merging rules that keep screens' references sound:
//   - A record is matched by its key (device_id, room_id, scene_id, timer_id, alarm_id, did) with
//     fnd::isEqual: same kind and same value; an id sent as a text never matches a numeric id.
//   - A sync batch is merged record by record: a known key updates that record in place (only the
//     keys the element holds), a new key is appended in batch order. No key is ever listed twice.
//   - An update sets only the fields whose keys the message holds; a missing key never wipes one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/account_records.h"
#include "core/model_records.h"
#include "core/weather_records.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"

using NetError = net::NetError;

using CityListCompletion =
    std::function<void(const std::optional<CityList>& list, const std::optional<NetError>& error)>;
using WeatherCompletion = std::function<void(const std::optional<std::vector<std::string>>& values,
                                             const std::optional<NetError>& error)>;

class MsgManager {
 public:
  template <class T>
  using List = std::vector<std::shared_ptr<T>>;

  // The application's one store. Other instances exist only in tests and benchmarks.
  static MsgManager& sharedInstance();
  MsgManager() = default;
  MsgManager(const MsgManager&) = delete;
  MsgManager& operator=(const MsgManager&) = delete;

  List<DeviceModel> deviceArray;
  List<RoomModel> roomArray;
  List<SceneModel> sceneArray;
  List<TimerModel> timerArray;
  List<AlarmModel> alarmArray;
  List<IpcamerModel> ipcamerArray;
  std::shared_ptr<UserInfoModel> userModel;
  std::optional<CityList> cityCodeArr;

  // Merges one KeywordSync reply: "MsgData1" names the category ("device", "room", "scene",
  // "timer", "alarm", "ipcamer") and "MsgData" is the array of its records. Anything else, or a
  // reply whose MsgData holds an element that is not an object, changes nothing.
  void getMsgDataFromDict(const fnd::Value& reply);

  // Applies one reply or push: state pushes whatever their Result; device, timer and alarm state
  // replies and the adds, modifies and deletes of scenes, timers, cameras, rooms, alarm entries and
  // devices only when Result is positive (the cloud server's answer for an offline host, -99, and a
  // host's refusal echo the request, which the host never took). A message that matches no rule
  // changes nothing.
  void updateLocalMsgManagerDataByDictionary(const fnd::Value& message);

  // Empties the six home lists (not userModel, not cityCodeArr). Called on every successful
  // sign-in, before the home screen is shown, so the sync that follows shows exactly the host's
  // current home, deletions included.
  void emptyHomeLists();

  // "0x" + text read as a hexadecimal number up to the first non-hexadecimal character; no digit
  // gives 0; more than 16 digits give all bits set (-1).
  static int64_t hexStringFromString(std::string_view text);

  // Downloads the city list into cityCodeArr and calls the completion with it (or the error, when
  // cityCodeArr stays as it was). Exactly one call, on the main queue.
  void getCityCodeWithNetComplection(CityListCompletion completion);
  // Asks the weather service for a city code: the completion gets [temperature, humidity, PM2.5],
  // or an error when the answer cannot be had or lacks one of the three. Exactly one call, on the
  // main queue.
  void getAirParamFromCityKey(const std::string& cityKey, WeatherCompletion completion);

  // Where the two weather services are. Build constants by default; tests point them at their
  // own loopback server.
  void setWeatherAddresses(std::string cityListUrl, std::string weatherQueryUrl);
  const std::string& cityListUrl() const { return cityListUrl_; }
  const std::string& weatherQueryUrl() const { return weatherQueryUrl_; }

 private:
  std::string cityListUrl_ = defaultCityListUrl();
  std::string weatherQueryUrl_ = defaultWeatherQueryUrl();
  static std::string defaultCityListUrl();
  static std::string defaultWeatherQueryUrl();
};

// Reading a downloaded body; exposed so the parsers are tested without a server.
// A body that is not JSON, or has no "城市代码", gives the empty list.
CityList parseCityList(std::string_view body);
// The three texts of a weather answer, or nothing when the body is not XML or lacks an element.
std::optional<std::vector<std::string>> parseWeather(std::string_view body);
