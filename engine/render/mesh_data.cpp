/*
 * Generates the built-in shapes as vertices and triangle indices. Flat faces go through a quad
 * helper, round sides through stacked rings and their ends through discs; the plane is laid out
 * directly as a grid. The helpers append to the mesh they are given and offset their indices by
 * the vertices already there, so they can be combined. A maker finishes by computing the bounds,
 * which the renderer uses for culling and for choosing detail.
 */
#include "engine/render/mesh_data.h"

#include <cmath>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;

void addQuad(MeshData& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 n,
             glm::vec2 uvScale = {1, 1}) {
  // a-b-c-d go round the quad; the winding is fixed up to face n.
  auto base = std::uint32_t(m.vertices.size());
  m.vertices.push_back({a, n, glm::vec2(0, 0) * uvScale});
  m.vertices.push_back({b, n, glm::vec2(1, 0) * uvScale});
  m.vertices.push_back({c, n, glm::vec2(1, 1) * uvScale});
  m.vertices.push_back({d, n, glm::vec2(0, 1) * uvScale});
  // The corners may go round either way: when their cross product points against n, the second and
  // third index of both triangles are swapped.
  bool outward = glm::dot(glm::cross(b - a, c - a), n) > 0;
  if (outward)
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  else
    m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// Rings of vertices around y: ring i at height y[i] with radius r[i] and the
// given normals; consecutive rings are joined.
struct Ring {
  float y, radius;
  float normalY, normalXZ;  // normal = (cos*normalXZ, normalY, sin*normalXZ)
  float v;
};

void addRings(MeshData& m, const std::vector<Ring>& rings, int slices) {
  auto base = std::uint32_t(m.vertices.size());
  for (const Ring& r : rings)
    for (int s = 0; s <= slices; ++s) {
      // The loop runs to slices inclusive: the last vertex lies on the first but has u = 1, so the
      // texture closes at the seam instead of running backwards.
      float a = 2 * kPi * float(s) / float(slices);
      float c = std::cos(a), sn = std::sin(a);
      m.vertices.push_back({{c * r.radius, r.y, sn * r.radius},
                            glm::normalize(glm::vec3(c * r.normalXZ, r.normalY, sn * r.normalXZ)),
                            {float(s) / float(slices), r.v}});
    }
  auto row = std::uint32_t(slices + 1);
  // Written as i + 1 < size so that an empty ring list gives no rows; size() - 1 would wrap round.
  for (std::uint32_t i = 0; i + 1 < rings.size(); ++i)
    for (std::uint32_t s = 0; s < std::uint32_t(slices); ++s) {
      std::uint32_t a = base + i * row + s, b = a + 1, c = a + row, d = c + 1;
      // Rings go upwards and slices anticlockwise seen from above (+y).
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
}

void addDisc(MeshData& m, float y, float radius, bool up, int slices) {
  // The rim gets its own vertices even where it meets a side, because its normals point straight
  // up or down and the edge must stay sharp.
  auto centre = std::uint32_t(m.vertices.size());
  glm::vec3 n(0, up ? 1 : -1, 0);
  m.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
  for (int s = 0; s <= slices; ++s) {
    float a = 2 * kPi * float(s) / float(slices);
    float c = std::cos(a), sn = std::sin(a);
    m.vertices.push_back({{c * radius, y, sn * radius}, n, {0.5f + 0.5f * c, 0.5f + 0.5f * sn}});
  }
  for (std::uint32_t s = 0; s < std::uint32_t(slices); ++s) {
    std::uint32_t a = centre + 1 + s, b = a + 1;
    if (up)
      m.indices.insert(m.indices.end(), {centre, b, a});
    else
      m.indices.insert(m.indices.end(), {centre, a, b});
  }
}

}  // namespace

void MeshData::computeBounds() {
  // An empty mesh keeps the bounds it had, zero by default.
  if (vertices.empty()) return;
  boundsMin = boundsMax = vertices[0].position;
  for (const Vertex& v : vertices) {
    boundsMin = glm::min(boundsMin, v.position);
    boundsMax = glm::max(boundsMax, v.position);
  }
}

MeshData makeBoxMesh() {
  MeshData m;
  const float h = 0.5f;
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      glm::vec3 n(0), u(0), v(0);
      // For axis 0 and sign 1 the normal is +x with u along y and v along z. The opposite face
      // uses the same u and v, and addQuad turns its winding.
      n[axis] = float(sign);
      u[(axis + 1) % 3] = 1;
      v[(axis + 2) % 3] = 1;
      glm::vec3 c = n * h;
      addQuad(m, c - u * h - v * h, c + u * h - v * h, c + u * h + v * h, c - u * h + v * h, n);
    }
  m.computeBounds();
  return m;
}

