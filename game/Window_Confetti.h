/*
 * awake spawns one piece from pfConfetti; update moves and spins the listed pieces and destroys
 * those that fall below minimumY.
 */
#pragma once
// Confetti falling across a user-interface rectangle.

#include <vector>

#include <glm/glm.hpp>

#include "engine/engine.h"
#include "engine/ui.h"

class Window_Confetti : public engine::Component {
 public:
  struct Confetti {
    engine::Handle<engine::Transform> transform;
    engine::Handle<engine::RectTransform> rectTransform;
    glm::vec2 anchoredPosition{0.0f};
    glm::vec3 euler{0.0f};
    // Degrees per second; the sign gives the direction of spin.
    float eulerSpeed = 0;
    glm::vec2 moveAmount{0.0f};
    float minimumY = 0;
  };

  engine::Handle<engine::GameObject> pfConfetti;
  // When empty, pieces are white; otherwise one entry is drawn at random.
  std::vector<glm::vec4> colorArray;
  std::vector<Confetti> confettiList;
  float spawnTimer = 0;
  static constexpr float SPAWN_TIMER_MAX = 0.033f;

  void awake() override;
  void update() override;

 private:
  void spawn();
};
