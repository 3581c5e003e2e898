// Surface textures: ice, grass, snow, rink boards and the goal net.

#include "scenes/assets/draw.h"

namespace assets {

using namespace draw;

namespace {

// Draws `f` nine times, shifted by whole tiles, so shapes crossing an edge wrap.
template <class F>
void wrapped(int size, F&& f) {
  // The nine offsets cover one tile to each side, so a shape overhanging the right edge is
  // repeated one tile to the left and its cut-off part shows there. `f` has to add the offset to
  // every point it uses, and random values must be picked before the call or the nine copies would
  // differ.
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) f(vec2(ox * size, oy * size));
}

// A slightly curved scratch as a short polyline of capsules.
void scratch(Canvas& c, vec2 a, float angle, float length, float bend, float width, Color col) {
  const int n = 4;
  vec2 prev = a;
  for (int i = 1; i <= n; ++i) {
    float t = float(i) / n;
    // The heading turns a little more with each segment, reaching `angle + bend` on the last one,
    // so the bend is spread along the whole scratch.
    float ang = angle + bend * t;
    vec2 next = prev + (length / n) * vec2(std::cos(ang), std::sin(ang));
    // For t = 0.25, 0.5, 0.75 and 1 this gives 0.7, 1, 0.7 and 0.4 of `width`, so the tail ends
    // finer than the start.
    float w = width * (1 - 0.6f * std::abs(2 * t - 1));  // thinner at the ends
    c.fill(
        around(prev, next, w + 2), [&](vec2 p) { return sdSegment(p, prev, next, w); }, col);
    prev = next;
  }
}

void iceBase(Canvas& c, std::uint32_t seed, int period) {
  const Color deep = hex(0xC9E2F2), light = hex(0xEEF7FD);
  // With `period` 64 this is 1 / width, so the coordinates below span exactly 4 and 32 noise cells
  // across the canvas, matching the periods passed to `fbm`. Another value would break that match
  // and the horizontal wrap. Both axes use the same factor, which keeps the pattern unstretched on
  // a canvas that is not square.
  float inv = float(period) / c.width() / 64.f;
  Field cloud(c.width(), c.height(), 4, [&](vec2 p) {
    return fbm(p.x * inv * 4, p.y * inv * 4, 4, int(seed), 4) * 0.5f + 0.5f;
  });
  Field frost(c.width(), c.height(), 2, [&](vec2 p) {
    return fbm(p.x * inv * 32, p.y * inv * 32, 32, int(seed) + 5, 2) * 0.5f + 0.5f;
  });
  c.shade(c.all(), [&](vec2 p, Color) {
    Color col = mix(deep, light, smoothstep(0.15f, 0.85f, cloud(p)));
    return mix(col, hex(0xFFFFFF), 0.35f * smoothstep(0.55f, 0.9f, frost(p)));
  });
}

// The scratches advance the caller's generator. With `wrap` the canvas must be square, because
// `wrapped` shifts by the width on both axes.
void iceScratches(Canvas& c, Rng& rng, int count, bool wrap) {
  for (int i = 0; i < count; ++i) {
    vec2 a{rng.uniform(0, c.width()), rng.uniform(0, c.height())};
    // Skates run mostly along the rink, so scratches favour one direction.
    float angle = (rng.uniform() < 0.7f ? kPi / 2 : 0) + rng.uniform(-0.6f, 0.6f);
    // Lengths are in pixels and do not scale with the canvas, so a larger image gets more
    // scratches rather than longer ones.
    float len = rng.uniform(12, 70), bend = rng.uniform(-0.5f, 0.5f);
    float w = rng.uniform(0.35f, 0.9f);
    Color col = rng.uniform() < 0.75f ? withAlpha(hex(0xFFFFFF), rng.uniform(0.35f, 0.8f))
                                      : withAlpha(hex(0x8FB3CC), rng.uniform(0.15f, 0.35f));
    if (wrap)
      wrapped(c.width(), [&](vec2 o) { scratch(c, a + o, angle, len, bend, w, col); });
    else
      scratch(c, a, angle, len, bend, w, col);
  }
}

}  // namespace

Image makeIce(std::uint32_t seed, int size) {
  Canvas c(size, size);
  iceBase(c, seed, 64);
  Rng rng(seed);
  // One scratch per 400 pixels: a 256 x 256 tile gets 163.
  iceScratches(c, rng, size * size / 400, true);
  return c.toImage();
}

