/*
 * Helpers for a drag-and-release launch that keep no state of their own: the caller owns the
 * handles, the slot vector and the finger point. The group that findParts looks up goes into
 * prepareRow, which fills the slots through findMarkers. During a drag, grab and showRow work on
 * the ball and the group, and letGo ends it. A marker can be hidden in two independent ways:
 * prepareRow deactivates the object, while cutAfter and restoreUpTo switch its mesh renderer.
 */
#include "game/LaunchMarkers.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/render_components.h"

namespace launch {

namespace {
// Compared with a squared length, so the limit is a speed of about 0.092.
constexpr float kRestSpeedSquared = 0.0085f;
constexpr float kRayLength = 100.0f;

// The prefix must bring its own opening bracket: "Dot (" with 3 gives "Dot (3)".
std::string markerName(std::string_view prefix, std::size_t i) {
  return std::string(prefix) + std::to_string(i) + ")";
}
}  // namespace

void findParts(engine::GameObject& self, std::string_view groupName,
               engine::Handle<engine::GameObject>& touchArea,
               engine::Handle<engine::GameObject>& group, engine::Handle<engine::GameObject>& ball,
               engine::Handle<engine::Rigidbody>& body) {
  // A name that finds nothing leaves its handle as the caller set it.
  if (auto* o = self.engine().find("Ball Click Area")) touchArea = o->handle();
  if (auto* o = self.engine().find(groupName)) group = o->handle();
  ball = self.handle();
  if (!body)
    if (auto* rb = self.getComponent<engine::Rigidbody>()) body = rb->handle<engine::Rigidbody>();
}

void prepareRow(engine::GameObject* group, std::string_view prefix, Markers& slots, int size,
                const std::string& mesh, int count) {
  if (slots.size() < std::size_t(size)) slots.resize(std::size_t(size));
  findMarkers(group, prefix, slots, mesh);
  // Clamping keeps a negative count from becoming a huge index. With count 3 and size 5, slots 3
  // and 4 are deactivated.
  for (int i = std::max(count, 0); i < size; ++i)
    if (auto* m = slots[std::size_t(i)].get()) m->setActive(false);
  if (group) group->setActive(false);
}

void findMarkers(engine::GameObject* group, std::string_view prefix, Markers& slots,
                 const std::string& mesh) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::string name = markerName(prefix, i);
    engine::GameObject* found = nullptr;
    if (group)
      if (auto* t = group->transform().find(name)) found = &t->gameObject();
    if (!found && engine::Engine::exists()) found = engine::Engine::current().find(name);
    // Overwrites the old handle even when nothing was found, so a second call leaves no stale
    // marker behind.
    slots[i] = found ? found->handle() : engine::Handle<engine::GameObject>();
    if (found && !mesh.empty())
      if (auto* r = found->getComponent<engine::MeshRenderer>()) r->mesh = mesh;
  }
}

void setMesh(Markers& slots, int count, const std::string& mesh) {
  for (int i = 0; i < count && i < int(slots.size()); ++i)
    if (auto* m = slots[std::size_t(i)].get())
      if (auto* r = m->getComponent<engine::MeshRenderer>()) r->mesh = mesh;
}

int indexOf(const engine::GameObject& marker, std::string_view prefix, int count) {
  for (int i = 0; i < count; ++i)
    if (marker.name() == markerName(prefix, std::size_t(i))) return i;
  return -1;
}

bool rendererShown(const engine::Handle<engine::GameObject>& marker) {
  auto* m = marker.get();
  auto* r = m ? m->getComponent<engine::MeshRenderer>() : nullptr;
  // A missing marker or renderer counts as shown, so a gap in the row does not block restoreUpTo.
  return !r || r->enabled();
}

void showRenderer(const engine::Handle<engine::GameObject>& marker, bool on) {
  if (auto* m = marker.get())
    if (auto* r = m->getComponent<engine::MeshRenderer>()) r->setEnabled(on);
}

// With i = 2 and count 6 this hides 3, 4 and 5; marker 2 itself stays as it is.
void cutAfter(Markers& slots, int i, int count) {
  for (int j = i + 1; j < count && j < int(slots.size()); ++j)
    showRenderer(slots[std::size_t(j)], false);
}

void restoreUpTo(Markers& slots, int i) {
  if (i < 0 || i >= int(slots.size())) return;
  // A hidden marker nearer the start means another cut still holds. After a cut at 2, a call with
  // 5 stops at hidden marker 4, while a call with 3 shows 3 again. Marker 0 is neither checked nor
  // switched.
  for (int j = i - 1; j >= 1; --j)
    if (!rendererShown(slots[std::size_t(j)])) return;
  if (rendererShown(slots[std::size_t(i)])) return;
  for (int j = i; j >= 1; --j) showRenderer(slots[std::size_t(j)], true);
}

engine::GameObject* pointedObject(engine::Engine& e) {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return nullptr;
  engine::Ray ray = cam->screenPointToRay(e.input().pointerPosition());
  engine::RaycastHit hit;
  // Touch areas are triggers (as in the levels): the ray has to see them.
  if (!engine::Physics::get(e).raycast(ray.origin, ray.direction, kRayLength, hit, /*hitTriggers=*/true))
    return nullptr;
  return hit.gameObject;
}

bool settle(engine::Rigidbody& body) {
  glm::vec3 v = body.velocity();
  if (glm::dot(v, v) > kRestSpeedSquared) return false;
  body.setVelocity(glm::vec3(0.0f));
  return true;
}

void grab(engine::Engine& e, glm::vec3& fingerPos, engine::Rigidbody* body, bool holdBody) {
  if (auto* cam = engine::Camera::main())
    fingerPos = cam->screenToWorldPoint({e.input().pointerPosition(), 0.0f});
  fingerPos.y = 0;
  if (holdBody && body) {
    // Cleared before the body turns kinematic, since a kinematic body would ignore it.
    body->setVelocity(glm::vec3(0.0f));
    body->setIsKinematic(true);
  }
}

void showRow(engine::GameObject* group, engine::Rigidbody* body, bool longEnough) {
  if (group) group->setActive(longEnough);
  // Undoes the hold that grab may have put on the body; a long enough drag leaves the body alone.
  if (!longEnough && body) body->setIsKinematic(false);
}

void letGo(engine::GameObject& group, engine::Rigidbody* body, glm::vec3 velocity) {
  group.setActive(false);
  if (!body) return;
  // Dynamic first: a kinematic body would ignore the velocity and any pushes after it.
  body->setIsKinematic(false);
  body->setVelocity(velocity);
}

}  // namespace launch
