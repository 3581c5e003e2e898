#include "game/LaunchMarkers.h"

#include "engine/engine.h"
#include "engine/render_components.h"

namespace launch {

namespace {
std::string markerName(std::string_view prefix, std::size_t i) {
  return std::string(prefix) + std::to_string(i) + ")";
}
}  // namespace

void findMarkers(engine::GameObject* group, std::string_view prefix, Markers& slots,
                 const std::string& mesh) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::string name = markerName(prefix, i);
    engine::GameObject* found = nullptr;
    if (group)
      if (auto* t = group->transform().find(name)) found = &t->gameObject();
    if (!found && engine::Engine::exists()) found = engine::Engine::current().find(name);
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
  return !r || r->enabled();
}

void showRenderer(const engine::Handle<engine::GameObject>& marker, bool on) {
  if (auto* m = marker.get())
    if (auto* r = m->getComponent<engine::MeshRenderer>()) r->setEnabled(on);
}

void cutAfter(Markers& slots, int i, int count) {
  for (int j = i + 1; j < count && j < int(slots.size()); ++j) showRenderer(slots[std::size_t(j)], false);
}

void restoreUpTo(Markers& slots, int i) {
  if (i < 0 || i >= int(slots.size())) return;
  for (int j = i - 1; j >= 1; --j)
    if (!rendererShown(slots[std::size_t(j)])) return;
  if (rendererShown(slots[std::size_t(i)])) return;
  for (int j = i; j >= 1; --j) showRenderer(slots[std::size_t(j)], true);
}

}  // namespace launch
