#pragma once
// Small scene-side components of the level scenes' look: effect clones that
// burst once, spinning coins, weather that stays with the camera.

#include <vector>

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
    engine::Transform& t = transform();
    // The angles are read back from the rotation (a costly conversion) only when
    // something else turned the object since this last did.
    if (!turned_ || t.localRotation() != set_) angles_ = t.localEulerAngles();
    angles_.y += degreesPerSecond * float(engine::Time::deltaTime());
    if (angles_.y >= 360.0f) angles_.y -= 360.0f;
    t.setLocalEulerAngles(angles_);
    set_ = t.localRotation();
    turned_ = true;
  }

 private:
  glm::vec3 angles_{0.0f};
  glm::quat set_{1, 0, 0, 0};
  bool turned_ = false;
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

namespace scenes::levels {

// Switches objects on only while the camera is near their part of the pitch:
// keepers, defenders and passers-by at spots the camera is not at would
// patrol, animate and move their colliders for nobody.
class NearCameraOnly : public engine::Component {
 public:
  struct Entry {
    engine::Handle<engine::GameObject> object;
    float z = 0;
  };
  std::vector<Entry> objects;
  float range = 260.0f;  // ahead of or behind the camera, along z

  void start() override { refresh(); }
  void update() override {
    if (++frame_ % 15 == 0) refresh();
  }

 private:
  void refresh() {
    auto* cam = engine::Camera::main();
    if (!cam) return;
    float cz = cam->transform().position().z;
    for (Entry& e : objects)
      if (auto* go = e.object.get()) {
        bool near = e.z > cz - 60.0f && e.z < cz + range;
        if (go->activeSelf() != near) go->setActive(near);
      }
  }
  int frame_ = 0;
};

}  // namespace scenes::levels