Image makeRinkIce(std::uint32_t seed, int width, int height) {
  Canvas c(width, height);
  iceBase(c, seed, 64);
  // Markings are sized in 512ths of the width but placed by fractions of the height. At a width of
  // 1024, `u` is 2 and a faceoff ring of 60 * u has a radius of 120 pixels.
  const float w = float(width), h = float(height), u = w / 512.f;
  const Color red = hex(0xD8343B, 0.55f), blue = hex(0x2B62C9, 0.5f);
  // `half` is half the thickness, so the centre line with 6 * u comes out 12 * u thick.
  auto hline = [&](float y, float half, Color col) {
    c.fill(
        {0, y - half - 2, w, y + half + 2}, [&](vec2 p) { return std::abs(p.y - y) - half; }, col);
  };
  // Goal creases first so the lines sit on top of them.
  for (float gy : {h * 0.06f, h * 0.94f}) {
    // `dir` points from the goal line toward centre ice: 1 for the upper goal, -1 for the lower.
    float dir = gy < h / 2 ? 1.f : -1.f;
    c.fill(
        around(vec2(w / 2, gy), 60 * u),
        [&](vec2 p) {
          // Taking the larger of two distances intersects the shapes, here the circle and the
          // half-plane on the rink side of the goal line, which leaves a half disc.
          return std::max(sdCircle(p, {w / 2, gy}, 52 * u), -(p.y - gy) * dir);
        },
        hex(0x7FB6F0, 0.35f));
  }
  hline(h / 2, 6 * u, red);
  hline(h * 0.33f, 7 * u, blue);
  hline(h * 0.67f, 7 * u, blue);
  hline(h * 0.06f, 2 * u, red);
  hline(h * 0.94f, 2 * u, red);
  auto ring = [&](vec2 ctr, float r, Color col) {
    c.fill(
        around(ctr, r + 4), [&](vec2 p) { return sdRing(p, ctr, r, 2.f * u); }, col);
  };
  ring({w / 2, h / 2}, 72 * u, blue);
  c.fill(
      around(vec2(w / 2, h / 2), 10 * u),
      [&](vec2 p) {
        return sdCircle(p, {w / 2, h / 2}, 7 * u);
      },
      blue);
  for (float fy : {h * 0.17f, h * 0.83f})
    for (float fx : {w * 0.27f, w * 0.73f}) {
      ring({fx, fy}, 60 * u, red);
      c.fill(
          around(vec2(fx, fy), 10 * u),
          [&](vec2 p) {
            return sdCircle(p, {fx, fy}, 7 * u);
          },
          red);
    }
  Rng rng(seed);
  // Scratches go on last so that they cut across the painted lines too. They are not wrapped,
  // since this image is a whole rink and not a tile.
  iceScratches(c, rng, width * height / 500, false);
  return c.toImage();
}

Image makeGrass(std::uint32_t seed, int size) {
  Canvas c(size, size);
  const Color light = hex(0x5DBB46), dark = hex(0x479F36);
  const float s = float(size);
  Field patches(size, size, 4,
                [&](vec2 p) { return fbm(p.x / s * 4, p.y / s * 4, 4, int(seed) + 3, 3); });
  c.shade(c.all(), [&](vec2 p, Color) {
    float u = p.x / s, v = p.y / s;
    // Two mowing stripes per tile with slightly wavy edges.
    float edge = 0.012f * noise(u * 8, 0.3f, 8, int(seed));
    // One full sine period per tile gives a light upper half and a dark lower half. It starts and
    // ends at the same phase, so the stripes also meet when tiles are stacked.
    float band = std::sin((v + edge) * 2 * kPi);
    Color col = mix(dark, light, smoothstep(-0.08f, 0.08f, band));
    float patch = patches(p);
    col = scale(col, 1 + 0.07f * patch);
    // The noise has 128 cells across but only 32 down, so its grains are four times taller than
    // wide and read as upright blades. Each axis passes its own period to keep the tile seamless.
    float blades = noise(u * 128, v * 32, 128, 32, int(seed) + 9);
    return scale(col, 1 + 0.1f * blades);
  });
  Rng rng(seed + 1);
  for (int i = 0; i < size * size / 60; ++i) {
    vec2 a{rng.uniform(0, s), rng.uniform(0, s)};
    // y grows downward, so -pi/2 points up; each blade leans at most 0.5 radians to either side.
    float ang = -kPi / 2 + rng.uniform(-0.5f, 0.5f), len = rng.uniform(2, 5);
    vec2 b = a + len * vec2(std::cos(ang), std::sin(ang));
    Color col = rng.uniform() < 0.5f ? hex(0x8FDB6A, 0.5f) : hex(0x2F7A25, 0.35f);
    wrapped(size, [&](vec2 o) {
      c.fill(
          around(a + o, b + o, 2), [&](vec2 p) { return sdSegment(p, a + o, b + o, 0.45f); }, col);
    });
  }
  return c.toImage();
}

