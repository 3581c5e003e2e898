/*
 * Ages, moves and retires particles on the CPU, then emits new ones, once per update() through
 * simulate(). Ended particles may linger in live_ ahead of first_ until compact() erases them, so
 * counts and loops start from first_. Emission draws its variation from random01(), whose sequence
 * follows from the seed.
 */
#include "engine/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace engine {

void ParticleSystem::awake() {
  live_.reserve(std::size_t(std::max(maxParticles, 0)));
  if (state_ == 0) state_ = seed ? seed : 1;
}

float ParticleSystem::random01() {
  // Xorshift can never leave zero, so a zero state is replaced here too, in case emit() runs
  // before awake(); a zero seed becomes 1.
  if (state_ == 0) state_ = seed ? seed : 1;
  // xorshift32: private to the system, so particles never disturb the game's random draws.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return float(state_ >> 8) / float(1u << 24);
}

void ParticleSystem::emit(int count) {
  const Transform& t = transform();
  const glm::mat4 m = t.localToWorld();
  const glm::quat rot = t.rotation();
  glm::vec3 axis = glm::length(direction) > 0 ? glm::normalize(direction) : glm::vec3(0, 1, 0);
  // Two unit vectors across the axis, for the cone.
  glm::vec3 across = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  glm::vec3 u = glm::normalize(glm::cross(axis, across)), v = glm::cross(axis, u);
  const float maxAngle = glm::radians(std::clamp(spread, 0.0f, 180.0f));
  // The dead prefix is erased only when the append would outgrow the capacity: with capacity 500,
  // size 480 and first_ 100, emitting 30 first compacts to 380.
  if (first_ > 0 && live_.size() + std::size_t(std::max(count, 0)) > live_.capacity()) compact();
  for (int i = 0; i < count && particleCount() < maxParticles; ++i) {
    Particle p;
    glm::vec3 local((random01() - 0.5f) * emitBox.x, (random01() - 0.5f) * emitBox.y,
                    (random01() - 0.5f) * emitBox.z);
    p.position = glm::vec3(m * glm::vec4(local, 1));
    // Uniform over the cone's spherical cap.
    float cosA = 1 - random01() * (1 - std::cos(maxAngle));
    float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
    float phi = random01() * 6.2831853f;
    glm::vec3 dir = axis * cosA + (u * std::cos(phi) + v * std::sin(phi)) * sinA;
    float s = speed + (random01() * 2 - 1) * speedVariance;
    p.velocity = rot * dir * s;
    // The floor keeps sizeOf() and colorOf() from dividing by a zero lifetime.
    p.lifetime = std::max(0.01f, lifetime + (random01() * 2 - 1) * lifetimeVariance);
    p.sizeScale = 1 + (random01() * 2 - 1) * sizeVariance;
    p.rotation = random01() * 360;
    p.spin = (random01() * 2 - 1) * spinSpeed;
    if (!palette.empty())
      p.tint = palette[std::min(palette.size() - 1, std::size_t(random01() * float(palette.size())))];
    live_.push_back(p);
  }
}

void ParticleSystem::update() { simulate(engine().deltaTime()); }

void ParticleSystem::simulate(float dt) {
  if (dt <= 0) return;
  // Clamped so strong drag stops a particle instead of reversing it: drag 3 over 0.5 s gives -0.5,
  // taken as 0.
  const float keep = std::max(0.0f, 1 - drag * dt);
  const glm::vec3 fall = gravity * dt;
  // Without gravity or drag a particle keeps its velocity (snow).
  const bool steady = fall == glm::vec3(0.0f) && keep == 1.0f;
  std::size_t dead = 0, leadingDead = 0;
  for (std::size_t i = first_, n = live_.size(); i < n; ++i) {
    Particle& p = live_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // Grows only while the dead run is unbroken from first_: deaths at offsets 0, 1 and 4 give
      // leadingDead 2 but dead 3, which forces the full removal.
      if (leadingDead == i - first_) ++leadingDead;
      ++dead;
      continue;
    }
    if (!steady) p.velocity = (p.velocity + fall) * keep;
    p.position += p.velocity * dt;
    p.rotation += p.spin * dt;
  }
  // Particles of one lifetime end oldest first, at the front.
  if (dead == leadingDead) {
    first_ += dead;
    if (first_ == live_.size()) clear();
  } else if (dead > 0) {
    compact();
    live_.erase(std::remove_if(live_.begin(), live_.end(),
                               [](const Particle& p) { return p.age >= p.lifetime; }),
                live_.end());
  }
  if (emitting && rate > 0) {
    emitDebt_ += rate * dt;
    int n = int(emitDebt_);
    // The fraction carries over: at rate 10 and steps of 0.016 s the debt first passes 1 on the
    // seventh step, at 1.12, emits one and keeps 0.12.
    emitDebt_ -= float(n);
    emit(n);
  }
}

void ParticleSystem::compact() {
  live_.erase(live_.begin(), live_.begin() + std::ptrdiff_t(first_));
  first_ = 0;
}

float ParticleSystem::sizeOf(const Particle& p) const {
  float k = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  return (startSize + (endSize - startSize) * k) * p.sizeScale;
}

glm::vec4 ParticleSystem::colorOf(const Particle& p) const {
  float k = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  return (startColor + (endColor - startColor) * k) * p.tint;
}

}  // namespace engine
