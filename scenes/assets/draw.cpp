/*
 * Generators paint into a Canvas of premultiplied floats; toImage divides the alpha back out,
 * rounds to bytes and hands the result to bleedColour, which recolours transparent texels near
 * covered ones. The sampling functions read finished images back, treating texel centres as lying
 * at half coordinates. The polygon, star and text distances feed Canvas::fill, which turns them
 * into edge coverage. Text shapes and measuring share one font, loaded under a lock and kept only
 * while somebody holds it.
 */
#include "scenes/assets/draw.h"

#include <stb_image_write.h>
#include <stb_perlin.h>
#include <stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>

namespace assets {

// Rows are passed as tightly packed, width * 4 bytes apart, so rgba must hold width * height * 4
// bytes. An empty image is refused before the encoder sees it.
bool writePng(const Image& image, const std::string& path) {
  if (image.width <= 0 || image.height <= 0) return false;
  return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4) != 0;
}

namespace draw {

// The clear colour comes in with straight alpha and is multiplied here. The size is widened before
// multiplying, so a large canvas does not overflow int.
Canvas::Canvas(int w, int h, Color clear) : w_(w), h_(h), px_(std::size_t(w) * h * 4) {
  for (std::size_t i = 0; i < px_.size(); i += 4) {
    px_[i] = clear.r * clear.a;
    px_[i + 1] = clear.g * clear.a;
    px_[i + 2] = clear.b * clear.a;
    px_[i + 3] = clear.a;
  }
}

Color Canvas::at(int x, int y) const {
  const float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
  // Nearly zero alpha would make the division below blow up, so such a pixel reads as transparent
  // black and its colour is lost.
  if (p[3] <= 1e-6f) return {0, 0, 0, 0};
  return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

// Replaces the pixel, where blend would composite over it. Only alpha is clamped: a colour above 1
// stays in the canvas until toImage clips it. Coordinates are not checked.
void Canvas::set(int x, int y, Color c) {
  float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
  float a = clamp01(c.a);
  p[0] = c.r * a;
  p[1] = c.g * a;
  p[2] = c.b * a;
  p[3] = a;
}

void Canvas::paste(const Canvas& src, int ox, int oy, float opacity) {
  for (int y = 0; y < src.h_; ++y) {
    int ty = y + oy;
    if (ty < 0 || ty >= h_) continue;
    for (int x = 0; x < src.w_; ++x) {
      int tx = x + ox;
      if (tx < 0 || tx >= w_) continue;
      const float* s = &src.px_[(static_cast<std::size_t>(y) * src.w_ + x) * 4];
      float* d = &px_[(static_cast<std::size_t>(ty) * w_ + tx) * 4];
      // Since the source is premultiplied, scaling all four channels by opacity fades it evenly. A
      // source alpha of 0.5 at opacity 0.5 covers 0.25, so 0.75 of the destination remains.
      float k = 1 - s[3] * opacity;
      for (int i = 0; i < 4; ++i) d[i] = s[i] * opacity + d[i] * k;
    }
  }
}

Image Canvas::toImage() const {
  Image img{w_, h_, std::vector<std::uint8_t>(px_.size())};
  // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
  auto q = [](float v) { return std::uint8_t(clamp01(v) * 255.f + 0.5f); };
  for (std::size_t i = 0; i < px_.size(); i += 4) {
    float a = px_[i + 3];
    float inv = a > 1e-6f ? 1.f / a : 0.f;
    img.rgba[i] = q(px_[i] * inv);
    img.rgba[i + 1] = q(px_[i + 1] * inv);
    img.rgba[i + 2] = q(px_[i + 2] * inv);
    img.rgba[i + 3] = q(a);
  }
  // The loop leaves fully transparent texels black, so the bleed has to come after it. It changes
  // colour only, not alpha.
  bleedColour(img);
  return img;
}

void bleedColour(Image& img, int passes) {
  const int w = img.width, h = img.height;
  std::vector<std::uint8_t> known(std::size_t(w) * h);
  bool any = false, all = true;
  for (std::size_t i = 0; i < known.size(); ++i) {
    known[i] = img.rgba[i * 4 + 3] > 0;
    any = any || known[i];
    all = all && known[i];
  }
  // Nothing to copy from, or nothing to fill. An image with no texels also leaves here, as `any`
  // stays false.
  if (!any || all) return;
  // Grow the colour of covered texels outward a ring at a time. Only the ring
  // is visited: most of a cut-out is far from any edge.
  std::vector<std::uint8_t> queued(known.size(), 0);
  std::vector<std::size_t> ring, next;
  // Adds the four direct neighbours of texel i that have no colour yet. The queued flag lets a
  // texel into a ring only once, even when several covered texels touch it.
  auto enqueueAround = [&](std::size_t i, std::vector<std::size_t>& to) {
    int x = int(i % std::size_t(w)), y = int(i / std::size_t(w));
    for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
      int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
      std::size_t j = std::size_t(ny) * w + nx;
      if (known[j] || queued[j]) continue;
      queued[j] = 1;
      to.push_back(j);
    }
  };
  for (std::size_t i = 0; i < known.size(); ++i)
    if (known[i]) enqueueAround(i, ring);
  for (int pass = 0; pass < passes && !ring.empty(); ++pass) {
    for (std::size_t i : ring) {
      int x = int(i % std::size_t(w)), y = int(i / std::size_t(w));
      int sum[3] = {0, 0, 0}, n = 0;
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        std::size_t j = std::size_t(ny) * w + nx;
        if (!known[j]) continue;
        for (int c = 0; c < 3; ++c) sum[c] += img.rgba[j * 4 + c];
        ++n;
      }
      // n is at least 1, because a texel enters the ring only beside a known one. The average
      // truncates: 200 and 101 give 301 / 2 = 150.
      for (int c = 0; c < 3; ++c) img.rgba[i * 4 + c] = std::uint8_t(sum[c] / n);
    }
    // Marked only after the whole ring is coloured. Marking inside the loop would let texels of
    // one ring feed each other and make the result depend on scan order.
    for (std::size_t i : ring) known[i] = 1;
    next.clear();
    for (std::size_t i : ring) enqueueAround(i, next);
    ring.swap(next);
  }
}