Image makeSnow(std::uint32_t seed, int size) {
  Canvas c(size, size);
  const float s = float(size);
  Field drifts(size, size, 4, [&](vec2 p) {
    return fbm(p.x / s * 4, p.y / s * 4, 4, int(seed), 4) * 0.5f + 0.5f;
  });
  c.shade(c.all(), [&](vec2 p, Color) {
    float u = p.x / s, v = p.y / s;
    float drift = drifts(p);
    // The 64 cells per axis equal the period, so the grain wraps along with the drifts.
    float grain = noise(u * 64, v * 64, 64, int(seed) + 7);
    Color col = mix(hex(0xD3E2F1), hex(0xFAFCFF), smoothstep(0.2f, 0.75f, drift));
    return scale(col, 1 + 0.025f * grain);
  });
  Rng rng(seed + 2);
  for (int i = 0; i < size * size / 90; ++i) {
    vec2 a{rng.uniform(0, s), rng.uniform(0, s)};
    float r = rng.uniform(0.4f, 1.1f);
    Color col = rng.uniform() < 0.7f ? hex(0xFFFFFF, rng.uniform(0.6f, 1.f))
                                     : hex(0xA9C4E0, rng.uniform(0.25f, 0.5f));
    wrapped(size, [&](vec2 o) {
      c.fill(
          around(a + o, r + 2), [&](vec2 p) { return sdCircle(p, a + o, r); }, col);
    });
  }
  return c.toImage();
}

namespace {

// `back` fills the panel, `front` colours the lettering and `accent` the logo. The text is not
// owned, so it must outlive the drawing; string literals do.
struct Ad {
  const char* text;
  Color back, front, accent;
};

void drawAd(Canvas& c, const Ad& ad, float x0, float x1, float y0, float y1, int logo) {
  vec2 ctr{(x0 + x1) / 2, (y0 + y1) / 2}, half{(x1 - x0) / 2, (y1 - y0) / 2};
  c.fill(
      {x0, y0, x1, y1}, [&](vec2 p) { return sdBox(p, ctr, half, 6); },
      [&](vec2 p) { return mix(lighten(ad.back, 0.15f), ad.back, (p.y - y0) / (y1 - y0)); });
  float lh = half.y * 0.8f;  // logo size
  vec2 lc{x0 + lh + 8, ctr.y};
  // The remainder lets any non-negative index pick one of three logos, so the fourth ad gets the
  // star again.
  switch (logo % 3) {
    case 0:
      c.fill(
          around(lc, lh), [&](vec2 p) { return sdStar(p, lc, lh * 0.8f, lh * 0.35f); }, ad.accent);
      break;
    case 1:
      c.fill(
          around(lc, lh), [&](vec2 p) { return sdRing(p, lc, lh * 0.55f, lh * 0.16f); }, ad.accent);
      break;
    default:
      c.fill(
          around(lc, lh),
          [&](vec2 p) {
            return opUnion(sdCircle(p, lc + vec2(0, lh * 0.25f), lh * 0.4f),
                           sdBox(p, lc - vec2(0, lh * 0.2f), {lh * 0.1f, lh * 0.5f}));
          },
          ad.accent);
  }
  // The text gets what remains between the logo and a 14 pixel right margin. On 1024 x 128 boards
  // the first panel runs from 25.6 to 230.4, `left` is 79.52 and `avail` is 136.88.
  float left = lc.x + lh * 1.05f, avail = x1 - left - 14;
  float th = (y1 - y0) * 0.56f;
  float natural = TextShape::measure(ad.text, th);
  // Text that is too wide is shrunk in height by the same ratio, keeping its proportions: a
  // natural width twice `avail` halves `th`. Short text is not enlarged.
  if (natural > avail) th *= avail / natural;
  TextShape text(ad.text, th, 6);
  vec2 org{left + (avail - text.width()) / 2, ctr.y - text.height() / 2 + 1};
  c.fill(
      {x0, y0, x1, y1}, [&](vec2 p) { return text.distance(p, org); }, ad.front);
}

}  // namespace

