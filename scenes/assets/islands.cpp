// The level map: one round island per level, seen from above at a slant.

#include <array>

#include "scenes/assets/draw.h"

namespace assets {

using namespace draw;

namespace {

// Rink and Volcano are set at the island's centre by makeIsland; the other kinds come from its
// random placement.
enum class Deco { Snowman, Tree, Palm, Pine, SnowPine, Cactus, Rock, Flower, Rink, Volcano };

// One level's palette and land size. Each placed item picks one of the three foliage colours, so a
// theme that wants a single tone repeats it.
struct Theme {
  Color water, sand, ground, cliff;
  float landScale;  // land radius relative to the coast
  std::array<Color, 3> foliage;
};

// Indexed by level, and the order must agree with the level numbers tested in makeIsland, such as
// 4 for cracked ice and 6 for lava. A missing entry would still compile, as black with a land
// scale of 0.
constexpr std::array<Theme, kIslandCount> kThemes = {{
    {hex(0x5FE0DC),
     hex(0xF2D79A),
     hex(0x6CC24A),
     hex(0x8B5A2B),
     0.80f,
     {hex(0x3E9E3A), hex(0x52B848), hex(0x2F8A34)}},
    {hex(0x4FE3D0),
     hex(0xF7E2A8),
     hex(0x7BD35A),
     hex(0x9C6B3A),
     0.62f,
     {hex(0x2FA84F), hex(0x44C05A), hex(0x258A40)}},
    {hex(0x5FD8E0),
     hex(0xEBCF92),
     hex(0xA8B84A),
     hex(0x7E5230),
     0.80f,
     {hex(0xE8742A), hex(0xD8402E), hex(0xF2B431)}},
    {hex(0x7FCBEF),
     hex(0xE8F0F8),
     hex(0xF4F8FC),
     hex(0x8FA3B8),
     0.86f,
     {hex(0x2E6B4E), hex(0x2E6B4E), hex(0x2E6B4E)}},
    {hex(0x86D4F5),
     hex(0xE6F2FA),
     hex(0xBFE3F7),
     hex(0x5C86B0),
     0.84f,
     {hex(0x2E6B4E), hex(0x2E6B4E), hex(0x2E6B4E)}},
    {hex(0x58D8CC),
     hex(0xF4D08A),
     hex(0xE3B868),
     hex(0xB5653A),
     0.78f,
     {hex(0x4E9E3A), hex(0x5BAF45), hex(0x3F8A30)}},
    {hex(0x4FB8D0),
     hex(0x6B5A58),
     hex(0x4A4048),
     hex(0x2B2428),
     0.86f,
     {hex(0x3A3036), hex(0x3A3036), hex(0x3A3036)}},
}};

// Distance to a rotated ellipse (angle in radians).
float sdEllipseRot(vec2 p, vec2 c, vec2 r, float angle) {
  // Turns p back by the angle, so the ellipse can be measured along its own axes; a rotation
  // leaves distances unchanged.
  vec2 q = p - c;
  float cs = std::cos(angle), sn = std::sin(angle);
  return sdEllipse(vec2(cs * q.x + sn * q.y, -sn * q.x + cs * q.y), vec2(0), r);
}

// The box reaches 1.5 w, which must cover the soft edge of 2 k outside the ellipse. The smallest
// blob drawn here has w = 8 k: 12 k against 10 k.
void shadowBlob(Canvas& c, vec2 at, float w, float k) {
  c.fill(
      around(at, w * 1.5f),
      [&](vec2 p) {
        return sdEllipse(p, at, {w, w * 0.4f});
      },
      hex(0x0A2010, 0.28f), 2 * k);
}

// Like the other decorations, it stands on `base` and grows towards smaller y, with k pixels to
// one design unit. The parts are painted back to front: shadow, trunk, dark rim, crown, highlight.
void tree(Canvas& c, vec2 base, float k, Color leaf) {
  shadowBlob(c, base + vec2(2, 0) * k, 11 * k, k);
  vec2 t1 = base - vec2(0, 10) * k;
  c.fill(
      around(base, t1, 4 * k), [&](vec2 p) { return sdSegment(p, base, t1, 2.6f * k); },
      hex(0x7A4A24));
  vec2 cc = base - vec2(0, 19) * k;
  // Three circles merged with a 2 k smoothing, which rounds the notches between them. Reusing this
  // distance less 1.4 k gives the rim an even width.
  auto crown = [&](vec2 p) {
    float d = sdCircle(p, cc, 9 * k);
    d = opSmoothUnion(d, sdCircle(p, cc + vec2(-6, 4) * k, 7 * k), 2 * k);
    return opSmoothUnion(d, sdCircle(p, cc + vec2(6, 4) * k, 7 * k), 2 * k);
  };
  c.fill(
      around(cc, 18 * k), [&](vec2 p) { return crown(p) - 1.4f * k; }, darken(leaf, 0.55f));
  c.fill(around(cc, 18 * k), crown, [&](vec2 p) {
    vec2 q = (p - cc) / (14 * k);
    // Light comes from the upper left: q = (-0.5, -0.5) gives 1.27, the centre 1.12 and (0.5, 0.5)
    // gives 0.97. Values pushed above 1 are clipped in toImage.
    return scale(leaf, 1.12f - 0.3f * (q.x + q.y) * 0.5f);
  });
  vec2 hl = cc + vec2(-4, -4) * k;
  c.fill(
      around(hl, 6 * k), [&](vec2 p) { return sdCircle(p, hl, 3 * k); }, hex(0xFFFFFF, 0.25f),
      2 * k);
}

void pine(Canvas& c, vec2 base, float k, Color leaf, bool snowy) {
  shadowBlob(c, base + vec2(2, 0) * k, 9 * k, k);
  vec2 t1 = base - vec2(0, 6) * k;
  c.fill(
      around(base, t1, 4 * k), [&](vec2 p) { return sdSegment(p, base, t1, 2.4f * k); },
      hex(0x6A4022));
  for (int i = 0; i < 3; ++i) {
    // The tiers start 5, 13 and 21 units above the foot with half-widths 11, 8 and 5. Each is 14
    // high but only 8 above the last, so it covers the tip of the one below.
    float y0 = base.y - (5 + i * 8) * k, hw = (11 - i * 3) * k, h = 14 * k;
    const vec2 tri[] = {{base.x, y0 - h}, {base.x + hw, y0}, {base.x - hw, y0}};
    // Subtracting from a distance grows the shape and rounds its corners.
    auto d = [&](vec2 p) { return sdPolygon(p, tri) - 0.8f * k; };
    c.fill(
        around(vec2(base.x, y0 - h / 2), hw + h), [&](vec2 p) { return d(p) - 1.2f * k; },
        darken(leaf, 0.6f));
    c.fill(around(vec2(base.x, y0 - h / 2), hw + h), d,
           [&](vec2 p) { return p.x < base.x ? lighten(leaf, 0.15f) : leaf; });
    if (snowy)
      c.fill(
          around(vec2(base.x, y0 - h / 2), hw + h),
          [&](vec2 p) {
            // Dividing by k ties the ripple to design units, so its shape is the same at every
            // image size.
            float wave = 1.5f * k * std::sin(p.x / k * 0.9f);
            return std::max(d(p), p.y - (y0 - h * 0.45f + wave));
          },
          hex(0xF6FAFF));
  }
}

void palm(Canvas& c, vec2 base, float k, Color leaf) {
  shadowBlob(c, base + vec2(6, 0) * k, 10 * k, k);
  vec2 prev = base;
  vec2 top = base;
  for (int i = 1; i <= 5; ++i) {
    float t = i / 5.f;
    // Height grows evenly while the sideways shift grows with t², so the trunk leans more towards
    // the top: (0.28, -5.2) at the first joint, (7, -26) at the last.
    vec2 next = base + vec2(7 * t * t, -26 * t) * k;
    c.fill(
        around(prev, next, 5 * k), [&](vec2 p) { return sdSegment(p, prev, next, (2.8f - t) * k); },
        i % 2 ? hex(0xA8773F) : hex(0x8E6231));
    // Moves on only after the fill, because the shape reads prev by reference.
    prev = next;
    top = next;
  }
  for (int i = 0; i < 6; ++i) {
    // Six fronds 0.75 rad apart fan over 3.75 rad, centred on straight up.
    float a = -kPi / 2 + (i - 2.5f) * 0.75f;
    // Flattening the vertical part and adding 0.35 makes the fronds droop; the outermost ones end
    // up pointing below the crown. The ellipse's angle is then taken from this bent direction so
    // the leaf follows it.
    vec2 dir{std::cos(a), std::sin(a) * 0.7f + 0.35f};
    vec2 ctr = top + dir * (9 * k);
    float ang = std::atan2(dir.y, dir.x);
    auto f = [&](vec2 p) { return sdEllipseRot(p, ctr, vec2(10, 3.2f) * k, ang); };
    c.fill(
        around(ctr, 13 * k), [&](vec2 p) { return f(p) - 1.2f * k; }, darken(leaf, 0.55f));
    c.fill(around(ctr, 13 * k), f, i % 2 ? leaf : lighten(leaf, 0.12f));
  }
  // Painted last to hide where the fronds meet.
  c.fill(
      around(top, 5 * k), [&](vec2 p) { return sdCircle(p, top + vec2(0, 2) * k, 2.2f * k); },
      hex(0x6B4423));
}

void cactus(Canvas& c, vec2 base, float k, Color leaf) {
  shadowBlob(c, base + vec2(2, 0) * k, 8 * k, k);
  vec2 top = base - vec2(0, 24) * k;
  // The minimum of the distances joins the trunk and two arms, each made of a sideways piece and
  // an upright one, into one shape. The rim then follows the whole outline and not each piece.
  auto d = [&](vec2 p) {
    float s = sdSegment(p, base, top, 3.8f * k);
    s = std::min(s, sdSegment(p, base - vec2(0, 10) * k, base + vec2(-8, -10) * k, 2.6f * k));
    s = std::min(s, sdSegment(p, base + vec2(-8, -10) * k, base + vec2(-8, -18) * k, 2.6f * k));
    s = std::min(s, sdSegment(p, base - vec2(0, 14) * k, base + vec2(7, -14) * k, 2.4f * k));
    return std::min(s, sdSegment(p, base + vec2(7, -14) * k, base + vec2(7, -21) * k, 2.4f * k));
  };
  c.fill(
      around(base - vec2(0, 12) * k, 18 * k), [&](vec2 p) { return d(p) - 1.2f * k; },
      darken(leaf, 0.6f));
  c.fill(around(base - vec2(0, 12) * k, 18 * k), d, [&](vec2 p) {
    // Darkens 0.8 of every 3 units counted outwards from the trunk's middle. Because abs mirrors
    // the pattern, the middle stripe is twice as wide, 1.6 units.
    return std::fmod(std::abs(p.x - base.x) / k, 3.f) < 0.8f ? darken(leaf, 0.15f) : leaf;
  });
}

void rock(Canvas& c, vec2 base, float k, Color col) {
  shadowBlob(c, base + vec2(1, 1) * k, 8 * k, k);
  vec2 ctr = base - vec2(0, 4) * k;
  auto d = [&](vec2 p) { return sdEllipse(p, ctr, vec2(8, 5.5f) * k); };
  c.fill(
      around(ctr, 12 * k), [&](vec2 p) { return d(p) - 1.2f * k; }, darken(col, 0.5f));
  // Brightness falls from 1.15 at 5 k above the centre to 0.9 at 5 k below it.
  c.fill(around(ctr, 12 * k), d,
         [&](vec2 p) { return scale(col, 1.15f - 0.25f * (p.y - ctr.y + 5 * k) / (10 * k)); });
}

// The body is painted before the head, so the head overlaps it; the scarf comes last and covers
// the join.
void snowman(Canvas& c, vec2 base, float k) {
  shadowBlob(c, base + vec2(2, 0) * k, 8 * k, k);
  vec2 b = base - vec2(0, 6) * k, h = base - vec2(0, 17) * k;
  for (auto [ctr, r] : {std::pair{b, 7.f * k}, std::pair{h, 5.f * k}}) {
    c.fill(
        around(ctr, r + 3), [&](vec2 p) { return sdCircle(p, ctr, r + 1.2f * k); }, hex(0x6F86A0));
    c.fill(
        around(ctr, r + 3), [&](vec2 p) { return sdCircle(p, ctr, r); },
        [&](vec2 p) {
          // Stays white up to the centre and turns bluish only towards the lower right, because
          // negative values clamp to 0.
          return mix(hex(0xFFFFFF), hex(0xC9DAEA), clamp01((p.x - ctr.x + p.y - ctr.y) / (2 * r)));
        });
  }
  const vec2 nose[] = {h + vec2(0.5f, -0.8f) * k, h + vec2(6, 0.6f) * k, h + vec2(0.5f, 1.6f) * k};
  c.fill(
      around(h, 8 * k), [&](vec2 p) { return sdPolygon(p, nose); }, hex(0xF08A1C));
  for (float dx : {-2.f, 1.5f}) {
    vec2 e = h + vec2(dx, -2) * k;
    c.fill(
        around(e, 3 * k), [&](vec2 p) { return sdCircle(p, e, 0.9f * k); }, hex(0x1E2A36));
  }
  vec2 s0 = h + vec2(-4, 4.5f) * k, s1 = h + vec2(4, 4.5f) * k;
  c.fill(
      around(s0, s1, 3 * k), [&](vec2 p) { return sdSegment(p, s0, s1, 1.3f * k); }, hex(0xD8343B));
}

// Takes a finished colour and paints no shadow, being a dot of 1.3 units radius.
void flower(Canvas& c, vec2 at, float k, Color col) {
  c.fill(
      around(at, 3 * k), [&](vec2 p) { return sdCircle(p, at, 1.3f * k); }, col);
}

// Painted from the bottom up: shadow, boards, ice, lines, centre circle. Moving p up by 3 k moves
// the shadow down by the same amount.
void miniRink(Canvas& c, vec2 ctr, float k) {
  vec2 half = vec2(30, 17) * k;
  c.fill(
      around(ctr, 40 * k), [&](vec2 p) { return sdBox(p - vec2(0, 3 * k), ctr, half, 12 * k); },
      hex(0x1B3050, 0.35f), 2 * k);
  c.fill(
      around(ctr, 40 * k), [&](vec2 p) { return sdBox(p, ctr, half + vec2(2.5f * k), 14 * k); },
      hex(0x2B4A7A));
  c.fill(
      around(ctr, 40 * k), [&](vec2 p) { return sdBox(p, ctr, half, 12 * k); },
      [&](vec2 p) {
        return mix(hex(0xFFFFFF), hex(0xD6ECFA), (p.y - ctr.y + half.y) / (2 * half.y));
      });
  auto vline = [&](float x, float w, Color col) {
    c.fill(
        around(ctr, 40 * k),
        [&](vec2 p) { return std::max(std::abs(p.x - x) - w, sdBox(p, ctr, half, 12 * k)); }, col);
  };
  vline(ctr.x, 1.2f * k, hex(0xD8343B));
  vline(ctr.x - 10 * k, 1.2f * k, hex(0x2B62C9));
  vline(ctr.x + 10 * k, 1.2f * k, hex(0x2B62C9));
  c.fill(
      around(ctr, 10 * k), [&](vec2 p) { return sdRing(p, ctr, 5 * k, 0.8f * k); }, hex(0x2B62C9));
}

void volcano(Canvas& c, vec2 ctr, float k) {
  const vec2 cone[] = {ctr + vec2(-40, 18) * k, ctr + vec2(-12, -26) * k, ctr + vec2(12, -26) * k,
                       ctr + vec2(40, 18) * k};
  // The flat-topped cone is blended with a wide ellipse at its foot, which turns the straight base
  // into a curve.
  auto d = [&](vec2 p) {
    return opSmoothUnion(sdPolygon(p, cone) - 2 * k,
                         sdEllipse(p, ctr + vec2(0, 18) * k, vec2(40, 9) * k), 4 * k);
  };
  c.fill(
      around(ctr, 60 * k),
      [&](vec2 p) { return sdEllipse(p, ctr + vec2(6, 22) * k, vec2(44, 10) * k); },
      hex(0x000000, 0.3f), 3 * k);
  c.fill(
      around(ctr, 60 * k), [&](vec2 p) { return d(p) - 1.5f * k; }, hex(0x1A1418));
  c.fill(around(ctr, 60 * k), d, [&](vec2 p) {
    // Runs from -1 to 1 across the foot of the cone. It shades the slope from left to right and,
    // through the 0.6 limit below, keeps lava within 24 units of the axis.
    float t = (p.x - ctr.x) / (40 * k);
    Color col = scale(hex(0x5A4A50), 1.1f - 0.35f * t);
    // Lava streaks running down from the crater.
    float streak = std::abs(std::sin((p.x - ctr.x) / k * 0.35f + (p.y - ctr.y) / k * 0.05f));
    // 0 at the crater's height and 1 from 10 units below the centre, so the lava fades out on its
    // way down. The streaks lie where the sine crosses zero, about 9 units apart (π / 0.35).
    float down = smoothstep(-26 * k, 10 * k, p.y - ctr.y);
    float lava =
        (1 - smoothstep(0.05f, 0.2f, streak)) * (1 - down) * (std::abs(t) < 0.6f ? 1.f : 0.f);
    return mix(col, hex(0xFF7A1A), lava);
  });
  vec2 crater = ctr - vec2(0, 26) * k;
  // The wide soft glow goes first so that the sharp crater sits on top of it.
  c.fill(
      around(crater, 30 * k), [&](vec2 p) { return sdEllipse(p, crater, vec2(13, 4) * k); },
      hex(0xFF5A1A, 0.6f), 6 * k);
  c.fill(
      around(crater, 20 * k), [&](vec2 p) { return sdEllipse(p, crater, vec2(12, 3.5f) * k); },
      [&](vec2 p) {
        return mix(hex(0xFFE066), hex(0xFF4A1A), glm::length((p - crater) / (12 * k)));
      });
  for (int i = 0; i < 3; ++i) {
    // The puffs climb to the right at (4, -10), (9, -19) and (14, -28) units from the crater,
    // growing from 6 to 10 units in radius while their alpha drops from 0.55 to 0.31.
    vec2 puff = crater + vec2(4 + i * 5, -10 - i * 9) * k;
    float r = (6 + i * 2) * k;
    c.fill(
        around(puff, r * 2), [&](vec2 p) { return sdCircle(p, puff, r); },
        hex(0x9A9098, 0.55f - 0.12f * i), 2 * k);
  }
}

// An island's two coastlines, the beach and the land on it, as distance
// fields: a distance varies smoothly, so sampling every other pixel is exact
// enough and saves most of the work.
struct Outline {
  // Starts the noise of the coast and the ground as well as the random placement. It comes from
  // the level alone, so both pictures of a level get the same coast.
  int seed;
  // k is pixels per design unit, R the coast's mean radius and lift the height of the cliff, the
  // last two in pixels.
  float k, R, lift;
  vec2 ctr;
  Field outer, land;
};

// level must already be in range, because it indexes kThemes directly; both callers pass it
// through islandIndex first. At size 256, k is 1, R is 92.16 and the centre is (128, 120.3), a
// little high to leave room for the cliff.
Outline outlineOf(int level, int size) {
  const float s = float(size), k = s / 256.f;
  const vec2 ctr{s / 2, s * 0.47f};
  const float R = s * 0.36f;
  const int seed = 100 + level * 7;
  // Coastline wobble by angle, tabulated once per outline (noise is the costly part).
  constexpr int kSteps = 1024;
  // The noise is read along a circle, so the last entry comes back to the first and the coast
  // closes without a step. The extra entry lets the lookup read i + 1 at the end.
  auto wobbleTable = [&](int sd) {
    std::vector<float> t(kSteps + 1);
    for (int i = 0; i <= kSteps; ++i) {
      float a = 2 * kPi * i / kSteps;
      // With noise in [-1, 1], the two terms move the coast by at most 9% of its radius, about 8
      // pixels at size 256.
      t[i] = 0.06f * noise(std::cos(a) * 1.7f + 4, std::sin(a) * 1.7f + 4, 0, sd) +
             0.03f * noise(std::cos(a) * 4 + 9, std::sin(a) * 4 + 9, 0, sd + 1);
    }
    return t;
  };
  // Separate seeds give the beach and the land different outlines, so the strip of sand varies in
  // width.
  const std::vector<float> outer = wobbleTable(seed), inner = wobbleTable(seed + 11);
  auto coastExact = [&](vec2 p, float scaleR, const std::vector<float>& table) {
    vec2 q = p - ctr;
    float f = (std::atan2(q.y, q.x) / (2 * kPi) + 0.5f) * kSteps;
    // An angle of exactly π gives f = 1024. Clamping i to 1023 makes the fraction 1, which reads
    // the last entry.
    int i = std::clamp(int(f), 0, kSteps - 1);
    float wobble = table[i] + (table[i + 1] - table[i]) * (f - i);
    // Slightly squashed: the map is seen at a slant.
    vec2 e{q.x, q.y * 1.12f};
    // Measured along the radius, so it is near the true distance only while the wobble stays
    // gentle.
    return glm::length(e) - R * scaleR * (1 + wobble);
  };
  const float landScale = kThemes[level].landScale;
  // Filled by position, so the order has to match the members of Outline.
  return Outline{seed,
                 k,
                 R,
                 12 * k,
                 ctr,
                 Field(size, size, 2, [&](vec2 p) { return coastExact(p, 1.f, outer); }),
                 Field(size, size, 2, [&](vec2 p) { return coastExact(p, landScale, inner); })};
}

// Wraps any level into the table, negative ones too: 7 gives 0 and -1 gives 6.
int islandIndex(int level) {
  return ((level % kIslandCount) + kIslandCount) % kIslandCount;
}

}  // namespace

// Paints in layers that rely on covering each other: water and surf, cliff, beach, land, then
// decorations. All that varies comes from the level's seed, so equal arguments give equal
// pictures.
Image makeIsland(int level, int size) {
  level = islandIndex(level);
  const Theme& th = kThemes[level];
  const Outline o = outlineOf(level, size);
  const float s = float(size), k = o.k, R = o.R, lift = o.lift;
  const vec2 ctr = o.ctr;
  const int seed = o.seed;
  Canvas c(size, size);
  // sd alone picks the outline: the level's seed means the outer coast and anything else the land.
  // The scale argument is unused, as the fields already contain it.
  auto coast = [&](vec2 p, float, int sd) { return sd == seed ? o.outer(p) : o.land(p); };
  // Must reach past the water's edge. At size 256 that is R 92 + wobble 8 + 14 + a soft 5, about
  // 120 pixels, inside 1.45 R = 133.
  const Box island = around(ctr + vec2(0, lift), R * 1.45f);
  Field grain(size, size, 4, [&](vec2 p) { return fbm(p.x / s * 6, p.y / s * 6, 0, seed + 5, 3); });
  Field cracks(size, size, 2, [&](vec2 p) {
    float f = level == 6 ? 4.f : 5.f;
    // The absolute value of noise is 0 along the curves where it changes sign, so small values
    // trace thin winding lines. Other levels skip the noise and get 1, which never counts as a
    // crack.
    return level == 4 || level == 6 ? std::abs(fbm(p.x / s * f, p.y / s * f, 0, seed + 9, 3)) : 1.f;
  });
  Field sandGrain(size, size, 2,
                  [&](vec2 p) { return noise(p.x / s * 24, p.y / s * 24, 0, seed + 3); });

  // Shallow water and surf.
  c.fill(
      island, [&](vec2 p) { return coast(p - vec2(0, lift), 1.f, seed) - 14 * k; },
      withAlpha(th.water, 0.55f), 5 * k);
  c.fill(
      island,
      [&](vec2 p) { return std::abs(coast(p - vec2(0, lift), 1.f, seed) - 5 * k) - 1.3f * k; },
      hex(0xFFFFFF, 0.75f));
  // Cliff side, then the beach and the land on top.
  c.fill(
      island,
      [&](vec2 p) {
        float top = coast(p, 1.f, seed), bottom = coast(p - vec2(0, lift), 1.f, seed);
        float band = std::max(p.y - ctr.y - lift - R * 1.2f, ctr.y - p.y);
        // Joins the lowered coast with the lower half of the upper one, filling the gap between
        // the two. The beach is painted over it next, so the cliff shows only where the beach does
        // not reach.
        return std::min(bottom, std::max(std::min(top, bottom), band));
      },
      [&](vec2 p) {
        float t = clamp01((p.y - ctr.y) / (R * 0.9f));
        // Horizontal layers in the cliff, repeating about every 5.7 units (2π / 1.1).
        float strata = 0.5f + 0.5f * std::sin(p.y / k * 1.1f);
        return scale(th.cliff, 1.05f - 0.25f * t - 0.08f * strata);
      });
  c.fill(
      island, [&](vec2 p) { return coast(p, 1.f, seed); },
      [&](vec2 p) {
        float n = sandGrain(p);
        return scale(th.sand, 1.02f + 0.04f * n - 0.08f * (p.y - ctr.y) / R);
      });
  auto land = [&](vec2 p) { return coast(p, th.landScale, seed + 11); };
  // Drawn 1.5 k larger than the land that follows, which leaves a thin darker rim.
  c.fill(
      island, [&](vec2 p) { return land(p) - 1.5f * k; }, darken(th.ground, 0.2f));
  c.fill(island, land, [&](vec2 p) {
    float n = grain(p);
    vec2 q = (p - ctr) / R;
    Color col = scale(th.ground, 1.04f + 0.07f * n - 0.12f * (q.x + q.y) * 0.5f);
    if (level == 4) {  // cracks in the ice
      // Strongest where the field is 0 and gone at 0.04; halfway, at 0.02, the ice is mixed with
      // 35% white.
      col = mix(col, hex(0xFFFFFF), 0.7f * (1 - smoothstep(0.0f, 0.04f, cracks(p))));
    }
    if (level == 6) {  // glowing lava cracks
      col = mix(col, hex(0xFF6A1A), 0.9f * (1 - smoothstep(0.0f, 0.035f, cracks(p))));
    }
    return col;
  });

  // Decorations in a ring around the open centre, drawn back to front.
  struct Item {
    // The foot of the item, which also decides the drawing order.
    vec2 at;
    Deco kind;
    int colour;
  };
  std::vector<Item> items;
  // The order of the draws is part of the picture: adding, removing or moving a call changes
  // everything placed after it.
  Rng rng(seed);
  // The first kind of each pair is the common one, picked 72% of the time, or 85% on level 3.
  const Deco kinds[kIslandCount][2] = {
      {Deco::Tree, Deco::Flower},      {Deco::Palm, Deco::Rock},     {Deco::Tree, Deco::Rock},
      {Deco::SnowPine, Deco::Snowman}, {Deco::SnowPine, Deco::Pine}, {Deco::Cactus, Deco::Rock},
      {Deco::Rock, Deco::Rock}};
  const float landR = R * th.landScale;
  const int count = level == 6 ? 5 : 11;
  // The cap on tries ends the search when the land is too crowded, so an island may get fewer than
  // `count` items.
  for (int tries = 0; tries < 400 && int(items.size()) < count; ++tries) {
    // Level 4 starts further out to keep the rink clear: its land radius is about 77 at size 256,
    // and 0.72 of that is 56, beyond the rink's half-width of 32.5 with its boards.
    float a = rng.uniform(0, 2 * kPi), r = landR * rng.uniform(level == 4 ? 0.72f : 0.5f, 0.88f);
    // Uses the same 1.12 squash as the coastline, so the ring follows the island's shape.
    vec2 at = ctr + r * vec2(std::cos(a), std::sin(a) / 1.12f);
    bool clear = true;
    for (const Item& it : items) clear = clear && glm::length(it.at - at) > 26 * k;
    // Also drops points within 6 units of the land's edge, where a wobble inwards would leave an
    // item on the sand.
    if (!clear || land(at) > -6 * k) continue;
    Deco kind = kinds[level][rng.uniform() < (level == 3 ? 0.85f : 0.72f) ? 0 : 1];
    items.push_back({at, kind, rng.below(3)});
  }
  for (int i = 0; i < (level == 0 ? 26 : 0); ++i) {
    // The square root spreads the flowers evenly over the area; a plain uniform radius would crowd
    // the centre. A draw of 0.25 gives half the radius, which encloses a quarter of the area.
    float a = rng.uniform(0, 2 * kPi), r = landR * std::sqrt(rng.uniform()) * 0.9f;
    vec2 at = ctr + r * vec2(std::cos(a), std::sin(a) / 1.12f);
    const Color petals[] = {hex(0xFFFFFF), hex(0xFFE066), hex(0xFF7AB0)};
    // Painted straight away, so every item drawn later stands in front of these flowers.
    flower(c, at, k, petals[rng.below(3)]);
  }
  // The centrepieces join the list before sorting, so items nearer the viewer can overlap them.
  if (level == 4) items.push_back({ctr, Deco::Rink, 0});
  if (level == 6) items.push_back({ctr + vec2(0, 4) * k, Deco::Volcano, 0});
  // A smaller y is further away and has to be painted first.
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return a.at.y < b.at.y; });
  for (const Item& it : items) {
    Color leaf = th.foliage[it.colour];
    switch (it.kind) {
      case Deco::Snowman:
        snowman(c, it.at, k);
        break;
      case Deco::Tree:
        tree(c, it.at, k, leaf);
        break;
      case Deco::Palm:
        palm(c, it.at, k, leaf);
        break;
      case Deco::Pine:
        pine(c, it.at, k, leaf, false);
        break;
      case Deco::SnowPine:
        pine(c, it.at, k, leaf, true);
        break;
      case Deco::Cactus:
        cactus(c, it.at, k, leaf);
        break;
      case Deco::Rock:
        rock(c, it.at, k,
             level == 6                 ? hex(0x6A5A60)
             : level >= 3 && level <= 4 ? hex(0xA9B8C8)
                                        : hex(0x9A9590));
        break;
      case Deco::Flower:
        flower(c, it.at, k, hex(0xFFFFFF));
        break;
      case Deco::Rink:
        miniRink(c, it.at, k);
        break;
      case Deco::Volcano:
        volcano(c, it.at, k);
        break;
    }
  }
  return c.toImage();
}

