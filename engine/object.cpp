/*
 * Implements the scene tree: poses, parenting, component attachment and cloning. A transform
 * stores its local pose and works out world values by walking up its parents, so moving a parent
 * needs no update to its children. Setters for world values convert into the parent's space and
 * then stamp the change with touch(). Changes to active state, enabled flags and attached
 * components are passed on to the engine. Cloning copies the objects first, then their components,
 * and finally points copied handles at the copies through the CloneMap.
 */
#include "engine/object.h"

#include <algorithm>
#include <atomic>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine.h"

namespace engine {

// ---------------------------------------------------------------- rotations

glm::quat eulerToQuat(glm::vec3 d) {
  glm::vec3 r = glm::radians(d);
  glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  // The rightmost factor acts first. quatToEuler() reads its matrix entries on the basis of this
  // order, so the two must change together.
  return qy * qx * qz;
}

glm::vec3 quatToEuler(glm::quat q) {
  // Inverse of eulerToQuat: R = Ry * Rx * Rz.
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // m[col][row]
  float sx = -m[2][1];
  // Rounding can push the value slightly past 1, and asin would then return NaN.
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // With x at 90 degrees up or down, y and z turn about the same axis and can't be told apart. z
    // is fixed at 0 and y carries the whole turn.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  // fmod keeps the sign, so -90 becomes 270. Values within 0.0001 of 360 become 0, so a tiny
  // negative rounding error doesn't read as nearly a full turn.
  auto wrap = [](float deg) {
    deg = std::fmod(deg, 360.0f);
    if (deg < 0) deg += 360.0f;
    if (deg >= 360.0f - 1e-4f) deg = 0;
    return deg;
  };
  return {wrap(glm::degrees(x)), wrap(glm::degrees(y)), wrap(glm::degrees(z))};
}

// ---------------------------------------------------------------- Transform

glm::vec3 Transform::localEulerAngles() const {
  return quatToEuler(localRotation_);
}
void Transform::setLocalEulerAngles(glm::vec3 d) {
  localRotation_ = eulerToQuat(d);
  touch();
}

// Moving a parent stamps that parent alone, so the chain has to be walked to notice it.
std::uint64_t Transform::lastChangeAbove() const {
  std::uint64_t latest = changed_;
  for (const GameObject* a = owner_->parent_; a; a = a->parent_)
    latest = std::max(latest, a->transform_.changed_);
  return latest;
}

Transform* Transform::parent() const {
  return owner_->parent_ ? &owner_->parent_->transform_ : nullptr;
}

glm::mat4 Transform::localToWorld() const {
  // Scale acts first, then rotation, then translation; the parent's matrix goes on the left.
  glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                    glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
  if (auto* p = parent()) return p->localToWorld() * local;
  return local;
}

glm::vec3 Transform::position() const {
  if (auto* p = parent()) return p->transformPoint(localPosition_);
  return localPosition_;
}

void Transform::setPosition(glm::vec3 world) {
  if (auto* p = parent())
    localPosition_ = p->inverseTransformPoint(world);
  else
    localPosition_ = world;
  touch();
}

glm::quat Transform::rotation() const {
  if (auto* p = parent()) return p->rotation() * localRotation_;
  return localRotation_;
}

void Transform::setRotation(glm::quat world) {
  world = glm::normalize(world);
  // World rotation is parent times local, so the parent's inverse goes on the left. Normalizing
  // stops rounding errors from building up.
  if (auto* p = parent())
    localRotation_ = glm::normalize(glm::inverse(p->rotation()) * world);
  else
    localRotation_ = world;
  touch();
}

glm::vec3 Transform::eulerAngles() const {
  return quatToEuler(rotation());
}
void Transform::setEulerAngles(glm::vec3 d) {
  setRotation(eulerToQuat(d));
}

// Multiplies scales axis by axis and ignores rotation, so it is approximate when a rotated child
// sits under an unevenly scaled parent.
glm::vec3 Transform::lossyScale() const {
  if (auto* p = parent()) return p->lossyScale() * localScale_;
  return localScale_;
}

glm::vec3 Transform::transformPoint(glm::vec3 local) const {
  return glm::vec3(localToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::inverseTransformPoint(glm::vec3 world) const {
  return glm::vec3(worldToLocal() * glm::vec4(world, 1.0f));
}

void Transform::rotate(glm::vec3 eulerDegrees) {
  setLocalRotation(localRotation_ * eulerToQuat(eulerDegrees));
}

void Transform::lookAt(glm::vec3 target, glm::vec3 up) {
  glm::vec3 f = target - position();
  // A target at the object's own position gives no direction, so the rotation stays as it is.
  if (glm::dot(f, f) < 1e-12f) return;
  f = glm::normalize(f);
  glm::vec3 r = glm::cross(up, f);
  // An up vector parallel to the view direction gives a zero cross product. Looking straight up
  // with up (0,1,0), this fallback gives r = (-1,0,0), and u becomes (0,0,1). The x axis steps in
  // when the view runs along z as well.
  if (glm::dot(r, r) < 1e-12f) r = glm::cross(glm::vec3(0, 0, 1), f);
  if (glm::dot(r, r) < 1e-12f) r = glm::vec3(1, 0, 0);
  r = glm::normalize(r);
  glm::vec3 u = glm::cross(f, r);
  setRotation(glm::quat_cast(glm::mat3(r, u, f)));
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
  GameObject& self = *owner_;
  GameObject* np = newParent ? newParent->owner_ : nullptr;
  if (np == self.parent_) return;
  for (GameObject* a = np; a; a = a->parent_)
    if (a == &self) return;  // would make a cycle
  // World values must be read before the relinking, as they depend on parent_.
  glm::vec3 wp = position();
  glm::quat wr = rotation();
  glm::vec3 ws = lossyScale();

  // Erasing from the old list may drop the last owning reference, so this one keeps the object
  // alive until it is in the new list.
  auto keep = self.shared_from_this();
  auto& from = self.parent_ ? self.parent_->children_ : self.engine_->roots_;
  std::erase_if(from, [&](auto& c) { return c.get() == &self; });
  self.parent_ = np;
  if (np)
    np->children_.push_back(keep);
  else
    self.engine_->roots_.push_back(keep);

  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
    glm::vec3 ps = np ? np->transform_.lossyScale() : glm::vec3(1.0f);
    // Divides by the parent's size and puts its sign back: world scale 2 under a parent scale of
    // -4 gives -0.5. The floor of 1e-6 avoids dividing by zero.
    localScale_ = ws / glm::max(glm::abs(ps), glm::vec3(1e-6f)) * glm::sign(ps);
  }
  touch();
  // Whether the object is active in the hierarchy depends on its parents, so a move can change it.
  self.engine_->activationChanged(self);
}

std::size_t Transform::childCount() const {
  return owner_->children_.size();
}
Transform& Transform::child(std::size_t i) const {
  return owner_->children_.at(i)->transform_;
}

// Follows one name per step and takes the first live child that matches, without backtracking:
// with two children "a", "a/b" looks under the first alone. An empty path returns this transform.
Transform* Transform::find(std::string_view path) const {
  const GameObject* at = owner_;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (auto& c : at->children_)
      if (!c->destroyed_ && c->name_ == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(&at->transform_);
}

// ---------------------------------------------------------------- Component

Transform& Component::transform() const {
  return owner_->transform();
}
Engine& Component::engine() const {
  return owner_->engine();
}

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Before attachment there is no owner to notify, so just the flag is set.
  if (owner_) owner_->engine().componentEnabledChanged(*this);
}

SequenceHandle Component::startSequence(Sequence sequence) {
  return engine().startSequence(*this, std::move(sequence));
}

void Component::stopAllSequences() {
  engine().stopSequences(*this);
}

// ---------------------------------------------------------------- GameObject

namespace {
std::uint64_t nextSerial() {
  static std::atomic<std::uint64_t> next{1};
  // Relaxed order is enough, because the counter has to give unique numbers and doesn't publish
  // other data.
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

GameObject::GameObject(Engine& engine, std::string name)
    : engine_(&engine), name_(std::move(name)), serial_(nextSerial()) {}

GameObject::~GameObject() = default;

void GameObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  engine_->activationChanged(*this);
}

void GameObject::attach(std::shared_ptr<Component> c) {
  // Both links must be set before the engine hears of the component: gameObject() dereferences
  // owner_, and handle() locks self_.
  c->owner_ = this;
  c->self_ = c;
  Component& ref = *c;
  components_.push_back(std::move(c));
  engine_->componentAttached(ref);
}

// ---------------------------------------------------------------- cloning

void CloneMap::add(const GameObject* from, std::shared_ptr<GameObject> to) {
  objects_.emplace_back(from, std::move(to));
}
void CloneMap::add(const Component* from, std::shared_ptr<Component> to) {
  components_.emplace_back(from, std::move(to));
}
std::shared_ptr<GameObject> CloneMap::object(const GameObject* from) const {
  for (auto& [k, v] : objects_)
    if (k == from) return v;
  return nullptr;
}
// Null means the component wasn't cloned; Handle::fix() then leaves the handle on its original
// target, so references out of the subtree survive.
std::shared_ptr<Component> CloneMap::component(const Component* from) const {
  for (auto& [k, v] : components_)
    if (k == from) return v;
  return nullptr;
}

namespace detail {
namespace {
// A handle with its type erased: fix knows the real Handle type behind the pointer.
struct Enrolled {
  void* handle;
  void (*fix)(void*, const CloneMap&);
};
// Set just while a component's copy function runs, and per thread, so handles copied elsewhere
// don't enrol.
thread_local std::vector<Enrolled>* enrolment = nullptr;
}  // namespace

bool cloneInProgress() {
  return enrolment != nullptr;
}
void enrolHandleForRemap(void* handle, void (*fix)(void*, const CloneMap&)) {
  // Valid only while cloneInProgress() is true, as the list pointer is null otherwise.
  enrolment->push_back({handle, fix});
}

}  // namespace detail

namespace {
// Copies objects without components, parents before children, and records each pair for the
// component pass that follows.
GameObject& copyStructure(Engine& engine, const GameObject& from, GameObject* parent, CloneMap& map,
                          std::vector<std::pair<const GameObject*, GameObject*>>& pairs) {
  GameObject& to = engine.createObject(from.name(), parent);
  to.setTag(from.tag());
  to.setLayer(from.layer());
  to.setActive(from.activeSelf());
  to.transform().setLocalPosition(from.transform().localPosition());
  to.transform().setLocalRotation(from.transform().localRotation());
  to.transform().setLocalScale(from.transform().localScale());
  map.add(&from, to.shared_from_this());
  pairs.emplace_back(&from, &to);
  for (auto& c : from.children())
    if (!c->isDestroyed()) copyStructure(engine, *c, &to, map, pairs);
  return to;
}
}  // namespace

GameObject& Engine::instantiate(const GameObject& original, GameObject* parent) {
  BuildGuard guard(*this);
  CloneMap map;
  std::vector<std::pair<const GameObject*, GameObject*>> pairs;
  GameObject& root = copyStructure(*this, original, parent, map, pairs);

  std::vector<detail::Enrolled> handles;
  for (auto& [from, to] : pairs) {
    for (auto& c : from->components()) {
      if (c->destroyed_) continue;
      if (!c->cloner_) {
        // The clone goes on without this component.
        Log::error("Cannot clone a component of " + from->name() + ": it is not copyable");
        continue;
      }
      // Handles copied by the copy constructor enrol for remapping.
      detail::enrolment = &handles;
      std::shared_ptr<Component> copy;
      try {
        copy = c->cloner_(*c);
      } catch (...) {
        // The list is a local of this call, so the pointer must not outlive it when the exception
        // leaves.
        detail::enrolment = nullptr;
        throw;
      }
      detail::enrolment = nullptr;
      // Component's copy constructor doesn't carry the copy function over; without this line a
      // clone couldn't itself be cloned.
      copy->cloner_ = c->cloner_;
      map.add(c.get(), copy);
      to->attach(std::move(copy));
    }
  }
  // Runs after all copies are in the map, so a handle to a component cloned later than its holder
  // is redirected too.
  for (auto& h : handles) h.fix(h.handle, map);
  return root;
}

}  // namespace engine
