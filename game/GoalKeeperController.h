#pragma once
// The player's own keeper: dives on the buttons while it is enabled.

#include "engine/engine.h"

namespace engine {
class Animator;
}  // namespace engine

class GoalKeeperController : public engine::Component {
 public:
  engine::Handle<engine::Animator> playerAnimator;

  void LeftDive();
  void RightDive();

  void onEnable() override;
  void onDisable() override;
};
