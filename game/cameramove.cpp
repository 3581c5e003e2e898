/*
 * move sets the destination pos, keeping x and y and taking z from the controller's Ta; update
 * steps towards it while GKT is set and GoalKeeperTurn is not.
 */
#include "game/cameramove.h"

#include "game/GameController.h"

namespace {
constexpr float kDuelDistance = 22.0f;
}

void cameramove::start() {
  pos = transform().position();
  if (auto* gc = engine().findObjectOfType<GameController>()) collide = gc->handle<GameController>();
}

void cameramove::move() {
  auto* gc = collide.get();
  glm::vec3 here = transform().position();
  float startZ = gc && gc->Ta ? gc->Ta->position().z : here.z;
  if (gc && gc->playerController == GameController::Controller::GoalKeeper) {
    pos = {here.x, here.y, startZ};
  } else {
    float d = gc && gc->BossShots ? kDuelDistance : decrease;
    pos = {here.x, here.y, startZ - d};
  }
}

void cameramove::update() {
  auto* gc = collide.get();
  if (!GKT || (gc && gc->GoalKeeperTurn)) return;
  glm::vec3 here = transform().position();
  glm::vec3 d = pos - here;
  float len = glm::length(d);
  // The last step lands exactly on pos, which also avoids dividing by a zero length.
  transform().setPosition(len <= kStep ? pos : here + d / len * kStep);
}
