#pragma once
// The player's own keeper: dives on the buttons while it is enabled.

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/single_instance.h"

class GoalKeeperController : public engine::ListenWhileEnabled<GoalKeeperController> {
 public:
  engine::Handle<engine::Animator> playerAnimator;

  GoalKeeperController();

  void LeftDive();
  void RightDive();
};
