#pragma once
// A perspective camera looking down its object's +z. Screen points are pixels
// with the origin at the bottom left, as the pointer reports them.

#include <glm/glm.hpp>

#include "engine/object.h"

namespace engine {

struct Ray {
  glm::vec3 origin;
  glm::vec3 direction;  // unit length
  glm::vec3 at(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  glm::vec4 clearColor{0.19f, 0.3f, 0.47f, 1.0f};
  int depth = 0;  // cameras draw in increasing depth

  // The enabled camera tagged "MainCamera", or else the first enabled camera.
  static Camera* main();

  float aspect() const;
  glm::mat4 viewMatrix() const;
  glm::mat4 projectionMatrix() const;

  Ray screenPointToRay(glm::vec2 screen) const;
  // (x, y) in pixels and z as the distance in front of the camera.
  glm::vec3 screenToWorldPoint(glm::vec3 screen) const;
  // Pixels and, in z, the distance in front of the camera (negative behind it).
  glm::vec3 worldToScreenPoint(glm::vec3 world) const;

  void onEnable() override;
  void onDisable() override;
};

}  // namespace engine
