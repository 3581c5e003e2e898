#include "game/Trajectory3d.h"

#include "engine/camera.h"
#include "engine/physics.h"
#include "game/LaunchMarkers.h"

using engine::GameObject;

namespace {
constexpr const char* kBallPrefix = "Ball (";
constexpr float kRestSpeedSquared = 0.0085f;
constexpr float kShowDrag = 0.4f;
constexpr float kRayLength = 100.0f;
}  // namespace

void Trajectory3d::start() {
  if (auto* o = engine().find("Ball Click Area")) ballClick = o->handle();
  if (auto* o = engine().find("Trajectory Balls")) trajectory = o->handle();
  ball = gameObject().handle();
  if (!ballRB)
    if (auto* rb = gameObject().getComponent<engine::Rigidbody>()) ballRB = rb->handle<engine::Rigidbody>();
  if (balls.size() < std::size_t(kMaxBalls)) balls.resize(kMaxBalls);
  GameObject* group = trajectory.get();
  if (group) {
    glm::vec3 s = group->transform().localScale();
    group->transform().setLocalScale({initialBallSize, initialBallSize, s.z});
  }
  launch::findMarkers(group, kBallPrefix, balls, ballMesh);
  for (int i = std::max(numberOfBalls, 0); i < kMaxBalls; ++i)
    if (auto* b = balls[std::size_t(i)].get()) b->setActive(false);
  if (group) group->setActive(false);
}

void Trajectory3d::update() {
  if (done) return;
  if (numberOfBalls > kMaxBalls) numberOfBalls = kMaxBalls;
  auto& in = engine().input();
  auto& physics = engine::Physics::get(engine());
  engine::Camera* cam = engine::Camera::main();

  if (cam) {
    engine::Ray ray = cam->screenPointToRay(in.pointerPosition());
    engine::RaycastHit hit;
    if (physics.raycast(ray.origin, ray.direction, kRayLength, hit)) {
      engine::Log::info("Did Hit");
      ballIsClicked = !ballIsClicked2 && ballClick && hit.gameObject->name() == ballClick->name();
    }
  }
  if (ballIsClicked2) ballIsClicked = true;

  engine::Rigidbody* rb = ballRB.get();
  GameObject* group = trajectory.get();
  if (rb) {
    glm::vec3 v = rb->velocity();
    if (glm::dot(v, v) <= kRestSpeedSquared)
      rb->setVelocity(glm::vec3(0.0f));
    else if (group)
      group->setActive(false);
  }

  if (auto* b = ball.get()) ballPos = b->transform().position();
  if (changeMeshAfterStart) launch::setMesh(balls, numberOfBalls, ballMesh);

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
    shotForce = {ballFingerDiff.x * shootingPowerX, ballFingerDiff.z * shootingPowerZ, 0.0f};
    if (glm::length(glm::vec2(ballFingerDiff.x, ballFingerDiff.z)) > kShowDrag) {
      if (group) group->setActive(true);
    } else {
      if (group) group->setActive(false);
      if (rb) rb->setIsKinematic(false);
    }
    float step = float(engine().fixedDeltaTime());
    float g = physics.gravity().y;
    for (int i = 0; i < numberOfBalls; ++i) {
      float t = step * (ballSeparation * float(i) + ballShift);
      if (auto* m = balls[std::size_t(i)].get()) {
        // The arc lies in the x-z plane: its height goes into z.
        glm::vec3 p = m->transform().position();
        p.x = ballPos.x + shotForce.x * t;
        p.z = ballPos.y + shotForce.y * t + 0.5f * g * t * t;
        m->transform().setPosition(p);
      }
    }
  }

  if (in.pointerReleased()) {
    ballIsClicked2 = false;
    if (group && group->activeSelf()) {
      if (explodeEnabled) startSequence(explode());
      group->setActive(false);
      if (rb) {
        // Dynamic first: a kinematic body would ignore the pushes.
        rb->setIsKinematic(false);
        rb->setVelocity({shotForce.x, shotForce.z, 0.0f});
        rb->addForce({1, 0, 0}, engine::ForceMode::Impulse);
        rb->addTorque({0, 2 * shotForce.x, 0}, engine::ForceMode::Impulse);
        rb->addTorque({shotForce.y, 0, 0}, engine::ForceMode::Impulse);
      }
    }
    done = true;
  }
}

engine::Sequence Trajectory3d::explode() {
  co_await engine::WaitForSeconds{engine().fixedDeltaTime() * ballSeparation * (numberOfBalls - 1)};
  engine::Log::info("exploded");
}

void Trajectory3d::collided(GameObject& marker) {
  int i = launch::indexOf(marker, kBallPrefix, numberOfBalls);
  if (i >= 0) launch::cutAfter(balls, i, numberOfBalls);
}

void Trajectory3d::uncollided(GameObject& marker) {
  int i = launch::indexOf(marker, kBallPrefix, numberOfBalls);
  if (i >= 0) launch::restoreUpTo(balls, i);
}
