// Cost of one physics step: 200 bodies (150 dynamic on the ground, 50 kinematic
// movers driven by their transforms) and 50 triggers the movers pass through.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"


namespace {

// Entering and leaving both add one, so a mover that passes right through adds two.
struct Counter : engine::Component {
  long contacts = 0;
  void onTriggerEnter(engine::GameObject&) override { ++contacts; }
  void onTriggerExit(engine::GameObject&) override { ++contacts; }
};

// speed: how fast the movers circle, units per second.
void stepWorld(benchmark::State& state, float speed) {
  engine::Log::setEcho(false);
  engine::Engine e;
  auto& physics = engine::Physics::get(e);

  auto& ground = e.createObject("Ground");
  // Half the box's height below zero puts its upper face at y = 0.
  ground.transform().setPosition({0, -0.5f, 0});
  ground.addComponent<engine::BoxCollider>().setSize({80, 1, 80});

  std::vector<engine::Rigidbody*> bodies;
  for (int i = 0; i < 150; ++i) {
    auto& o = e.createObject("Body" + std::to_string(i));
    // Fifteen columns by ten rows, 3 units apart: body 0 stands at x -21, z -15 and body 149 at x
    // 21, z 12.
    o.transform().setPosition({float(i % 15) * 3 - 21, 0.5f, float(i / 15) * 3 - 15});
    o.addComponent<engine::SphereCollider>();
    bodies.push_back(&o.addComponent<engine::Rigidbody>());
  }
  std::vector<engine::Transform*> movers;
  for (int i = 0; i < 50; ++i) {
    auto& o = e.createObject("Mover" + std::to_string(i));
    o.addComponent<engine::SphereCollider>().setRadius(0.3f);
    o.addComponent<engine::Rigidbody>().setIsKinematic(true);
    movers.push_back(&o.transform());
  }
  Counter* counter = nullptr;
  for (int i = 0; i < 50; ++i) {
    auto& o = e.createObject("Trigger" + std::to_string(i));
    float a = float(i) / 50 * 6.2832f;
    o.transform().setPosition({std::cos(a) * 20, 1.5f, std::sin(a) * 20});
    auto& c = o.addComponent<engine::BoxCollider>();
    c.setSize({1, 3, 3});
    c.setIsTrigger(true);
    // Only the first trigger carries a counter, so the contact figure is for one trigger, not for
    // all fifty.
    if (i == 0) counter = &o.addComponent<Counter>();
  }

  double t = 0;
  auto step = [&] {
    // Must match the 0.02 s given to fixedStep below, or speed is no longer in units per simulated
    // second.
    t += 0.02;
    // Movers run round a ring of radius 20 above the bodies, through every trigger.
    for (std::size_t i = 0; i < movers.size(); ++i) {
      // Distance over radius gives the angle in radians. At speed 20 a mover goes 0.4 units a
      // step; at 200 it goes 4, more than the 3 units of a trigger's longest side, so it can jump
      // from one side to the other between two steps.
      float a = float(t * speed / 20.0) + float(i) / 50 * 6.2832f;
      movers[i]->setPosition({std::cos(a) * 20, 1.5f, std::sin(a) * 20});
    }
    physics.fixedStep(0.02f);
  };
  for (int i = 0; i < 300; ++i) step();  // bodies settle, pair caches reach size

  long before = bench::allocations();
  auto libBefore = engine::Physics::libraryAllocations();
  long steps = 0;
  for (auto _ : state) {
    step();
    ++steps;
  }
  state.counters["allocs_per_step"] = double(bench::allocations() - before) / double(steps);
  state.counters["library_allocs_per_step"] =
      double(engine::Physics::libraryAllocations() - libBefore) / double(steps);
  // The counter has run since the warm-up, so the 300 warm-up steps belong in the divisor. The
  // allocation counts start after the warm-up and are divided by the timed steps alone.
  state.counters["trigger_contacts_per_step"] = double(counter->contacts) / double(steps + 300);
  state.counters["objects"] = physics.objectCount();
  int asleep = 0;
  for (auto* b : bodies) asleep += b->isSleeping();
  state.counters["bodies_asleep"] = asleep;
}

void BM_PhysicsStep200Bodies50Triggers(benchmark::State& state) { stepWorld(state, 20.0f); }
BENCHMARK(BM_PhysicsStep200Bodies50Triggers)->Unit(benchmark::kMicrosecond);

// Movers at puck speed: every move is swept.
void BM_PhysicsStep200Bodies50TriggersFastMovers(benchmark::State& state) {
  stepWorld(state, 200.0f);
}
BENCHMARK(BM_PhysicsStep200Bodies50TriggersFastMovers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
