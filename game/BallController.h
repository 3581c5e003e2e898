#pragma once
// Lays a fixed preview arc of dots when the scene starts and launches its ball
// one second later.

#include <glm/glm.hpp>
#include <vector>

#include "engine/engine.h"

namespace engine {
class Rigidbody;
}

class BallController : public engine::Component {
 public:
  static constexpr glm::vec3 LAUNCH_VELOCITY{20, 0, 80};
  static constexpr glm::vec3 INITIAL_POSITION{0, 0, 0};
  // The preview's own gravity, not the physics engine's.
  static constexpr glm::vec3 GRAVITY{0, -240, 0};
  static constexpr int NUM_DOTS_TO_SHOW = 30;
  static constexpr float DOT_TIME_STEP = 0.05f;

  float timeUntilLaunch = 1.0f;
  bool launched = false;
  engine::Handle<engine::GameObject> trajectoryDotPrefab;
  engine::Handle<engine::Rigidbody> rigidBody;

  // The dots laid when the scene started.
  const std::vector<engine::Handle<engine::GameObject>>& dots() const { return dots_; }

  void awake() override;
  void start() override;
  void update() override;

 private:
  std::vector<engine::Handle<engine::GameObject>> dots_;
};
