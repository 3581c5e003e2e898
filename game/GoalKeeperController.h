#pragma once
// The player's own keeper: dives on the buttons while it is enabled.

#include "engine/animator.h"
#include "engine/engine.h"

class GoalKeeperController : public engine::Component {
 public:
  engine::Handle<engine::Animator> playerAnimator;

  void LeftDive();
  void RightDive();

  void onEnable() override;
  void onDisable() override;
};
