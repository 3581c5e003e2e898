#pragma once
// The few rigid-body, motion and sound calls the level components make, in one place.

#include <memory>

#include <glm/glm.hpp>

#include "engine/object.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

namespace gameplay {

// Switches gravity on or off for the object's rigid body (if it has one).
void setGravity(engine::GameObject* object, bool on);
// An instantaneous push on the object's rigid body.
void addImpulse(engine::GameObject* object, glm::vec3 impulse);
// A straight step toward the target that ends on it when within reach.
glm::vec3 moveTowards(glm::vec3 from, glm::vec3 to, float maxStep);
// Plays the source; with a clip, puts that clip on it first.
void play(engine::AudioSource* source, const std::shared_ptr<engine::AudioClip>& clip = nullptr);

}  // namespace gameplay
