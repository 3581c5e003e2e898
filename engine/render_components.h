#pragma once
// What the renderer draws: data-only components that scene code fills in. The
// renderer (engine/render/) reads them each frame; headless runs ignore them.

#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"

namespace engine {

// Shared between renderers, so changing a material's texture (the store does)
// changes every object that uses it.
struct Material {
  glm::vec4 color{1.0f};
  std::string texture;  // name of a registered texture; empty = plain colour
  bool transparent = false;
  bool unlit = false;
  glm::vec2 tiling{1.0f};
};

// Built-in meshes by name: "box", "sphere", "capsule", "cylinder", "plane",
// "cone", "quad", plus any the renderer registers.
class MeshRenderer : public Component {
 public:
  std::string mesh = "box";
  std::shared_ptr<Material> material = std::make_shared<Material>();
  bool castShadows = true;
  bool receiveShadows = true;
};

// A polyline through points, drawn as a camera-facing ribbon.
class LineRenderer : public Component {
 public:
  int positionCount() const { return int(positions_.size()); }
  void setPositionCount(int n) { positions_.resize(n < 0 ? 0 : std::size_t(n)); }
  void setPosition(int i, glm::vec3 p) {
    if (i >= 0 && i < positionCount()) positions_[std::size_t(i)] = p;
  }
  glm::vec3 position(int i) const { return positions_.at(std::size_t(i)); }
  void setPositions(const std::vector<glm::vec3>& ps) { positions_ = ps; }
  const std::vector<glm::vec3>& positions() const { return positions_; }

  bool useWorldSpace = true;
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  glm::vec4 startColor{1.0f};
  glm::vec4 endColor{1.0f};
  std::string texture;

 private:
  std::vector<glm::vec3> positions_;
};

// Leaves a fading ribbon behind a moving object.
class TrailRenderer : public Component {
 public:
  float time = 0.5f;  // seconds a point lives
  float startWidth = 0.3f;
  float endWidth = 0.0f;
  glm::vec4 startColor{1.0f};
  glm::vec4 endColor{1.0f, 1.0f, 1.0f, 0.0f};
  bool emitting = true;
  void clear() { clearRequested = true; }
  bool clearRequested = false;
  float minVertexDistance = 0.05f;  // metres moved before a new point is laid

  // The points laid so far (xyz and the time each was laid); kept by the renderer.
  std::vector<glm::vec4> points;
};

class Light : public Component {
 public:
  enum class Type { Directional };
  Type type = Type::Directional;  // shines along the object's +z
  glm::vec3 color{1.0f, 0.96f, 0.9f};
  float intensity = 1.0f;
  glm::vec3 ambient{0.35f, 0.38f, 0.45f};
  bool shadows = true;
  float shadowStrength = 0.75f;  // 1 = shadowed areas get only ambient light
};

// The scene's sky and fog. Without one, cameras clear to their clear colour.
class Sky : public Component {
 public:
  glm::vec3 topColor{0.22f, 0.45f, 0.82f};
  glm::vec3 horizonColor{0.72f, 0.84f, 0.95f};
  glm::vec3 groundColor{0.45f, 0.5f, 0.55f};  // below the horizon
  bool fog = false;
  glm::vec3 fogColor{0.72f, 0.84f, 0.95f};
  float fogStart = 30.0f;  // metres from the camera, linear fog
  float fogEnd = 150.0f;
};

}  // namespace engine
