#include "engine/camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine.h"

namespace engine {

namespace {
// Depth first like findObjectsOfType, but without building lists: the gameplay
// asks for the main camera in every physics step.
Camera* findMain(const GameObject& g, Camera*& first) {
  if (!g.activeInHierarchy()) return nullptr;
  for (auto& comp : g.components()) {
    auto* c = dynamic_cast<Camera*>(comp.get());
    if (!c || c->isDestroyed() || !c->isActiveAndEnabled()) continue;
    if (g.compareTag("MainCamera")) return c;
    if (!first) first = c;
  }
  for (auto& child : g.children())
    if (Camera* c = findMain(*child, first)) return c;
  return nullptr;
}

// The enabled cameras of every engine on this thread. The gameplay asks for the
// main camera in every physics step; with one camera enabled that is the answer.
thread_local std::vector<Camera*> enabledCameras;
}  // namespace

void Camera::onEnable() { enabledCameras.push_back(this); }
void Camera::onDisable() { std::erase(enabledCameras, this); }

Camera* Camera::main() {
  if (!Engine::exists()) return nullptr;
  Engine& e = Engine::current();
  Camera* only = nullptr;
  int count = 0;
  for (Camera* c : enabledCameras)
    if (&c->engine() == &e) only = c, ++count;
  if (count == 1 && only->isActiveAndEnabled()) return only;
  Camera* first = nullptr;
  for (auto& root : Engine::current().roots())
    if (Camera* c = findMain(*root, first)) return c;
  return first;
}

float Camera::aspect() const {
  const Engine& e = engine();
  return e.screenHeight > 0 ? float(e.screenWidth) / float(e.screenHeight) : 1.0f;
}

glm::mat4 Camera::viewMatrix() const {
  const Transform& t = transform();
  glm::vec3 eye = t.position();
  return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

glm::mat4 Camera::projectionMatrix() const {
  // OpenGL clip space (-1..1 depth), left-handed view space.
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), nearClip, farClip);
}

Ray Camera::screenPointToRay(glm::vec2 screen) const {
  glm::vec3 nearPoint = screenToWorldPoint({screen, nearClip});
  glm::vec3 farPoint = screenToWorldPoint({screen, nearClip + 1.0f});
  return {nearPoint, glm::normalize(farPoint - nearPoint)};
}

glm::vec3 Camera::screenToWorldPoint(glm::vec3 screen) const {
  const Engine& e = engine();
  float ndcX = 2.0f * screen.x / float(e.screenWidth) - 1.0f;
  float ndcY = 2.0f * screen.y / float(e.screenHeight) - 1.0f;
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // A point at view depth z lies on the plane z = depth in camera space.
  glm::vec3 local(ndcX * tanHalf * aspect() * screen.z, ndcY * tanHalf * screen.z, screen.z);
  const Transform& t = transform();
  return t.position() + t.rotation() * local;
}

glm::vec3 Camera::worldToScreenPoint(glm::vec3 world) const {
  const Engine& e = engine();
  const Transform& t = transform();
  glm::vec3 local = glm::inverse(t.rotation()) * (world - t.position());
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  if (std::abs(local.z) < 1e-6f) return {0, 0, local.z};
  float ndcX = local.x / (local.z * tanHalf * aspect());
  float ndcY = local.y / (local.z * tanHalf);
  return {(ndcX + 1.0f) * 0.5f * float(e.screenWidth), (ndcY + 1.0f) * 0.5f * float(e.screenHeight),
          local.z};
}

}  // namespace engine
