// Frame cost of the shot cycle: aiming (pointer dragged, arc sampled, 20 dashes
// laid, the touch area ray-cast in every physics step) and flight (the
// projectile moved along the frozen path), with heap allocations per frame.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <cstdlib>
#include <new>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "game/BallLauncher.h"
#include "game/GameController.h"
#include "game/StrikerController.h"
#include "game/TargetPosition.h"
#include "game/cameramove.h"


namespace {

using namespace engine;

// A hand-built scene for the shot cycle, shared by the aiming and flight benchmarks. The
// constructor runs two frames and leaves the pointer pressed on the click area, so aimFrame() can
// be called straight away. flightFrame() needs a release to have been queued and stepped first,
// because it relies on the path that the shot leaves in the controller.
struct Level {
  Engine e;
  GameController* gc = nullptr;
  glm::vec2 touch{0.0f};
  float sweep = 0;

  Level() {
    {
      // The guard's block closes before the first step, so every object and the fields set on it
      // are in place when frames begin to run.
      Engine::BuildGuard guard(e);
      auto& cam = e.createObject("Main Camera");
      cam.setTag("MainCamera");
      cam.transform().setPosition({0, 1, -21});
      cam.addComponent<Camera>();
      cam.addComponent<cameramove>().GKT = true;
      auto& start = e.createObject("StartPoint");
      start.transform().setPosition({0, 0.16f, 0});
      auto& target = e.createObject("Target");
      target.transform().setPosition({0, 0.18f, 77.4f});
      target.addComponent<TargetPosition>();
      auto& area = e.createObject("Ball Click Area");
      area.transform().setPosition({0, 1, 0});
      auto& box = area.addComponent<BoxCollider>();
      box.setSize({12, 4, 1});
      box.setIsTrigger(true);
      e.createObject("Line Renderer").addComponent<LineRenderer>();
      auto& launcher = e.createObject("Launcher").addComponent<BallLauncher>();
      launcher.startPoint = transformHandle(start);

      auto& puck = e.createObject("Puck");
      puck.setTag("Player");
      puck.addComponent<Rigidbody>().setUseGravity(false);
      puck.addComponent<SphereCollider>().setRadius(0.3f);
      puck.addComponent<MeshRenderer>();
      puck.addComponent<TrailRenderer>();
      puck.addComponent<StrikerController>();
      puck.setActive(false);

      auto& ctl = e.createObject("GameController");
      ctl.addComponent<AudioSource>().playOnAwake = false;
      gc = &ctl.addComponent<GameController>();
      gc->RealsomeObject = puck.handle();
      gc->Fill.clear();
      for (int i = 0; i < 20; ++i) gc->lineObj.push_back(e.createObject("Dash").handle());
    }
    // One frame runs before the click area is projected to the screen. The press is queued at that
    // projected point and the second step takes it in, so the drag starts on the area.
    e.step(1.0 / 60.0);
    auto* camera = Camera::main();
    glm::vec3 s = camera->worldToScreenPoint(e.find("Ball Click Area")->transform().position());
    touch = {s.x, s.y};
    e.input().queuePress(touch);
    e.step(1.0 / 60.0);
  }

  void aimFrame() {
    // The offset is a sawtooth that keeps the aim changing every frame. From 0 it climbs by 7 to
    // 301, drops to -300, and from then on climbs to 302 before dropping again.
    sweep = sweep > 300 ? -300 : sweep + 7;
    e.input().queueMove(touch + glm::vec2(sweep, 0));
    e.step(1.0 / 60.0);
  }

  void flightFrame() {
    // Resetting these fields replays the stored points without another aim and release. It needs a
    // non-empty path and a live someObject, since both are used unchecked. The rewind is part of
    // the frame that is timed.
    if (!gc->gotPoints) {
      // Back to the start of the frozen path for another pass.
      auto* p = gc->someObject.get();
      p->transform().setPosition(gc->points.front());
      gc->count = 0;
      gc->gotPoints = true;
      gc->CheckDone = false;
      gc->inAction = true;
    }
    e.step(1.0 / 60.0);
  }
};

void BM_AimingFrame(benchmark::State& state) {
  Log::setEcho(false);
  Level level;
  for (int i = 0; i < 120; ++i) level.aimFrame();  // reach steady state
  // Read after the warm-up, so allocations from building the scene and the first 120 frames stay
  // out of the average.
  long before = bench::allocations();
  long frames = 0;
  for (auto _ : state) {
    level.aimFrame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(bench::allocations() - before) / double(frames);
}
BENCHMARK(BM_AimingFrame)->Unit(benchmark::kMicrosecond);

void BM_FlightFrame(benchmark::State& state) {
  Log::setEcho(false);
  Level level;
  for (int i = 0; i < 30; ++i) level.aimFrame();
  // After 30 aiming frames the pointer is 210 to the side (30 x 7), but the release is queued at
  // the original touch point.
  level.e.input().queueRelease(level.touch);
  level.e.step(1.0 / 60.0);  // the kick starts
  for (int i = 0; i < 120; ++i) level.flightFrame();
  long before = bench::allocations();
  long frames = 0;
  for (auto _ : state) {
    level.flightFrame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(bench::allocations() - before) / double(frames);
}
BENCHMARK(BM_FlightFrame)->Unit(benchmark::kMicrosecond);

void BM_SampleArc(benchmark::State& state) {
  glm::vec3 a(0, 0.16f, 0), b(6, 0.18f, 77.4f);
  float t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GameController::SampleParabola(a, b, -12, t));
    // Steps of 0.05 spread the samples along the whole arc. t returns to 0 only after a sample at
    // 1 or just above it.
    t = t >= 1 ? 0 : t + 0.05f;
  }
}
BENCHMARK(BM_SampleArc)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
