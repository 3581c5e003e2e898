// Icons and user-interface shapes.

#include <array>
#include <functional>

#include "scenes/assets/draw.h"

namespace assets {

using namespace draw;

namespace {

// Indexed by the numeric value of Icon in iconName, so the order here has to match the order of
// the enumerators. An entry left out would not fail to compile: the names after it would shift by
// one and the last slot would be null.
constexpr std::array<const char*, kIconCount> kIconNames = {
    "coin",  "lock",  "star", "star_empty", "pause",       "play",
    "home",  "retry", "next", "settings",   "sound",       "sound_off",
    "music", "close", "cart", "arrow_left", "arrow_right", "check"};

const Color kNavy = hex(0x1F3A68);

// Glyph shapes in unit space: the icon spans [-1, 1] on both axes, y down.
using Unit = std::function<float(vec2)>;

// Because y points down, positive angles turn clockwise on screen: 0 is right, 90 is down and -90
// is up. The negative angles used by the retry icon therefore lie in the upper half.
vec2 unitDir(float degrees) {
  float a = degrees * kPi / 180;
  return {std::cos(a), std::sin(a)};
}

// Triangle whose base centre lies len behind the tip, with half as half the base width along the
// normal n. dir must have length 1, otherwise both measures are scaled by its length.
float sdArrowHead(vec2 p, vec2 tip, vec2 dir, float len, float half) {
  vec2 n{-dir.y, dir.x};
  const vec2 tri[] = {tip, tip - dir * len + n * half, tip - dir * len - n * half};
  return sdPolygon(p, tri);
}

float speaker(vec2 p) {
  const vec2 v[] = {{-0.62f, -0.2f}, {-0.34f, -0.2f}, {0.02f, -0.55f},
                    {0.02f, 0.55f},  {-0.34f, 0.2f},  {-0.62f, 0.2f}};
  // Subtracting from a signed distance grows the shape outward and rounds its corners, here by
  // 0.06. The polygon is therefore drawn slightly smaller than the speaker appears.
  return sdPolygon(p, v) - 0.06f;
}

// An arc of a ring on the right-hand side, within ±spread degrees.
float rightArc(vec2 p, vec2 c, float r, float w, float spread) {
  vec2 q = p - c;
  float a = std::atan2(q.y, q.x) * 180 / kPi;
  if (std::abs(a) <= spread) return std::abs(glm::length(q) - r) - w;
  vec2 e0 = c + r * unitDir(spread), e1 = c + r * unitDir(-spread);
  return std::min(glm::length(p - e0), glm::length(p - e1)) - w;
}

// Returns the signed distance function of an icon, negative inside the shape. Parts are joined
// with std::min and holes are taken out with opCut, so a cut affects just what was joined before
// it. The lambdas outlive this call and so must not capture locals by reference. An icon without a
// case of its own gets the check mark.
Unit glyph(Icon icon) {
  switch (icon) {
    case Icon::Pause:
      return [](vec2 p) {
        return std::min(sdBox(p, {-0.3f, 0}, {0.17f, 0.58f}, 0.08f),
                        sdBox(p, {0.3f, 0}, {0.17f, 0.58f}, 0.08f));
      };
    case Icon::Play:
      return [](vec2 p) {
        const vec2 v[] = {{-0.34f, -0.5f}, {0.52f, 0}, {-0.34f, 0.5f}};
        return sdPolygon(p, v) - 0.1f;
      };
    case Icon::Home:
      return [](vec2 p) {
        const vec2 roof[] = {{-0.72f, -0.02f}, {0, -0.7f}, {0.72f, -0.02f}};
        float d = std::min(sdPolygon(p, roof) - 0.05f, sdBox(p, {0, 0.3f}, {0.46f, 0.36f}, 0.05f));
        d = std::min(d, sdBox(p, {0.38f, -0.42f}, {0.09f, 0.2f}, 0.03f));  // chimney
        // The door is cut last so that it goes through the finished house. It reaches down to 0.44
        // + 0.24 = 0.68, just past the walls at 0.3 + 0.36 = 0.66, so no thin sill is left beneath
        // it.
        return opCut(d, sdBox(p, {0, 0.44f}, {0.14f, 0.24f}, 0.05f));
      };
    case Icon::Retry:
      return [](vec2 p) {
        vec2 q = p;
        float a = std::atan2(q.y, q.x) * 180 / kPi;
        // A ring open at the top right; the arrow head closes it.
        float ring = std::abs(glm::length(q) - 0.5f) - 0.13f;
        bool gap = a > -80 && a < -20;
        if (gap) {
          vec2 e0 = 0.5f * unitDir(-80), e1 = 0.5f * unitDir(-20);
          // unitDir(10) and unitDir(70) are the ring's tangents at -80 and -20 degrees. Between
          // the two ends both terms are positive and measure how far p is past each cut, so the
          // max pushes the gap outside the shape and leaves straight ends.
          ring = std::max(ring,
                          std::min(glm::dot(q - e0, unitDir(10)), -glm::dot(q - e1, unitDir(70))));
        }
        // The tip lies to the right of the ring's end at -80 degrees. With a length of 0.42 the
        // head reaches back over that end and hides the straight cut.
        vec2 tip = 0.5f * unitDir(-80) + vec2(0.3f, 0.02f);
        return std::min(ring,
                        sdArrowHead(p, tip, glm::normalize(vec2(1, 0.1f)), 0.42f, 0.3f) - 0.03f);
      };
    case Icon::Next:
      return [](vec2 p) {
        const vec2 v[] = {{-0.5f, -0.5f}, {0.28f, 0}, {-0.5f, 0.5f}};
        return std::min(sdPolygon(p, v) - 0.08f, sdBox(p, {0.48f, 0}, {0.11f, 0.55f}, 0.06f));
      };
    case Icon::Settings:
      return [](vec2 p) {
        float r = glm::length(p), a = std::atan2(p.y, p.x);
        // cos(a * 8) peaks eight times per turn, giving eight teeth, and smoothstep flattens their
        // tops and valleys. The factor has to be a whole number for the outline to meet itself
        // where atan2 jumps from 180 to -180 degrees.
        float tooth = smoothstep(-0.3f, 0.3f, std::cos(a * 8));
        // The radius swings between 0.52 and 0.69. On the flanks of the teeth, r minus a radius
        // that changes with the angle grows faster than the real distance, so 0.8 scales it down
        // to keep outline and edge widths more even.
        float d = (r - (0.52f + 0.17f * tooth)) * 0.8f;
        return opCut(d, sdCircle(p, {0, 0}, 0.22f));
      };
    case Icon::Sound:
      return [](vec2 p) {
        float d = speaker(p);
        d = std::min(d, rightArc(p, {0.05f, 0}, 0.3f, 0.07f, 50));
        return std::min(d, rightArc(p, {0.05f, 0}, 0.56f, 0.07f, 50));
      };
    case Icon::SoundOff:
      return [](vec2 p) {
        vec2 c{0.48f, 0};
        float x = std::min(sdSegment(p, c + vec2(-0.22f, -0.22f), c + vec2(0.22f, 0.22f), 0.08f),
                           sdSegment(p, c + vec2(-0.22f, 0.22f), c + vec2(0.22f, -0.22f), 0.08f));
        // Adding 0.05 to p.x moves the speaker 0.05 to the left, which makes room for the cross
        // centred at 0.48.
        return std::min(speaker(p - vec2(-0.05f, 0)), x);
      };
    case Icon::Music:
      return [](vec2 p) {
        // Turning the sample point by -0.4 radians turns the ellipse by +0.4, about 23 degrees,
        // since sdEllipse takes no angle here.
        auto head = [&](vec2 c) {
          vec2 q = p - c;
          float cs = std::cos(0.4f), sn = std::sin(0.4f);
          return sdEllipse(vec2(cs * q.x + sn * q.y, -sn * q.x + cs * q.y), {0, 0}, {0.21f, 0.15f});
        };
        float d = std::min(head({-0.38f, 0.42f}), head({0.36f, 0.3f}));
        // Each stem ends at the centre height of its note head: -0.08 + 0.5 = 0.42 and -0.2 + 0.5
        // = 0.3. The outer edges, -0.2 - 0.055 = -0.255 and 0.54 + 0.055 = 0.595, are the x values
        // at which the beam begins and ends.
        d = std::min(d, sdBox(p, {-0.2f, -0.08f}, {0.055f, 0.5f}));
        d = std::min(d, sdBox(p, {0.54f, -0.2f}, {0.055f, 0.5f}));
        const vec2 beam[] = {
            {-0.255f, -0.56f}, {0.595f, -0.72f}, {0.595f, -0.5f}, {-0.255f, -0.34f}};
        return std::min(d, sdPolygon(p, beam));
      };
    case Icon::Close:
      return [](vec2 p) {
        return std::min(sdSegment(p, {-0.45f, -0.45f}, {0.45f, 0.45f}, 0.15f),
                        sdSegment(p, {-0.45f, 0.45f}, {0.45f, -0.45f}, 0.15f));
      };
    case Icon::Cart:
      return [](vec2 p) {
        const vec2 basket[] = {{-0.48f, -0.32f}, {0.66f, -0.32f}, {0.5f, 0.16f}, {-0.34f, 0.16f}};
        float d = sdPolygon(p, basket) - 0.05f;
        // The slot is cut before the frame is joined. The slanted bar passes x -0.45 at this
        // height and its stroke overlaps the slot's left end, so a later cut would bite into it.
        d = opCut(d, sdBox(p, {-0.02f, -0.1f}, {0.4f, 0.04f}, 0.02f));
        d = std::min(d, sdSegment(p, {-0.8f, -0.55f}, {-0.55f, -0.55f}, 0.07f));
        d = std::min(d, sdSegment(p, {-0.55f, -0.55f}, {-0.36f, 0.3f}, 0.07f));
        d = std::min(d, sdSegment(p, {-0.36f, 0.3f}, {0.5f, 0.3f}, 0.07f));
        d = std::min(d, sdCircle(p, {-0.26f, 0.52f}, 0.12f));
        return std::min(d, sdCircle(p, {0.42f, 0.52f}, 0.12f));
      };
    case Icon::ArrowLeft:
    case Icon::ArrowRight: {
      // One shape, pointing left with its tip at x -0.62, serves both arrows. For the right arrow
      // x is negated, so a pixel at 0.62 samples the tip. dir is captured by value because the
      // lambda is returned.
      float dir = icon == Icon::ArrowLeft ? 1.f : -1.f;
      return [dir](vec2 p) {
        vec2 q{p.x * dir, p.y};
        const vec2 head[] = {{-0.62f, 0}, {-0.02f, -0.56f}, {-0.02f, 0.56f}};
        return std::min(sdPolygon(q, head) - 0.06f, sdBox(q, {0.3f, 0}, {0.36f, 0.17f}, 0.06f));
      };
    }
    case Icon::Check:
    default:
      return [](vec2 p) {
        return std::min(sdSegment(p, {-0.52f, 0.02f}, {-0.16f, 0.4f}, 0.15f),
                        sdSegment(p, {-0.16f, 0.4f}, {0.56f, -0.42f}, 0.15f));
      };
  }
}

// White glyph with a navy outline and a soft drop shadow: sits on any button colour.
void drawGlyph(Canvas& c, const Unit& g) {
  // The unit square covers 84% of the canvas, which leaves a margin of 8% on each side for the
  // outline and shadow. At 100 pixels, unit is 42, the outline is 5 wide and the shadow drops by
  // 3.5. The canvas is taken to be square, since its width alone sets the scale.
  const float s = float(c.width()), half = s / 2, unit = s * 0.42f;
  // Multiplying by unit again turns the distance from glyph units back into pixels. Without it the
  // outline width and the soft edges would be in the wrong scale.
  auto d = [&](vec2 p) { return g((p - vec2(half)) / unit) * unit; };
  const float ow = s * 0.05f;
  c.fill(
      c.all(), [&](vec2 p) { return d(p - vec2(0, s * 0.035f)) - ow; }, hex(0x000000, 0.3f),
      s * 0.02f);
  c.fill(
      c.all(), [&](vec2 p) { return d(p) - ow; }, kNavy);
  c.fill(c.all(), d, [&](vec2 p) { return mix(hex(0xFFFFFF), hex(0xD5E1EF), p.y / s); });
}

void drawCoin(Canvas& c) {
  const float s = float(c.width()), u = s * 0.45f;
  const vec2 ctr{s / 2, s / 2};
  c.fill(
      c.all(), [&](vec2 p) { return sdCircle(p, ctr + vec2(0, s * 0.03f), u * 0.95f); },
      hex(0x000000, 0.3f), s * 0.02f);
  c.fill(
      c.all(), [&](vec2 p) { return sdCircle(p, ctr, u * 0.95f); }, hex(0x7A4C08));
  c.fill(
      c.all(), [&](vec2 p) { return sdCircle(p, ctr, u * 0.86f); },
      [&](vec2 p) { return mix(hex(0xF2B431), hex(0xC47F10), (p.y - ctr.y + u) / (2 * u)); });
  c.fill(
      c.all(), [&](vec2 p) { return sdCircle(p, ctr, u * 0.68f); },
      [&](vec2 p) { return mix(hex(0xFFE98A), hex(0xF2B431), (p.y - ctr.y + u) / (2 * u)); });
  // A darker copy of the star, 0.05 u lower, shows as a thin edge under the light one drawn next
  // and makes it look raised.
  c.fill(
      c.all(), [&](vec2 p) { return sdStar(p, ctr + vec2(0, u * 0.05f), u * 0.42f, u * 0.18f); },
      hex(0xC47F10));
  c.fill(
      c.all(), [&](vec2 p) { return sdStar(p, ctr, u * 0.42f, u * 0.18f); }, hex(0xFFF6C8));
  vec2 glint = ctr + vec2(u * 0.45f, -u * 0.5f);
  c.fill(
      c.all(), [&](vec2 p) { return sdStar(p, glint, u * 0.22f, u * 0.05f, 4); },
      hex(0xFFFFFF, 0.9f));
}

void drawLock(Canvas& c) {
  const float s = float(c.width()), u = s * 0.45f;
  const vec2 ctr{s / 2, s / 2};
  auto at = [&](float x, float y) { return ctr + vec2(x, y) * u; };
  auto shackle = [&](vec2 p) {
    // Half a ring above q.y 0 and two straight legs below it. Both formulas give the same value at
    // q.y 0, so there is no seam. The max ends the legs at q.y 0.5, which is 0.2 in lock units and
    // thus behind the body, whose top is at -0.16. The body must be painted after the shackle to
    // hide those ends.
    vec2 q = (p - at(0, -0.3f)) / u;
    float d = q.y < 0 ? std::abs(glm::length(q) - 0.38f) - 0.11f
                      : std::abs(std::abs(q.x) - 0.38f) - 0.11f;
    return std::max(d, q.y - 0.5f) * u;
  };
  auto body = [&](vec2 p) { return sdBox(p, at(0, 0.3f), vec2(0.62f, 0.46f) * u, 0.16f * u); };
  const float ow = s * 0.04f;
  // Shackle and body are filled as one shape because the shadow is translucent: two separate fills
  // would darken it where they overlap.
  c.fill(
      c.all(), [&](vec2 p) { return std::min(shackle(p), body(p)) - ow; }, hex(0x000000, 0.3f),
      s * 0.02f);
  c.fill(
      c.all(), [&](vec2 p) { return std::min(shackle(p), body(p)) - ow; }, kNavy);
  c.fill(c.all(), shackle,
         [&](vec2 p) { return mix(hex(0xE6ECF2), hex(0x8D99A6), (p.x - ctr.x + u) / (2 * u)); });
  c.fill(c.all(), body,
         [&](vec2 p) { return mix(hex(0xFFD860), hex(0xE09A1A), (p.y - ctr.y) / u + 0.2f); });
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, at(0, 0.0f), vec2(0.5f, 0.06f) * u, 0.05f * u); },
      hex(0xFFFFFF, 0.35f));
  auto hole = [&](vec2 p) {
    const vec2 slot[] = {at(-0.07f, 0.3f), at(0.07f, 0.3f), at(0.11f, 0.55f), at(-0.11f, 0.55f)};
    return std::min(sdCircle(p, at(0, 0.28f), 0.13f * u), sdPolygon(p, slot));
  };
  c.fill(c.all(), hole, hex(0x5A3A08));
}