Image makeBoards(std::uint32_t seed, int width, int height) {
  Canvas c(width, height);
  // Vertical measures are given for a height of 128 and scaled by `k`.
  const float w = float(width), h = float(height), k = h / 128.f;
  const float capEnd = 14 * k, kickStart = 100 * k;
  c.shade(c.all(), [&](vec2 p, Color) {
    float v = p.y;
    if (v < capEnd) {  // rounded top rail
      float t = v / capEnd;
      return mix(hex(0x2C4A7A), hex(0x16294A), t);
    }
    if (v >= kickStart) return mix(hex(0xF2C231), hex(0xD9A514), (v - kickStart) / (h - kickStart));
    // Only x has to wrap, as boards repeat sideways: 32 cells span the width, equal to the period.
    float grain = noise(p.x / w * 32, p.y / 32, 32, int(seed));
    return scale(hex(0xF7F9FB), 1 - 0.02f * grain - 0.04f * (v - capEnd) / (kickStart - capEnd));
  });
  // Highlight on the rail, shade under it, and a thin stripe above the kick plate.
  c.fill(
      {0, 0, w, capEnd}, [&](vec2 p) { return std::abs(p.y - 3.5f * k) - 1.2f * k; },
      hex(0xFFFFFF, 0.35f));
  c.fill(
      {0, capEnd, w, capEnd + 8 * k}, [&](vec2 p) { return p.y - capEnd - 3 * k; },
      hex(0x000000, 0.15f), 3 * k);
  c.fill(
      {0, kickStart - 9 * k, w, kickStart},
      [&](vec2 p) { return std::abs(p.y - (kickStart - 5 * k)) - 2 * k; }, hex(0xD8343B));
  const Ad ads[] = {
      {"RINKSHOT", hex(0x1F4FA8), hex(0xFFFFFF), hex(0xF2C231)},
      {"ICE COLA", hex(0xD8343B), hex(0xFFFFFF), hex(0xFFFFFF)},
      {"PUCK PRO", hex(0x1B1F2A), hex(0xF2C231), hex(0x41C7F2)},
      {"GLACIO", hex(0x2FA84F), hex(0xFFFFFF), hex(0xFFF4B0)},
  };
  // Must not exceed the number of entries in `ads`, which the loop indexes directly.
  const int n = 4;
  float slot = w / n;
  for (int i = 0; i < n; ++i) {
    // A tenth of the slot stays free on each side, so no panel touches the image's side edges and
    // the ads need no wrapped copies.
    float x0 = i * slot + slot * 0.1f, x1 = (i + 1) * slot - slot * 0.1f;
    drawAd(c, ads[i], x0, x1, capEnd + 14 * k, kickStart - 16 * k, i);
  }
  // Puck marks near the bottom.
  Rng rng(seed);
  // Drawn after the ads so marks can scuff their lower edges. Each mark is repeated one width to
  // the left and right, which closes the horizontal seam.
  for (int i = 0; i < width / 12; ++i) {
    vec2 a{rng.uniform(0, w), rng.uniform(kickStart - 30 * k, h - 4 * k)};
    vec2 b = a + vec2(rng.uniform(3, 14) * k, rng.uniform(-1.5f, 1.5f) * k);
    float r = rng.uniform(0.6f, 1.8f) * k;
    Color col = hex(0x20242C, rng.uniform(0.08f, 0.3f));
    for (float o : {-w, 0.f, w})
      c.fill(
          around(a + vec2(o, 0), b + vec2(o, 0), r + 3),
          [&](vec2 p) { return sdSegment(p, a + vec2(o, 0), b + vec2(o, 0), r); }, col, 1.f);
  }
  return c.toImage();
}

