// The title picture: an arena at night, a stick about to send a puck, the name on top.

#include <future>

#include "scenes/assets/draw.h"

namespace assets {

using namespace draw;

namespace {

void drawTitle(Canvas& c, std::string_view text, vec2 centre, float height, float outline) {
  TextShape t(text, height, outline + 12);
  if (t.empty()) return;
  vec2 org = centre - vec2(t.width(), t.height()) / 2.f;
  Box box{org.x, org.y, org.x + t.width(), org.y + t.height() + outline};
  float top = org.y + outline + 12, bottom = org.y + t.height() - outline - 12;
  auto d = [&](vec2 p) { return t.distance(p, org); };
  c.fill(
      box, [&](vec2 p) { return d(p - vec2(0, outline * 0.9f)) - outline; }, hex(0x000000, 0.45f),
      outline * 0.5f);
  c.fill(
      box, [&](vec2 p) { return d(p) - outline; }, hex(0x0E1F44));
  c.fill(
      box, [&](vec2 p) { return d(p) - outline * 0.45f; }, hex(0xFFFFFF));
  c.fill(box, d, [&](vec2 p) {
    float v = (p.y - top) / (bottom - top);
    Color col = mix(hex(0xFFF27A), hex(0xFFB020), smoothstep(0.1f, 0.9f, v));
    return v < 0.45f ? lighten(col, 0.25f) : col;  // glossy upper half
  });
}

}  // namespace

Image makeSplash(int width, int height) {
  Canvas c(width, height);
  const float w = float(width), h = float(height), k = h / 720.f;
  const float standsTop = 150 * k, glassTop = 300 * k, boardsTop = 372 * k, iceTop = 436 * k;

  // Where the shot goes: the stick's square is placed so its blade toe lands on
  // `toe`; the puck has just left it.
  const float stickSize = 420 * k, turn = -0.1f;
  const vec2 toe{w * 0.51f, h - 66 * k};
  const vec2 toeLocal = vec2(0.85f, 0.8f) * stickSize;
  const vec2 toeTurned{std::cos(turn) * toeLocal.x - std::sin(turn) * toeLocal.y,
                       std::sin(turn) * toeLocal.x + std::cos(turn) * toeLocal.y};
  const vec2 stickOrigin = toe - toeTurned;

  // Parts that do not depend on what lies under them are drawn on other threads
  // meanwhile, each into a layer of its own, and laid on in order ("over" is
  // associative, so the result is the same as drawing them in place).
  struct Layer {
    Canvas canvas;
    int x, y;
  };
  auto boardsJob = std::async(std::launch::async, [] { return makeBoards(7, 1024, 128); });
  auto iceJob = std::async(std::launch::async, [] { return makeIce(3, 256); });
  auto stickJob = std::async(std::launch::async, [&] {
    const vec2 mid =
        stickOrigin + vec2(std::cos(turn) * stickSize / 2 - std::sin(turn) * stickSize / 2,
                           std::sin(turn) * stickSize / 2 + std::cos(turn) * stickSize / 2);
    const Box b = around(mid, stickSize * 0.75f);
    const int x0 = std::max(0, int(b.x0)), y0 = std::max(0, int(b.y0));
    const int x1 = std::min(width, int(b.x1) + 1), y1 = std::min(height, int(b.y1) + 1);
    Layer layer{Canvas(std::max(1, x1 - x0), std::max(1, y1 - y0)), x0, y0};
    drawStick(layer.canvas, stickOrigin - vec2(x0, y0), stickSize, turn, 2);
    return layer;
  });
  auto titleJob = std::async(std::launch::async, [&] {
    Layer layer{Canvas(width, int(300 * k)), 0, 0};
    drawTitle(layer.canvas, "Rinkshot", {w / 2, 120 * k}, 210 * k, 14 * k);
    TextShape tag("AIM  -  SHOOT  -  SCORE", 36 * k, 8 * k);
    if (!tag.empty()) {
      vec2 org{w / 2 - tag.width() / 2, 238 * k};
      Box box{org.x, org.y, org.x + tag.width(), org.y + tag.height()};
      layer.canvas.fill(
          box, [&](vec2 p) { return tag.distance(p, org) - 4 * k; }, hex(0x0E1F44, 0.9f));
      layer.canvas.fill(
          box, [&](vec2 p) { return tag.distance(p, org); }, hex(0xFFFFFF));
    }
    return layer;
  });

  // Arena: dark roof fading into lit stands.
  c.shade(c.all(), [&](vec2 p, Color) {
    float t = p.y / boardsTop;
    return mix(hex(0x07122C), hex(0x1C3A78), smoothstep(0.f, 1.f, t));
  });
  // Roof lights and their beams.
  for (int i = 0; i < 5; ++i) {
    vec2 lamp{w * (0.1f + 0.2f * i), 40 * k};
    // A widening cone: distance to its slanted sides, capped top and bottom.
    const float spreadK = 106.f / 420.f, slant = 1 / std::sqrt(1 + spreadK * spreadK);
    c.fill(
        {lamp.x - 140 * k, lamp.y, lamp.x + 140 * k, lamp.y + 440 * k},
        [&](vec2 p) {
          float dy = p.y - lamp.y;
          float side = (std::abs(p.x - lamp.x) - 14 * k - dy * spreadK) * slant;
          return std::max(side, std::max(-dy, dy - 420 * k));
        },
        [&](vec2 p) { return hex(0xBFD9FF, 0.1f * (1 - (p.y - lamp.y) / (440 * k))); }, 18 * k);
    c.fill(
        around(lamp, 40 * k), [&](vec2 p) { return sdCircle(p, lamp, 8 * k); }, hex(0xFFFFFF, 0.7f),
        14 * k);
    c.fill(
        around(lamp, 40 * k), [&](vec2 p) { return sdCircle(p, lamp, 5 * k); }, hex(0xFFFFFF));
  }
  // Crowd: rows of heads and shoulders, darker and smaller toward the back.
  Rng rng(2024);
  const Color shirts[] = {hex(0xD8343B), hex(0x2B62C9), hex(0xF2C231), hex(0xFFFFFF),
                          hex(0x2FA84F), hex(0x8E44AD), hex(0x1B1F2A)};
  const Color skins[] = {hex(0xF1C6A0), hex(0xD9A27A), hex(0xA66A45), hex(0x6E452C)};
  for (int row = 0; row < 12; ++row) {
    float y = standsTop + row * (glassTop + 40 * k - standsTop) / 12;
    float depth = 0.55f + 0.45f * row / 11.f;
    float r = 6.5f * k * depth;
    for (float x = rng.uniform(0, 10) * k; x < w; x += r * 2.6f + rng.uniform(0, 3) * k) {
      vec2 head{x, y + rng.uniform(-2, 2) * k};
      Color shirt = scale(shirts[rng.below(7)], 0.45f + 0.45f * depth);
      Color skin = scale(skins[rng.below(4)], 0.45f + 0.45f * depth);
      vec2 body = head + vec2(0, r * 1.9f);
      c.fill(
          around(body, r * 2.2f), [&](vec2 p) { return sdEllipse(p, body, vec2(1.35f, 1.1f) * r); },
          shirt);
      c.fill(
          around(head, r * 1.5f), [&](vec2 p) { return sdCircle(p, head, r * 0.8f); }, skin);
      if (rng.uniform() < 0.015f) {  // camera flashes
        vec2 f = head + vec2(r, -r);
        c.fill(
            around(f, 16 * k), [&](vec2 p) { return sdStar(p, f, 7 * k, 1.f * k, 4); },
            hex(0xFFFFFF, 0.85f));
      }
    }
  }
  // Glass above the boards.
  c.fill(
      {0, glassTop, w, boardsTop},
      [&](vec2 p) { return std::max(glassTop - p.y, p.y - boardsTop); },
      [&](vec2 p) {
        float glint = std::abs(fract((p.x * 0.9f + p.y * 0.6f) / (260 * k)) - 0.5f);
        return hex(0xCFE6FF, 0.12f + 0.1f * (1 - smoothstep(0.02f, 0.05f, glint)));
      });
  c.fill(
      {0, glassTop - 3 * k, w, glassTop + 3 * k},
      [&](vec2 p) { return std::abs(p.y - glassTop) - 1.2f * k; }, hex(0xE6F2FF, 0.6f));
  // Boards from the texture generator.
  const Image boards = boardsJob.get();
  c.shade({0, boardsTop, w, iceTop}, [&](vec2 p, Color) {
    float u = std::fmod(p.x / (iceTop - boardsTop) * 128.f, 1024.f);
    return sample(boards, vec2(u, (p.y - boardsTop) / (iceTop - boardsTop) * 128.f));
  });
  // Ice in perspective, with the lights reflected in it.
  const Image ice = iceJob.get();
  const float horizon = iceTop - 260 * k;
  c.shade({0, iceTop, w, h}, [&](vec2 p, Color) {
    float depth = 300 * k / (p.y - horizon);
    vec2 world{(p.x - w / 2) * depth, 300 * k * depth * 4};
    Color col = sampleWrapped(ice, world);
    float t = (p.y - iceTop) / (h - iceTop);
    return mix(scale(col, 0.8f), col, smoothstep(0.f, 0.6f, t));
  });
  for (int i = 0; i < 5; ++i) {
    vec2 refl{w * (0.1f + 0.2f * i), iceTop + 60 * k};
    c.fill(
        {refl.x - 80 * k, iceTop, refl.x + 80 * k, h},
        [&](vec2 p) { return sdEllipse(p, refl, vec2(28, 70) * k); }, hex(0xFFFFFF, 0.35f), 30 * k);
  }
  // Shadow under the boards and a blue line and faceoff circle on the ice.
  c.fill(
      {0, iceTop, w, iceTop + 30 * k}, [&](vec2 p) { return p.y - iceTop - 6 * k; },
      hex(0x0A1A30, 0.35f), 8 * k);
  auto onIce = [&](vec2 p) { return iceTop + 2 - p.y; };
  c.fill(
      {0, iceTop + 90 * k, w, iceTop + 120 * k},
      [&](vec2 p) { return std::max(std::abs(p.y - iceTop - 104 * k) - 9 * k, onIce(p)); },
      hex(0x2B62C9, 0.55f));
  vec2 fc{w * 0.2f, iceTop + 220 * k};
  c.fill(
      around(fc, 260 * k),
      [&](vec2 p) {
        return std::max(std::abs(sdEllipse(p, fc, vec2(230, 62) * k)) - 3.5f * k, onIce(p));
      },
      hex(0xD8343B, 0.55f));

  // The shot: the blade has just lifted the puck, which streaks up and away.
  const vec2 puckAt{w * 0.66f, iceTop + 40 * k};  // top-left corner of the puck's square
  const float puckSize = 130 * k;
  const vec2 puckMid = puckAt + vec2(0.5f, 0.48f) * puckSize;
  const vec2 dir = glm::normalize(puckMid - toe), nrm{-dir.y, dir.x};
  for (int i = -3; i <= 3; ++i) {
    vec2 a = puckMid + nrm * (i * 14.f * k) - dir * (60 + (3 - std::abs(i)) * 40.f) * k;
    vec2 b = puckMid + nrm * (i * 14.f * k) - dir * (300 - std::abs(i) * 30.f) * k;
    c.fill(
        around(a, b, 8 * k),
        [&](vec2 p) { return sdSegment(p, a, b, (3.5f - std::abs(i) * 0.6f) * k); },
        [&](vec2 p) {
          float t = glm::dot(p - b, a - b) / glm::dot(a - b, a - b);
          return hex(0x3F7FD0, 0.8f * clamp01(t));
        });
  }
  Rng spray(77);
  for (int i = 0; i < 110; ++i) {
    float a = spray.uniform(-2.9f, -0.3f), d = spray.uniform(10, 190) * k;
    vec2 q = toe + vec2(10, -10) * k + d * vec2(std::cos(a), std::sin(a) * 0.55f);
    float r = spray.uniform(1.5f, 5.f) * k;
    c.fill(
        around(q, r + 4), [&](vec2 p) { return sdCircle(p, q, r); },
        hex(0xF4FAFF, spray.uniform(0.5f, 0.95f)), 1.f);
  }
  const Layer stick = stickJob.get();
  c.paste(stick.canvas, stick.x, stick.y);
  drawPuck(c, puckAt, puckSize, 0);
  // The title and the line under it.
  const Layer title = titleJob.get();
  c.paste(title.canvas, title.x, title.y);
  // Vignette.
  c.shade(c.all(), [&](vec2 p, Color col) {
    vec2 q = (p - vec2(w, h) / 2.f) / vec2(w, h);
    return scale(col, 1 - 0.55f * smoothstep(0.25f, 0.75f, glm::length(q)));
  });
  return c.toImage();
}

Image makeAppIcon(int size) {
  Canvas c(size, size);
  const float s = float(size), r = s * 0.22f;
  const vec2 ctr{s / 2, s / 2}, half{s / 2 - 2, s / 2 - 2};
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, ctr, half, r); },
      [&](vec2 p) {
        float t = p.y / s;
        return mix(hex(0x3FA0F0), hex(0x1B3F8F), smoothstep(0.f, 1.f, t));
      });
  // Ice across the lower part, with a red line.
  c.fill(
      c.all(), [&](vec2 p) { return std::max(sdBox(p, ctr, half, r), s * 0.62f - p.y); },
      [&](vec2 p) { return mix(hex(0xEAF6FF), hex(0xBFDDF2), (p.y - s * 0.62f) / (s * 0.38f)); });
  c.fill(
      c.all(),
      [&](vec2 p) {
        return std::max(sdBox(p, ctr, half, r), std::abs(p.y - s * 0.7f) - s * 0.012f);
      },
      hex(0xD8343B, 0.6f));
  // A spotlight glow behind the stick.
  c.fill(
      c.all(),
      [&](vec2 p) {
        return sdCircle(p, {s * 0.5f, s * 0.36f}, s * 0.2f);
      },
      hex(0xFFFFFF, 0.25f), s * 0.15f);
  drawStick(c, {s * 0.02f, s * 0.0f}, s * 0.78f, -0.05f, 2);
  drawPuck(c, {s * 0.62f, s * 0.58f}, s * 0.33f, 0);
  return c.toImage();
}

}  // namespace assets