// The filled and the empty star share one outline and position, so exchanging the two images
// changes just the colours and the strength of the highlight.
void drawStar(Canvas& c, bool filled) {
  const float s = float(c.width()), u = s * 0.47f;
  const vec2 ctr{s / 2, s * 0.53f};
  auto d = [&](vec2 p) { return sdStar(p, ctr, u * 0.9f, u * 0.45f) - u * 0.06f; };
  c.fill(
      c.all(), [&](vec2 p) { return d(p - vec2(0, s * 0.03f)) - s * 0.04f; }, hex(0x000000, 0.3f),
      s * 0.02f);
  c.fill(
      c.all(), [&](vec2 p) { return d(p) - s * 0.04f; }, filled ? hex(0xA35A06) : hex(0x3A4450));
  c.fill(c.all(), d, [&](vec2 p) {
    float t = (p.y - ctr.y + u) / (2 * u);
    return filled ? mix(hex(0xFFEE70), hex(0xF79A1B), t) : mix(hex(0x9AA6B2), hex(0x6A7684), t);
  });
  vec2 hl = ctr + vec2(-u * 0.2f, -u * 0.3f);
  c.fill(
      c.all(), [&](vec2 p) { return sdEllipse(p, hl, vec2(0.16f, 0.09f) * u); },
      hex(0xFFFFFF, filled ? 0.6f : 0.3f), s * 0.015f);
}

}  // namespace

