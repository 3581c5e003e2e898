#pragma once
// The target marker: follows the aim across the pitch until the pointer is
// released, then stays put until the game controller frees it again.

#include "engine/engine.h"

class BallLauncher;
class GameController;

class TargetPosition : public engine::Component {
 public:
  engine::Handle<BallLauncher> ballLaunch;
  engine::Handle<BallLauncher> ball;
  bool done1 = false;
  engine::Handle<GameController> collide;

  void start() override;
  void update() override;
};
