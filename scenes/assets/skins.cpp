// Store items: puck faces and stick wraps, and the pictures on their store buttons.

#include <array>
#include <string>

#include "scenes/assets/draw.h"

namespace assets {

using namespace draw;

namespace {

// The order is shared with kPuckStyles and the switch in makePuckSkin, so a new skin needs an
// entry in all three. A name left out would be a null pointer.
constexpr std::array<const char*, kPuckSkinCount> kPuckNames = {
    "Classic", "Blaze", "Frost", "Gold", "Neon", "Target", "Galaxy", "Swirl"};
// The order matches the cases of stickPaint and stickNoise.
constexpr std::array<const char*, kStickSkinCount> kStickNames = {
    "Wood", "Carbon", "Candy", "Neon", "Camo", "Gold Tape", "Sunset", "Storm"};

// Brings any index into 0 to n - 1, so callers can step past either end of the list. With n = 8,
// -1 gives (-1 + 8) % 8 = 7 and 8 gives 0; a plain remainder would leave -1 negative. n must be
// positive.
int wrapIndex(int i, int n) {
  return ((i % n) + n) % n;
}

// The rim colour is used by the flat face and by the side of the puck in drawPuck. The face colour
// matters only to the skins that read it: Blaze, Gold and Swirl mix their own colours and ignore
// it.
struct PuckStyle {
  Color rim;
  Color face;
};
constexpr std::array<PuckStyle, kPuckSkinCount> kPuckStyles = {{
    {hex(0x15171B), hex(0x22252B)},
    {hex(0x1A1010), hex(0xF08A1C)},
    {hex(0x2B62C9), hex(0xCFEAFB)},
    {hex(0x8A5A10), hex(0xE9B53A)},
    {hex(0x0E1512), hex(0x141A1C)},
    {hex(0xB8202A), hex(0xFFFFFF)},
    {hex(0x1F0C3B), hex(0x3A1A6E)},
    {hex(0xC2185B), hex(0xFF8FC0)},
}};

// Draws six arms 60 degrees apart, the first pointing up because y grows downwards. The arms carry
// two pairs of barbs and meet under a round hub.
void snowflake(Canvas& c, vec2 ctr, float r, float w, Color col) {
  for (int arm = 0; arm < 6; ++arm) {
    float a = arm * kPi / 3 - kPi / 2;
    vec2 dir{std::cos(a), std::sin(a)}, n{-dir.y, dir.x};
    vec2 tip = ctr + dir * r;
    auto seg = [&](vec2 p0, vec2 p1, float ww) {
      c.fill(
          around(p0, p1, ww + 2), [&](vec2 p) { return sdSegment(p, p0, p1, ww); }, col);
    };
    seg(ctr, tip, w);
    for (float t : {0.45f, 0.72f}) {
      vec2 b = ctr + dir * (r * t);
      // Barbs shorten towards the tip: 0.45 r at the inner position, about 0.21 r at the outer
      // one.
      float l = r * (0.95f - t) * 0.9f;
      seg(b, b + (dir * 0.7f + n * 0.7f) * l, w * 0.8f);
      seg(b, b + (dir * 0.7f - n * 0.7f) * l, w * 0.8f);
    }
  }
  c.fill(
      around(ctr, w * 3), [&](vec2 p) { return sdCircle(p, ctr, w * 1.8f); }, col);
}

}  // namespace

const char* puckSkinName(int index) {
  return kPuckNames[wrapIndex(index, kPuckSkinCount)];
}
const char* stickSkinName(int index) {
  return kStickNames[wrapIndex(index, kStickSkinCount)];
}

// Paints the face in layers, later ones covering earlier ones: the skin's own pattern, then a rim,
// grip ticks and sheen common to all skins. The disc's radius is 0.47 of the size, and drawPuck
// relies on that figure when it maps this picture onto its tilted top.
Image makePuckSkin(int index, int size) {
  index = wrapIndex(index, kPuckSkinCount);
  const PuckStyle st = kPuckStyles[index];
  const float s = float(size);
  const vec2 ctr{s / 2, s / 2};
  const float R = s * 0.47f;
  Canvas c(size, size, st.rim);
  // Gives the distance from the centre, 1 at the disc's edge, and the angle from -pi to pi. The
  // angle jumps where the two ends meet, so patterns multiply it by whole numbers inside a sine or
  // cosine to hide the join.
  auto polar = [&](vec2 p) {
    vec2 q = (p - ctr) / R;
    return vec2(glm::length(q), std::atan2(q.y, q.x));
  };
  auto disc = [&](vec2 p) { return sdCircle(p, ctr, R); };
  switch (index) {
    case 0: {  // classic black rubber with an embossed ring and star
      const Field grain(size, size, 2,
                        [&](vec2 p) { return noise(p.x / s * 40, p.y / s * 40, 64, 3); });
      c.fill(around(ctr, R + 2), disc,
             [&](vec2 p) { return scale(st.face, 1 + 0.12f * grain(p)); });
      c.fill(
          around(ctr, R), [&](vec2 p) { return sdRing(p, ctr, R * 0.62f, s * 0.012f); },
          hex(0x3A3F47));
      c.fill(
          around(ctr, R), [&](vec2 p) { return sdStar(p, ctr, R * 0.4f, R * 0.17f); },
          hex(0x3A3F47));
      // This darker star lies over the grey one but 2 pixels lower, so a thin light edge stays
      // visible at the top and looks raised.
      c.fill(
          around(ctr, R), [&](vec2 p) { return sdStar(p, ctr + vec2(0, 2), R * 0.4f, R * 0.17f); },
          hex(0x0C0D10, 0.6f), 1.5f);
      break;
    }
    case 1: {  // blaze: hot centre, dark flame tongues round the edge
      c.fill(around(ctr, R + 2), disc, [&](vec2 p) {
        vec2 pr = polar(p);
        Color col = mix(hex(0xFFE066), hex(0xF08A1C), smoothstep(0.f, 0.55f, pr.x));
        col = mix(col, hex(0xD8342B), smoothstep(0.45f, 0.95f, pr.x));
        // Tongues of flame: sharp tips reaching out, bent a little as if spinning.
        float wave = 0.5f + 0.5f * std::sin(pr.y * 11 + pr.x * 5 + std::sin(pr.y * 3) * 1.5f);
        // The cube keeps the edge near radius 0.5 for most of the turn and lets it shoot out to
        // about 0.88 at the peaks. A wave of 0.5 adds only 0.38 * 0.125, about 0.05.
        float flame = 0.5f + 0.38f * wave * wave * wave + 0.05f * noise(pr.y * 4, 0.5f, 8, 1);
        return mix(col, hex(0x2A0C08), smoothstep(flame - 0.02f, flame + 0.02f, pr.x));
      });
      break;
    }
    case 2: {  // frost: pale ice with a snowflake
      c.fill(around(ctr, R + 2), disc,
             [&](vec2 p) { return mix(hex(0xF2FAFF), st.face, smoothstep(0.f, 1.f, polar(p).x)); });
      snowflake(c, ctr, R * 0.62f, s * 0.018f, hex(0x2B62C9));
      break;
    }
    case 3: {  // brushed gold with a star
      c.fill(around(ctr, R + 2), disc, [&](vec2 p) {
        vec2 pr = polar(p);
        // Twice the angle gives two bright sectors opposite each other, like light on turned
        // metal.
        float sheen = 0.5f + 0.5f * std::cos(pr.y * 2 + 0.8f);
        // The noise changes fast along the radius and slowly round the centre, so it reads as
        // circular brush marks.
        float brush = noise(pr.x * 60, pr.y * 2, 256, 11);
        return scale(mix(hex(0xC98F1E), hex(0xFFE08A), sheen), 1 + 0.05f * brush);
      });
      // The shadow goes down first, 3 pixels lower, and the star then covers all but its lower
      // edges.
      c.fill(
          around(ctr, R), [&](vec2 p) { return sdStar(p, ctr + vec2(0, 3), R * 0.55f, R * 0.24f); },
          hex(0x7A4C08, 0.6f), 2.f);
      c.fill(
          around(ctr, R), [&](vec2 p) { return sdStar(p, ctr, R * 0.55f, R * 0.24f); },
          [&](vec2 p) { return mix(hex(0xFFF3C4), hex(0xE0A42A), (p.y - ctr.y + R * 0.5f) / R); });
      break;
    }
    case 4: {  // neon: dark face, glowing ring and lightning bolt
      c.fill(around(ctr, R + 2), disc, st.face);
      const Color neon = hex(0x39FF7A);
      auto ring = [&](vec2 p) { return sdRing(p, ctr, R * 0.78f, s * 0.012f); };
      // A wide, soft, translucent pass makes the glow; the sharp bright line has to come after it
      // to stay crisp. The bolt is done the same way.
      c.fill(around(ctr, R), ring, withAlpha(neon, 0.45f), s * 0.04f);
      c.fill(around(ctr, R), ring, lighten(neon, 0.5f));
      // Corners run in order round the outline, as fractions of R from the centre, so the bolt
      // scales with the picture.
      const vec2 bolt[] = {ctr + R * vec2(0.12f, -0.62f), ctr + R * vec2(-0.32f, 0.08f),
                           ctr + R * vec2(-0.02f, 0.08f), ctr + R * vec2(-0.14f, 0.62f),
                           ctr + R * vec2(0.32f, -0.1f),  ctr + R * vec2(0.02f, -0.1f)};
      auto b = [&](vec2 p) { return sdPolygon(p, bolt); };
      c.fill(around(ctr, R), b, withAlpha(neon, 0.5f), s * 0.04f);
      c.fill(around(ctr, R), b, lighten(neon, 0.4f));
      break;
    }
    case 5: {  // target rings
      c.fill(around(ctr, R + 2), disc, st.face);
      // Goes from the largest disc to the smallest, since each covers the middle of the one
      // before. Radii are 1.0, 0.8, 0.6, 0.4 and 0.2 of R, with red on the even steps, so the
      // bullseye is red.
      for (int i = 4; i >= 0; --i) {
        float r = R * (0.2f + 0.2f * i);
        c.fill(
            around(ctr, r + 2), [&](vec2 p) { return sdCircle(p, ctr, r); },
            i % 2 == 0 ? hex(0xD8343B) : hex(0xFFFFFF));
      }
      break;
    }
    case 6: {  // galaxy: nebula and stars
      const Field nebula(size, size, 2, [&](vec2 p) {
        return fbm(p.x / s * 4, p.y / s * 4, 4, 21, 4) * 0.5f + 0.5f;
      });
      c.fill(around(ctr, R + 2), disc, [&](vec2 p) {
        vec2 pr = polar(p);
        float neb = nebula(p);
        Color col = mix(hex(0x5A2CA0), st.face, smoothstep(0.f, 1.f, pr.x));
        // One noise value drives both clouds: pink starts above 0.55 and blue below 0.4, so the
        // two do not overlap.
        col = mix(col, hex(0xFF5FB0), 0.55f * smoothstep(0.55f, 0.85f, neb));
        return mix(col, hex(0x39A0FF), 0.35f * smoothstep(0.6f, 0.9f, 1 - neb));
      });
      Rng rng(66);
      for (int i = 0; i < 70; ++i) {
        // The square root spreads the stars evenly over the disc's area. Without it they would
        // crowd the centre, because a ring near the middle has less room than one near the edge.
        float a = rng.uniform(0, 2 * kPi), r = R * 0.9f * std::sqrt(rng.uniform());
        vec2 q = ctr + r * vec2(std::cos(a), std::sin(a));
        // Star sizes are given for a 256-pixel picture and scaled from there.
        float sz = rng.uniform(0.4f, 1.4f) * s / 256;
        c.fill(
            around(q, sz + 3), [&](vec2 p) { return sdCircle(p, q, sz); }, hex(0xFFFFFF));
      }
      for (int i = 0; i < 3; ++i) {
        vec2 q = ctr + R * vec2(-0.35f + 0.4f * i, 0.3f - 0.35f * (i % 2));
        c.fill(
            around(q, s * 0.06f), [&](vec2 p) { return sdStar(p, q, s * 0.045f, s * 0.01f, 4); },
            hex(0xFFFFFF));
      }
      break;
    }
    default: {  // candy swirl
      c.fill(around(ctr, R + 2), disc, [&](vec2 p) {
        vec2 pr = polar(p);
        // Six arms, bent by the radius term: from centre to edge they turn 7 / 6 radian, about 67
        // degrees.
        float sw = std::sin(pr.y * 6 + pr.x * 7);
        return mix(hex(0xFFFFFF), hex(0xE83E8C), smoothstep(-0.15f, 0.15f, sw));
      });
      // Covers the point where the arms would narrow to less than a pixel.
      c.fill(
          around(ctr, R), [&](vec2 p) { return sdCircle(p, ctr, R * 0.18f); }, hex(0xFFFFFF));
      break;
    }
  }
  // Rim: a raised lip and knurled grip ticks, then a soft sheen.
  c.fill(
      around(ctr, R + 4), [&](vec2 p) { return sdRing(p, ctr, R * 0.955f, R * 0.045f); },
      lighten(st.rim, 0.12f));
  // Sixty ticks, 6 degrees apart, cross the lip from 0.915 R to R. They are drawn after it, or it
  // would cover them.
  for (int i = 0; i < 60; ++i) {
    float a = i * 2 * kPi / 60;
    vec2 d{std::cos(a), std::sin(a)};
    vec2 p0 = ctr + d * (R * 0.915f), p1 = ctr + d * R;
    c.fill(
        around(p0, p1, 3), [&](vec2 p) { return sdSegment(p, p0, p1, s * 0.003f); },
        darken(st.rim, 0.5f));
  }
  c.fill(
      around(ctr, R),
      [&](vec2 p) {
        return sdEllipse(p, ctr + vec2(-R * 0.3f, -R * 0.35f), {R * 0.5f, R * 0.3f});
      },
      hex(0xFFFFFF, 0.12f), R * 0.25f);
  return c.toImage();
}

namespace {

// The slowly varying noise a wrap uses, apart from the rest so that a texture
// can sample it on a coarse grid.
float stickNoise(int index, int which, float u, float v) {
  // Wood needs one noise value, camo and storm need two, and the other wraps get zeros, which
  // stickPaint does not read for them.
  switch (index) {
    case 0:
      return which == 0 ? fbm(u * 2, v * 2, 2, 5, 3) : 0.f;
    case 4:
      return which == 0 ? fbm(u * 4, v * 4, 4, 31, 3) : fbm(u * 4, v * 4, 4, 47, 3);
    case 7:
      return which == 0 ? fbm(u * 4, v * 4, 4, 77, 4) : fbm(u * 2, v * 2, 2, 78, 2);
    default:
      return 0.f;
  }
}

// One stick wrap as a function of (u along the stick, v around it), both in
// [0, 1), and of the two values of stickNoise there.
Color stickPaint(int index, float u, float v, float n0, float n1) {
  // The result depends on the arguments alone, so makeStickSkin can use it for a flat texture and
  // drawStick for a stick seen from the side. Indices are expected to be wrapped already, as
  // anything outside the listed cases is painted as storm.
  switch (index) {
    case 0: {  // wood grain running along the stick
      float warp = n0 * 0.6f;
      // Twelve rings go round the stick. The whole number makes the grain join up where v wraps
      // from 1 to 0; the noise only bends the rings.
      float rings = 0.5f + 0.5f * std::sin((v * 12 + warp * 3) * 2 * kPi);
      float fine = noise(u * 64, v * 16, 64, 16, 9);
      Color col = mix(hex(0xC48A4E), hex(0xE3B47A), smoothstep(0.2f, 0.9f, rings));
      return scale(col, 1 + 0.06f * fine);
    }
    case 1: {  // 2x2 twill carbon weave
      const int n = 16;
      float x = u * n, y = v * n;
      int cx = int(std::floor(x)), cy = int(std::floor(y));
      // Threads lie in pairs, and the pattern moves one cell per row, which makes the diagonal of
      // a twill. In row 0, cells 0 and 1 are horizontal; in row 1, cells 1 and 2 are.
      bool horizontal = ((cx + cy) / 2 + cy) % 2 == 0;
      float across = horizontal ? fract(y) : fract(x);
      // Brightest along the middle of a thread and zero at its edges, so the threads look round.
      float sheen = std::sin(across * kPi);
      Color base = horizontal ? hex(0x2A2D33) : hex(0x1B1D21);
      return mix(base, hex(0x5A606B), 0.5f * sheen * sheen);
    }
    case 2: {  // candy stripes
      // Eight stripes along u and four round v; both are whole numbers, so the slanted stripes
      // meet at the edges of the texture.
      float t = fract((u * 2 + v) * 4);
      Color col = t < 0.5f ? hex(0xE3262F) : hex(0xFFFFFF);
      // Darkens the last tenth of the red half, giving the stripe a shaded edge.
      return mix(col, hex(0xC91C26), t > 0.45f && t < 0.5f ? 0.5f : 0.f);
    }
    case 3: {  // neon chevrons on black
      // The distance from the middle of v shifts the phase, which folds straight bands into V
      // shapes, eight along the stick.
      float t = fract(u * 8 + std::abs(v - 0.5f) * 2);
      float line = 1 - smoothstep(0.18f, 0.24f, std::abs(t - 0.5f));
      return mix(hex(0x121417), hex(0x39FF7A), line);
    }
    case 4: {  // winter camo
      float a = n0, b = n1;
      Color col = hex(0xDCE8F2);
      col = mix(col, hex(0x8FA9C4), smoothstep(-0.05f, 0.05f, a));
      // The dark patches go on last and need a higher noise value, so they cover less than the
      // mid-tone ones and may cross them.
      col = mix(col, hex(0x3E5670), smoothstep(0.25f, 0.35f, b));
      return col;
    }
    case 5: {  // matte black with gold tape bands
      float t = fract(u * 4);
      // Tape covers the first fifth of each quarter of the stick, with narrow ramps so that its
      // edges are not jagged.
      float band = smoothstep(0.0f, 0.01f, t) * (1 - smoothstep(0.2f, 0.21f, t));
      // A thin darker line that slants because t and v are added, like the edge of tape wound in a
      // spiral. It shows only where the gold is mixed in.
      float overlap = std::abs(fract((t * 6 + v) * 1) - 0.5f) < 0.03f ? 0.25f : 0.f;
      Color gold = darken(mix(hex(0xF6D36B), hex(0xC99522), std::abs(2 * v - 1)), overlap);
      return mix(scale(hex(0x202226), 1 + 0.05f * noise(u * 64, v * 64, 64, 2)), gold, band);
    }
    case 6: {  // sunset gradient with pinstripes
      // Rises from 0 at u = 0 to 1 at the middle and falls back, so the gradient has no jump where
      // the texture repeats. At u = 0.25 it is 0.5.
      float t = 1 - std::abs(fract(u) * 2 - 1);
      Color col = mix(hex(0xFF9A3C), hex(0xD6247A), t);
      float stripe = std::min(std::abs(v - 0.25f), std::abs(v - 0.75f));
      return mix(col, hex(0xFFFFFF), 1 - smoothstep(0.012f, 0.022f, stripe));
    }
    default: {  // storm: electric veins on navy
      float r = std::abs(n0);
      // Veins follow the lines where the noise crosses zero: full strength at 0, gone at 0.06. The
      // white core below appears only where the strength is above 0.75.
      float vein = 1 - smoothstep(0.0f, 0.06f, r);
      Color col = mix(hex(0x141B3A), hex(0x24326B), 0.5f + 0.5f * n1);
      col = mix(col, hex(0x41C7F2), vein * 0.8f);
      return mix(col, hex(0xFFFFFF), smoothstep(0.75f, 1.f, vein) * 0.8f);
    }
  }
}

const Color kOutline = hex(0x17233B);

}  // namespace

Image makeStickSkin(int index, int size) {
  // Wrapping comes first, since stickPaint would paint index 8 as storm when it should start again
  // at wood.
  index = wrapIndex(index, kStickSkinCount);
  Canvas c(size, size);
  const float s = float(size);
  // The noise is smooth enough to sample at every other pixel; the sharp edges of the pattern are
  // still worked out per pixel in stickPaint.
  const Field n0(size, size, 2, [&](vec2 p) { return stickNoise(index, 0, p.x / s, p.y / s); });
  const Field n1(size, size, 2, [&](vec2 p) { return stickNoise(index, 1, p.x / s, p.y / s); });
  c.shade(c.all(),
          [&](vec2 p, Color) { return stickPaint(index, p.x / s, p.y / s, n0(p), n1(p)); });
  return c.toImage();
}

void draw::drawStick(Canvas& canvas, vec2 origin, float size, float angle, int index) {
  index = wrapIndex(index, kStickSkinCount);
  const float s = size;
  // Shapes are laid out in the stick's own square; pixels are mapped into it.
  const float cs = std::cos(angle), sn = std::sin(angle);
  // Turns a picture point back by the angle, into the stick's square. The fill helper applies the
  // opposite turn to box corners, so the two formulas must stay inverses.
  auto local = [&](vec2 p) {
    vec2 q = p - origin;
    return vec2(cs * q.x + sn * q.y, -sn * q.x + cs * q.y);
  };
  const vec2 mid = origin + vec2(cs * s / 2 - sn * s / 2, sn * s / 2 + cs * s / 2);
  // Half the diagonal of the square is about 0.71 s, so 0.75 s holds it at any angle.
  const Box box = around(mid, s * 0.75f);
  // Boxes are given in the stick's square and turned into the picture's.
  auto fill = [&](Box lb, auto&& sdf, auto&& paint, float soft = 0.f) {
    // Starts inside out, so that the first corner sets all four sides.
    Box gb{1e9f, 1e9f, -1e9f, -1e9f};
    for (vec2 q :
         {vec2(lb.x0, lb.y0), vec2(lb.x1, lb.y0), vec2(lb.x0, lb.y1), vec2(lb.x1, lb.y1)}) {
      vec2 g = origin + vec2(cs * q.x - sn * q.y, sn * q.x + cs * q.y);
      gb = {std::min(gb.x0, g.x), std::min(gb.y0, g.y), std::max(gb.x1, g.x), std::max(gb.y1, g.y)};
    }
    gb = {std::max(gb.x0, box.x0), std::max(gb.y0, box.y0), std::min(gb.x1, box.x1),
          std::min(gb.y1, box.y1)};
    // The paint may be a plain colour or a function of position. A function receives stick
    // coordinates, so its pattern turns with the stick.
    if constexpr (std::is_invocable_v<decltype(paint), vec2>)
      canvas.fill(
          gb, [&](vec2 p) { return sdf(local(p)); }, [&](vec2 p) { return paint(local(p)); }, soft);
    else
      canvas.fill(
          gb, [&](vec2 p) { return sdf(local(p)); }, paint, soft);
  };
  const Box square{0, 0, s, s};
  const vec2 top{0.78f * s, 0.07f * s}, heel{0.33f * s, 0.74f * s};
  const float shaftR = 0.06f * s;
  // The blade: a band along a gentle curve from the heel to a rounded toe.
  const vec2 bladeHeel{0.30f * s, 0.78f * s}, bend{0.60f * s, 0.88f * s},
      bladeToe{0.85f * s, 0.77f * s};
  std::array<vec2, 22> bladeOutline;
  // Walks the curve in eleven steps and fills the outline from both ends: the upper side goes to 0
  // to 10, the lower side to 21 down to 11. The 22 points thus run once round the blade without
  // crossing.
  for (int i = 0; i <= 10; ++i) {
    float t = i / 10.f;
    vec2 at = (1 - t) * (1 - t) * bladeHeel + 2 * t * (1 - t) * bend + t * t * bladeToe;
    vec2 tangent = glm::normalize(2 * (1 - t) * (bend - bladeHeel) + 2 * t * (bladeToe - bend));
    vec2 n{tangent.y, -tangent.x};  // points up
    float half = s * (0.048f - 0.008f * t);
    bladeOutline[i] = at + n * half;
    bladeOutline[21 - i] = at - n * half;
  }
  auto shaft = [&](vec2 p) { return sdSegment(p, top, heel, shaftR); };
  // Far from the blade its bounding box is distance enough (every offset used
  // below is smaller), which spares the polygon for most pixels.
  const vec2 bladeBoxCentre = (bladeHeel + bladeToe) * 0.5f + vec2(0, 0.03f * s);
  const vec2 bladeBoxHalf = vec2((bladeToe.x - bladeHeel.x) / 2 + 0.06f * s, 0.1f * s);
  auto bladeSd = [&](vec2 p) {
    float bound = sdBox(p, bladeBoxCentre, bladeBoxHalf);
    if (bound > 0.1f * s) return bound;
    // Growing the polygon by 0.01 s rounds its corners, and the circle rounds off the toe.
    return std::min(sdPolygon(p, bladeOutline) - 0.01f * s, sdCircle(p, bladeToe, s * 0.05f));
  };
  // The smooth union fills the corner where shaft and blade meet, so the heel looks like one
  // piece.
  auto exact = [&](vec2 p) { return opSmoothUnion(shaft(p), bladeSd(p), 0.035f * s); };
  // The silhouette is needed by three passes over the whole square; sampled
  // every other pixel (with a margin round the square) it costs a fraction.
  const vec2 margin{0.1f * s};
  // The margin is needed because the shadow and outline reach past the square's own shapes; 1.2 s
  // is the square plus 0.1 s on both sides.
  const Field silhouette(int(s * 1.2f) + 1, int(s * 1.2f) + 1, 2,
                         [&](vec2 q) { return exact(q - margin); });
  auto whole = [&](vec2 p) { return silhouette(p + margin); };
  const float ow = 0.035f * s;
  // The shadow is offset in the stick's own square, so its direction turns with the stick. It
  // comes first, to lie beneath the rest.
  fill(
      square, [&](vec2 p) { return whole(p - vec2(0, 0.03f * s)) - ow; }, hex(0x000000, 0.25f),
      0.02f * s);
  // Subtracting ow grows the silhouette by that much. The wrap is painted over it next, leaving a
  // border 0.035 s wide.
  fill(
      square, [&](vec2 p) { return whole(p) - ow; }, kOutline);
  vec2 axis = glm::normalize(heel - top), norm{-axis.y, axis.x};
  float len = glm::length(heel - top);
  fill(square, whole, [&](vec2 p) {
    vec2 q = p - top;
    // At the edges of the shaft across is 0.5 or -0.5, so v runs from 0.25 to 0.75 and half of the
    // wrap is seen. The shade goes from 1.1 on the centre line to 0.75 at the edges.
    float along = glm::dot(q, axis) / len, across = glm::dot(q, norm) / (2 * shaftR);
    float u = along * 1.5f, v = fract(across * 0.5f + 0.5f);
    Color col = stickPaint(index, u, v, stickNoise(index, 0, u, v), stickNoise(index, 1, u, v));
    // Round shading across the shaft; flat light on the blade.
    float shade =
        bladeSd(p) < shaft(p) ? 0.95f : 1.1f - 0.35f * std::abs(across) * std::abs(across) * 4;
    return scale(col, shade);
  });
  // White tape on the blade and a black knob of grip tape at the top.
  fill(
      {0.4f * s, 0.65f * s, s, s}, [&](vec2 p) { return std::max(bladeSd(p), -(p.x - 0.46f * s)); },
      [&](vec2 p) {
        float stripes = std::abs(fract((p.x + p.y * 0.4f) / (0.05f * s)) - 0.5f);
        return mix(hex(0xF4F6F8), hex(0xC7CED8), smoothstep(0.35f, 0.5f, stripes));
      });
  // The larger of two distances keeps only what lies inside both: the shaft, and the first 16% of
  // its length. The rounded cap above the top point counts as well.
  fill(
      {0.55f * s, 0, s, 0.3f * s},
      [&](vec2 p) { return std::max(shaft(p), glm::dot(p - top, axis) - 0.16f * len); },
      [&](vec2 p) {
        float stripes = std::abs(
            fract(glm::dot(p - top, axis) / (0.03f * s) + glm::dot(p - top, norm) / (0.05f * s)) -
            0.5f);
        return mix(hex(0x25282E), hex(0x3B4048), smoothstep(0.3f, 0.5f, stripes));
      });
  // Gloss line along the shaft.
  vec2 g0 = top + axis * (0.2f * len) - norm * (shaftR * 0.45f),
       g1 = top + axis * (0.85f * len) - norm * (shaftR * 0.45f);
  // The line starts at 20% of the shaft's length, clear of the knob, and stops at 85%, before the
  // blade.
  fill(
      around(g0, g1, shaftR), [&](vec2 p) { return sdSegment(p, g0, g1, shaftR * 0.18f); },
      hex(0xFFFFFF, 0.35f), 1.5f);
}

Image makeStickIcon(int index, int size) {
  Canvas c(size, size);
  drawStick(c, {0, 0}, float(size), 0, index);
  return c.toImage();
}

Image makeJersey(int number, int size) {
  Canvas c(size, size);
  const float s = float(size);
  const Field weave(size, size, 1,
                    [&](vec2 p) { return noise(p.x / s * 64, p.y / s * 64, 64, 5); });
  c.shade(c.all(), [&](vec2 p, Color) { return scale(hex(0xFFFFFF), 0.96f + 0.04f * weave(p)); });
  for (float y : {0.72f, 0.82f})  // hem stripes, also round the sleeves where the mesh maps them
    c.fill(
        {0, (y - 0.04f) * s, s, (y + 0.04f) * s},
        [&](vec2 p) { return std::abs(p.y - y * s) - 0.03f * s; }, hex(0xB8BEC8));
  // Keeps the last two digits without sign or leading zero: 107 and -7 both give 7.
  const std::string text = std::to_string(std::abs(number) % 100);
  TextShape t(text, s * 0.42f, s * 0.04f + 4);
  // With no text shape the jersey is left blank, stripes and all else unchanged.
  if (!t.empty()) {
    vec2 org{s / 2 - t.width() / 2, s * 0.38f - t.height() / 2};
    Box box{org.x, org.y, org.x + t.width(), org.y + t.height()};
    auto d = [&](vec2 p) { return t.distance(p, org); };
    // Three passes from wide to narrow: a white border, a thin grey line, then the digits. A
    // different order would bury the narrower ones.
    c.fill(
        box, [&](vec2 p) { return d(p) - s * 0.02f; }, hex(0xFFFFFF));
    c.fill(
        box, [&](vec2 p) { return d(p) - s * 0.012f; }, hex(0x9AA3B0));
    c.fill(box, d, hex(0x1A1F2B));
  }
  return c.toImage();
}

// Draws the puck tilted, as a short cylinder: shadow, outline, side band, then the face on top. It
// renders a new face texture on each call, which is the costly part.
void draw::drawPuck(Canvas& canvas, vec2 origin, float size, int index) {
  index = wrapIndex(index, kPuckSkinCount);
  const PuckStyle st = kPuckStyles[index];
  // The face is seen about as wide as the square, so a face texture of that size is enough.
  const int faceSize = std::max(64, int(size));
  const Image face = makePuckSkin(index, faceSize);
  const float s = size;
  const Box box{origin.x, origin.y, origin.x + s, origin.y + s};
  // The box argument is ignored and the puck's whole square is used.
  auto fill = [&](Box, auto&& sdf, auto&& paint, float soft = 0.f) {
    canvas.fill(box, sdf, paint, soft);
  };
  const vec2 topC = origin + vec2{0.5f * s, 0.40f * s}, r{0.40f * s, 0.22f * s};
  const float depth = 0.17f * s;
  const vec2 botC = topC + vec2(0, depth);
  auto body = [&](vec2 p) {
    // Two ellipses and the rectangle between their centres make up the cylinder's silhouette.
    float side = sdBox(p, (topC + botC) * 0.5f, {r.x, depth / 2});
    return opUnion(opUnion(sdEllipse(p, topC, r), sdEllipse(p, botC, r)), side);
  };
  const float ow = 0.03f * s;
  fill(
      box, [&](vec2 p) { return sdEllipse(p, botC + vec2(0, 0.05f * s), r * 1.02f); },
      hex(0x000000, 0.3f), 0.03f * s);
  fill(
      box, [&](vec2 p) { return body(p) - ow; }, kOutline);
  // Side band with knurling; the lighting falls off toward the edges.
  fill(box, body, [&](vec2 p) {
    // Runs from -1 at the left edge to 1 at the right; brightness falls from 1.15 in the middle to
    // 0.6 at the sides.
    float t = (p.x - topC.x) / r.x;
    Color col = scale(lighten(st.rim, 0.08f), 1.15f - 0.55f * t * t);
    // The arcsine turns a flat position into an angle round the cylinder, so the ridges crowd
    // together near the sides. The clamp is needed because pixels on the soft edge can lie just
    // past 1, where the arcsine is undefined.
    float knurl = std::abs(fract(std::asin(std::clamp(t, -1.f, 1.f)) * 9) - 0.5f);
    return darken(col, 0.25f * (1 - smoothstep(0.1f, 0.2f, knurl)));
  });
  fill(
      box, [&](vec2 p) { return sdEllipse(p, topC, r); },
      [&](vec2 p) {
        vec2 q = (p - topC) / r;  // unit disc
        // The 0.47 must match the disc radius in makePuckSkin. With a 256-pixel face, the right
        // end of the ellipse reads x = 128 + 120.3, the outer edge of the rim.
        return sample(face, vec2(faceSize / 2.f) + q * (0.47f * faceSize));
      });
  fill(
      box,
      [&](vec2 p) {
        return sdEllipse(p, topC + vec2(-0.12f, -0.07f) * s, {0.16f * s, 0.06f * s});
      },
      hex(0xFFFFFF, 0.18f), 0.04f * s);
}

Image makePuckIcon(int index, int size) {
  Canvas c(size, size);
  drawPuck(c, {0, 0}, float(size), index);
  return c.toImage();
}

}  // namespace assets
