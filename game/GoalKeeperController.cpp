#include "game/GoalKeeperController.h"

#include "engine/animator.h"
#include "game/UIGoalKeeperContoller.h"

void GoalKeeperController::onEnable() {
  UIGoalKeeperContoller::addLeftDive(this, [this] { LeftDive(); });
  UIGoalKeeperContoller::addRightDive(this, [this] { RightDive(); });
}

void GoalKeeperController::onDisable() {
  UIGoalKeeperContoller::removeLeftDive(this);
  UIGoalKeeperContoller::removeRightDive(this);
}

void GoalKeeperController::LeftDive() {
  if (auto* an = playerAnimator.get()) an->setTrigger("KickingLeft");
}

void GoalKeeperController::RightDive() {
  if (auto* an = playerAnimator.get()) an->setTrigger("KickingRIght");
}