// The index is not range checked: the value of icon must be below kIconCount. The returned text is
// a string literal, so the caller never frees it.
const char* iconName(Icon icon) {
  return kIconNames[static_cast<int>(icon)];
}

// Coin, lock and the two stars have painters with colours of their own. The others go through
// glyph and share the white and navy style. A new icon needs a case in glyph and a name in
// kIconNames.
Image makeIcon(Icon icon, int size) {
  Canvas c(size, size);
  switch (icon) {
    case Icon::Coin:
      drawCoin(c);
      break;
    case Icon::Lock:
      drawLock(c);
      break;
    case Icon::Star:
      drawStar(c, true);
      break;
    case Icon::StarEmpty:
      drawStar(c, false);
      break;
    default:
      drawGlyph(c, glyph(icon));
  }
  return c.toImage();
}

Image makePanel(int size) {
  Canvas c(size, size);
  // The corner radius comes from kSliceBorder and not from size, so corners keep the same pixel
  // size in a larger panel. At size 100 the box runs from y 6 to 92, one pixel above centre, which
  // leaves room for the shadow that is 4 lower with a soft edge of 3.
  const float s = float(size), m = s * 0.05f, r = kSliceBorder * 0.7f;
  const vec2 ctr{s / 2, s / 2 - 1}, half{s / 2 - m, s / 2 - m - 2};
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, ctr + vec2(0, 4), half, r); }, hex(0x000000, 0.3f), 3);
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, ctr, half, r); }, kNavy);
  // The inset of 4 leaves a navy border of that width. Reducing the radius by the same amount
  // keeps the two corner curves concentric.
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, ctr, half - vec2(4), r - 4); }, hex(0xEAF1FA));
  // Lighter rim along the top edge gives it a bevel.
  c.fill(
      c.all(),
      [&](vec2 p) {
        return std::max(std::abs(sdBox(p, ctr, half - vec2(7), r - 7)) - 1.5f,
                        p.y - (ctr.y - half.y + r));
      },
      hex(0xFFFFFF, 0.9f));
  return c.toImage();
}

