// Frame cost of a level's surroundings: 60 walkers and herds, a spinning prop,
// a falling confetti piece, the score count-down, the percentage and coin
// labels, and an effect pool played every few frames.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <cstdlib>
#include <new>

#include "audio/GameplaySoundController.h"
#include "engine/ui.h"
#include "game/Ambience.h"
#include "game/CoinController.h"
#include "game/DataController.h"
#include "game/LevelCompletePercent.h"
#include "game/ScoringSystem.h"
#include "game/Window_Confetti.h"
#include "ui/LoadProgress.h"


namespace {

using namespace engine;

// A mono clip of constant level: 1100 samples at 22050 Hz last about 0.05 s.
std::shared_ptr<AudioClip> blip(std::string name) {
  return AudioClip::fromFloat(std::move(name), 22050, 1, std::vector<float>(1100, 0.1f));
}

// The surroundings scene together with its frame driver. The constructor only builds objects and
// keeps pointers to the sound controller and the score. step() uses them to trigger events by
// frame number, so frames should go through it rather than through the engine directly.
struct Level {
  Engine e;
  GameplaySoundController* sound = nullptr;
  ScoringSystem* score = nullptr;
  long frame = 0;

  Level() {
    // The guard lasts for the whole constructor, so no frame runs until the first call to step().
    Engine::BuildGuard guard(e);
    e.createObject("Data").addComponent<DataController>();
    for (int i = 0; i < 60; ++i) {
      auto& w = e.createObject("Walker" + std::to_string(i));
      w.transform().setPosition({float(i % 20), 0, float(i)});
      // Odd indices get movebisons and even ones navmeshwalk, 30 of each. Walker 25, for example,
      // stands at x 5, z 25 and gets movebisons.
      if (i % 2) {
        auto& m = w.addComponent<movebisons>();
        m.ifValue = -30;
        m.Xvalue = -40;
      } else {
        auto& m = w.addComponent<navmeshwalk>();
        m.ifValue = -30;
        m.Xvalue = -40;
      }
    }
    auto& prop = e.createObject("Prop");
    e.createObject("Spinner").addComponent<RoatateNegative>().Roatate = prop.handle();

    auto& canvas = e.createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto& panel = e.createObject("Panel", &canvas);
    panel.addComponent<RectTransform>().sizeDelta = {400, 100000};
    auto& piece = e.createObject("Piece", &panel);
    piece.setActive(false);
    piece.addComponent<RectTransform>();
    piece.addComponent<Image>();
    auto& confetti = panel.addComponent<Window_Confetti>();
    confetti.pfConfetti = piece.handle();
    confetti.colorArray = {{1, 0, 0, 1}};

    auto& scoreText = e.createObject("Score", &canvas).addComponent<Text>();
    score = &e.createObject("Scoring").addComponent<ScoringSystem>();
    score->scoreText = scoreText.handle<Text>();
    auto& percent = e.createObject("Percent", &canvas);
    percent.addComponent<Text>();
    e.createObject("LevelPercent").addComponent<LevelCompletePercent>().Percent = percent.handle();
    auto& coinText = e.createObject("Coins", &canvas).addComponent<Text>();
    e.createObject("CoinDisplay").addComponent<CoinController>()._CoinText =
        coinText.handle<Text>();

    auto& s = e.createObject("Sound").addComponent<GameplaySoundController>();
    GameAudioPool pool;
    pool.type = AudioLibrary::FailSfx;
    pool.clips = {blip("a"), blip("b"), blip("c")};
    // step() plays the pool every fourth frame, about 0.067 s apart at 1/60 s, which is longer
    // than this interval.
    pool.minInterval = 0.05f;
    s.pool = {pool};
    sound = &s;
  }

  void step() {
    ++frame;
    // Happens once per level, after one full frame has run. Callers that warm up for longer than
    // two frames have the count-down's start behind them when timing begins.
    if (frame == 2) {
      score->theScore = 1e6f;
      score->reducescore();
    }
    if (frame % 4 == 0) sound->playFromPool(AudioLibrary::FailSfx);
    e.step(1.0 / 60.0);
  }
};

void BM_LevelSurroundingsFrame(benchmark::State& state) {
  Log::setEcho(false);
  Level level;
  // These frames cover the start of the count-down at frame 2 and 30 plays of the effect pool, so
  // the costs of those first uses are not measured.
  for (int i = 0; i < 120; ++i) level.step();  // reach steady state
  long before = bench::allocations();
  long frames = 0;
  for (auto _ : state) {
    level.step();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(bench::allocations() - before) / double(frames);
}
BENCHMARK(BM_LevelSurroundingsFrame)->Unit(benchmark::kMicrosecond);

void BM_PoolPlay(benchmark::State& state) {
  Log::setEcho(false);
  Level level;
  // The loop below calls back to back with no frame stepped in between, far closer together than
  // the 0.05 s set in the constructor. The index relies on the constructor having put exactly one
  // entry in the pool.
  level.sound->pool[0].minInterval = -1;  // every call sounds
  level.step();
  long before = bench::allocations();
  long calls = 0;
  for (auto _ : state) {
    level.sound->playFromPool(AudioLibrary::FailSfx);
    ++calls;
  }
  state.counters["allocs_per_play"] = double(bench::allocations() - before) / double(calls);
}
BENCHMARK(BM_PoolPlay)->Unit(benchmark::kNanosecond);

void BM_ProgressLabel(benchmark::State& state) {
  float p = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ProgressPercentText(p));
    // The fractional step gives the label a different value on each call. p passes 90 after 244
    // steps, at about 90.28, and then starts again from 0.
    p = p >= 90 ? 0 : p + 0.37f;
  }
}
BENCHMARK(BM_ProgressLabel)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
