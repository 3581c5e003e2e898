/*
 * Adds a sine-shaped bulge to straight interpolation between two points; update passes the
 * fraction of the current second as t.
 */
#include "game/Test.h"

#include <cmath>
#include <numbers>

glm::vec3 Test::SampleParabola(glm::vec3 start, glm::vec3 end, float height, float t) {
  glm::vec3 travel = end - start;
  glm::vec3 result = start + t * travel;
  float s = std::sin(std::numbers::pi_v<float> * t) * height;
  if (std::abs(start.x - end.x) < 0.1f) return result + glm::vec3(s, 0, 0);
  glm::vec3 level(travel.x, 0, travel.z);
  glm::vec3 right = glm::cross(travel, level);
  glm::vec3 up = glm::cross(right, travel);
  // Climbing travel such as (0,1,1) gives up = (0,-1,1), so it is flipped to point upwards.
  if (end.y > start.y) up = -up;
  // Level or vertical travel leaves up at zero; the plain interpolated point is then returned,
  // avoiding a division by zero.
  float len = glm::length(up);
  return len > 0.00001f ? result + s * up / len : result;
}

void Test::update() {
  auto* obj = someObject.get();
  auto* a = Ta.get();
  auto* b = Tb.get();
  if (!obj || !a || !b) return;
  float t = float(std::fmod(engine::Time::time(), 1.0));
  obj->transform().setPosition(SampleParabola(a->position(), b->position(), h, t));
}
