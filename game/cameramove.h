#pragma once
// Keeps the level camera a fixed distance behind the current shot spot.

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/single_instance.h"

class GameController;

class cameramove : public engine::SingleInstance<cameramove> {
 public:
  static inline engine::Handle<cameramove>& instance = slot;

  glm::vec3 pos{0.0f};
  float decrease = 21.0f;
  engine::Handle<GameController> collide;
  bool GKT = false;

  // Longest camera move in one frame, in units (not scaled by frame time).
  static constexpr float kStep = 10.0f;

  void move();

  void start() override;
  void update() override;
};