// Rebuilds the outline from the level and the picture's width, so `island` must be what makeIsland
// made for that same level; otherwise the glow would not follow the coast.
Image makeIslandHighlight(const Image& island, int level) {
  level = islandIndex(level);
  const int size = island.width;
  const Outline o = outlineOf(level, size);
  const float k = o.k;
  const Box box = around(o.ctr + vec2(0, o.lift), o.R * 1.45f);
  // Lowered by half the lift, so the glow is centred between the beach's coast and the one at
  // water level.
  auto coast = [&](vec2 p) { return o.outer(p - vec2(0, o.lift / 2)); };
  Canvas c(size, island.height);
  c.fill(
      box, [&](vec2 p) { return coast(p) - 20 * k; }, hex(0xFFD54A), 12 * k);
  c.fill(
      box, [&](vec2 p) { return std::abs(coast(p) - 21 * k) - 2.2f * k; }, hex(0xFFF6C8));
  // The island over its glow.
  for (int y = 0; y < island.height; ++y)
    for (int x = 0; x < size; ++x) {
      const std::uint8_t* px =
          &island.rgba[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4];
      // Image bytes hold straight alpha, which is what blend expects. Partly transparent water
      // lets the glow show through, and fully transparent texels are skipped whatever colour they
      // carry.
      if (px[3])
        c.blend(x, y, Color{px[0] / 255.f, px[1] / 255.f, px[2] / 255.f, px[3] / 255.f}, 1.f);
    }
  return c.toImage();
}

}  // namespace assets
