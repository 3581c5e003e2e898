#pragma once
// Scene objects, their transforms and their components.
//
// Ownership: the engine owns root objects, an object owns its children and its
// components. Everything else refers to them through Handle<T>, which reads as
// empty once the target is destroyed.

#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/handle.h"
#include "engine/sequence.h"

namespace engine {

class Engine;
class GameObject;
class Component;

// Position, rotation and scale relative to the parent. World axes: x across,
// y up, z forward (left-handed); Euler angles are degrees, applied z, x, then y.
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
  virtual ~Transform() = default;

  GameObject& gameObject() const { return *owner_; }

  glm::vec3 localPosition() const { return localPosition_; }
  glm::quat localRotation() const { return localRotation_; }
  glm::vec3 localScale() const { return localScale_; }
  void setLocalPosition(glm::vec3 p) {
    localPosition_ = p;
    touch();
  }
  void setLocalRotation(glm::quat r) {
    localRotation_ = glm::normalize(r);
    touch();
  }
  void setLocalScale(glm::vec3 s) {
    localScale_ = s;
    touch();
  }
  glm::vec3 localEulerAngles() const;
  void setLocalEulerAngles(glm::vec3 degrees);

  glm::vec3 position() const;
  void setPosition(glm::vec3 world);
  glm::quat rotation() const;
  void setRotation(glm::quat world);
  glm::vec3 eulerAngles() const;
  void setEulerAngles(glm::vec3 degrees);
  glm::vec3 lossyScale() const;

  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

  glm::mat4 localToWorld() const;
  glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
  glm::vec3 transformPoint(glm::vec3 local) const;
  glm::vec3 inverseTransformPoint(glm::vec3 world) const;
  glm::vec3 transformDirection(glm::vec3 local) const { return rotation() * local; }

  void translate(glm::vec3 delta) { setPosition(position() + delta); }
  void rotate(glm::vec3 eulerDegrees);  // about the object's own axes
  void lookAt(glm::vec3 target, glm::vec3 up = {0, 1, 0});

  Transform* parent() const;
  // Reparents the object; keeps its world pose unless worldPositionStays is false.
  void setParent(Transform* parent, bool worldPositionStays = true);
  std::size_t childCount() const;
  Transform& child(std::size_t i) const;
  // Direct child by name, or a path "a/b/c" below this one; inactive ones too.
  Transform* find(std::string_view path) const;

  // Every change to any transform (on this thread) takes the next tick of one
  // clock, so a reader can tell "nothing moved since" without working out
  // world poses: changeClock() is the last tick, and lastChangeAbove() the
  // latest tick of this transform or any of its parents.
  static std::uint64_t changeClock() { return clock_; }
  std::uint64_t lastChangeAbove() const;

 private:
  friend class GameObject;
  void touch() { changed_ = ++clock_; }
  static thread_local inline std::uint64_t clock_ = 0;
  std::uint64_t changed_ = 0;
  GameObject* owner_;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1, 0, 0, 0};
  glm::vec3 localScale_{1.0f};
};

glm::quat eulerToQuat(glm::vec3 degrees);
glm::vec3 quatToEuler(glm::quat q);  // each angle in [0, 360)

// Another object's contact with this one, as the physics reports it.
struct Collision {
  GameObject* other = nullptr;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  glm::vec3 relativeVelocity{0.0f};
};

class Component {
 public:
  Component() = default;
  // A copy is a fresh component with the same field values and enabled flag.
  Component(const Component& o) : enabled_(o.enabled_), frameCalls_(o.frameCalls_) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const;
  Engine& engine() const;

  // Starts a timed sequence; it runs at once up to its first wait.
  SequenceHandle startSequence(Sequence sequence);
  void stopSequence(const SequenceHandle& handle) { SequenceHandle(handle).stop(); }
  void stopAllSequences();
  int runningSequences() const { return runningSequences_; }

