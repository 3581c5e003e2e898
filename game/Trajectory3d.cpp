/*
 * Turns a drag on the ball into a previewed shot. start finds the parts and prepares the marker
 * row; update then tests the pointer, derives shotForce from the drag and places the markers by
 * it, and a release fires if the row is active. collided and uncollided change the row's length by
 * marker index.
 */
#include "game/Trajectory3d.h"

#include "engine/physics.h"
#include "game/LaunchMarkers.h"

using engine::GameObject;

namespace {
constexpr const char* kBallPrefix = "Ball (";
constexpr float kShowDrag = 0.4f;
}  // namespace

void Trajectory3d::start() {
  launch::findParts(gameObject(), "Trajectory Balls", ballClick, trajectory, ball, ballRB);
  GameObject* group = trajectory.get();
  if (group) {
    glm::vec3 s = group->transform().localScale();
    group->transform().setLocalScale({initialBallSize, initialBallSize, s.z});
  }
  launch::prepareRow(group, kBallPrefix, balls, kMaxBalls, ballMesh, numberOfBalls);
}

void Trajectory3d::update() {
  if (done) return;
  // The marker loop below indexes balls, which holds kMaxBalls handles, so a larger count would
  // run past its end.
  if (numberOfBalls > kMaxBalls) numberOfBalls = kMaxBalls;
  auto& in = engine().input();

  if (auto* hit = launch::pointedObject(engine())) {
    engine::Log::info("Did Hit");
    ballIsClicked = !ballIsClicked2 && ballClick && hit->name() == ballClick->name();
  }
  // Once a drag has begun it continues wherever the pointer goes, until the release clears
  // ballIsClicked2.
  if (ballIsClicked2) ballIsClicked = true;

  engine::Rigidbody* rb = ballRB.get();
  GameObject* group = trajectory.get();
  if (rb && !launch::settle(*rb) && group) group->setActive(false);

  if (auto* b = ball.get()) ballPos = b->transform().position();
  if (changeMeshAfterStart) launch::setMesh(balls, numberOfBalls, ballMesh);

  bool still = rb && rb->velocity() == glm::vec3(0.0f);
  // Without grabWhileMoving a drag needs a body whose velocity is exactly zero.
  if (in.pointerHeld() && ballIsClicked && (still || grabWhileMoving)) {
    ballIsClicked2 = true;
    launch::grab(engine(), fingerPos, rb, grabWhileMoving);
    ballFingerDiff = ballPos - fingerPos;
    // The drag's z is stored as y, which drives the arc's height below.
    shotForce = {ballFingerDiff.x * shootingPowerX, ballFingerDiff.z * shootingPowerZ, 0.0f};
    launch::showRow(group, rb,
                    glm::length(glm::vec2(ballFingerDiff.x, ballFingerDiff.z)) > kShowDrag);
    float step = float(engine().fixedDeltaTime());
    float g = engine::Physics::get(engine()).gravity().y;
    for (int i = 0; i < numberOfBalls; ++i) {
      // With separation 5 and shift 3, marker 0 stands at 3 physics steps and marker 14 at 73.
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
      launch::letGo(*group, rb, {shotForce.x, shotForce.z, 0.0f});
      if (rb) {
        rb->addForce({1, 0, 0}, engine::ForceMode::Impulse);
        rb->addTorque({0, 2 * shotForce.x, 0}, engine::ForceMode::Impulse);
        rb->addTorque({shotForce.y, 0, 0}, engine::ForceMode::Impulse);
      }
    }
    // Set on a release even when no shot was fired, which ends the launcher's work.
    done = true;
  }
}

engine::Sequence Trajectory3d::explode() {
  // Waits the flight time from first to last marker: 15 markers 5 steps apart give 70 steps.
  co_await engine::WaitForSeconds{engine().fixedDeltaTime() * ballSeparation * (numberOfBalls - 1)};
  engine::Log::info("exploded");
}

void Trajectory3d::collided(GameObject& marker) {
  int i = launch::indexOf(marker, kBallPrefix, numberOfBalls);
  // A negative index means the object is not in the row and is ignored.
  if (i >= 0) launch::cutAfter(balls, i, numberOfBalls);
}

void Trajectory3d::uncollided(GameObject& marker) {
  int i = launch::indexOf(marker, kBallPrefix, numberOfBalls);
  if (i >= 0) launch::restoreUpTo(balls, i);
}
