#pragma once
// Generated meshes as plain vertex and index arrays (no GL), so they can be
// built and checked without a window. Triangles wind so that the cross product
// of their edges points out of the surface.

#include <cstdint>
#include <glm/glm.hpp>
#include <string_view>
#include <vector>

namespace engine {

struct Vertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec2 uv;
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};
  void computeBounds();
};

// Unit primitives: box 1 m cube; sphere 1 m across; capsule and cylinder 2 m
// tall, 1 m across; plane 10 × 10 m facing +y; quad 1 × 1 m facing −z; cone
// 1 m tall, 1 m across the base, base at y = −0.5. All centred on the origin.
MeshData makeBoxMesh();
MeshData makeSphereMesh(int slices = 18, int stacks = 10);
MeshData makeCapsuleMesh(int slices = 16, int stacks = 4);
MeshData makeCylinderMesh(int slices = 20);
// A plane of 10 m a side in cells, a row after another. The renderer draws a
// ground's cells beyond the shadows or short of the fog without them; finer
// cells would leave out more but cost the rasteriser more than they save
// (40 a side: a sixth more work per frame, not less).
inline constexpr int kPlaneCells = 10;
MeshData makePlaneMesh(int cells = kPlaneCells);
MeshData makeQuadMesh();
MeshData makeConeMesh(int slices = 20);

// The built-in mesh by name; empty data for an unknown name.
MeshData makeBuiltinMesh(std::string_view name);

}  // namespace engine