Color sample(const Image& img, vec2 p) {
  float fx = std::clamp(p.x - 0.5f, 0.f, float(img.width - 1));
  float fy = std::clamp(p.y - 0.5f, 0.f, float(img.height - 1));
  // Stopping at the last texel but one keeps x0 + 1 in range. With width 4 and p.x = 4, fx is 3,
  // x0 is 2 and tx is 1, which reads texel 3 alone. The image must be at least 2 × 2.
  int x0 = std::min(int(fx), img.width - 2), y0 = std::min(int(fy), img.height - 2);
  float tx = fx - x0, ty = fy - y0;
  float out[4];
  for (int i = 0; i < 4; ++i) {
    auto c = [&](int x, int y) { return img.pixel(x, y)[i] / 255.f; };
    float top = c(x0, y0) + (c(x0 + 1, y0) - c(x0, y0)) * tx;
    float bot = c(x0, y0 + 1) + (c(x0 + 1, y0 + 1) - c(x0, y0 + 1)) * tx;
    out[i] = top + (bot - top) * ty;
  }
  return {out[0], out[1], out[2], out[3]};
}

Color sampleWrapped(const Image& img, vec2 p) {
  float fx = p.x - 0.5f, fy = p.y - 0.5f;
  // Floor, not a cast, keeps tx and ty in [0, 1) for negative coordinates too.
  float flx = std::floor(fx), fly = std::floor(fy);
  float tx = fx - flx, ty = fy - fly;
  // C++ remainders keep the sign of v, hence the second step: for v = -1 and n = 256, -1 + 256 =
  // 255.
  auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
  int x0 = wrap(int(flx), img.width), y0 = wrap(int(fly), img.height);
  int x1 = (x0 + 1) % img.width, y1 = (y0 + 1) % img.height;
  float out[4];
  for (int i = 0; i < 4; ++i) {
    float top = img.pixel(x0, y0)[i] + (img.pixel(x1, y0)[i] - img.pixel(x0, y0)[i]) * tx;
    float bot = img.pixel(x0, y1)[i] + (img.pixel(x1, y1)[i] - img.pixel(x0, y1)[i]) * tx;
    out[i] = (top + (bot - top) * ty) / 255.f;
  }
  return {out[0], out[1], out[2], out[3]};
}

