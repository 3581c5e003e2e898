/*
 * Keeps one distance along a polyline and turns it into a position. setPoints() builds the
 * cumulative lengths, update() advances and wraps the distance, and apply() places the object at
 * pointAt() and can turn it to face its way. On an open path the distance covers the way out and
 * back.
 */
#include "engine/path_follower.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace engine {

PathFollower::PathFollower(std::vector<glm::vec3> points, float speed, bool closed, Space space)
    : speed(speed), space(space) {
  setPoints(std::move(points), closed);
}

void PathFollower::setPoints(std::vector<glm::vec3> points, bool closed) {
  points_ = std::move(points);
  // Two points cannot form a loop, so they are walked back and forth.
  closed_ = closed && points_.size() > 2;
  lengths_.clear();
  if (points_.empty()) return;
  lengths_.push_back(0);
  std::size_t segments = points_.size() - 1 + (closed_ ? 1 : 0);
  for (std::size_t i = 0; i < segments; ++i) {
    glm::vec3 a = points_[i], b = points_[(i + 1) % points_.size()];
    lengths_.push_back(lengths_.back() + glm::length(b - a));
  }
  distance_ = wrap(distance_);
  placed_ = false;
}

float PathFollower::wrap(float d) const {
  float len = pathLength();
  if (len <= 0) return 0;
  // With an open length of 10, 23 wraps to 3 and -4 to 16, which pointAt() mirrors to 4.
  float period = closed_ ? len : 2 * len;
  d = std::fmod(d, period);
  if (d < 0) d += period;
  return d;
}

void PathFollower::setDistance(float d) {
  distance_ = wrap(d);
  if (isActiveAndEnabled()) apply();
}

int PathFollower::direction() const {
  return !closed_ && distance_ >= pathLength() && pathLength() > 0 ? -1 : 1;
}

glm::vec3 PathFollower::pointAt(float d) const {
  if (points_.empty()) return glm::vec3(0);
  float len = pathLength();
  if (len <= 0) return points_.front();
  d = wrap(d);
  if (!closed_ && d > len) d = 2 * len - d;  // on the way back
  // The segment whose end is the first cumulative length past d.
  auto it = std::upper_bound(lengths_.begin() + 1, lengths_.end(), d);
  // At exactly the full length no segment end lies past d, so the last segment is used.
  if (it == lengths_.end()) --it;
  std::size_t seg = std::size_t(it - lengths_.begin()) - 1;
  float segLen = lengths_[seg + 1] - lengths_[seg];
  float u = segLen > 0 ? (d - lengths_[seg]) / segLen : 0;
  glm::vec3 a = points_[seg], b = points_[(seg + 1) % points_.size()];
  return a + (b - a) * u;
}

void PathFollower::onEnable() {
  // Placing once per setPoints() means a later enable leaves the object where it stands.
  if (!placed_) {
    apply();
    placed_ = true;
  }
}

void PathFollower::update() {
  if (points_.size() < 2 || pathLength() <= 0) return;
  distance_ = wrap(distance_ + speed * engine().deltaTime());
  apply();
}

void PathFollower::apply() {
  if (points_.empty()) return;
  glm::vec3 p = pointAt(distance_);
  Transform& t = transform();
  if (space == Space::Local)
    t.setLocalPosition(p);
  else
    t.setPosition(p);
  if (!faceDirection || points_.size() < 2) return;
  // Look a little ahead along the way travelled.
  float len = pathLength();
  float ahead = std::min(0.01f, len * 0.5f);
  glm::vec3 dir = pointAt(distance_ + ahead) - p;
  // Near the turn of an open path both points can coincide: at 9.995 of 10, looking 0.01 ahead
  // mirrors back to 9.995. The old facing is kept, since a zero vector cannot be normalized.
  if (glm::dot(dir, dir) < 1e-12f) return;
  if (space == Space::Local && t.parent()) dir = t.parent()->transformDirection(dir);
  glm::vec3 world = t.position();
  t.lookAt(world + glm::normalize(dir), up);
}

}  // namespace engine
