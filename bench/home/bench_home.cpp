// Speed of the home screen, in a UI probe window on virtual time, with a home of about 2,000
// devices (134 of each of the 15 device types over 20 rooms).
//
// Sync to the first list: the six sync replies handed to the screen's dataFromServer until the
// list of lights is shown, next to parsing and merging the same six replies into the store alone
// (the reference).
// Category listing: the list of all devices built, sorted by type and shown, next to the same
// reference.
// State push to a row: one push parsed, merged and its row reloaded by the screen, next to
// parsing it and updating the store alone.
//
// The *Ratio benchmarks run the work and its reference in turn in the same iterations and report
// the work's time over the reference's in the counter "x_reference". Goals: sync to the first
// list within 1.5; the all-devices listing within 0.5 of the sync's parse and merge; a state push
// to its row within 2.
#include <benchmark/benchmark.h>

#include <chrono>

#include <string>
#include <vector>

#include "core/account_records.h"
#include "core/cloud_link.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/msg_manager.h"
#include "home/DetailViewController.h"
#include "home/register_screens.h"
#include "platform/foundation/localization.h"
#include "testkit/host/large_home.h"
#include "testkit/ui/ui_probe.h"

using fnd::Value;

namespace {

constexpr std::size_t kPerType = 134;  // 15 types: 2,010 devices

std::vector<uint8_t> bytesOf(const Value& v) {
  const std::string text = v.dump();
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The six sync replies of the large home, as the host sends them to this phone.
std::vector<std::vector<uint8_t>> syncReplies(const std::string& mac) {
  const Value home = testkit::largeHomeFixture(kPerType);
  auto reply = [&](const char* category, const Value& list) {
    return bytesOf(Value{{"Keyword", KeywordSync}, {"Active", ActiveList}, {"Result", ResultOk},
                         {"MsgData", list}, {"Mac", mac}, {"MsgData1", category}});
  };
  Value alarms = Value::array();
  for (const Value& a : home["alarms"]) {
    alarms.push_back({{"alarm_id", a["alarm_id"]}, {"type", a["type"]}, {"state", a["state"]}, {"name", a["name"]}});
  }
  return {reply("device", home["devices"]), reply("room", home["rooms"]),
          reply("scene", home["scenes"]),   reply("timer", home["timers"]),
          reply("alarm", alarms),           reply("ipcamer", home["ipcamers"])};
}

// One screen in a probe window for the whole run. The link points at a closed loopback port: the
// screen's own sync goes nowhere and the replies are handed to it directly.
struct Bench {
  testkit::UiProbe probe;
  std::shared_ptr<DetailViewController> home;
  std::vector<std::vector<uint8_t>> replies;

  Bench() {
    SingelSocket::useServer({"127.0.0.1", 1, nullptr});
    auto& store = MsgManager::sharedInstance();
    store.userModel = std::make_shared<UserInfoModel>();
    store.userModel->set_user_id("HOST0001");
    store.userModel->set_user_name("13800000001");
    registerHomeScreens();
    home = std::make_shared<DetailViewController>();
    probe.show(home);
    probe.runUntilIdle();
    replies = syncReplies(ClientMac());
  }
  ~Bench() {
    home.reset();
    SingelSocket::destroySharedInstance();
    MsgManager::sharedInstance().emptyHomeLists();
  }
  void syncThroughScreen() {
    for (const auto& r : replies) home->dataFromServer(r, 0);
    home->listTableView()->layoutIfNeeded();
  }
};

Bench& bench() {
  static Bench* b = new Bench();  // lives for the whole run
  return *b;
}

void BM_SyncParseMergeReference(benchmark::State& state) {
  auto& b = bench();
  auto& store = MsgManager::sharedInstance();
  for (auto _ : state) {
    state.PauseTiming();
    store.emptyHomeLists();
    state.ResumeTiming();
    for (const auto& r : b.replies) {
      auto message = parseCloudMessage(r);
      store.updateLocalMsgManagerDataByDictionary(*message);
      store.getMsgDataFromDict(*message);
    }
    benchmark::DoNotOptimize(store.deviceArray.data());
  }
}
BENCHMARK(BM_SyncParseMergeReference)->Unit(benchmark::kMillisecond);

void BM_SyncThroughScreenToFirstList(benchmark::State& state) {
  auto& b = bench();
  auto& store = MsgManager::sharedInstance();
  for (auto _ : state) {
    state.PauseTiming();
    store.emptyHomeLists();
    b.home->refreshView(Value{{"Left", 1}});
    state.ResumeTiming();
    b.syncThroughScreen();
    benchmark::DoNotOptimize(b.home->dataSource().data());
  }
  state.counters["rows"] = double(b.home->dataSource().size());
}
BENCHMARK(BM_SyncThroughScreenToFirstList)->Unit(benchmark::kMillisecond);

void BM_ListAllDevices(benchmark::State& state) {
  auto& b = bench();
  MsgManager::sharedInstance().emptyHomeLists();
  b.syncThroughScreen();
  b.home->refreshView(Value{{"Left", 4}});
  for (auto _ : state) {
    b.home->refreshByShowIndex(HomeCategoryAllDevice);
    b.home->listTableView()->layoutIfNeeded();
    benchmark::DoNotOptimize(b.home->dataSource().data());
  }
  state.counters["rows"] = double(b.home->dataSource().size());
}
BENCHMARK(BM_ListAllDevices)->Unit(benchmark::kMillisecond);

// A push for the first light, alternating its state so every push changes it.
std::vector<uint8_t> statePush(int64_t deviceId, int state) {
  return bytesOf(Value{{"Keyword", KeywordStatePush}, {"Active", 0}, {"Result", ResultOk}, {"Mac", ""},
                       {"MsgData", Value{{"device_id", deviceId}, {"device_state", state}}}});
}

void BM_StatePushParseAndStoreReference(benchmark::State& state) {
  auto& b = bench();
  auto& store = MsgManager::sharedInstance();
  store.emptyHomeLists();
  b.syncThroughScreen();
  const auto on = statePush(10000, 1), off = statePush(10000, 0);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    auto message = parseCloudMessage(flip ? on : off);
    store.updateLocalMsgManagerDataByDictionary(*message);
    benchmark::DoNotOptimize(store.deviceArray.front().get());
  }
}
BENCHMARK(BM_StatePushParseAndStoreReference)->Unit(benchmark::kMicrosecond);

void BM_StatePushThroughScreenToRow(benchmark::State& state) {
  auto& b = bench();
  MsgManager::sharedInstance().emptyHomeLists();
  b.syncThroughScreen();
  b.home->refreshView(Value{{"Left", 1}});
  b.home->listTableView()->layoutIfNeeded();
  const auto on = statePush(10000, 1), off = statePush(10000, 0);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    b.home->dataFromServer(flip ? on : off, 0);
    b.home->listTableView()->layoutIfNeeded();
  }
}
BENCHMARK(BM_StatePushThroughScreenToRow)->Unit(benchmark::kMicrosecond);

