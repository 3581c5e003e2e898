#include "engine/render/cell_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::CellGrid;

constexpr float kCell = 1.0f / 64.0f;  // one cell of the grid, in map units

// A mark of w x h cells with its lower corner at cell (i, j), a little inside
// the cells so that rounding can't reach the next ones.
void markCells(CellGrid& g, int i, int j, int w, int h) {
  const glm::vec2 lo = glm::vec2(float(i), float(j)) * kCell + 0.1f * kCell,
                  hi = glm::vec2(float(i + w), float(j + h)) * kCell - 0.1f * kCell;
  g.markHull(std::array<glm::vec2, 4>{lo, {hi.x, lo.y}, hi, {lo.x, hi.y}}, 0);
}

bool inside(const glm::vec4& r, glm::vec2 p) {
  return p.x >= r.x && p.x <= r.z && p.y >= r.y && p.y <= r.w;
}

float area(const glm::vec4& r) {
  return (r.z - r.x) * (r.w - r.y);
}

struct Marks {
  const char* name;
  std::vector<glm::ivec4> marks;  // i, j, w, h in cells
  int rects;                      // expected
  float areaCells;                // most the rectangles may cover, in cells
};

// Every mark lies in a returned rectangle; up to twelve apart are kept as they
// are; past that, neighbours join, and marks far apart don't make one
// rectangle round them all.
TEST(CellGrid, MarkedRectsCoverEveryMarkAndNoMoreThanNeeded) {
  std::vector<glm::ivec4> row, grid;
  for (int k = 0; k < 20; ++k) row.push_back({2 + 3 * k, 30, 1, 1});
  for (int k = 0; k < 16; ++k) grid.push_back({4 + 14 * (k % 4), 4 + 14 * (k / 4), 2, 2});
  const Marks cases[] = {
      {"one", {{10, 10, 3, 2}}, 1, 6},
      {"a column's runs join", {{5, 5, 2, 1}, {5, 6, 2, 1}, {5, 7, 2, 1}}, 1, 6},
      {"three apart", {{1, 1, 1, 1}, {20, 40, 2, 2}, {60, 60, 3, 3}}, 3, 14},
      // Twenty in a row: joined in pairs and threes along it, not into a band
      // sixty cells long.
      {"twenty in a row", row, 12, 20 + 2 * 8},
      // Sixteen in a square: joined with their neighbours, not into the square.
      {"sixteen spread out", grid, 12, 16 * 4 + 4 * 16 * 2},
  };
  for (const Marks& c : cases) {
    SCOPED_TRACE(c.name);
    CellGrid g;
    for (const glm::ivec4& m : c.marks) markCells(g, m.x, m.y, m.z, m.w);
    std::array<glm::vec4, 12> out;
    const int n = g.markedRects(glm::vec2(0), glm::vec2(1), out);
    EXPECT_EQ(n, c.rects);
    float covered = 0;
    for (int k = 0; k < n; ++k) covered += area(out[std::size_t(k)]);
    EXPECT_LE(covered, c.areaCells * kCell * kCell + 1e-6f);
    for (const glm::ivec4& m : c.marks)
      for (int i = m.x; i < m.x + m.z; ++i)
        for (int j = m.y; j < m.y + m.w; ++j) {
          const glm::vec2 centre = (glm::vec2(float(i), float(j)) + 0.5f) * kCell;
          bool found = false;
          for (int k = 0; k < n; ++k) found |= inside(out[std::size_t(k)], centre);
          EXPECT_TRUE(found) << "cell " << i << ", " << j << " left out";
        }
  }
}

TEST(CellGrid, MarkedRectsAreClippedToTheAskedRectangle) {
  CellGrid g;
  markCells(g, 10, 10, 20, 20);
  std::array<glm::vec4, 12> out;
  const glm::vec2 lo(15 * kCell, 12 * kCell), hi(18 * kCell, 40 * kCell);
  ASSERT_EQ(g.markedRects(lo, hi, out), 1);
  EXPECT_GE(out[0].x, lo.x);
  EXPECT_GE(out[0].y, lo.y);
  EXPECT_LE(out[0].z, hi.x);
  EXPECT_LE(out[0].w, 30 * kCell);
  EXPECT_EQ(g.markedRects(glm::vec2(40 * kCell), glm::vec2(50 * kCell), out), 0) << "none there";
  EXPECT_EQ(g.markedRects(glm::vec2(1.5f), glm::vec2(2.0f), out), 0) << "outside the map";
  EXPECT_TRUE(g.touches(lo, hi));
  EXPECT_FALSE(g.touches(glm::vec2(40 * kCell), glm::vec2(50 * kCell)));
}

// A box's corners in the map: a long beam lying across the rows marks the
// cells along it, every one it passes over, and not the rectangle round it.
TEST(CellGrid, MarkHullMarksTheStripALongCasterCovers) {
  const glm::vec2 from(0.1f, 0.1f), to(0.9f, 0.85f);
  const glm::vec2 across = glm::normalize(glm::vec2(from.y - to.y, to.x - from.x)) * 0.005f;
  std::array<glm::vec2, 8> corners;
  for (int k = 0; k < 8; ++k)  // the box's two ends, each seen as a short line across it
    corners[std::size_t(k)] = ((k & 1) ? to : from) + ((k & 2) ? across : -across) +
                              glm::vec2(0, (k & 4) ? 0.002f : 0.0f);
  CellGrid g;
  g.markHull(corners, 0.5f * kCell);
  int marked = 0;
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j) {
      const glm::vec2 centre = (glm::vec2(float(i), float(j)) + 0.5f) * kCell;
      marked += g.touches(centre, centre);
    }
  EXPECT_LT(marked, 400) << "a strip a few cells wide, not the rectangle's 2,400";
  for (float t = 0; t <= 1.0f; t += 0.01f) {
    const glm::vec2 p = from + (to - from) * t;
    EXPECT_TRUE(g.touches(p, p)) << "left out at " << t;
  }
  EXPECT_FALSE(g.touches(glm::vec2(0.8f, 0.2f), glm::vec2(0.8f, 0.2f)));

  CellGrid point;  // a box seen end on: every corner in one place
  std::array<glm::vec2, 8> same;
  same.fill(glm::vec2(0.5f));
  point.markHull(same, 0.1f * kCell);
  EXPECT_TRUE(point.touches(glm::vec2(0.5f), glm::vec2(0.5f)));
  EXPECT_FALSE(point.touches(glm::vec2(0.6f), glm::vec2(0.6f)));
}

}  // namespace
