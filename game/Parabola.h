#pragma once
// Ballistic solver: the launch at a given speed that reaches a target under
// gravity, and points and directions along that flight.

#include <glm/glm.hpp>

class Parabola {
 public:
  glm::vec3 start{0.0f};
  glm::vec3 end{0.0f};
  glm::vec3 startVel{0.0f};
  glm::vec3 acceleration{0.0f};

  // Solves the launch and returns the flight time. shortest picks the flatter of
  // the two arcs. Throws std::runtime_error("No valid solution for parabola")
  // when the speed can't reach the target.
  float Plot(glm::vec3 startPos, glm::vec3 endPos, float speed, glm::vec3 gravity, bool shortest);
  glm::vec3 GetPosition(float t) const;
  glm::vec3 GetDirection(float t) const;  // unit length, or zero
  glm::vec3 GetStartVelocity() const { return startVel; }

  // Range on level ground.
  static float GetMaxDistance(float speed, float gravity);
  // Range to a target yDiff higher.
  static float GetMaxDistance(float speed, float yDiff, float gravity);
};