Image makeCircle(int size) {
  Canvas c(size, size);
  const float s = float(size);
  const vec2 ctr{s / 2, s / 2};
  // One pixel is kept free on each side so that the smoothed edge is not clipped by the image.
  const float r = s / 2 - 1;
  c.fill(
      c.all(), [&](vec2 p) { return sdCircle(p, ctr, r); },
      [&](vec2 p) {
        float t = glm::length(p - ctr) / r;
        return mix(hex(0xFFFFFF), hex(0xDCE3EC), smoothstep(0.7f, 1.f, t));
      });
  return c.toImage();
}

Image makeButton(ButtonColor color, int width, int height) {
  struct Tone {
    Color light, base, lip;
  };
  // One row per ButtonColor, in the order of its enumerators: green, blue, orange, red and grey.
  // The index is not range checked, so a new colour needs a row here.
  static constexpr std::array<Tone, 5> kTones = {{
      {hex(0x8BEA6A), hex(0x39B54A), hex(0x1F7A32)},
      {hex(0x7CCBFF), hex(0x2F80E0), hex(0x1A4F9A)},
      {hex(0xFFD46A), hex(0xF28C1C), hex(0xB4560A)},
      {hex(0xFF8A80), hex(0xE0383E), hex(0x9A1C24)},
      {hex(0xF4F6F9), hex(0xC2CBD6), hex(0x7D8898)},
  }};
  const Tone t = kTones[static_cast<int>(color)];
  Canvas c(width, height);
  const float w = float(width), h = float(height), r = kSliceBorder * 0.8f;
  const float lip = h * 0.08f;
  // The face and its copy lip pixels lower are centred together. At height 100, lip is 8 and
  // half.y is 40, so the face covers 6 to 86 and the copy 14 to 94. The outline of 3 and the
  // shadow's drop of 3 then end exactly at 100.
  const vec2 half{w / 2 - 6, h / 2 - 6 - lip / 2};
  const vec2 face{w / 2, h / 2 - lip / 2}, under = face + vec2(0, lip);
  auto both = [&](vec2 p) { return std::min(sdBox(p, face, half, r), sdBox(p, under, half, r)); };
  c.fill(
      c.all(), [&](vec2 p) { return both(p - vec2(0, 3)) - 3; }, hex(0x000000, 0.25f), 3);
  c.fill(
      c.all(), [&](vec2 p) { return both(p) - 3; }, kNavy);
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, under, half, r); }, t.lip);
  // Painted over the lower copy, so what remains visible of that copy is the strip of lip pixels
  // along the bottom.
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, face, half, r); },
      [&](vec2 p) {
        // The base colour is reached at 60% of the way from the centre to the lower edge: at
        // height 100 the blend runs from y 6 to y 70.
        return mix(t.light, t.base, smoothstep(face.y - half.y, face.y + half.y * 0.6f, p.y));
      });
  // Gloss across the top half.
  vec2 gc = face - vec2(0, half.y * 0.45f), gh{half.x - r * 0.5f, half.y * 0.38f};
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, gc, gh, gh.y); }, hex(0xFFFFFF, 0.28f), 1.5f);
  return c.toImage();
}