// Takes the nearest point on each edge and compares squared distances, leaving one square root for
// the end. The vertices may run either way round, but neighbours, including last and first, must
// differ, since the edge length divides.
float sdPolygon(vec2 p, std::span<const vec2> v) {
  float d = glm::dot(p - v[0], p - v[0]);
  float s = 1;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    vec2 e = v[j] - v[i], w = p - v[i];
    vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.f, 1.f);
    d = std::min(d, glm::dot(b, b));
    // Counts edges crossed on one side of p; an odd count makes the sign negative, meaning inside.
    // The >= and < pair counts a vertex shared by two edges once.
    bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

float sdStar(vec2 p, vec2 c, float outer, float inner, int points) {
  // Fold p into one wedge of the star (it is symmetric), then take the distance
  // to the single edge from an outer point to the next inner point.
  vec2 q = p - c;
  float sector = kPi / points;
  float a = std::atan2(q.x, -q.y);  // 0 at the top, clockwise
  // Adding 3 * sector makes the angle positive before the second fmod. For five points the sector
  // is 36°: 100° becomes 28, then 136, then 64, and 64 - 36 = 28° from the nearest tip.
  a = std::abs(std::fmod(std::fmod(a, 2 * sector) + 3 * sector, 2 * sector) - sector);
  float len = glm::length(q);
  vec2 f{len * std::sin(a), len * std::cos(a)};  // folded: x across, y toward the point
  vec2 tip{0, outer}, valley{inner * std::sin(sector), inner * std::cos(sector)};
  vec2 e = valley - tip, w = f - tip;
  vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.f, 1.f);
  float side = e.x * w.y - e.y * w.x;  // > 0 when f lies outside the edge
  return glm::length(b) * (side > 0 ? 1.f : -1.f);
}

float noise(float x, float y, int period, int seed) {
  // The slice at z = 0.5 lies between lattice planes; Perlin noise is zero at whole-number lattice
  // points, so z = 0 would show a regular grid of zeros.
  return stb_perlin_noise3_seed(x, y, 0.5f, period, period, 0, seed);
}

float noise(float x, float y, int periodX, int periodY, int seed) {
  return stb_perlin_noise3_seed(x, y, 0.5f, periodX, periodY, 0, seed);
}

float fbm(float x, float y, int period, int seed, int octaves, float gain) {
  float sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    // Period and coordinates double together, so each octave still meets at the tile's seam.
    // Capping at 256 keeps that, as 256 divides every larger power of two. A period of 0 stays 0.
    sum += amp * noise(x, y, std::min(period, 256), seed + i * 17);
    norm += amp;
    amp *= gain;
    x *= 2;
    y *= 2;
    period *= 2;
  }
  return sum / norm * 1.6f;
}

namespace {

struct FontFile {
  std::vector<unsigned char> bytes;
  // Points into bytes, which must therefore stay allocated and unchanged for as long as info is
  // used.
  stbtt_fontinfo info{};
  bool ok = false;
  FontFile() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                     std::ios::binary | std::ios::ate);
    if (!in) return;
    // The file was opened at its end, so tellg gives its size; a failed tellg (-1) becomes 0 and
    // ends with ok false.
    bytes.resize(std::size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    ok = in && !bytes.empty() && stbtt_InitFont(&info, bytes.data(), 0) != 0;
  }
};

// Text is only drawn while pictures are made, mostly when a scene loads: the
// font is read for that and let go when no picture is being drawn, rather than
// held for the life of the process.
std::shared_ptr<const FontFile> font() {
  static std::mutex mutex;
  static std::weak_ptr<const FontFile> shared;
  std::lock_guard lock(mutex);
  std::shared_ptr<const FontFile> f = shared.lock();
  if (!f) {
    // A failed load is shared in the same way, and is tried again once every holder has let go.
    f = std::make_shared<const FontFile>();
    shared = f;
  }
  return f;
}

}  // namespace

