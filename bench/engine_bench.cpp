// Frame cost of the engine core: 1,000 objects each with a per-frame component.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <cstdlib>
#include <new>

#include "engine/engine.h"


namespace {

struct Mover : engine::Component {
  glm::vec3 velocity{1, 0, 2};
  void update() override {
    auto& t = transform();
    t.setLocalPosition(t.localPosition() + velocity * engine::Time::deltaTime());
  }
};

struct Ticker : engine::Component {
  int ticks = 0;
  // A sequence that never ends; each pass gives control back at the wait, without which the loop
  // would hang the frame.
  engine::Sequence loop() {
    for (;;) {
      ++ticks;
      co_await engine::WaitForSeconds{0.1};
    }
  }
  void start() override { startSequence(loop()); }
};

void BM_Frame1000Objects(benchmark::State& state) {
  engine::Log::setEcho(false);
  engine::Engine e;
  for (int i = 0; i < 1000; ++i) {
    auto& o = e.createObject("o" + std::to_string(i));
    o.addComponent<Mover>();
    // 100 of the 1000 objects; they start together, so their sequences resume in bunches about
    // every six frames rather than evenly.
    if (i % 10 == 0) o.addComponent<Ticker>();
  }
  // Ten steps are 0.167 s, longer than the 0.1 s wait, so the sequences have also resumed once
  // before counting starts.
  for (int i = 0; i < 10; ++i) e.step(1.0 / 60.0);  // reach steady state
  long before = bench::allocations();
  long frames = 0;
  for (auto _ : state) {
    e.step(1.0 / 60.0);
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(bench::allocations() - before) / double(frames);
}
BENCHMARK(BM_Frame1000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
