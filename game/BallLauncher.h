#pragma once
// Aim input: in every physics step, the world point under the finger at the
// depth of the shot's start point, once the touch area has been grabbed.

#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"

class GameController;

class BallLauncher : public engine::Component {
 public:
  engine::Handle<engine::Transform> startPoint;
  bool done = false;
  engine::Handle<engine::GameObject> ballClick;
  bool ballIsClicked = false;
  bool ballIsClicked2 = false;
  bool grabWhileMoving = false;
  glm::vec3 before_clamp{0.0f};
  engine::Handle<GameController> parabola;  // the level's controller, not a curve
  std::vector<float> TargetVal;

  // A random aim for the computer's shot; returns the drawn index value r.
  float AutomaticShoot();

  void start() override;
  void fixedUpdate() override;
};
