#pragma once
// Small scene-side components of the level scenes' look: effect clones that
// burst once, spinning coins, weather that stays with the camera.

#include <glm/glm.hpp>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/particles.h"

namespace scenes::levels {

// Emits `count` particles of its object's system when it starts (goal bursts
// and splashes are clones of a template that emits nothing by itself), and
// removes the clone once they have faded.
class BurstOnStart : public engine::Component {
 public:
  int count = 50;
  float lifeSeconds = 3.0f;
  void start() override {
    // The template itself waits far below the pitch.
    if (transform().position().y < -100.0f) return;
    if (auto* ps = gameObject().getComponent<engine::ParticleSystem>()) ps->emit(count);
    startSequence(RemoveLater());
  }

 private:
  engine::Sequence RemoveLater() {
    co_await engine::WaitForSeconds{lifeSeconds};
    engine().destroy(gameObject());
  }
};

class Spin : public engine::Component {
 public:
  float degreesPerSecond = 90;
  void update() override {
    glm::vec3 e = transform().localEulerAngles();
    e.y += degreesPerSecond * float(engine::Time::deltaTime());
    transform().setLocalEulerAngles(e);
  }
};

// Keeps its object at an offset from the main camera (falling snow).
class FollowCamera : public engine::Component {
 public:
  glm::vec3 offset{0.0f};
  void lateUpdate() override {
    if (auto* cam = engine::Camera::main()) transform().setPosition(cam->transform().position() + offset);
  }
};

}  // namespace scenes::levels
