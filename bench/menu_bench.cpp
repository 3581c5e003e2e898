// The main menu's frames headless: the level map standing, and the store open
// with its previews turning, with heap allocations per frame in steady state.

#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "engine/engine.h"
#include "scenes/build_list.h"
#include "ui/Storemanager.h"

namespace {

struct Menu {
  engine::Engine e;
  Menu() {
    e.prefs().setInt("ConsentAccepted", 1);
    scenes::registerScenes(e);
    e.openScene(1);
    for (int i = 0; i < 10; ++i) e.step(1.0 / 60.0);
  }
};

void frames(benchmark::State& state, Menu& m) {
  for (int i = 0; i < 10; ++i) m.e.step(1.0 / 60.0);
  long before = bench::allocations();
  long n = 0;
  for (auto _ : state) {
    m.e.step(1.0 / 60.0);
    ++n;
  }
  state.counters["allocs_per_frame"] = double(bench::allocations() - before) / double(n);
}

void BM_MenuFrame(benchmark::State& state) {
  Menu m;
  frames(state, m);
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

void BM_MenuStoreOpenFrame(benchmark::State& state) {
  Menu m;
  Storemanager::instance->StorePanelStatus(true);
  frames(state, m);
}
BENCHMARK(BM_MenuStoreOpenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