  template <class T>
  Handle<T> handle() {
    return Handle<T>(std::dynamic_pointer_cast<T>(self_.lock()));
  }

  // Callbacks; each is optional.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void fixedUpdate() {}
  virtual void onTriggerEnter(GameObject& /*other*/) {}
  virtual void onTriggerStay(GameObject& /*other*/) {}
  virtual void onTriggerExit(GameObject& /*other*/) {}
  virtual void onCollisionEnter(const Collision& /*collision*/) {}
  virtual void onCollisionExit(const Collision& /*collision*/) {}
  virtual void onApplicationFocus(bool /*focused*/) {}
  virtual void onApplicationQuit() {}
  virtual void onDestroy() {}
  // A call to a named operation (scene-object messages); true when handled.
  virtual bool onMessage(std::string_view /*operation*/, std::string_view /*argument*/) {
    return false;
  }

  bool isDestroyed() const { return destroyed_; }
  // Whether the concrete type has any trigger or collision callback.
  bool hearsContacts() const { return frameCalls_ & kContactCalls; }

 private:
  friend class Engine;
  friend class GameObject;
  friend class Scheduler;
  using Cloner = std::shared_ptr<Component> (*)(const Component&);
  // Which of update, lateUpdate and fixedUpdate the concrete type overrides, so
  // the frame loop skips data-only components without touching their objects;
  // kContactCalls when it overrides any trigger or collision callback, so the
  // physics hands contacts only to the components that hear them.
  enum : unsigned char {
    kUpdateCall = 1,
    kLateUpdateCall = 2,
    kFixedUpdateCall = 4,
    kContactCalls = 8,
    kAllCalls = 15
  };
  template <class T>
  static constexpr unsigned char frameCallsOf() {
    unsigned char m = 0;
    // An override the lookup can't see (not public) counts as one.
    // A type that inherits a per-frame call it has no use for (sprites that
    // never move, from a particle system) says so with `kNoUpdate = true`.
    if constexpr (requires { T::kNoUpdate; }) {
      if constexpr (!T::kNoUpdate) m |= kUpdateCall;
    } else if constexpr (!requires { &T::update; } ||
                         !std::is_same_v<decltype(&T::update), void (Component::*)()>) {
      m |= kUpdateCall;
    }
    if constexpr (!requires { &T::lateUpdate; } ||
                  !std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>)
      m |= kLateUpdateCall;
    if constexpr (!requires { &T::fixedUpdate; } ||
                  !std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>)
      m |= kFixedUpdateCall;
    using OnOther = void (Component::*)(GameObject&);
    using OnCollision = void (Component::*)(const Collision&);
    if constexpr (
        !requires { &T::onTriggerEnter; } || !requires { &T::onTriggerStay; } ||
        !requires { &T::onTriggerExit; } || !requires { &T::onCollisionEnter; } ||
        !requires { &T::onCollisionExit; })
      m |= kContactCalls;
    else if constexpr (!std::is_same_v<decltype(&T::onTriggerEnter), OnOther> ||
                       !std::is_same_v<decltype(&T::onTriggerStay), OnOther> ||
                       !std::is_same_v<decltype(&T::onTriggerExit), OnOther> ||
                       !std::is_same_v<decltype(&T::onCollisionEnter), OnCollision> ||
                       !std::is_same_v<decltype(&T::onCollisionExit), OnCollision>)
      m |= kContactCalls;
    return m;
  }

  GameObject* owner_ = nullptr;
  std::weak_ptr<Component> self_;
  Cloner cloner_ = nullptr;
  bool enabled_ = true;
  unsigned char frameCalls_ = kAllCalls;
  bool woken_ = false;
  bool enabledCalled_ = false;  // onEnable ran and onDisable has not
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  bool destroyQueued_ = false;
  int runningSequences_ = 0;
  std::size_t registryIndex_ = 0;
  // Where it sits in the engine's update, late update and fixed step lists.
  std::uint32_t callIndex_[3] = {0, 0, 0};
};

