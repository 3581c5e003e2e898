// Frame cost of the animation, patrol and audio services: 100 patrolling keepers
// with animators (half diving, half looping) and 32 sounding sources, one-shots
// started every few frames.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/path_follower.h"


namespace {

using namespace engine;

// The clip paths name objects below the animator's own object, so they must match the Body and Arm
// objects that Scene creates, or the curves would have nothing to move.
std::shared_ptr<AnimatorController> keeperController() {
  auto idle = std::make_shared<AnimationClip>("Idle", 0, true);
  idle->position("Body", 0, {0, 1, 0}).position("Body", 0.5f, {0, 1.1f, 0});
  idle->euler("Body/Arm", 0, {0, 0, 0}).euler("Body/Arm", 0.5f, {0, 0, 30});
  auto dive = std::make_shared<AnimationClip>("Dive");
  dive->position("Body", 0, {0, 1, 0}).position("Body", 0.6f, {-2, 0.4f, 0});
  dive->rotation("Body", 0, glm::quat(1, 0, 0, 0))
      .rotation("Body", 0.6f, glm::angleAxis(1.5f, glm::vec3(0, 0, 1)));
  auto c = std::make_shared<AnimatorController>();
  c->addTrigger("KickingLeft").addBool("Kicking");
  c->addState("Idle", idle);
  c->addState("Dive", dive);
  // Reachable from any state, so a keeper can be sent into the dive from Idle by the trigger
  // alone; exitAt(1) brings it back once the clip has run through.
  c->addAnyStateTransition("Dive").when("KickingLeft");
  c->addTransition("Dive", "Idle").exitAt(1);
  return c;
}

// A mono sine at 22050 Hz. The step of 0.12 radians a sample gives about 421 Hz; 0.05 s makes 1102
// samples, the half sample being cut off.
std::shared_ptr<AudioClip> tone(std::string name, double seconds) {
  std::vector<std::int16_t> pcm(std::size_t(seconds * 22050));
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = std::int16_t(8000 * std::sin(double(i) * 0.12));
  return AudioClip::fromInt16(std::move(name), 22050, 1, std::move(pcm));
}

struct Scene {
  Engine e;
  std::vector<Animator*> animators;
  std::vector<AudioSource*> sources;
  std::shared_ptr<AudioClip> blip = tone("blip", 0.05);
  long frame = 0;
  // Not owned: the audio system holds the device. Null in the silent run, and also when the device
  // fails to open.
  OpenALAudioDevice* loopback = nullptr;
  std::vector<float> mixed = std::vector<float>(735 * 2);  // one frame at 44.1 kHz, stereo

  explicit Scene(bool openal) {
    if (openal) {
      OpenALAudioDevice::Options o;
      o.loopback = true;
      if (auto dev = OpenALAudioDevice::open(o, nullptr)) {
        loopback = dev.get();
        AudioSystem::get(e).setDevice(std::move(dev));
      }
    }
    auto controller = keeperController();
    Engine::BuildGuard guard(e);
    auto& cam = e.createObject("Main Camera");
    cam.addComponent<AudioListener>();
    for (int i = 0; i < 100; ++i) {
      auto& k = e.createObject("Keeper" + std::to_string(i));
      auto& body = e.createObject("Body", &k);
      e.createObject("Arm", &body);
      animators.push_back(&k.addComponent<Animator>(controller));
      k.addComponent<PathFollower>(
          std::vector<glm::vec3>{{float(i), 0, 0}, {float(i), 0, 5}, {float(i) + 2, 0, 5}}, 2.0f);
    }
    auto music = tone("music", 4);
    for (int i = 0; i < 32; ++i) {
      auto& o = e.createObject("Source" + std::to_string(i));
      o.transform().setPosition({float(i), 0, 3});
      auto& s = o.addComponent<AudioSource>(music, true);
      s.loop = true;
      s.spatialBlend = 1;
      sources.push_back(&s);
    }
  }

  void step() {
    ++frame;
    // Every half second the 50 even-numbered keepers get the trigger. The dive's keys run to 0.6
    // s, so the next trigger comes before the clip is over.
    if (frame % 30 == 0)
      for (std::size_t i = 0; i < animators.size(); i += 2) animators[i]->setTrigger("KickingLeft");
    // Twelve one-shots a second, moving on one source each time: frame 5 uses source 1, frame 160
    // source 0.
    if (frame % 5 == 0) sources[std::size_t(frame / 5) % sources.size()]->playOneShot(blip, 0.5f);
    e.step(1.0 / 60.0);
    // Mixes as much sound as the step lasted: 735 sample frames at 44.1 kHz are 1/60 s.
    if (loopback) loopback->render(mixed.data(), 735);
  }
};

void run(benchmark::State& state, bool openal) {
  Log::setEcho(false);
  Scene scene(openal);
  // Two seconds of play, with four dive triggers and 24 one-shots, so what they allocate on first
  // use stays out of the count.
  for (int i = 0; i < 120; ++i) scene.step();  // reach steady state
  long before = bench::allocations();
  long frames = 0;
  for (auto _ : state) {
    scene.step();
    ++frames;
  }
  // An average: one allocation per one-shot would show as 0.2.
  state.counters["allocs_per_frame"] = double(bench::allocations() - before) / double(frames);
}

void BM_AnimatorsPatrolsAndSilentAudio(benchmark::State& state) { run(state, false); }
void BM_AnimatorsPatrolsAndOpenALLoopback(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_AnimatorsPatrolsAndSilentAudio)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorsPatrolsAndOpenALLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
