/*
 * Places the preview dots once in start, then counts down in update and sets the launch velocity a
 * single time.
 */
#include "game/BallController.h"

#include "engine/physics.h"

void BallController::awake() {
  if (auto* rb = gameObject().getComponent<engine::Rigidbody>())
    rigidBody = rb->handle<engine::Rigidbody>();
}

void BallController::start() {
  auto* prefab = trajectoryDotPrefab.get();
  if (!prefab) return;
  dots_.clear();
  for (int i = 0; i < NUM_DOTS_TO_SHOW; ++i) {
    float t = DOT_TIME_STEP * float(i);
    auto& dot = engine().instantiate(*prefab);
    // Dot 10 has t = 0.5 and lands at (10, -30, 40): 0.5 * -240 * 0.25 gives the -30.
    dot.transform().setPosition(INITIAL_POSITION + LAUNCH_VELOCITY * t + 0.5f * GRAVITY * t * t);
    dots_.push_back(dot.handle());
  }
}

void BallController::update() {
  timeUntilLaunch -= engine::Time::deltaTime();
  if (timeUntilLaunch <= 0 && !launched) {
    if (auto* rb = rigidBody.get()) rb->setVelocity(LAUNCH_VELOCITY);
    launched = true;
  }
}
