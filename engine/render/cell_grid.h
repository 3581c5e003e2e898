#pragma once
// Where in a shadow map casters have drawn: what lets the renderer leave shadow
// taps out of surfaces no shadow can reach.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <limits>

namespace engine {

// Which parts of a shadow map casters may have drawn into: a 64 x 64 grid over
// its square, in map coordinates 0..1.
class CellGrid {
 public:
  void clear() { rows_.fill(0); }
  // Marks the cells that the convex hull of `points` (map units), widened by
  // `margin`, covers: a long caster lying across the map's rows marks the strip
  // it covers, not the rectangle round it.
  template <std::size_t N>
  void markHull(std::array<glm::vec2, N> points, float margin) {
    std::array<glm::vec2, 2 * N> hull;
    const std::size_t n = convexHull(points, hull);
    glm::vec2 lo = hull[0], hi = hull[0];
    for (std::size_t k = 1; k < n; ++k) {
      lo = glm::min(lo, hull[k]);
      hi = glm::max(hi, hull[k]);
    }
    int i0, i1, j0, j1;
    if (!cells(lo - margin, hi + margin, i0, i1, j0, j1)) return;
    for (int j = j0; j <= j1; ++j) {
      // The hull's reach across the row, from its corners in the row and where
      // its sides cross the row's edges.
      const float y0 = float(j) / float(kCells) - margin,
                  y1 = float(j + 1) / float(kCells) + margin;
      float left = std::numeric_limits<float>::max(), right = -left;
      for (std::size_t k = 0; k < n; ++k) {
        const glm::vec2 p = hull[k], q = hull[(k + 1) % n];
        if (p.y >= y0 && p.y <= y1) {
          left = std::min(left, p.x);
          right = std::max(right, p.x);
        }
        for (float edge : {y0, y1})
          if ((p.y - edge) * (q.y - edge) < 0) {
            const float x = p.x + (q.x - p.x) * (edge - p.y) / (q.y - p.y);
            left = std::min(left, x);
            right = std::max(right, x);
          }
      }
      if (left > right || right + margin < 0 || left - margin > 1) continue;
      rows_[std::size_t(j)] |= span(cellOf(left - margin), cellOf(right + margin));
    }
  }
  bool touches(glm::vec2 lo, glm::vec2 hi) const {
    int i0, i1, j0, j1;
    if (!cells(lo, hi, i0, i1, j0, j1)) return false;
    for (int j = j0; j <= j1; ++j)
      if (rows_[std::size_t(j)] & span(i0, i1)) return true;
    return false;
  }
  // The marked cells inside [lo, hi] as up to N rectangles (x0 y0 x1 y1 in map
  // units), clipped to it: each row's runs, a run joining the rectangle just
  // above it when their columns match. Past N, the two rectangles whose joint
  // bounds add the fewest unmarked cells become one, so that many small casters
  // (coins, players) still leave most of a ground without taps.
  template <std::size_t N>
  int markedRects(glm::vec2 lo, glm::vec2 hi, std::array<glm::vec4, N>& out) const {
    int i0, i1, j0, j1;
    if (!cells(lo, hi, i0, i1, j0, j1)) return 0;
    std::array<glm::ivec4, N + 1> rects;  // one spare for the run just found
    std::size_t n = 0;
    for (int j = j0; j <= j1; ++j) {
      std::uint64_t marked = rows_[std::size_t(j)] & span(i0, i1);
      while (marked) {
        const int a = std::countr_zero(marked);
        const int b = a + std::countr_one(marked >> a);  // just past the run
        marked = b >= 64 ? 0 : marked & (~0ull << b);
        glm::ivec4* above = nullptr;
        for (std::size_t k = 0; k < n; ++k) {
          glm::ivec4& r = rects[k];
          if (r.x == a && r.z == b && r.w == j) above = &r;
        }
        if (above) {
          above->w = j + 1;
          continue;
        }
        rects[n++] = glm::ivec4(a, j, b, j + 1);
        if (n > N) joinCheapestPair(rects, n--);
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      const glm::vec4 r(rects[k]);
      out[k] = glm::vec4(glm::max(glm::vec2(r.x, r.y) / float(kCells), lo),
                         glm::min(glm::vec2(r.z, r.w) / float(kCells), hi));
    }
    return int(n);
  }

 private:
  static constexpr int kCells = 64;
  static int cellOf(float v) { return std::clamp(int(std::floor(v * kCells)), 0, kCells - 1); }
  // False when the rectangle lies wholly outside the map.
  static bool cells(glm::vec2 lo, glm::vec2 hi, int& i0, int& i1, int& j0, int& j1) {
    if (hi.x < 0 || hi.y < 0 || lo.x > 1 || lo.y > 1) return false;
    i0 = cellOf(lo.x), i1 = cellOf(hi.x), j0 = cellOf(lo.y), j1 = cellOf(hi.y);
    return true;
  }
  // The convex hull of the points, anticlockwise, into `hull`; returns its
  // corner count (one or two when the points lie on a point or a line).
  template <std::size_t N>
  static std::size_t convexHull(std::array<glm::vec2, N>& points,
                                std::array<glm::vec2, 2 * N>& hull) {
    std::sort(points.begin(), points.end(),
              [](glm::vec2 a, glm::vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    const auto turn = [](glm::vec2 o, glm::vec2 a, glm::vec2 b) {
      return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::size_t k = 0;
    for (std::size_t i = 0; i < N; ++i) {  // lower side
      while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
      hull[k++] = points[i];
    }
    for (std::size_t i = N - 1, lower = k + 1; i-- > 0;) {  // upper side
      while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
      hull[k++] = points[i];
    }
    return std::max<std::size_t>(k - 1, 1);  // the last is the first again
  }
  // Joins the two of the first n rectangles whose bounds cover the least area
  // besides their own into the first of them; the last takes the other's place.
  template <std::size_t M>
  static void joinCheapestPair(std::array<glm::ivec4, M>& rects, std::size_t n) {
    const auto area = [](const glm::ivec4& r) { return (r.z - r.x) * (r.w - r.y); };
    const auto bounds = [](const glm::ivec4& p, const glm::ivec4& q) {
      return glm::ivec4(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.z, q.z),
                        std::max(p.w, q.w));
    };
    std::size_t best0 = 0, best1 = 1;
    int bestCost = std::numeric_limits<int>::max();
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) {
        const int cost = area(bounds(rects[p], rects[q])) - area(rects[p]) - area(rects[q]);
        if (cost < bestCost) {
          bestCost = cost;
          best0 = p;
          best1 = q;
        }
      }
    rects[best0] = bounds(rects[best0], rects[best1]);
    rects[best1] = rects[n - 1];
  }
  static std::uint64_t span(int i0, int i1) {
    std::uint64_t upTo = i1 >= 63 ? ~0ull : (std::uint64_t(1) << (i1 + 1)) - 1;
    return upTo & ~((std::uint64_t(1) << i0) - 1);
  }
  std::array<std::uint64_t, kCells> rows_{};
};

}  // namespace engine
