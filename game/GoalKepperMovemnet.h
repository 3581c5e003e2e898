#pragma once
// An opposing keeper or defender: patrols its path and, a quarter of a second
// after a kick at its own spot, dives and stays where it is.

#include "engine/engine.h"

namespace engine {
class Animator;
class PathFollower;
}  // namespace engine

class GoalKepperMovemnet : public engine::Component {
 public:
  engine::Handle<engine::Animator> animator;
  engine::Handle<engine::PathFollower> splineAnimator;
  int i = 0;  // the spot (value of countspawn) this keeper acts at

  static constexpr double kDiveDelay = 0.25;

  void Dive();
  void DelayDive();

  void onEnable() override;
  void onDisable() override;

 private:
  engine::Sequence DiveLater();
};
