/*
 * Button handlers that raise the matching event only if it has listeners.
 */
#include "game/UIGoalKeeperContoller.h"

void UIGoalKeeperContoller::LeftDiveBtn() {
  if (!LeftDive.empty()) LeftDive();
}

void UIGoalKeeperContoller::RightDiveBtn() {
  if (!RightDive.empty()) RightDive();
}
