#include "game/GoalKepperMovemnet.h"

#include "engine/animator.h"
#include "engine/path_follower.h"
#include "game/GameController.h"

void GoalKepperMovemnet::onEnable() {
  if (auto* patrol = splineAnimator.get()) patrol->setEnabled(true);
  GameController::Attack.add(this, [this] { Dive(); });
}

void GoalKepperMovemnet::onDisable() { GameController::Attack.remove(this); }

void GoalKepperMovemnet::Dive() {
  if (i == GameController::countspawn) startSequence(DiveLater());
}

engine::Sequence GoalKepperMovemnet::DiveLater() {
  co_await engine::WaitForSeconds{kDiveDelay};
  DelayDive();
}

void GoalKepperMovemnet::DelayDive() {
  if (auto* an = animator.get()) an->play("Dive");
  if (auto* patrol = splineAnimator.get()) patrol->setEnabled(false);
}