MeshData makeSphereMesh(int slices, int stacks) {
  MeshData m;
  std::vector<Ring> rings;
  for (int i = 0; i <= stacks; ++i) {
    // phi climbs from -90 to +90 degrees, so the first and last ring shrink to the poles.
    float phi = -kPi / 2 + kPi * float(i) / float(stacks);
    float c = std::cos(phi), s = std::sin(phi);
    rings.push_back({0.5f * s, 0.5f * c, s, c, float(i) / float(stacks)});
  }
  addRings(m, rings, slices);
  m.computeBounds();
  return m;
}

MeshData makeCapsuleMesh(int slices, int stacks) {
  MeshData m;
  std::vector<Ring> rings;
  const float r = 0.5f, half = 0.5f;  // hemispheres' centres at ±0.5, total height 2
  for (int i = 0; i <= stacks; ++i) {
    float phi = -kPi / 2 + (kPi / 2) * float(i) / float(stacks);
    rings.push_back({-half + r * std::sin(phi), r * std::cos(phi), std::sin(phi), std::cos(phi), 0});
  }
  // Both loops include their equator, which leaves rings at y = -0.5 and y = 0.5; joining those
  // two makes the straight middle part.
  for (int i = 0; i <= stacks; ++i) {
    float phi = (kPi / 2) * float(i) / float(stacks);
    rings.push_back({half + r * std::sin(phi), r * std::cos(phi), std::sin(phi), std::cos(phi), 0});
  }
  // v follows the height, 0 at y = -1 and 1 at y = 1, so the texture runs evenly over caps and
  // middle.
  for (Ring& ring : rings) ring.v = (ring.y + 1.0f) / 2.0f;
  addRings(m, rings, slices);
  m.computeBounds();
  return m;
}

MeshData makeCylinderMesh(int slices) {
  MeshData m;
  addRings(m, {{-1, 0.5f, 0, 1, 0}, {1, 0.5f, 0, 1, 1}}, slices);
  addDisc(m, 1, 0.5f, true, slices);
  addDisc(m, -1, 0.5f, false, slices);
  m.computeBounds();
  return m;
}

MeshData makeConeMesh(int slices) {
  MeshData m;
  // The side's normal leans up by the slope: radius 0.5 over height 1.
  float ny = 0.5f, nxz = 1.0f;
  // The tip is a ring of radius 0: its vertices share one place but keep their own normals, so the
  // shading runs smoothly round the side.
  std::vector<Ring> rings = {{-0.5f, 0.5f, ny, nxz, 0}, {0.5f, 0.0f, ny, nxz, 1}};
  addRings(m, rings, slices);
  addDisc(m, -0.5f, 0.5f, false, slices);
  m.computeBounds();
  return m;
}

MeshData makePlaneMesh(int cells) {
  MeshData m;
  const float size = 10.0f, step = size / float(cells);
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x)
      m.vertices.push_back({{-size / 2 + float(x) * step, 0, -size / 2 + float(z) * step},
                            {0, 1, 0},
                            {float(x) / float(cells), float(z) / float(cells)}});
  auto row = std::uint32_t(cells + 1);
  // Cells go along x and then z, six indices each. The renderer's drawCells turns a cell number
  // straight into an index offset, so this order must stay.
  for (std::uint32_t z = 0; z < std::uint32_t(cells); ++z)
    for (std::uint32_t x = 0; x < std::uint32_t(cells); ++x) {
      std::uint32_t a = z * row + x, b = a + 1, c = a + row, d = c + 1;
      // cross(c - a, b - a) = (+z) × (+x) = +y
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  m.computeBounds();
  return m;
}

MeshData makeQuadMesh() {
  MeshData m;
  // The corners run anticlockwise about +z while the normal is -z, so addQuad takes its reversed
  // branch.
  addQuad(m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
  m.computeBounds();
  return m;
}

MeshData makeBuiltinMesh(std::string_view name) {
  if (name == "box" || name == "cube") return makeBoxMesh();
  if (name == "sphere") return makeSphereMesh();
  if (name == "capsule") return makeCapsuleMesh();
  if (name == "cylinder") return makeCylinderMesh();
  if (name == "plane") return makePlaneMesh();
  if (name == "quad") return makeQuadMesh();
  if (name == "cone") return makeConeMesh();
  return {};
}

}  // namespace engine