// ---- The same pairs, each iteration timing the reference and the work in turn.

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void parseAndMergeAlone(const Bench& b) {
  auto& store = MsgManager::sharedInstance();
  for (const auto& r : b.replies) {
    auto message = parseCloudMessage(r);
    store.updateLocalMsgManagerDataByDictionary(*message);
    store.getMsgDataFromDict(*message);
  }
  benchmark::DoNotOptimize(store.deviceArray.data());
}

// Each iteration: the six replies parsed and merged into an empty store (the reference), then
// the work, from an empty store again when it parses the replies itself.
template <class Work>
void againstParseAndMerge(benchmark::State& state, bool emptyFirst, Work work) {
  auto& b = bench();
  auto& store = MsgManager::sharedInstance();
  double reference = 0, worked = 0;
  for (auto _ : state) {
    store.emptyHomeLists();
    auto t0 = Clock::now();
    parseAndMergeAlone(b);
    reference += secondsSince(t0);
    if (emptyFirst) store.emptyHomeLists();
    t0 = Clock::now();
    work(b);
    benchmark::DoNotOptimize(b.home->dataSource().data());
    worked += secondsSince(t0);
  }
  state.counters["x_reference"] = reference > 0 ? worked / reference : 0;
  state.counters["rows"] = double(b.home->dataSource().size());
}

void BM_SyncToFirstListRatio(benchmark::State& state) {
  bench().home->refreshView(Value{{"Left", 1}});
  againstParseAndMerge(state, true, [](Bench& b) { b.syncThroughScreen(); });
}
BENCHMARK(BM_SyncToFirstListRatio)->Unit(benchmark::kMillisecond);

void BM_ListAllDevicesRatio(benchmark::State& state) {
  bench().home->refreshView(Value{{"Left", 4}});
  againstParseAndMerge(state, false, [](Bench& b) {
    b.home->refreshByShowIndex(HomeCategoryAllDevice);
    b.home->listTableView()->layoutIfNeeded();
  });
}
BENCHMARK(BM_ListAllDevicesRatio)->Unit(benchmark::kMillisecond);

void BM_StatePushToRowRatio(benchmark::State& state) {
  auto& b = bench();
  auto& store = MsgManager::sharedInstance();
  store.emptyHomeLists();
  b.syncThroughScreen();
  b.home->refreshView(Value{{"Left", 1}});
  b.home->listTableView()->layoutIfNeeded();
  const auto on = statePush(10000, 1), off = statePush(10000, 0);
  bool flip = false;
  double reference = 0, work = 0;
  for (auto _ : state) {
    flip = !flip;
    auto t0 = Clock::now();
    {
      auto message = parseCloudMessage(flip ? on : off);
      store.updateLocalMsgManagerDataByDictionary(*message);
      benchmark::DoNotOptimize(store.deviceArray.front().get());
    }
    reference += secondsSince(t0);
    // The screen gets the other state, so its row really changes.
    flip = !flip;
    t0 = Clock::now();
    b.home->dataFromServer(flip ? on : off, 0);
    b.home->listTableView()->layoutIfNeeded();
    work += secondsSince(t0);
  }
  state.counters["x_reference"] = reference > 0 ? work / reference : 0;
}
BENCHMARK(BM_StatePushToRowRatio)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