Image makeSlot(bool selected, int size) {
  Canvas c(size, size);
  const float s = float(size), r = kSliceBorder * 0.6f;
  const vec2 ctr{s / 2, s / 2}, half{s / 2 - 6, s / 2 - 6};
  // The glow has to come first, since the opaque layers cover its middle and leave the soft edge
  // showing in the 6 pixel margin.
  if (selected)
    c.fill(
        c.all(), [&](vec2 p) { return sdBox(p, ctr, half, r); }, hex(0xFFD54A, 0.9f), 5);
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, ctr, half - vec2(2), r); },
      selected ? hex(0xB86A0A) : kNavy);
  // Inset and radius both change by 4 from layer to layer, which keeps the frame evenly wide
  // around the corners.
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, ctr, half - vec2(6), r - 4); },
      selected ? hex(0xFFE98A) : hex(0x9FB3CC));
  c.fill(
      c.all(), [&](vec2 p) { return sdBox(p, ctr, half - vec2(10), r - 8); },
      [&](vec2 p) {
        float t = (p.y - ctr.y + half.y) / (2 * half.y);
        return selected ? mix(hex(0xFFF8DC), hex(0xFFE8A8), t)
                        : mix(hex(0xF4F8FD), hex(0xDCE6F2), t);
      });
  return c.toImage();
}

