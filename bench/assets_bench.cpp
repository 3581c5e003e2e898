// Generation time of every asset, one by one, and of the start-up preload that
// spreads the light ones over the cores.
#include <benchmark/benchmark.h>

#include <string>

#include "scenes/assets/registry.h"

namespace {

void generate(benchmark::State& state, std::string name, bool isImage) {
  for (auto _ : state) {
    if (isImage)
      benchmark::DoNotOptimize(assets::generateImage(name));
    else
      benchmark::DoNotOptimize(assets::generateSound(name));
  }
}

// Everything the game generates before its first frame, on one thread.
void BM_AllLightSerial(benchmark::State& state) {
  for (auto _ : state) {
    for (std::string_view n : assets::imageNames())
      if (!assets::isHeavy(n)) benchmark::DoNotOptimize(assets::generateImage(n));
    for (std::string_view n : assets::soundNames())
      if (!assets::isHeavy(n)) benchmark::DoNotOptimize(assets::generateSound(n));
  }
}

// The real preload: fills the cache once, so it can only be timed once.
void BM_Preload(benchmark::State& state) {
  for (auto _ : state) assets::preload(unsigned(state.range(0)));
}

}  // namespace

int main(int argc, char** argv) {
  for (std::string_view n : assets::imageNames())
    benchmark::RegisterBenchmark(("assets/image/" + std::string(n)).c_str(), generate,
                                 std::string(n), true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  for (std::string_view n : assets::soundNames())
    benchmark::RegisterBenchmark(("assets/sound/" + std::string(n)).c_str(), generate,
                                 std::string(n), false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  benchmark::RegisterBenchmark("assets/all_light_serial", BM_AllLightSerial)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("assets/preload_parallel", BM_Preload)
      ->Arg(0)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
