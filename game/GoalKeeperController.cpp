/*
 * Turns the two dive events into animator triggers; the constructor registers both handlers, and a
 * dive without a live animator does nothing.
 */
#include "game/GoalKeeperController.h"

#include "engine/animator.h"
#include "game/UIGoalKeeperContoller.h"

GoalKeeperController::GoalKeeperController() {
  listenWhileEnabled(UIGoalKeeperContoller::LeftDive, &GoalKeeperController::LeftDive);
  listenWhileEnabled(UIGoalKeeperContoller::RightDive, &GoalKeeperController::RightDive);
}

void GoalKeeperController::LeftDive() {
  if (auto* an = playerAnimator.get()) an->setTrigger("KickingLeft");
}

void GoalKeeperController::RightDive() {
  if (auto* an = playerAnimator.get()) an->setTrigger("KickingRIght");
}