// Lays out the pens, then merges one distance bitmap per glyph into a single field. Each byte is
// taken as one code point, so text should be ASCII. Without a font or text, the sizes stay 0 and
// empty() is true.
TextShape::TextShape(std::string_view text, float pixelHeight, float spread) : spread_(spread) {
  const std::shared_ptr<const FontFile> held = font();
  const FontFile& f = *held;
  if (!f.ok || text.empty()) return;
  // Big text is traced at a lower resolution: the distance field interpolates
  // smoothly, and tracing cost grows with the square of the size.
  scale_ = std::max(1.f, pixelHeight / 48.f);
  // At pixelHeight 96 and spread 16, scale_ is 2, so glyphs are traced 48 pixels high with a
  // spread of 8.
  const float px = pixelHeight / scale_, sp = spread / scale_;
  float s = stbtt_ScaleForPixelHeight(&f.info, px);
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
  int pad = int(std::ceil(sp));
  float advance = 0;
  std::vector<float> pens;
  for (std::size_t i = 0; i < text.size(); ++i) {
    pens.push_back(advance);
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&f.info, text[i], &adv, &lsb);
    advance += adv * s;
    if (i + 1 < text.size())
      advance += stbtt_GetCodepointKernAdvance(&f.info, text[i], text[i + 1]) * s;
  }
  gw_ = int(std::ceil(advance)) + 2 * pad;
  gh_ = int(std::ceil((ascent - descent) * s)) + 2 * pad;
  w_ = int(std::ceil(gw_ * scale_));
  h_ = int(std::ceil(gh_ * scale_));
  // Cells no glyph bitmap reaches keep sp, the largest distance the trace records.
  d_.assign(std::size_t(gw_) * gh_, sp);
  float baseline = pad + ascent * s;
  const unsigned char onEdge = 128;
  // Maps the byte range to ±sp around the edge value. With sp = 8 a step is 1/15.875 pixel: byte
  // 255 means 8 inside, byte 1 means 8 outside.
  const float distScale = 127.f / sp;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int gw, gh, xo, yo;
    unsigned char* g =
        stbtt_GetCodepointSDF(&f.info, s, text[i], pad, onEdge, distScale, &gw, &gh, &xo, &yo);
    // A glyph with no outline, such as a space, has no bitmap; its advance is already in the pens.
    if (!g) continue;
    int ox = int(std::lround(pad + pens[i])) + xo, oy = int(std::lround(baseline)) + yo;
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        int tx = ox + x, ty = oy + y;
        if (tx < 0 || ty < 0 || tx >= gw_ || ty >= gh_) continue;
        float d = -(float(g[y * gw + x]) - onEdge) / distScale;
        float& cell = d_[std::size_t(ty) * gw_ + tx];
        // Padded bitmaps of neighbouring letters overlap, and the smaller distance is their union.
        cell = std::min(cell, d);
      }
    stbtt_FreeSDF(g, nullptr);
  }
}

// Adds up the same advances and kerning as the constructor, but without the spread padding, so
// width() comes out larger. Gives 0 when the font is missing.
float TextShape::measure(std::string_view text, float pixelHeight) {
  const std::shared_ptr<const FontFile> held = font();
  const FontFile& f = *held;
  if (!f.ok) return 0;
  float s = stbtt_ScaleForPixelHeight(&f.info, pixelHeight), advance = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&f.info, text[i], &adv, &lsb);
    advance += adv * s;
    if (i + 1 < text.size())
      advance += stbtt_GetCodepointKernAdvance(&f.info, text[i], text[i + 1]) * s;
  }
  return advance;
}

float TextShape::distance(vec2 p, vec2 origin) const {
  if (empty()) return 1e9f;
  vec2 q = (p - origin) / scale_ - vec2(0.5f);
  float fx = std::clamp(q.x, 0.f, float(gw_ - 1)), fy = std::clamp(q.y, 0.f, float(gh_ - 1));
  int x0 = std::min(int(fx), gw_ - 2), y0 = std::min(int(fy), gh_ - 2);
  float tx = fx - x0, ty = fy - y0;
  auto c = [&](int x, int y) { return d_[std::size_t(y) * gw_ + x]; };
  float top = c(x0, y0) + (c(x0 + 1, y0) - c(x0, y0)) * tx;
  float bot = c(x0, y0 + 1) + (c(x0 + 1, y0 + 1) - c(x0, y0 + 1)) * tx;
  // Beyond the field the edge value is extended by the distance to the field, so it keeps growing.
  // With scale_ 2, a point 10 output pixels to the left adds 5 here and 10 after scaling.
  float outside = glm::length(q - vec2(fx, fy));
  return (top + (bot - top) * ty + outside) * scale_;
}

}  // namespace draw
}  // namespace assets
