/*
 * Plot splits the way to the target into height and horizontal distance, solves the launch angle
 * and stores the flight, which GetPosition and GetDirection then read, so Plot has to run first.
 */
#include "game/Parabola.h"

#include <cmath>
#include <stdexcept>

namespace {
constexpr float kTiny = 0.00001f;
glm::vec3 normalizedOrZero(glm::vec3 v) {
  float len = glm::length(v);
  return len > kTiny ? v / len : glm::vec3(0.0f);
}
}  // namespace

float Parabola::Plot(glm::vec3 startPos, glm::vec3 endPos, float speed, glm::vec3 gravity,
                     bool shortest) {
  float g = glm::length(gravity);
  glm::vec3 up = g > kTiny ? -gravity / g : glm::vec3(0.0f);
  glm::vec3 d = endPos - startPos;
  float y = glm::dot(d, up);
  glm::vec3 horizontal = d - y * up;  // d itself when up is zero
  float x = glm::length(horizontal);
  start = startPos;
  end = endPos;

  float s2 = speed * speed;
  // The tangents of the two launch angles are q - root and q + root. Speed 10, gravity 10, x = 6
  // and y = 0 give k = 1.78, root = 1.33 and q = 1.67, so tangents 0.33 and 3. A negative k means
  // the target is out of reach.
  float k = s2 * (s2 - 2 * g * y) / (g * g * x * x) - 1;
  if (k < 0) throw std::runtime_error("No valid solution for parabola");
  float q = s2 / (g * x);
  float root = std::sqrt(k);
  float low = std::atan(q - root), high = std::atan(q + root);
  float theta = shortest ? std::min(low, high) : std::max(low, high);

  acceleration = {0, -g, 0};
  startVel = normalizedOrZero(horizontal) * speed * std::cos(theta) +
             glm::vec3(0, 1, 0) * speed * std::sin(theta);
  return x / (speed * std::cos(theta));
}

glm::vec3 Parabola::GetPosition(float t) const {
  return start + startVel * t + 0.5f * acceleration * t * t;
}

glm::vec3 Parabola::GetDirection(float t) const {
  return normalizedOrZero(startVel + acceleration * t);
}

float Parabola::GetMaxDistance(float speed, float gravity) { return speed * speed / gravity; }

float Parabola::GetMaxDistance(float speed, float yDiff, float gravity) {
  // The root is the speed left at that height: speed 10, gravity 10 and yDiff 1.8 give 8 * 10 / 10
  // = 8.
  return std::sqrt(speed * speed - 2 * gravity * yDiff) * speed / gravity;
}
