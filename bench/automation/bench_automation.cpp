// Speed of the automation editors.
//
// A scene of 1,000 actions against a home of 2,000 devices: the editor's load (the stored actions
// read into device and sensor actions, each matched to its device through an id index that keeps
// "the first in store order") and its save (the item-by-item diff of both sections, the songs and
// the request written), from the MsgData text as it arrives. The reference, measured in the same
// run, parses and writes the same MsgData alone. BM_SceneLoadAndSave reports its time as a ratio
// of the reference's in the counter "x_reference" (goal: within 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "automation/AutomationEditorCommon.h"
#include "core/model_records.h"
#include "core/msg_manager.h"

using fnd::Value;

namespace {

constexpr int kDevices = 2000;
constexpr int kActions = 1000;

MsgManager::List<DeviceModel> homeDevices() {
  MsgManager::List<DeviceModel> out;
  for (int i = 0; i < kDevices; ++i) {
    auto d = std::make_shared<DeviceModel>();
    d->set_device_id(1000 + i);
    d->set_device_type(i % 3 == 0 ? 504 : 100);
    d->set_device_name("Device%20" + std::to_string(i));
    out.push_back(d);
  }
  return out;
}

// Device actions spread over the home (every tenth renamed since), and sensor actions.
std::string sceneText() {
  Value actions = Value::array();
  for (int i = 0; i < kActions; ++i) {
    const bool sensor = i % 5 == 4;
    const int id = sensor ? 200 + i : 1000 + (i * 7) % kDevices;
    actions.push_back(Value{{"d_name", sensor ? "Sensor%20" + std::to_string(i)
                                              : "Device%20" + std::to_string((i * 7) % kDevices) + (i % 10 == 3 ? "x" : "")},
                            {"d_id", id},
                            {"d_state", i % 2},
                            {"device_type", sensor ? 402 : 100},
                            {"fun", 0},
                            {"val", 0}});
  }
  Value songs = Value::array();
  for (int i = 0; i < 10; ++i) songs.push_back(Value{{"name", "Song " + std::to_string(i)}, {"id", i}});
  return Value{{"scene_id", 401}, {"name", "Big%20scene"}, {"sceneDevice", actions}, {"sceneMusic", songs}}.dump();
}

// The reference: the MsgData parsed and written again.
std::optional<std::string> parseAndWrite(const std::string& text) {
  auto v = fnd::parse(std::string_view(text));
  return fnd::serialise(*v);
}

// The editor's load and save of the scene, with every section kept as loaded.
std::optional<std::string> loadAndSave(const std::string& text, const MsgManager::List<DeviceModel>& devices) {
  auto stored = fnd::parse(std::string_view(text));
  auto loaded = automation::loadActions((*stored)["sceneDevice"], devices);
  auto songs = automation::loadSongs((*stored)["sceneMusic"]);
  std::vector<automation::Item> deviceSection(loaded.devices.begin(), loaded.devices.end());
  std::vector<automation::Item> sensorSection(loaded.sensors.begin(), loaded.sensors.end());
  std::vector<automation::Item> songSection(songs.begin(), songs.end());
  Value actions = Value::array();
  automation::appendDiff(actions, deviceSection, loaded.devices);
  automation::appendDiff(actions, sensorSection, loaded.sensors);
  Value msgData{{"scene_id", (*stored)["scene_id"]}, {"name", (*stored)["name"]}, {"sceneDevice", std::move(actions)},
                {"sceneMusic", automation::songObjects(songSection)}};
  return fnd::serialise(msgData);
}

void BM_ParseAndWriteOnly(benchmark::State& state) {
  const std::string text = sceneText();
  for (auto _ : state) {
    auto out = parseAndWrite(text);
    benchmark::DoNotOptimize(out);
  }
}

void BM_SceneLoadAndSave(benchmark::State& state) {
  const std::string text = sceneText();
  const auto devices = homeDevices();
  for (auto _ : state) {
    auto out = loadAndSave(text, devices);
    benchmark::DoNotOptimize(out);
  }
}

// Runs both in one process and reports the ratio of their mean times.
void BM_SceneLoadAndSaveRatio(benchmark::State& state) {
  const std::string text = sceneText();
  const auto devices = homeDevices();
  using Clock = std::chrono::steady_clock;
  double reference = 0, work = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      auto out = parseAndWrite(text);
      benchmark::DoNotOptimize(out);
    }
    auto t1 = Clock::now();
    {
      auto out = loadAndSave(text, devices);
      benchmark::DoNotOptimize(out);
    }
    auto t2 = Clock::now();
    reference += std::chrono::duration<double>(t1 - t0).count();
    work += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["x_reference"] = reference > 0 ? work / reference : 0;
}

}  // namespace

BENCHMARK(BM_ParseAndWriteOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneLoadAndSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneLoadAndSaveRatio)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