Image makeNet(int size) {
  Canvas c(size, size);
  const float cell = size / 8.f;  // diamonds per tile edge
  c.fill(
      c.all(),
      [&](vec2 p) {
        // Cords lie where x + y or x - y is a multiple of `cell`. Moving by a whole tile changes
        // either sum by eight cells, so the net repeats in both directions.
        float a = p.x + p.y, b = p.x - p.y;
        // Dividing by the square root of 2 turns the difference in x + y into a perpendicular
        // distance in pixels, so 0.9 below is half the cord's thickness.
        float da = std::abs(a - cell * std::round(a / cell)) / std::sqrt(2.f);
        float db = std::abs(b - cell * std::round(b / cell)) / std::sqrt(2.f);
        return std::min(da, db) - 0.9f;
      },
      [&](vec2 p) {
        float a = p.x + p.y, b = p.x - p.y;
        float da = std::abs(a - cell * std::round(a / cell));
        float db = std::abs(b - cell * std::round(b / cell));
        // The shade is darkest at a crossing, where both differences are 0, and lightens to an
        // even mix halfway between crossings.
        return mix(hex(0xFFFFFF), hex(0xC9D3DE), clamp01(1 - std::hypot(da, db) / cell));
      });
  // Knots where the cords cross.
  for (int j = 0; j <= 8; ++j)
    for (int i = 0; i <= 8; ++i) {
      // Crossings fall on the grid corners and also on the cell centres: at (0.5, 0.5) cells, x +
      // y is one cell and x - y is 0.
      for (vec2 k : {vec2(i * cell, j * cell), vec2((i + 0.5f) * cell, (j + 0.5f) * cell)})
        c.fill(
            around(k, 3), [&](vec2 p) { return sdCircle(p, k, 1.6f); }, hex(0xF4F6F8));
    }
  return c.toImage();
}

Image makeSea(std::uint32_t seed, int size) {
  Canvas c(size, size);
  const float s = float(size);
  const Field swell(size, size, 2,
                    [&](vec2 p) { return fbm(p.x / s * 4, p.y / s * 4, 4, int(seed), 4); });
  const Field ripples(size, size, 1, [&](vec2 p) {
    // Ridged noise: bright crests where the noise crosses zero.
    return 1 - std::abs(noise(p.x / s * 8, p.y / s * 8, 8, int(seed) + 3));
  });
  c.shade(c.all(), [&](vec2 p, Color) {
    Color col = mix(hex(0x1F7FC4), hex(0x2FB2D8), smoothstep(-0.5f, 0.6f, swell(p)));
    // Crests begin where the noise is within 0.1 of zero and reach full strength within 0.01,
    // which leaves thin bright lines.
    float crest = smoothstep(0.9f, 0.99f, ripples(p));
    return mix(col, hex(0xBDF2FF), 0.3f * crest);
  });
  Rng rng(seed + 4);
  for (int i = 0; i < size * size / 1200; ++i) {  // glints
    vec2 a{rng.uniform(0, s), rng.uniform(0, s)};
    float len = rng.uniform(3, 8);
    wrapped(size, [&](vec2 o) {
      vec2 p0 = a + o, p1 = a + o + vec2(len, 0);
      c.fill(
          around(p0, p1, 3), [&](vec2 p) { return sdSegment(p, p0, p1, 0.8f); },
          hex(0xFFFFFF, 0.6f));
    });
  }
  return c.toImage();
}

Image makeSky(int width, int height) {
  Canvas c(width, height);
  const float w = float(width), h = float(height);
  // Four cells across match the period, so the clouds wrap sideways. The seed is fixed, so the
  // picture depends only on the size.
  const Field clouds(width, height, 2,
                     [&](vec2 p) { return fbm(p.x / w * 4, p.y / h * 2, 4, 9, 5); });
  c.shade(c.all(), [&](vec2 p, Color) {
    // `t` also biases the clouds: cover begins at a noise value of 0.15 at the top but already at
    // -0.1 at the bottom.
    float t = p.y / h;
    Color col = mix(hex(0x3C8BE0), hex(0xBFE6FF), smoothstep(0.f, 1.f, t));
    // Clouds thin out toward the top, where the sky is deepest.
    float cover = smoothstep(0.15f, 0.55f, clouds(p) + 0.25f * t);
    // Compares the cloud density 6 pixels further down with the density here. Equal values give
    // 0.3 of the grey tint, a rise of 0.175 gives all of it, and a drop of 0.075 leaves pure
    // white.
    Color cloud =
        mix(hex(0xFFFFFF), hex(0xD7E6F5), clamp01((clouds(p + vec2(0, 6)) - clouds(p)) * 4 + 0.3f));
    return mix(col, cloud, cover * 0.9f);
  });
  return c.toImage();
}

}  // namespace assets
