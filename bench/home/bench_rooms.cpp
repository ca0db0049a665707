// Opening a room of 500 devices in a 2,000-device home (the room's devices found, sorted by type,
// the first rows asked for), next to a bare pass over the store collecting the same records.
#include <benchmark/benchmark.h>

#include "core/cloud_link.h"
#include "core/msg_manager.h"
#include "home/AreaDeViewController.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

// Devices are dealt to rooms in turn, so 2000 / 4 gives exactly 500 per room.
constexpr int kDevices = 2000;
constexpr int kRooms = 4;  // 500 devices each

// The store is a shared singleton that both benchmarks fill, so it is cleared first; otherwise the
// second fill would leave 4,000 devices.
void fillStore() {
  auto& store = MsgManager::sharedInstance();
  store.deviceArray.clear();
  // Types repeat every 8 devices and rooms every 4, so one room sees just two types. Room 2 takes
  // i = 1, 5, 9, 13 and so on, which alternate between 700 and 200, 250 of each.
  const int64_t types[] = {100, 700, 300, 501, 504, 200, 604, 999};
  for (int i = 0; i < kDevices; ++i) {
    auto d = std::make_shared<DeviceModel>();
    d->setValuesForKeysWithDictionary({{"device_id", i + 1}, {"device_type", types[i % 8]}, {"device_state", 0},
                                       {"device_name", "Device"}, {"room_id", std::to_string(i % kRooms + 1)},
                                       {"relayed", "no"}});
    store.deviceArray.push_back(d);
  }
}

void BM_OpenARoomOf500Devices(benchmark::State& state) {
  fnd::VirtualTime time;
  SingelSocket::useServer({"127.0.0.1", 9, nullptr});
  fillStore();
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  // A plain root controller sits below the room screen, giving the pop in each pass something to
  // return to.
  auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
  window->setRootViewController(nav);
  auto room = std::make_shared<RoomModel>();
  room->setValuesForKeysWithDictionary({{"room_id", 2}, {"room_name", "Room"}});
  std::size_t listed = 0;
  for (auto _ : state) {
    auto screen = std::make_shared<AreaDeViewController>();
    // The room is handed over before the push, so the screen already has it when it is shown.
    screen->setModel(room);
    nav->pushViewController(screen, false);
    screen->tableView()->layoutIfNeeded();
    listed = screen->dataSource.size();
    // Closing the screen and draining the queue are not timed; they bring the stack back to its
    // root, so screens do not pile up from pass to pass.
    state.PauseTiming();
    nav->popViewControllerAnimated(false);
    fnd::MainQueue::main().runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["devices"] = static_cast<double>(listed);
}
BENCHMARK(BM_OpenARoomOf500Devices)->Unit(benchmark::kMicrosecond);

void BM_BarePassCollectingTheRoom(benchmark::State& state) {
  fillStore();
  // The room id is a number here while the devices were given theirs as text, so the match relies
  // on isSameRoomId. Each hit copies a shared pointer, and that cost is part of the reference.
  const fnd::Value room = 2;
  for (auto _ : state) {
    std::vector<std::shared_ptr<DeviceModel>> out;
    for (const auto& d : MsgManager::sharedInstance().deviceArray) {
      if (isSameRoomId(d->room_id(), room)) out.push_back(d);
    }
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_BarePassCollectingTheRoom)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
