// Speed of the application core.
//
// Round trip: a light command written on the cloud link to the home-host simulator, until the
// host's state push has been applied to the store; next to a bare echo of a frame of the same size
// through the same link and the simulator's own thread and sockets (its echo mode). Both report
// the median and the 99th percentile of the iterations as counters p50_us and p99_us.
//
// Sync merge: a "device" sync reply of 2,000 devices parsed and merged into an empty store and
// into a store that already holds them, next to parsing the same reply alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "core/cloud_link.h"
#include "core/cloud_message.h"
#include "core/cloud_protocol.h"
#include "core/cloud_request.h"
#include "core/msg_manager.h"
#include "platform/foundation/files.h"
#include "platform/foundation/main_queue.h"
#include "testkit/host/host_simulator.h"

using fnd::Value;

namespace {

// Builds the reply as text, so the benchmarks pay for parsing too. Ids run up from 1000 without
// repeats, while state, room and jack cycle: i = 13 gives id 1013, state 1, room "1" and jack "5".
// Spaces in the names are percent-encoded.
std::string syncReply(int devices) {
  Value list = Value::array();
  for (int i = 0; i < devices; ++i) {
    list.push_back(Value{{"device_state", i % 2}, {"device_id", 1000 + i}, {"device_type", 100},
                         {"device_name", "Light%20" + std::to_string(i)}, {"room_name", "Living%20room"},
                         {"room_id", std::to_string(i % 12)}, {"jack", std::to_string(i % 8)},
                         {"relayed", "no"}});
  }
  Value reply{{"Keyword", KeywordSync}, {"Active", ActiveList}, {"Result", ResultOk},
              {"MsgData", list}, {"Mac", "HOST0001&13800000001&9F3A0C7D21E4"}, {"MsgData1", "device"}};
  return reply.dump();
}

// The baseline for the two merge benchmarks below: what they take beyond this is the merge.
void BM_SyncParseOnly(benchmark::State& state) {
  const std::string text = syncReply(2000);
  for (auto _ : state) {
    auto v = fnd::parse(std::string_view(text));
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SyncParseOnly)->Unit(benchmark::kMicrosecond);

// A new store each iteration makes every device an insertion. The store's destructor runs after
// timing resumes, so the lists are emptied before that.
void BM_SyncParseMergeEmptyStore(benchmark::State& state) {
  const std::string text = syncReply(2000);
  for (auto _ : state) {
    MsgManager store;
    store.getMsgDataFromDict(*fnd::parse(std::string_view(text)));
    benchmark::DoNotOptimize(store.deviceArray.data());
    state.PauseTiming();  // letting go of 2,000 records is not part of a merge
    store.emptyHomeLists();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SyncParseMergeEmptyStore)->Unit(benchmark::kMicrosecond);

// The untimed first merge fills the store, so each timed one finds all 2,000 ids already there and
// measures matching and updating rather than insertion.
void BM_SyncParseMergeFullStore(benchmark::State& state) {
  const std::string text = syncReply(2000);
  MsgManager store;
  store.getMsgDataFromDict(*fnd::parse(std::string_view(text)));
  for (auto _ : state) {
    store.getMsgDataFromDict(*fnd::parse(std::string_view(text)));
    benchmark::DoNotOptimize(store.deviceArray.data());
  }
  // Merging the same reply again must leave the count at 2000; any other size fails the run
  // instead of reporting a speed for a wrong merge.
  if (store.deviceArray.size() != 2000) state.SkipWithError("merge listed a device twice");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SyncParseMergeFullStore)->Unit(benchmark::kMicrosecond);

// --- Round trips

class Receiver : public singelSocketDelegate {
 public:
  explicit Receiver(bool echo) : echo_(echo) {}
  // Unparsable data is dropped uncounted. The frame count goes up before the echo check, because
  // in echo mode it is the only sign of an arrival. Otherwise messages pass through in stages:
  // until a sign-in succeeds nothing reaches the store, then sync replies are merged and
  // everything else goes through the store's message rules.
  void dataFromServer(const std::vector<uint8_t>& data, int64_t) override {
    auto message = parseCloudMessage(data);
    if (!message) return;
    ++frames;
    if (echo_) return;
    if (!signedIn) {
      signedIn = isReplyTo(*message, KeywordUser) && resultOf(*message) == ResultOk;
      return;
    }
    if (isReplyTo(*message, KeywordSync)) {
      MsgManager::sharedInstance().getMsgDataFromDict(*message);
      return;
    }
    handToStore(*message, StoreRule::EveryMessage);
  }
  int frames = 0;
  bool signedIn = false;

 private:
  bool echo_;
};

// Sorts the caller's samples in place and picks by index: with 3,000 of them, p50 is element 1500
// and p99 element 2970. With no samples, as when the first iteration fails, no counters are set.
void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// Both round trips send this same lamp, which keeps their frames alike. The command benchmark
// watches the first device in the store, so that one has to be id 101.
const Value kLamp{{"device_id", 101}, {"room_id", "1"}, {"device_ipcam_ip", 0}, {"device_type", 100}};

// The order matters: the server is chosen before the link is obtained, the delegate is set before
// anything is sent, and sign-in must succeed before the sync. Every exit destroys the shared link,
// since the next benchmark starts its own host on its own port.
void BM_CommandRoundTrip(benchmark::State& state) {
  testkit::HostSimulator host;
  SingelSocket::useServer({"127.0.0.1", host.port(), nullptr});
  auto receiver = std::make_shared<Receiver>(false);
  auto link = SingelSocket::sharedInstance();
  link->setDelegate(receiver);
  auto& store = MsgManager::sharedInstance();
  store.emptyHomeLists();
  CloudRequestBuilder signIn;
  signIn.setMacOverride(clientMacFor("HOST0001", "13800000001"));
  signIn.send(*link, KeywordUser, ActiveLogin, 0,
              Value{{"user_id", "HOST0001"}, {"user_name", "13800000001"}, {"user_pwd", "123456"}, {"user_type", 0}});
  auto& main = fnd::MainQueue::main();
  if (!main.runUntil([&] { return receiver->signedIn; })) {
    state.SkipWithError("no sign-in");
    SingelSocket::destroySharedInstance();
    return;
  }
  store.userModel = std::make_shared<UserInfoModel>();
  store.userModel->set_user_id("HOST0001");
  store.userModel->set_user_name("13800000001");
  CloudRequestBuilder builder(14);
  builder.send(*link, KeywordSync, ActiveList, 0, 0);
  // The store was emptied above, so two cameras can only come from this sync. The device check
  // guards the deviceArray[0] below.
  if (!main.runUntil([&] { return store.ipcamerArray.size() == 2; }) || store.deviceArray.empty()) {
    state.SkipWithError("no sync");
    SingelSocket::destroySharedInstance();
    return;
  }
  auto lamp = store.deviceArray[0];
  std::vector<double> us;
  int on = 0;
  for (auto _ : state) {
    // Asking for the opposite of the last command keeps the state it left from ending the wait at
    // once.
    on = 1 - on;
    auto start = std::chrono::steady_clock::now();
    builder.send(*link, KeywordLight, on, 0, kLamp);
    if (!main.runUntil([&] { return fnd::isEqual(lamp->device_state(), Value(on)); })) {
      state.SkipWithError("no state report");
      break;
    }
    // The clock started before the request was built, so building and sending count too. The
    // manual time is in seconds, the samples in microseconds: 0.00012 s is stored as 120.
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    us.push_back(took * 1e6);
  }
  report(state, us);
  SingelSocket::destroySharedInstance();
}
BENCHMARK(BM_CommandRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);

// Needs no sign-in or sync, as the echo receiver only counts frames.
void BM_BareEchoRoundTrip(benchmark::State& state) {
  testkit::HostSimulator host;
  host.setEchoMode(true);
  SingelSocket::useServer({"127.0.0.1", host.port(), nullptr});
  auto receiver = std::make_shared<Receiver>(true);
  auto link = SingelSocket::sharedInstance();
  link->setDelegate(receiver);
  CloudRequestBuilder builder(14);
  builder.setMacOverride(clientMacFor("HOST0001", "13800000001"));
  auto& main = fnd::MainQueue::main();
  std::vector<double> us;
  int on = 0;
  for (auto _ : state) {
    on = 1 - on;
    int before = receiver->frames;
    auto start = std::chrono::steady_clock::now();
    builder.send(*link, KeywordLight, on, 0, kLamp);  // the command's own bytes, echoed
    if (!main.runUntil([&] { return receiver->frames > before; })) {
      state.SkipWithError("no echo");
      break;
    }
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    us.push_back(took * 1e6);
  }
  report(state, us);
  SingelSocket::destroySharedInstance();
}
BENCHMARK(BM_BareEchoRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

int main(int argc, char** argv) {
  // Loopback only, and a data root of the benchmark's own (the vendor identifier lives there).
  setenv("SMARTHOME_LOOPBACK_ONLY", "1", 1);
  // mkdtemp writes the final name over the X's, so this must be a writable array. If it fails, the
  // data root is left unchanged.
  char dir[] = "/tmp/bench-core-XXXXXX";
  if (mkdtemp(dir)) fnd::setDataRoot(dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
