#pragma once
// An opposing keeper or defender: patrols its path and, a quarter of a second
// after a kick at its own spot, dives and stays where it is.

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/path_follower.h"
#include "engine/single_instance.h"

class GoalKepperMovemnet : public engine::ListenWhileEnabled<GoalKepperMovemnet> {
 public:
  engine::Handle<engine::Animator> animator;
  engine::Handle<engine::PathFollower> splineAnimator;
  int i = 0;  // the spot (value of countspawn) this keeper acts at

  static constexpr double kDiveDelay = 0.25;

  GoalKepperMovemnet();

  void Dive();
  void DelayDive();

  void onEnable() override;

 private:
  engine::Sequence DiveLater();
};
