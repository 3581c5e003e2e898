#pragma once
// Small components that animate a level's surroundings: herds and walkers that
// loop along the pitch, obstacles that fall when hit, repeated positional
// sounds and a spinning prop.

#include <memory>

#include <glm/glm.hpp>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/engine.h"

// Runs toward Xvalue; once its x drops below ifValue it jumps back to startpos.
class movebisons : public engine::Component {
 public:
  glm::vec3 startpos{0.0f};
  float ifValue = 0;
  float Xvalue = 0;

  static constexpr float kSpeed = 20.0f;
  void start() override;
  void update() override;
};

class navmeshwalk : public engine::Component {
 public:
  glm::vec3 startpos{0.0f};
  float ifValue = 0;
  float Xvalue = 0;

  static constexpr float kSpeed = 10.0f;
  void start() override;
  void update() override;
};

// Spawns another walker when a walker reaches its trigger.
class instantiatewalk : public engine::Component {
 public:
  engine::Handle<engine::GameObject> Walk1;
  void onTriggerEnter(engine::GameObject& other) override;
};

class rotateWalking : public engine::Component {
 public:
  float x = 0;
  void start() override;
  void update() override;
};

class RoatateNegative : public engine::Component {
 public:
  engine::Handle<engine::GameObject> Roatate;
  void update() override;
};

// Plays its clip at two fixed points along the pitch every 7 s.
class playatplacelvl2 : public engine::Component {
 public:
  std::shared_ptr<engine::AudioClip> clip;
  void start() override;

 private:
  engine::Sequence Repeat();
};

class audioatplace : public engine::Component {
 public:
  std::shared_ptr<engine::AudioClip> clip;
  float XValue = 0;
  float Yvalue = 0;
  float Zvalue = 0;
  void start() override;

 private:
  engine::Sequence Repeat();
};

class BisonRunSound : public engine::Component {
 public:
  void PlaySound();
  void StopSound();
};

// Stops the walker on its own object once the projectile hits it.
class scriptdisable : public engine::Component {
 public:
  void onCollisionEnter(const engine::Collision& collision) override;
  // Walkers carry trigger capsules (the puck passes through them): a trigger
  // contact with the puck stops them as a collision does.
  void onTriggerEnter(engine::GameObject& other) override;

 private:
  void hitBy(const engine::GameObject& other);
};

class stopsound : public engine::Component {
 public:
  engine::Handle<engine::GameObject> stampedeSound;
  void onTriggerEnter(engine::GameObject& other) override;
};

// A spectator or obstacle that falls once when the projectile hits it.
class fallAnimation : public engine::Component {
 public:
  engine::Handle<engine::Animator> fallAnim;
  engine::Handle<engine::AudioSource> ouch;
  void start() override;
  void onTriggerEnter(engine::GameObject& other) override;
};

// Seconds between two plays of the repeated positional sounds.
inline constexpr double kAmbienceRepeatSeconds = 7.0;
