/*
 * Answers the Attack event in steps: Dive checks the spot, DiveLater waits, and DelayDive plays
 * the animation and halts the patrol.
 */
#include "game/GoalKepperMovemnet.h"

#include "engine/animator.h"
#include "engine/path_follower.h"
#include "game/GameController.h"

GoalKepperMovemnet::GoalKepperMovemnet() {
  listenWhileEnabled(GameController::Attack, &GoalKepperMovemnet::Dive);
}

void GoalKepperMovemnet::onEnable() {
  // The patrol runs before the kick can be heard.
  if (auto* patrol = splineAnimator.get()) patrol->setEnabled(true);
  ListenWhileEnabled::onEnable();
}

void GoalKepperMovemnet::Dive() {
  // Compared at the kick, not after the wait, so a countspawn change during the delay does not
  // cancel the dive.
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
