#pragma once
// A small CPU particle system for bursts, splashes, snow and confetti. It
// simulates in its per-frame callback (cheap, so headless runs keep it); the
// renderer draws the live particles as camera-facing sprites.

#include <cstdint>
#include <glm/glm.hpp>
#include <span>
#include <vector>

#include "engine/object.h"

namespace engine {

struct Particle {
  glm::vec3 position{0.0f};  // world space
  glm::vec3 velocity{0.0f};
  float age = 0;
  float lifetime = 1;
  float rotation = 0;  // degrees about the view axis
  float spin = 0;      // degrees per second
  float sizeScale = 1;
  glm::vec4 tint{1.0f};  // per particle, multiplies the colour over life
};

class ParticleSystem : public Component {
 public:
  enum class Shape { Round, Square };

  bool emitting = true;  // continuous emission at `rate`
  float rate = 10;       // particles per second
  int maxParticles = 500;
  float lifetime = 2, lifetimeVariance = 0;  // seconds, ± variance
  float speed = 2, speedVariance = 0;        // m/s along a direction in the cone
  glm::vec3 direction{0, 1, 0};              // local to the object
  float spread = 25;                         // cone half-angle, degrees
  glm::vec3 emitBox{0.0f};                   // size of the local box particles start in
  glm::vec3 gravity{0.0f};                   // m/s², world
  float drag = 0;                            // fraction of velocity lost per second
  float startSize = 0.2f, endSize = 0.2f;    // metres, over life
  float sizeVariance = 0;                    // ± fraction of the size
  glm::vec4 startColor{1.0f}, endColor{1.0f, 1.0f, 1.0f, 0.0f};
  std::vector<glm::vec4> palette;  // when set, each particle takes one of these as its tint
  float spinSpeed = 0;             // ± degrees per second, random per particle
  Shape shape = Shape::Round;
  std::uint32_t seed = 1;

  // Starts `count` particles now (capped by maxParticles).
  void emit(int count);
  void clear() {
    live_.clear();
    first_ = 0;
  }
  int particleCount() const { return int(live_.size() - first_); }
  // The live particles, oldest first.
  std::span<const Particle> particles() const { return std::span<const Particle>(live_).subspan(first_); }
  // Size and colour of a particle at its age.
  float sizeOf(const Particle& p) const;
  glm::vec4 colorOf(const Particle& p) const;

  void awake() override;
  void update() override;
  // Advances the simulation; update() calls it with the frame's delta.
  void simulate(float dt);

 private:
  float random01();
  void compact();
  // The live particles are live_[first_...]: those that ended oldest first leave
  // by moving first_, and the rest close up only when room is needed.
  std::vector<Particle> live_;
  std::size_t first_ = 0;
  float emitDebt_ = 0;
  std::uint32_t state_ = 0;
};

}  // namespace engine
