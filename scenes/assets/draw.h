#pragma once
// Internal drawing kit for the generators: a float canvas, shapes given as signed
// distance functions (negative inside, in pixels) so every edge gets analytic
// antialiasing, a seeded random source and tileable noise.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "scenes/assets/image.h"

namespace assets::draw {

using glm::vec2;

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};

constexpr Color hex(std::uint32_t rgb, float a = 1.f) {
  return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, a};
}
inline Color mix(Color x, Color y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}
inline Color scale(Color c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a};
}
inline Color withAlpha(Color c, float a) {
  return {c.r, c.g, c.b, a};
}
inline Color lighten(Color c, float t) {
  return mix(c, Color{1, 1, 1, c.a}, t);
}
inline Color darken(Color c, float t) {
  return mix(c, Color{0, 0, 0, c.a}, t);
}

inline float clamp01(float v) {
  return std::clamp(v, 0.f, 1.f);
}
inline float smoothstep(float e0, float e1, float x) {
  float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
inline float fract(float v) {
  return v - std::floor(v);
}
inline constexpr float kPi = 3.14159265358979f;

// Pixel-space rectangle [x0, x1) × [y0, y1) used to bound the work of a fill.
struct Box {
  float x0, y0, x1, y1;
};
inline Box around(vec2 c, float r) {
  return {c.x - r, c.y - r, c.x + r, c.y + r};
}
inline Box around(vec2 a, vec2 b, float r) {
  return {std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
          std::max(a.y, b.y) + r};
}

// Premultiplied float RGBA canvas.
class Canvas {
 public:
  Canvas(int w, int h, Color clear = {0, 0, 0, 0});
  int width() const { return w_; }
  int height() const { return h_; }
  Box all() const { return {0, 0, float(w_), float(h_)}; }

  // Composites straight-alpha colour c over pixel (x, y) with the given coverage.
  void blend(int x, int y, Color c, float coverage) {
    float a = c.a * coverage;
    if (a <= 0) return;
    float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    float k = 1 - a;
    p[0] = c.r * a + p[0] * k;
    p[1] = c.g * a + p[1] * k;
    p[2] = c.b * a + p[2] * k;
    p[3] = a + p[3] * k;
  }
  Color at(int x, int y) const;  // straight alpha

  // Fills the shape `sdf` (distance in pixels) with `paint` (Color or a
  // function of the pixel centre). `soft` widens the edge for shadows and glows.
  template <class Sdf, class Paint>
  void fill(Box box, Sdf&& sdf, Paint&& paint, float soft = 0.f) {
    int x0 = std::max(0, int(std::floor(box.x0))), x1 = std::min(w_, int(std::ceil(box.x1)) + 1);
    int y0 = std::max(0, int(std::floor(box.y0))), y1 = std::min(h_, int(std::ceil(box.y1)) + 1);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        vec2 p{x + 0.5f, y + 0.5f};
        float d = sdf(p);
        float cov = soft > 0 ? 1 - smoothstep(-soft, soft, d) : clamp01(0.5f - d);
        if (cov <= 0) continue;
        if constexpr (std::is_invocable_v<Paint, vec2>)
          blend(x, y, paint(p), cov);
        else
          blend(x, y, paint, cov);
      }
  }
  // Runs `shade(p, current)` for every pixel of the box and stores its straight-alpha result.
  template <class Shade>
  void shade(Box box, Shade&& f) {
    int x0 = std::max(0, int(box.x0)), x1 = std::min(w_, int(std::ceil(box.x1)));
    int y0 = std::max(0, int(box.y0)), y1 = std::min(h_, int(std::ceil(box.y1)));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, f(vec2{x + 0.5f, y + 0.5f}, at(x, y)));
  }
  void set(int x, int y, Color c);
  // Draws another canvas over this one with its top-left corner at (ox, oy).
  void paste(const Canvas& src, int ox, int oy, float opacity = 1.f);
  // Multiplies the alpha of every pixel by mask(p) (0..1).
  template <class Mask>
  void maskAlpha(Mask&& mask) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        float m = clamp01(mask(vec2{x + 0.5f, y + 0.5f}));
        float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        for (int i = 0; i < 4; ++i) p[i] *= m;
      }
  }
  Image toImage() const;

 private:
  int w_, h_;
  std::vector<float> px_;
};

