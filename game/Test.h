#pragma once
// Moves an object along an arc between two ends, one pass per second.

#include <glm/glm.hpp>

#include "engine/engine.h"

// Not a test: one of the stand-alone launch components, named so by the design.
class Test : public engine::Component {
 public:
  engine::Handle<engine::GameObject> someObject;
  engine::Handle<engine::Transform> Ta;
  engine::Handle<engine::Transform> Tb;
  float h = 0.0f;

  // Sideways by sin(pi t) * height when the ends' x nearly match; otherwise the
  // bulge lies in the vertical plane of the travel direction.
  static glm::vec3 SampleParabola(glm::vec3 start, glm::vec3 end, float height, float t);

  void update() override;
};
