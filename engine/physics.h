#pragma once
// Rigid-body physics: a service that steps the simulation in every fixed step,
// and the components that put scene objects into it.
//
// An object with colliders and no rigid body is static, but moving its transform
// (by code, by a parent or by an animation) still moves its colliders. Objects
// with a rigid body take their colliders as one compound body; their trigger
// colliders follow the body. Bodies moved by code further than their own
// thickness between two steps sweep their shapes from the old pose to the new
// one, so a fast mover can't skip a thin trigger or wall.
//
// Contacts go to every component of both objects, once per object pair:
// trigger enter in the first step of an overlap, stay in each later step while
// it lasts, exit in the first step without it; collision enter and exit alike.
// A deactivated or disabled object's contacts end with exits to the other side;
// a destroyed object's simply end (no callback names a destroyed object).

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/engine.h"

namespace engine {

class Collider;
class Rigidbody;

struct RaycastHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
  GameObject* gameObject = nullptr;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  Transform* transform() const { return gameObject ? &gameObject->transform() : nullptr; }
};

namespace physics_detail {
struct Entry;
struct Shape;
}  // namespace physics_detail

class Physics : public Service {
 public:
  Physics();
  ~Physics() override;
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  static Physics& get(Engine& e = Engine::current());

  glm::vec3 gravity() const { return gravity_; }
  void setGravity(glm::vec3 g);

  // Closest hit along the ray within maxDistance; direction need not be unit
  // length. Triggers are skipped unless hitTriggers is set.
  bool raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit,
               bool hitTriggers = false);

  // Pushes transforms moved since the last step into the simulation now; the
  // step and ray casts do this themselves.
  void syncTransforms();

  // One simulation step: push moved transforms, simulate, write dynamic bodies
  // back, deliver contacts.
  void fixedStep(float dt) override;

  // Bodies and collision objects in the simulation (for tests and benchmarks).
  int objectCount() const;
  // Touching pairs the contact pools hold before Bullet allocates each one.
  static constexpr int kContactPoolPairs = 256;
  // What the simulation's pools were made with: pairs, collision algorithms.
  int contactPoolPairs() const;
  int collisionAlgorithmPoolSize() const;
  // Heap allocations the physics library has made in this process.
  static std::uint64_t libraryAllocations();

  struct Impl;  // the simulation; defined with the implementation

 private:
  friend class Collider;
  friend class Rigidbody;
  void add(Collider& c);
  void remove(Collider& c);
  void add(Rigidbody& rb);
  void remove(Rigidbody& rb);
  void changed(physics_detail::Entry* e);  // shape, trigger flag or body kind changed

  glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
  std::unique_ptr<Impl> impl_;
};

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody : public Component {
 public:
  enum Constraints : unsigned {
    None = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
  };

  Rigidbody() = default;
  Rigidbody(const Rigidbody& o);
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void setMass(float m);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool on);
  bool isKinematic() const { return isKinematic_; }
  void setIsKinematic(bool on);
  float drag() const { return drag_; }
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  unsigned constraints() const { return constraints_; }
  void setConstraints(unsigned c);

  glm::vec3 velocity() const;
  void setVelocity(glm::vec3 v);
  glm::vec3 angularVelocity() const;  // radians per second
  void setAngularVelocity(glm::vec3 w);

  void addForce(glm::vec3 f, ForceMode mode = ForceMode::Force);
  void addTorque(glm::vec3 t, ForceMode mode = ForceMode::Force);
  bool isSleeping() const;
  void wakeUp();

  void onEnable() override;
  void onDisable() override;

 private:
  friend class Physics;
  friend struct Physics::Impl;
  void applyProperties();

  float mass_ = 1.0f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  unsigned constraints_ = None;
  // Kept while the body isn't in the simulation, handed to it when it is.
  glm::vec3 velocity_{0.0f};
  glm::vec3 angularVelocity_{0.0f};
  physics_detail::Entry* entry_ = nullptr;  // owned by the physics service
  Physics* physics_ = nullptr;
};

class Collider : public Component {
 public:
  Collider() = default;
  Collider(const Collider& o);
  ~Collider() override;

  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool on);
  glm::vec3 center() const { return center_; }
  void setCenter(glm::vec3 c);
  Rigidbody* attachedRigidbody() const;

  void onEnable() override;
  void onDisable() override;

 protected:
  void shapeChanged();

 private:
  friend class Physics;
  friend struct Physics::Impl;
  bool isTrigger_ = false;
  glm::vec3 center_{0.0f};
  physics_detail::Entry* entry_ = nullptr;  // owned by the physics service
  Physics* physics_ = nullptr;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size() const { return size_; }
  void setSize(glm::vec3 s);

 private:
  glm::vec3 size_{1.0f};
};

class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void setRadius(float r);

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void setRadius(float r);
  float height() const { return height_; }  // end to end, caps included
  void setHeight(float h);
  int direction() const { return direction_; }  // axis: 0 x, 1 y, 2 z
  void setDirection(int axis);

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

}  // namespace engine