// Draws either the empty track or the coloured fill. Given the same size, the fill is inset by 5
// against the track's inner 4, so a rim of one pixel of the track stays visible around it.
Image makeProgressBar(bool fill, int width, int height) {
  Canvas c(width, height);
  // r equals half.y, which makes the ends half circles. Each inset takes the same amount from
  // both, so the inner shapes stay round as well.
  const float w = float(width), h = float(height), r = h / 2 - 3;
  const vec2 ctr{w / 2, h / 2}, half{w / 2 - 3, h / 2 - 3};
  if (!fill) {
    c.fill(
        c.all(), [&](vec2 p) { return sdBox(p, ctr, half, r); }, kNavy);
    c.fill(
        c.all(), [&](vec2 p) { return sdBox(p, ctr, half - vec2(4), r - 4); },
        [&](vec2 p) { return mix(hex(0x0E1F3A), hex(0x25406A), (p.y - 3) / (h - 6)); });
  } else {
    c.fill(
        c.all(), [&](vec2 p) { return sdBox(p, ctr, half - vec2(5), r - 5); },
        [&](vec2 p) { return mix(hex(0x9BF07A), hex(0x2FA84F), smoothstep(6, h - 6, p.y)); });
    c.fill(
        c.all(),
        [&](vec2 p) {
          // A half width of half.x - r limits the shine to the straight part between the round
          // ends.
          return sdBox(p, ctr - vec2(0, h * 0.16f), vec2(half.x - r, h * 0.1f), h * 0.1f);
        },
        hex(0xFFFFFF, 0.4f), 1.f);
  }
  return c.toImage();
}