// Signed distances, negative inside.
inline float sdCircle(vec2 p, vec2 c, float r) {
  return glm::length(p - c) - r;
}
inline float sdBox(vec2 p, vec2 c, vec2 half, float radius = 0) {
  vec2 q = glm::abs(p - c) - half + vec2(radius);
  return glm::length(glm::max(q, vec2(0))) + std::min(std::max(q.x, q.y), 0.f) - radius;
}
inline float sdSegment(vec2 p, vec2 a, vec2 b, float r) {
  vec2 pa = p - a, ba = b - a;
  float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-9f), 0.f, 1.f);
  return glm::length(pa - ba * h) - r;
}
inline float sdRing(vec2 p, vec2 c, float r, float halfWidth) {
  return std::abs(glm::length(p - c) - r) - halfWidth;
}
float sdPolygon(vec2 p, std::span<const vec2> v);
// Close approximation to the distance to an axis-aligned ellipse.
inline float sdEllipse(vec2 p, vec2 c, vec2 r) {
  vec2 q = p - c;
  float k0 = glm::length(q / r), k1 = glm::length(q / (r * r));
  return k1 > 0 ? k0 * (k0 - 1) / k1 : -std::min(r.x, r.y);
}
// Five-pointed (or n-pointed) star, point up.
float sdStar(vec2 p, vec2 c, float outer, float inner, int points = 5);
inline float opUnion(float a, float b) {
  return std::min(a, b);
}
inline float opCut(float a, float b) {
  return std::max(a, -b);
}
inline float opSmoothUnion(float a, float b, float k) {
  float h = clamp01(0.5f + 0.5f * (b - a) / k);
  return b + (a - b) * h - k * h * (1 - h);
}

// Deterministic random source (SplitMix64); the standard distributions are
// implementation-defined, so everything derives from raw 64-bit draws.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float uniform() { return float(next() >> 40) / float(1 << 24); }  // [0, 1)
  float uniform(float a, float b) { return a + (b - a) * uniform(); }
  int below(int n) { return int(next() % std::uint64_t(n)); }

 private:
  std::uint64_t s_;
};

// Gives fully transparent texels the colour of the nearest covered ones (up to
// `passes` texels away), so filtering and mipmaps do not pull dark fringes in
// from the black that would otherwise sit behind the transparency.
void bleedColour(Image& img, int passes = 8);

// Bilinear read of an image at pixel coordinates (edges clamp).
Color sample(const Image& img, vec2 p);
// The same for a tile: coordinates wrap around.
Color sampleWrapped(const Image& img, vec2 p);

// Perlin noise in [-1, 1] that repeats every `period` units, which must be a
// power of two ≤ 256 (the noise cannot wrap at other periods); 0: no repeat.
float noise(float x, float y, int period, int seed);
// The same with separate repeats along x and y, for stretched grain.
float noise(float x, float y, int periodX, int periodY, int seed);
// Sum of octaves, roughly in [-1, 1]; each octave doubles the period.
float fbm(float x, float y, int period, int seed, int octaves, float gain = 0.5f);

// A smooth function sampled every `step` pixels and interpolated in between:
// noise that varies slowly does not need evaluating at every pixel. The grid
// reaches one step past the far edges, so a periodic function stays seamless.
class Field {
 public:
  template <class F>
  Field(int w, int h, int step, F&& f) : step_(step), gw_(w / step + 2), gh_(h / step + 2) {
    v_.resize(std::size_t(gw_) * gh_);
    for (int y = 0; y < gh_; ++y)
      for (int x = 0; x < gw_; ++x) v_[std::size_t(y) * gw_ + x] = f(vec2(x * step, y * step));
  }
  float operator()(vec2 p) const {
    float fx = std::clamp(p.x / step_, 0.f, gw_ - 1.001f),
          fy = std::clamp(p.y / step_, 0.f, gh_ - 1.001f);
    int x0 = int(fx), y0 = int(fy);
    float tx = fx - x0, ty = fy - y0;
    const float* r0 = &v_[std::size_t(y0) * gw_ + x0];
    const float* r1 = r0 + gw_;
    float top = r0[0] + (r0[1] - r0[0]) * tx, bot = r1[0] + (r1[1] - r1[0]) * tx;
    return top + (bot - top) * ty;
  }

 private:
  int step_, gw_, gh_;
  std::vector<float> v_;
};

// Text drawn from DejaVu Sans Bold as a distance field, so it can be filled,
// outlined and shadowed like any other shape. Empty when the font is missing.
class TextShape {
 public:
  TextShape(std::string_view text, float pixelHeight, float spread = 16.f);
  // Width the text would take, without tracing it.
  static float measure(std::string_view text, float pixelHeight);
  bool empty() const { return w_ == 0; }
  float width() const { return float(w_); }
  float height() const { return float(h_); }
  // Distance to the glyph outlines at p, with the text's top-left at `origin`.
  float distance(vec2 p, vec2 origin) const;

 private:
  int w_ = 0, h_ = 0;    // in output pixels
  int gw_ = 0, gh_ = 0;  // of the traced field
  float spread_, scale_ = 1;
  std::vector<float> d_;
};

// Store items drawn into a bigger picture: the stick fills a size × size square
// turned by `angle` about `origin` (its top-left corner); the puck is seen from
// the front and above, in the square at `origin`.
void drawStick(Canvas& c, vec2 origin, float size, float angle, int skin);
void drawPuck(Canvas& c, vec2 origin, float size, int skin);

}  // namespace assets::draw
