#pragma once
// A bot that plays the level scenes the way a person does, through the scripted
// pointer only: it grabs the puck, drags the aim with some spread, looks at the
// dashes of the path and tries another aim when they cross water, a drift or a
// defender, releases; presses the versus panel's play button, dives toward the
// target marker in keeper turns (not always the right way) and, on a result
// panel, presses next level or retry, or, when told to and the duel is lost,
// revive. Outside the level scenes it does nothing.

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/service.h"

namespace scenes {

class Autoplay : public engine::Service {
 public:
  struct Options {
    std::uint32_t seed = 1;
    // Real-time seconds after which the bot stops leaving result panels (so a
    // run with a time limit ends on one); infinite by default.
    double leavePanelsUntil = std::numeric_limits<double>::infinity();
    // How often a dive goes the way the target marker shows.
    double diveRightChance = 0.8;
    // How often the bot, on a fail panel that offers a revive (the duel),
    // watches the advertisement instead of leaving; at most this many revives
    // per level scene.
    double reviveChance = 0.0;
    int maxRevivesPerLevel = 1;
  };

  static Autoplay& install(engine::Engine& e, Options options);
  static Autoplay& install(engine::Engine& e) { return install(e, Options{}); }
  static Autoplay* find(engine::Engine& e) { return e.service<Autoplay>(); }

  explicit Autoplay(engine::Engine& e, Options options);

  void frameStart() override;

  // Starts over with new options, hands on.
  void restart(Options options) {
    options_ = options;
    rng_.seed(options.seed);
    phase_ = Phase::Idle;
    scene_ = -1;
    enabled = true;
  }

  // Cleared, the bot keeps its hands off (tests take over at a chosen moment).
  bool enabled = true;

  int shotsReleased() const { return shots_; }
  int dives() const { return dives_; }
  int panelButtons() const { return panelButtons_; }
  int revives() const { return revives_; }

  // Screen point (pixels, origin bottom left) of a world point through the main camera.
  static glm::vec2 screenOf(glm::vec3 world);
  // Screen point at which the pointer gives aim point x = `aimX` at the start point's depth.
  static glm::vec2 aimScreenPoint(float aimX);
  // Centre of a user-interface element on screen; false when it is not laid out.
  static bool screenCentre(const engine::GameObject& element, glm::vec2& out);

 private:
  enum class Phase { Idle, Grab, Drag, Judge, Release, Click, ClickUp };
  struct Box {
    glm::vec3 min, max;
  };

  bool clickElement(const engine::GameObject* element);
  void startAim();
  bool pathClear() const;
  void collectObstacles();
  float nextCandidate();
  double now() const;

  engine::Engine& engine_;
  Options options_;
  std::mt19937 rng_;
  Phase phase_ = Phase::Idle;
  double waitUntil_ = 0;
  glm::vec2 pointer_{0.0f};
  float aim_ = 0;
  bool diveLeft_ = false;
  int tries_ = 0;
  int scene_ = -1;
  // Serials, not addresses: a new puck may take the memory of the last one.
  std::uint64_t lastProjectile_ = 0;
  std::uint64_t divedFor_ = 0;
  double panelSeen_ = -1;
  double vsSeen_ = -1;
  std::vector<Box> obstacles_;
  int shots_ = 0, dives_ = 0, panelButtons_ = 0, revives_ = 0;
  int revivesHere_ = 0, reviveTaps_ = 0;
  bool reviveChosen_ = false, reviveTapped_ = false;
};

}  // namespace scenes