Image makeConfetti(int width, int height) {
  Canvas c(width, height);
  const float w = float(width), h = float(height);
  c.fill(
      c.all(),
      [&](vec2 p) {
        return sdBox(p, {w / 2, h / 2}, {w / 2 - 1, h / 2 - 1}, 2);
      },
      [&](vec2 p) { return mix(hex(0xFFFFFF), hex(0xCCCCCC), p.y / h); });
  return c.toImage();
}

// A soft halo with a feather of 0.12 of the size lies under a crisp disc. The disc's radius is
// also the divisor of its gradient, so the blend reaches 1 exactly at the rim.
Image makeMarker(int size) {
  Canvas c(size, size);
  const float s = float(size);
  const vec2 ctr{s / 2, s / 2};
  c.fill(
      c.all(), [&](vec2 p) { return sdCircle(p, ctr, s * 0.3f); }, hex(0xFFFFFF, 0.45f), s * 0.12f);
  c.fill(
      c.all(), [&](vec2 p) { return sdCircle(p, ctr, s * 0.26f); },
      [&](vec2 p) {
        return mix(hex(0xFFFFFF), hex(0xE3F2FF), glm::length(p - ctr) / (s * 0.26f));
      });
  return c.toImage();
}

Image makeTarget(int size) {
  Canvas c(size, size);
  const float s = float(size);
  const vec2 ctr{s / 2, s / 2};
  const Color red = hex(0xFF3B3B);
  // The dark ring is thicker than the red one painted over it, so a shadow shows on both sides and
  // the target stands out on light ground.
  c.fill(
      c.all(), [&](vec2 p) { return sdRing(p, ctr, s * 0.38f, s * 0.05f); }, hex(0x000000, 0.35f),
      s * 0.03f);
  c.fill(
      c.all(), [&](vec2 p) { return sdRing(p, ctr, s * 0.38f, s * 0.035f); }, red);
  c.fill(
      c.all(), [&](vec2 p) { return sdRing(p, ctr, s * 0.2f, s * 0.025f); }, hex(0xFFFFFF));
  // Quarter turns give right, down, left and up. Each tick runs from 0.26 to 0.47 of the size, so
  // it crosses the red ring at 0.38 and, being painted later, lies on top of it.
  for (int i = 0; i < 4; ++i) {
    vec2 d = glm::vec2(std::cos(i * kPi / 2), std::sin(i * kPi / 2));
    vec2 a = ctr + d * (s * 0.26f), b = ctr + d * (s * 0.47f);
    c.fill(
        c.all(), [&](vec2 p) { return sdSegment(p, a, b, s * 0.022f); }, hex(0xFFFFFF));
  }
  c.fill(
      c.all(), [&](vec2 p) { return sdCircle(p, ctr, s * 0.05f); }, red);
  return c.toImage();
}

Image makeShadow(int size) {
  Canvas c(size, size);
  const float s = float(size);
  // Sets each pixel directly from its distance to the centre: alpha is 0.6 in the middle and 0
  // from half the size outward. In the corners r exceeds 1, where smoothstep stays at 1, so they
  // are fully transparent.
  c.shade(c.all(), [&](vec2 p, Color) {
    float r = glm::length(p - vec2(s / 2)) / (s / 2);
    return hex(0x000000, 0.6f * (1 - smoothstep(0.f, 1.f, r)));
  });
  return c.toImage();
}

}  // namespace assets
