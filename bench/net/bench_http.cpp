// HTTP requests on the main queue's socket loop. BM_GoodRequestAlone is the reference: one GET to a
// loopback server that answers at once. BM_GoodRequestBehindTwoStalled makes the same GET while two
// requests wait on a server that never answers; its counter ratio_to_alone is its mean time over
// the reference's from the same run (the two run in this order). A stalled request holding up the
// good one would show as a ratio far above 1 (tens of seconds against milliseconds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "platform/foundation/main_queue.h"
#include "platform/net/http_client.h"
#include "testkit/http/http_server.h"

namespace {

double g_aloneSeconds = 0;

void getOnce(const std::string& url, benchmark::State& state) {
  bool done = false, ok = false;
  net::httpGet(url, [&](std::optional<std::string> body, std::optional<net::NetError>) {
    done = true;
    ok = body.has_value();
  });
  if (!fnd::MainQueue::main().runUntil([&] { return done; }, std::chrono::seconds(60)) || !ok) {
    state.SkipWithError("the good request failed");
  }
}

void BM_GoodRequestAlone(benchmark::State& state) {
  testkit::HttpServer server;
  server.answer("/good", {200, "ok"});
  const std::string url = server.url("/good");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) getOnce(url, state);
  g_aloneSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
}

void BM_GoodRequestBehindTwoStalled(benchmark::State& state) {
  testkit::HttpServer server;
  server.answer("/good", {200, "ok"});
  const std::string url = server.url("/good");
  {
    testkit::HttpServer stalled;
    testkit::HttpServer::Answer hold;
    hold.hold = true;
    stalled.answer("/slow", hold);
    int stalledDone = 0;
    for (int i = 0; i < 2; ++i) {
      net::httpGet(stalled.url("/slow"), [&](auto, auto) { ++stalledDone; });
    }
    fnd::MainQueue::main().runUntil([&] { return stalled.requests().size() == 2; });
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) getOnce(url, state);
    const double mean = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    if (stalledDone != 0) state.SkipWithError("a stalled request ended while measuring");
    if (g_aloneSeconds > 0) state.counters["ratio_to_alone"] = mean / g_aloneSeconds;
  }
  // The stalled server has gone; its requests end.
  fnd::MainQueue::main().runUntil([] { return net::httpRequestsInFlight() == 0; }, std::chrono::seconds(10));
}

BENCHMARK(BM_GoodRequestAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GoodRequestBehindTwoStalled)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Nothing here leaves 127.0.0.0/8.
  setenv("SMARTHOME_LOOPBACK_ONLY", "1", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
