// Reassembly throughput of the cloud stream, next to memcpy of the same bytes cut the same way in
// the same run. The goal is at least a quarter of memcpy's rate for 1460-byte chunks (one TCP
// segment), the size the link sees most.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/cloud_frame.h"

namespace {

constexpr std::size_t kStreamBytes = 4 << 20;

const std::vector<uint8_t>& streamOf(std::size_t payload) {
  static std::map<std::size_t, std::vector<uint8_t>> cache;
  auto& s = cache[payload];
  if (s.empty()) {
    std::vector<uint8_t> p(payload);
    for (std::size_t i = 0; i < payload; ++i) p[i] = static_cast<uint8_t>(' ' + i % 90);
    while (s.size() < kStreamBytes) {
      auto f = CloudFrame::encode(p);
      s.insert(s.end(), f.begin(), f.end());
    }
  }
  return s;
}

void Reassemble(benchmark::State& state) {
  const auto& stream = streamOf(static_cast<std::size_t>(state.range(0)));
  const auto chunk = static_cast<std::size_t>(state.range(1));
  std::size_t frames = 0;
  for (auto _ : state) {
    CloudFrameReassembler r;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      r.append(std::span<const uint8_t>(stream.data() + at, std::min(chunk, stream.size() - at)));
      while (auto p = r.next()) {
        benchmark::DoNotOptimize(p->data());
        ++frames;
      }
    }
  }
  benchmark::DoNotOptimize(frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void Memcpy(benchmark::State& state) {
  const auto& stream = streamOf(static_cast<std::size_t>(state.range(0)));
  const auto chunk = static_cast<std::size_t>(state.range(1));
  std::vector<uint8_t> dst(stream.size());
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      std::memcpy(dst.data() + at, stream.data() + at, std::min(chunk, stream.size() - at));
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int64_t payload : {200, 65536}) {
    for (int64_t chunk : {1, 7, 1460, 65536}) b->Args({payload, chunk});
  }
}

BENCHMARK(Reassemble)->Apply(Cases);
BENCHMARK(Memcpy)->Apply(Cases);

// Prints the usual table, then reassembly's rate as a share of memcpy's for each case: the median
// of the repetitions when there are several (--benchmark_repetitions), the single run otherwise.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (!single && !median) continue;
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      long payload = 0, chunk = 0;
      if (std::sscanf(r.run_name.args.c_str(), "%ld/%ld", &payload, &chunk) != 2) continue;
      rates_[r.run_name.function_name][{payload, chunk}] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nreassembly rate / memcpy rate (payload/chunk):\n");
    for (const auto& [args, rate] : rates_["Reassemble"]) {
      double ref = rates_["Memcpy"][args];
      if (ref > 0) {
        std::printf("  %6ld/%-6ld %8.0f MB/s vs %8.0f MB/s  = %5.1f%%\n", args.first, args.second,
                    rate / 1e6, ref / 1e6, 100.0 * rate / ref);
      }
    }
  }

 private:
  std::map<std::string, std::map<std::pair<long, long>, double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
