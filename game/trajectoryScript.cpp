#include "game/trajectoryScript.h"

#include "engine/camera.h"
#include "engine/physics.h"
#include "game/LaunchMarkers.h"

using engine::GameObject;

namespace {
constexpr const char* kDotPrefix = "Dot (";
constexpr float kRestSpeedSquared = 0.0085f;
constexpr float kShowDrag = 0.4f;
constexpr float kRayLength = 100.0f;
}  // namespace

void trajectoryScript::start() {
  if (auto* o = engine().find("Ball Click Area")) ballClick = o->handle();
  if (auto* o = engine().find("Trajectory Dots")) trajectoryDots = o->handle();
  ball = gameObject().handle();
  if (!ballRB)
    if (auto* rb = gameObject().getComponent<engine::Rigidbody>()) ballRB = rb->handle<engine::Rigidbody>();
  if (dots.size() < std::size_t(kMaxDots)) dots.resize(kMaxDots);
  GameObject* group = trajectoryDots.get();
  if (group) {
    glm::vec3 s = group->transform().localScale();
    group->transform().setLocalScale({initialDotSize, s.y, initialDotSize});
  }
  launch::findMarkers(group, kDotPrefix, dots, dotSprite);
  for (int i = std::max(numberOfDots, 0); i < kMaxDots; ++i)
    if (auto* d = dots[std::size_t(i)].get()) d->setActive(false);
  if (group) group->setActive(false);
}

void trajectoryScript::update() {
  if (numberOfDots > kMaxDots) numberOfDots = kMaxDots;
  auto& in = engine().input();
  auto& physics = engine::Physics::get(engine());
  engine::Camera* cam = engine::Camera::main();

  if (cam) {
    engine::Ray ray = cam->screenPointToRay(in.pointerPosition());
    engine::RaycastHit hit;
    if (physics.raycast(ray.origin, ray.direction, kRayLength, hit))
      ballIsClicked = !ballIsClicked2 && ballClick && hit.gameObject->name() == ballClick->name();
  }
  if (ballIsClicked2) ballIsClicked = true;

  engine::Rigidbody* rb = ballRB.get();
  GameObject* group = trajectoryDots.get();
  if (rb) {
    glm::vec3 v = rb->velocity();
    if (glm::dot(v, v) <= kRestSpeedSquared) {
      rb->setVelocity(glm::vec3(0.0f));
      idleTimer -= engine::Time::deltaTime();
    } else {
      if (group) group->setActive(false);
    }
  }

  if (auto* b = ball.get()) ballPos = b->transform().position();
  if (changeSpriteAfterStart) launch::setMesh(dots, numberOfDots, dotSprite);

  bool still = rb && rb->velocity() == glm::vec3(0.0f);
  if (in.pointerHeld() && ballIsClicked && (still || grabWhileMoving)) {
    ballIsClicked2 = true;
    if (cam) fingerPos = cam->screenToWorldPoint({in.pointerPosition(), 0.0f});
    fingerPos.y = 0;
    if (grabWhileMoving && rb) {
      rb->setVelocity(glm::vec3(0.0f));
      rb->setIsKinematic(true);
    }
    ballFingerDiff = ballPos - fingerPos;
    shotForce = ballFingerDiff * glm::vec3(shootingPowerX, shootingPowerY, shootingPowerZ);
    if (glm::length(ballFingerDiff) > kShowDrag) {
      if (group) group->setActive(true);
    } else {
      if (group) group->setActive(false);
      if (rb) rb->setIsKinematic(false);
    }
    float step = float(engine().fixedDeltaTime());
    float g = engine::Physics::get(engine()).gravity().y;
    for (int i = 0; i < numberOfDots; ++i) {
      float t = step * (dotSeparation * float(i) + dotShift);
      if (auto* d = dots[std::size_t(i)].get())
        d->transform().setPosition(ballPos + shotForce * t + glm::vec3(0, 0.5f * g * t * t, 0));
    }
  }

  if (in.pointerReleased()) {
    ballIsClicked2 = false;
    if (group && group->activeSelf()) {
      if (explodeEnabled) startSequence(explode());
      group->setActive(false);
      if (rb) {
        rb->setIsKinematic(false);
        rb->setVelocity(shotForce);
      }
    }
  }
}

engine::Sequence trajectoryScript::explode() {
  co_await engine::WaitForSeconds{engine().fixedDeltaTime() * dotSeparation * (numberOfDots - 1)};
  engine::Log::info("exploded");
}

void trajectoryScript::collided(GameObject& dot) {
  int i = launch::indexOf(dot, kDotPrefix, numberOfDots);
  if (i >= 0) launch::cutAfter(dots, i, numberOfDots);
}

void trajectoryScript::uncollided(GameObject& dot) {
  int i = launch::indexOf(dot, kDotPrefix, numberOfDots);
  if (i >= 0) launch::restoreUpTo(dots, i);
}
