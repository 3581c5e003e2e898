#include "game/BallLauncher.h"

#include <cmath>

#include "engine/camera.h"
#include "engine/physics.h"
#include "game/GameController.h"

namespace {
constexpr float kRayLength = 100.0f;
}

void BallLauncher::start() {
  auto& e = engine();
  if (auto* area = e.find("Ball Click Area")) ballClick = area->handle();
  if (auto* gc = e.findObjectOfType<GameController>()) parabola = gc->handle<GameController>();
}

void BallLauncher::fixedUpdate() {
  if (GameController::gameStatus == GameController::GameStatus::Pause) return;
  auto* gc = parabola.get();
  if (gc && gc->playerController == GameController::Controller::GoalKeeper) return;
  if (done) return;
  auto* camera = engine::Camera::main();
  if (!camera) return;

  auto& input = engine().input();
  // A press on a button is the interface's: the aim stays where it was.
  if (input.pointerOnInterface()) return;
  const glm::vec2 pointer = input.pointerPosition();
  if (ballIsClicked2) {
    // Grabbed once, the aim follows the finger wherever it goes: what lies
    // under it no longer counts, so no ray is cast.
    ballIsClicked = true;
  } else {
    engine::Ray ray = camera->screenPointToRay(pointer);
    // The touch area is a trigger, so the ray has to see triggers.
    engine::RaycastHit hit;
    if (engine::Physics::get(engine()).raycast(ray.origin, ray.direction, kRayLength, hit,
                                               /*hitTriggers=*/true))
      ballIsClicked = hit.gameObject && ballClick && hit.gameObject->name() == ballClick->name();
  }

  const bool unlocked = gc && !gc->Clickable;
  if ((input.pointerHeld() && ballIsClicked) || (grabWhileMoving && unlocked)) {
    ballIsClicked2 = true;
    float depth = startPoint ? camera->worldToScreenPoint(startPoint->position()).z : 0.0f;
    before_clamp = camera->screenToWorldPoint({pointer.x, pointer.y, depth});
  }
}

float BallLauncher::AutomaticShoot() {
  if (TargetVal.empty()) return 0.0f;
  const float n = float(TargetVal.size());
  float r = engine().random().range(0.0f, n);
  // range() may return its upper end; keep the index inside the table.
  if (r >= n) r = std::nextafter(n, 0.0f);
  std::size_t i = std::min(std::size_t(r), TargetVal.size() - 1);
  before_clamp.x = TargetVal[i];
  return r;
}
