/*
 * Turns a drag on the ball into a launch that can be repeated. start finds the parts and prepares
 * the dots; update then works in order: pointer test, body state, drag and preview, release. The
 * drag stage leaves shotForce for the release stage, which launches only if the dot group is
 * active. collided and uncollided trim and restore the row.
 */
#include "game/trajectoryScript.h"

#include "engine/physics.h"
#include "game/LaunchMarkers.h"

using engine::GameObject;

namespace {
constexpr const char* kDotPrefix = "Dot (";
constexpr float kShowDrag = 0.4f;
}  // namespace

void trajectoryScript::start() {
  launch::findParts(gameObject(), "Trajectory Dots", ballClick, trajectoryDots, ball, ballRB);
  GameObject* group = trajectoryDots.get();
  if (group) {
    glm::vec3 s = group->transform().localScale();
    group->transform().setLocalScale({initialDotSize, s.y, initialDotSize});
  }
  launch::prepareRow(group, kDotPrefix, dots, kMaxDots, dotSprite, numberOfDots);
}

void trajectoryScript::update() {
  // Keeps the dot loop within the kMaxDots handles that dots holds.
  if (numberOfDots > kMaxDots) numberOfDots = kMaxDots;
  auto& in = engine().input();

  if (auto* hit = launch::pointedObject(engine()))
    ballIsClicked = !ballIsClicked2 && ballClick && hit->name() == ballClick->name();
  // Holds the drag while the pointer is off the ball; the test above runs only when something is
  // hit.
  if (ballIsClicked2) ballIsClicked = true;

  engine::Rigidbody* rb = ballRB.get();
  GameObject* group = trajectoryDots.get();
  if (rb) {
    // A true result runs idleTimer down; a false one hides the preview.
    if (launch::settle(*rb))
      idleTimer -= engine::Time::deltaTime();
    else if (group)
      group->setActive(false);
  }

  if (auto* b = ball.get()) ballPos = b->transform().position();
  if (changeSpriteAfterStart) launch::setMesh(dots, numberOfDots, dotSprite);

  bool still = rb && rb->velocity() == glm::vec3(0.0f);
  if (in.pointerHeld() && ballIsClicked && (still || grabWhileMoving)) {
    ballIsClicked2 = true;
    launch::grab(engine(), fingerPos, rb, grabWhileMoving);
    ballFingerDiff = ballPos - fingerPos;
    // Scaled per axis and then used as the preview's starting velocity.
    shotForce = ballFingerDiff * glm::vec3(shootingPowerX, shootingPowerY, shootingPowerZ);
    launch::showRow(group, rb, glm::length(ballFingerDiff) > kShowDrag);
    float step = float(engine().fixedDeltaTime());
    float g = engine::Physics::get(engine()).gravity().y;
    for (int i = 0; i < numberOfDots; ++i) {
      // With separation 5 and shift 3, dot 2 stands at 13 physics steps; gravity then bends only
      // y.
      float t = step * (dotSeparation * float(i) + dotShift);
      if (auto* d = dots[std::size_t(i)].get())
        d->transform().setPosition(ballPos + shotForce * t + glm::vec3(0, 0.5f * g * t * t, 0));
    }
  }

  if (in.pointerReleased()) {
    // Cleared whether or not a shot follows, so the next drag must start on the ball again.
    ballIsClicked2 = false;
    if (group && group->activeSelf()) {
      if (explodeEnabled) startSequence(explode());
      launch::letGo(*group, rb, shotForce);
    }
  }
}

engine::Sequence trajectoryScript::explode() {
  // For 30 dots 5 steps apart this is 145 steps, the time from first to last dot.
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