class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  GameObject(Engine& engine, std::string name);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  virtual ~GameObject();

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  // Unique and rising in creation order: a stable order for things that must
  // not depend on where objects happen to sit in memory.
  std::uint64_t serial() const { return serial_; }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool compareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void setLayer(int l) { layer_ = l; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Engine& engine() const { return *engine_; }
  GameObject* parent() const { return parent_; }
  const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }

  Handle<GameObject> handle() { return Handle<GameObject>(shared_from_this()); }
  bool isDestroyed() const { return destroyed_; }

  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    auto c = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *c;
    c->frameCalls_ = Component::frameCallsOf<T>();
    if constexpr (std::is_copy_constructible_v<T>) {
      c->cloner_ = [](const Component& src) -> std::shared_ptr<Component> {
        return std::make_shared<T>(static_cast<const T&>(src));
      };
    }
    attach(std::move(c));
    return ref;
  }

  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collect<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* getComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
      if (auto* t = g->getComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

 private:
  friend class Engine;
  friend class Transform;
  friend class CloneMap;
  template <class T>
  void collect(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto* t : getComponents<T>()) out.push_back(t);
    for (auto& ch : children_) ch->collect<T>(out, includeInactive);
  }
  void attach(std::shared_ptr<Component> c);

  Engine* engine_;
  std::string name_;
  std::uint64_t serial_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // set by the engine once the object is placed
  bool everActive_ = false;
  bool destroyed_ = false;
  bool destroyQueued_ = false;
  bool surviveLoads_ = false;
  GameObject* parent_ = nullptr;
  std::vector<std::shared_ptr<GameObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  Transform transform_{*this};
};

// Maps the objects and components of a cloned subtree to their copies.
class CloneMap {
 public:
  void add(const GameObject* from, std::shared_ptr<GameObject> to);
  void add(const Component* from, std::shared_ptr<Component> to);
  std::shared_ptr<GameObject> object(const GameObject* from) const;
  std::shared_ptr<Component> component(const Component* from) const;

  template <class T>
  std::shared_ptr<T> remap(T* from) const {
    if constexpr (std::is_base_of_v<Component, T>) {
      return std::dynamic_pointer_cast<T>(component(from));
    } else if constexpr (std::is_same_v<T, GameObject>) {
      return object(from);
    } else if constexpr (std::is_same_v<T, Transform>) {
      auto go = object(&from->gameObject());
      return go ? std::shared_ptr<Transform>(go, &go->transform()) : nullptr;
    } else {
      return nullptr;
    }
  }

 private:
  std::vector<std::pair<const GameObject*, std::shared_ptr<GameObject>>> objects_;
  std::vector<std::pair<const Component*, std::shared_ptr<Component>>> components_;
};

template <class T>
bool Handle<T>::isDestroyed(const T* p) {
  if constexpr (std::is_same_v<T, Transform>) {
    return p->gameObject().isDestroyed();
  } else if constexpr (requires { p->isDestroyed(); }) {
    return p->isDestroyed();
  } else {
    return false;
  }
}

template <class T>
void Handle<T>::fix(void* self, const CloneMap& map) {
  auto* h = static_cast<Handle<T>*>(self);
  auto target = h->ptr_.lock();
  if (!target) return;
  if (auto copy = map.remap<T>(target.get())) {
    h->ptr_ = copy;
    h->raw_ = copy.get();
  }
}

inline bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && owner_ && owner_->activeInHierarchy();
}

// Switches the object on or off if it still exists; scene references set in a
// builder may be left empty.
inline void setActive(const Handle<GameObject>& object, bool active) {
  if (GameObject* g = object.get()) g->setActive(active);
}

// A handle to an object's transform.
inline Handle<Transform> transformHandle(GameObject& go) {
  auto sp = go.handle().weak().lock();
  return Handle<Transform>(std::shared_ptr<Transform>(sp, &go.transform()));
}

}  // namespace engine
