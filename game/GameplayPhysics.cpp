/*
 * Small helpers that accept a null object or source and then do nothing, so callers can pass
 * handle results unchecked.
 */
#include "game/GameplayPhysics.h"

#include "engine/audio.h"
#include "engine/physics.h"

namespace gameplay {

void setGravity(engine::GameObject* object, bool on) {
  if (!object) return;
  if (auto* rb = object->getComponent<engine::Rigidbody>()) rb->setUseGravity(on);
}

void addImpulse(engine::GameObject* object, glm::vec3 impulse) {
  if (!object) return;
  if (auto* rb = object->getComponent<engine::Rigidbody>()) rb->addForce(impulse, engine::ForceMode::Impulse);
}

glm::vec3 moveTowards(glm::vec3 from, glm::vec3 to, float maxStep) {
  glm::vec3 d = to - from;
  float len = glm::length(d);
  // Landing exactly on the target prevents overshoot: 2 units away with a step of 3.33 returns to
  // itself. The zero test avoids dividing by zero even with a negative step.
  if (len <= maxStep || len == 0.0f) return to;
  return from + d / len * maxStep;
}

void play(engine::AudioSource* source, const std::shared_ptr<engine::AudioClip>& clip) {
  if (!source) return;
  if (clip) source->clip = clip;
  source->play();
}

}  // namespace gameplay
