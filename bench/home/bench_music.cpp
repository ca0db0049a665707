// The music host's long lists. A 5,000-song list arriving in 100 batches of 50 through the list
// screen's reply handler (parse included), next to parsing the same 100 payloads alone; one
// keystroke of the song search over 5,000 names, next to a bare find loop over the same names; and
// how many rows the list asks its data source for when the 5,000 songs are shown.
#include <benchmark/benchmark.h>

#include "core/cloud_link.h"
#include "home/ListMViewController.h"
#include "home/SearchMusicView.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/window.h"

namespace {

// Must divide evenly by kBatch: 5000 / 50 gives 100 batches, and integer division would silently
// drop the songs of a partial last batch.
constexpr int kSongs = 5000;
constexpr int kBatch = 50;

// Builds the input once, as serialised bytes, so that the handler benchmark, the parse-only
// benchmark and the row-count benchmark all read the same payloads. Batch b holds ids b * 50 + 1
// to b * 50 + 50, so b = 1 carries songs 51 to 100.
std::vector<std::vector<uint8_t>> batchPayloads() {
  std::vector<std::vector<uint8_t>> out;
  for (int b = 0; b < kSongs / kBatch; ++b) {
    fnd::Value songs = fnd::Value::array();
    for (int i = b * kBatch; i < (b + 1) * kBatch; ++i) {
      songs.push_back({{"id", i + 1}, {"name", "Song number " + std::to_string(i + 1)}});
    }
    // "infor" is 2 in the final batch alone (b = 99, where b + 1 equals 100) and 1 in the 99
    // before it.
    fnd::Value m{{"Keyword", 4608}, {"Active", 12}, {"Result", 1}, {"MsgData", songs},
                 {"MsgData1", {{"infor", b + 1 == kSongs / kBatch ? 2 : 1}}}, {"Mac", "x"}};
    const std::string text = m.dump();
    out.emplace_back(text.begin(), text.end());
  }
  return out;
}

// Members are built in declaration order and destroyed in reverse, so the virtual time is in place
// before the window and list exist and outlives both.
struct Screen {
  fnd::VirtualTime time;
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ListMViewController> list = std::make_shared<ListMViewController>();
  Screen() {
    // Nothing listens there: the link only tries, and the screen's requests go nowhere.
    SingelSocket::useServer({"127.0.0.1", 9, nullptr});
    window->makeKeyAndVisible();
    window->setRootViewController(list);
    // Work queued by showing the screen is run here, so it does not spill into the first
    // measurement.
    fnd::MainQueue::main().runUntilIdle();
  }
};

void BM_ListScreenTakes5000SongsIn100Batches(benchmark::State& state) {
  const auto payloads = batchPayloads();
  Screen s;
  std::size_t rows = 0;
  for (auto _ : state) {
    // Emptying the old list, swapping in a new controller and draining the queue all happen off
    // the clock. Each pass therefore times only the 100 replies, taken by a list that starts
    // without the previous pass's songs.
    state.PauseTiming();
    s.list->dataSource.clear();
    auto fresh = std::make_shared<ListMViewController>();
    s.window->setRootViewController(fresh);
    s.list = fresh;
    fnd::MainQueue::main().runUntilIdle();
    state.ResumeTiming();
    for (const auto& p : payloads) s.list->dataFromServer(p, 0);
    // Holds the row count of the last pass; the "songs" counter should read 5000 if every batch
    // was taken in.
    rows = s.list->dataSource.size();
  }
  state.counters["songs"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListScreenTakes5000SongsIn100Batches)->Unit(benchmark::kMillisecond);

void BM_ParseThe100BatchesAlone(benchmark::State& state) {
  const auto payloads = batchPayloads();
  for (auto _ : state) {
    for (const auto& p : payloads) {
      // The parsed value is destroyed inside the loop, so its release is timed along with the
      // parse.
      auto v = fnd::parse(std::span<const uint8_t>(p));
      benchmark::DoNotOptimize(v);
    }
  }
}
BENCHMARK(BM_ParseThe100BatchesAlone)->Unit(benchmark::kMillisecond);

std::vector<std::shared_ptr<MusicModel>> songModels() {
  std::vector<std::shared_ptr<MusicModel>> out;
  for (int i = 0; i < kSongs; ++i) {
    auto m = std::make_shared<MusicModel>();
    m->set_id(i + 1);
    m->set_name("Song number " + std::to_string(i + 1));
    out.push_back(m);
  }
  return out;
}

void BM_SearchKeystrokeOver5000Names(benchmark::State& state) {
  fnd::VirtualTime time;
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  auto overlay = SearchMusicView::show(songModels(), std::weak_ptr<SearchViewDelegate>());
  // The text is set once, before timing; each pass then calls the change handler directly,
  // repeating the same search over the full list.
  overlay->searchIn()->setText("99");
  for (auto _ : state) {
    overlay->textFieldDidChange(overlay->searchIn());
    benchmark::DoNotOptimize(overlay->dataSource().size());
  }
  state.counters["matches"] = static_cast<double>(overlay->dataSource().size());
}
BENCHMARK(BM_SearchKeystrokeOver5000Names)->Unit(benchmark::kMicrosecond);

// The hits are pointers into names, which stays unchanged while they are in use. For "99" there
// are 95 of them: 50 numbers with it in the hundreds and tens, 50 in the tens and units, less 5
// such as 1999 counted twice.
void BM_BareFindOver5000Names(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < kSongs; ++i) names.push_back("Song number " + std::to_string(i + 1));
  for (auto _ : state) {
    std::vector<const std::string*> hits;
    for (const auto& n : names) {
      if (n.find("99") != std::string::npos) hits.push_back(&n);
    }
    benchmark::DoNotOptimize(hits.size());
  }
}
BENCHMARK(BM_BareFindOver5000Names)->Unit(benchmark::kMicrosecond);

// How many cells the 5,000-row list makes when shown: only those in sight.
class CountingList : public ListMViewController {
 public:
  std::size_t asked = 0;
  // Counts the request, then lets the base class build the real cell, so the timing still includes
  // normal cell work.
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& p) override {
    ++asked;
    return ListMViewController::cellForRowAtIndexPath(tv, p);
  }
};

void BM_Show5000RowList(benchmark::State& state) {
  const auto payloads = batchPayloads();
  fnd::VirtualTime time;
  SingelSocket::useServer({"127.0.0.1", 9, nullptr});
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  auto list = std::make_shared<CountingList>();
  window->setRootViewController(list);
  fnd::MainQueue::main().runUntilIdle();
  for (const auto& p : payloads) list->dataFromServer(p, 0);
  for (auto _ : state) {
    // Reset on each pass, so that "rows_asked" reports one reload and not the sum of all passes.
    list->asked = 0;
    list->tableView()->reloadData();
    // Layout is forced inside the timed loop, so rows requested during layout are counted in the
    // same pass as the reload.
    list->tableView()->layoutIfNeeded();
    benchmark::DoNotOptimize(list->asked);
  }
  state.counters["rows_asked"] = static_cast<double>(list->asked);
  state.counters["rows"] = static_cast<double>(list->dataSource.size());
}
BENCHMARK(BM_Show5000RowList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
