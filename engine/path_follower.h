#pragma once
// Moves its object along a path of points at a steady speed while enabled: a
// patrol. An open path is walked back and forth (ping-pong), a closed one goes
// round, its last point joined back to the first. Disabling the component stops
// the object where it is; enabling it again carries on from there.

#include <glm/glm.hpp>
#include <vector>

#include "engine/object.h"

namespace engine {

class PathFollower : public Component {
 public:
  enum class Space {
    Local,  // points are in the parent's space, so the path moves with the parent
    World,
  };

  PathFollower() = default;
  PathFollower(std::vector<glm::vec3> points, float speed, bool closed = false,
               Space space = Space::Local);

  void setPoints(std::vector<glm::vec3> points, bool closed = false);
  const std::vector<glm::vec3>& points() const { return points_; }
  bool closed() const { return closed_; }
  float pathLength() const { return lengths_.empty() ? 0.0f : lengths_.back(); }

  float speed = 1;  // units per second of game time
  Space space = Space::Local;
  bool faceDirection = false;  // turn the object's forward (+z) along its way
  glm::vec3 up{0, 1, 0};

  // Distance walked since the start of the path; on an open path it counts out
  // and back, so it runs over [0, 2 × length).
  float distance() const { return distance_; }
  void setDistance(float d);
  // +1 walking from the first point towards the last, −1 on the way back.
  int direction() const;
  // The point at a distance along the path, in the path's space.
  glm::vec3 pointAt(float distance) const;

  void onEnable() override;
  void update() override;

 private:
  float wrap(float d) const;
  void apply();

  std::vector<glm::vec3> points_;
  std::vector<float> lengths_;  // cumulative, one per segment end (lengths_[0] = 0)
  bool closed_ = false;
  float distance_ = 0;
  bool placed_ = false;  // put on the path the first time it runs
};

}  // namespace engine
